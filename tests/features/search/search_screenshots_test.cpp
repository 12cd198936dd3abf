// The search screen rendered in every look (support/screenshots.h) without a QML warning: the guide, Korean
// and English results with their matches in bold, no results, and a failed search.

#include "core/composition/planner_repository_provider.h"
#include "core/locale/locale_provider.h"
#include "data/repositories/forwarding_planner_repository.h"
#include "features/search/presentation/search_page_state.h"

#include "support/async.h"
#include "support/screenshots.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace tarvo {
namespace {

using testing::await;
using testing::UiHarness;
using testing::UiHarnessOptions;

// The day on which the clock stands in these pictures; seeded days are counted from it, so the
// dates drawn do not depend on when the test runs.
const QDate kMonday(2026, 3, 30);

// A store whose searches fail.
class FailingSearches final : public ForwardingPlannerRepository {
 public:
  using ForwardingPlannerRepository::ForwardingPlannerRepository;
  // The co_return after the throw is what makes this a coroutine. Without it the exception would
  // leave the call itself; with it the exception is kept in the task and comes out where the
  // search awaits it. Calls other than this one go on to the wrapped repository.
  QCoro::Task<QList<PlannerCycle>> getAllCycles() override {
    throw std::runtime_error("database disk image is malformed");
    co_return {};
  }
};

// Blocks, weekly entries and goals in both languages, in a cycle that holds today.
void seed(UiHarness& ui) {
  PlannerRepositoryInterface& repo = *ui.repository();
  // The cycle starts on 20 March, ten days before the clock's day, and the goal saved at the end
  // names it by the id "cycle_3".
  await(repo.ensureCycleExists(3, kMonday.addDays(-10)));
  struct Block {
    const char* title;
    const char* category;
    // Days from kMonday. The block at -30 falls on 28 February, before the cycle begins, so the
    // results also hold a match from outside it.
    int day;
    int hour;
  };
  // Four titles contain "gym" in some letter case and three contain "운동", so the query of either
  // language finds several blocks.
  for (const Block& b : {Block{"Gym", "growth", 0, 7}, Block{"Gym class with the team", "relationship", 2, 18},
                         Block{"Swimming before the gym opens, a long title that needs two lines", "life", 4, 6},
                         Block{"헬스장 운동", "growth", 0, 19}, Block{"아침 운동 루틴", "life", 1, 6},
                         Block{"운동 후 스트레칭", "side_project", 3, 20}, Block{"Old gym notes", "dream", -30, 8}}) {
    const QDateTime start(kMonday.addDays(b.day), QTime(b.hour, 0));
    await(
        repo.createTimeBlock(QString::fromUtf8(b.title), QString::fromUtf8(b.category), start, start.addSecs(3600), 2));
  }
  await(repo.saveWeeklyTemplateSection(kMonday, "dontForget",
                                       Json::array({Json{{"text", "Gym bag by the door"}, {"status", "none"}},
                                                    Json{{"text", "운동화 세탁"}, {"status", "none"}}})));
  await(repo.saveWeeklyTemplateField(kMonday, "day_3_event", "운동 모임"));
  await(repo.saveCycleGoal(QStringLiteral("cycle_3"), "Gym three times a week · 주 3회 운동"));
}

// The search screen on `query`, once its body has left the spinner.
void openOn(UiHarness& ui, const QString& query) {
  QQuickItem* page = ui.loadPage(QStringLiteral("SearchPage"), {{QStringLiteral("q"), query}});
  ASSERT_TRUE(page);
  auto* state = page->findChild<SearchPageState*>();
  ASSERT_TRUE(state);
  // Lets the typing pause run out with 100 ms to spare, so the search has been started before the
  // body is examined. The wait after it accepts whatever body is not the spinner, an error as much
  // as a list, which is why the failing case can use the same helper.
  ui.runFor(SearchNotifier::kDebounceMs + 100);
  ASSERT_TRUE(ui.waitFor([&] { return state->body() != SearchPageState::Loading; }));
}

// Asked inside each callback, because the language belongs to the harness of the look being drawn.
bool korean(UiHarness& ui) { return ui.container().read(localeProvider) == QStringLiteral("ko"); }

UiHarnessOptions at(std::vector<ProviderOverride> overrides = {}) {
  UiHarnessOptions options;
  options.now = QDateTime(kMonday, QTime(9, 0));
  options.overrides = std::move(overrides);
  return options;
}

TEST(SearchScreenshots, GuideResultsNoResultsAndFailure) {
  testing::shootEveryLook(QStringLiteral("search-guide"), at(), [](UiHarness& ui) { openOn(ui, QString()); });
  testing::shootEveryLook(QStringLiteral("search-results"), at(), [](UiHarness& ui) {
    seed(ui);
    openOn(ui, korean(ui) ? QStringLiteral("운동") : QStringLiteral("gym"));
  });
  // Neither word occurs in a seeded title, entry or goal, so the store is full and the list is
  // still empty.
  testing::shootEveryLook(QStringLiteral("search-none"), at(), [](UiHarness& ui) {
    seed(ui);
    openOn(ui, korean(ui) ? QStringLiteral("수영장") : QStringLiteral("tennis"));
  });
  // Wraps the local repository instead of replacing it, so the rest of the screen's reads work as
  // usual. No rows are seeded, as the search fails when it asks for the cycles.
  const ProviderOverride failing =
      plannerRepositoryProvider.overrideWith([](Ref& ref) -> std::shared_ptr<PlannerRepositoryInterface> {
        return std::make_shared<FailingSearches>(ref.watch(localPlannerRepositoryProvider));
      });
  testing::shootEveryLook(QStringLiteral("search-failed"), at({failing}), [](UiHarness& ui) { openOn(ui, "gym"); });
}

}  // namespace
}  // namespace tarvo
