// The search screen on the real QML scene over the local store on a temporary file, inside the router as in
// the application: typing (Latin, and Korean through an input method), the wait, overtaken runs, clearing,
// the route's "q", a late current cycle, opening each kind of result and coming back, and the keys.

#include "core/composition/planner_repository_provider.h"
#include "core/pages/app_routes.h"
#include "core/sync/migration_gate_ready_provider.h"
#include "features/search/application/search_providers.h"
#include "features/search/presentation/search_page_state.h"

#include "features/search/held_repository.h"
#include "support/async.h"
#include "support/qt_printers.h"
#include "support/ui_harness.h"

#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QSignalSpy>

namespace tarvo {
namespace {

using testing::await;
using testing::HeldRepository;
using testing::UiHarness;
using testing::UiHarnessOptions;

// The weekly template saved for this date starts on the same day, so its day_3_event falls on 1
// April.
const QDate kToday(2026, 3, 30);  // a Monday

QString text(QQuickItem* item) { return item ? item->property("text").toString() : QStringLiteral("<none>"); }

// Before each test the same five entries are written: four that contain "Gym" and one Korean
// block. Tests that add nothing can therefore rely on four results for "gym", two of them today
// and two on 1 April.
class SearchPageTest : public ::testing::Test {
 protected:
  explicit SearchPageTest(QString locale = QStringLiteral("en")) : ui_(options(locale, held_)) {
    ui_.container().setState(migrationGateReadyProvider, true);
    await(ui_.repository()->createTimeBlock("Gym", "growth", QDateTime(kToday, QTime(7, 0)),
                                            QDateTime(kToday, QTime(8, 0)), 2));
    await(ui_.repository()->createTimeBlock("Gym class", "mystery", QDateTime(kToday.addDays(2), QTime(18, 0)),
                                            QDateTime(kToday.addDays(2), QTime(19, 0)), 2));
    // Runs past midnight, which lets the Korean test check how such a time span is shown.
    await(ui_.repository()->createTimeBlock("수면 기록", "_managed_sleep_", QDateTime(kToday, QTime(23, 0)),
                                            QDateTime(kToday.addDays(1), QTime(6, 0)), 2));
    await(ui_.repository()->saveWeeklyTemplateSection(
        kToday, "dontForget", Json::array({Json{{"text", "Gym every day"}, {"status", "none"}}})));
    await(ui_.repository()->saveWeeklyTemplateField(kToday, "day_3_event", "Gym with Mina"));
  }

  // Static because it runs while ui_ is being initialised, before the fixture is complete; what it
  // needs comes in as arguments.
  static UiHarnessOptions options(const QString& locale, std::shared_ptr<std::shared_ptr<HeldRepository>> held) {
    UiHarnessOptions o;
    o.now = QDateTime(kToday, QTime(9, 0));
    o.locale = locale;
    o.overrides.push_back(
        plannerRepositoryProvider.overrideWith([held](Ref& ref) -> std::shared_ptr<PlannerRepositoryInterface> {
          // Looked at each time the provider is built. While the inner pointer is null the local
          // repository is used; a test that fills it must also invalidate the provider for the
          // change to take effect.
          if (*held) return *held;
          return ref.watch(localPlannerRepositoryProvider);
        }));
    return o;
  }
  // Runs after each test, so a warning from the scene fails a test whose own checks all passed.
  void TearDown() override { EXPECT_EQ(ui_.screen().warningTexts(), QStringList()) << "the screen loads cleanly"; }

  // The search screen reached through the router, as from the home screen.
  SearchPageState* open(const QString& location = QStringLiteral("/search")) {
    // Loads a new scene, goes to the home page and pushes the search on top of it, so that a pop
    // or Escape has somewhere to return to. The events are settled before the page is looked up. A
    // test may call this again after a pop, and must then use the newly returned state.
    page_ = ui_.loadQml("import TarvoApp\nRouterView { router: Shell.router }\n");
    EXPECT_TRUE(page_);
    router()->go(QStringLiteral("/home"));
    router()->push(location);
    ui_.settle();
    return state();
  }
  // The state of the search screen in the stack (there is one at a time).
  SearchPageState* state() {
    QQuickItem* page = ui_.find("searchPage");
    // GoogleTest's ASSERT macros work only in functions returning void, so this one reports the
    // failure and returns null; callers can stop with ASSERT_TRUE.
    EXPECT_TRUE(page) << "no search screen on top";
    return page ? page->findChild<SearchPageState*>() : nullptr;
  }
  AppRouter* router() { return ui_.container().read(appRouterProvider).get(); }
  std::shared_ptr<SearchNotifier> notifier() { return ui_.container().notifier(searchProvider); }
  // Titles come with the matched part in bold tags, so comparing them checks the order of the rows
  // and the highlighting at once.
  QStringList titles(SearchPageState* s) {
    QStringList out;
    for (const SearchResultRow& r : s->results()->items()) out << r.titleMarkup;
    return out;
  }
  bool showsResults(SearchPageState* s) { return s->body() == SearchPageState::Results; }

  // The outer pointer is shared with the provider override; the inner one starts as null and can
  // be filled later by a test. It must stay declared before ui_, whose initialiser already passes
  // it on.
  std::shared_ptr<std::shared_ptr<HeldRepository>> held_ = std::make_shared<std::shared_ptr<HeldRepository>>();
  UiHarness ui_;
  QQuickItem* page_ = nullptr;
};

TEST_F(SearchPageTest, LatinTypingSearchesOnceTypingPauses) {
  SearchPageState* s = open();
  ASSERT_TRUE(s);
  // Watches the model's signals and contents for the rest of the test and aborts on the first
  // inconsistency, so it has to be attached before any rows arrive.
  QAbstractItemModelTester tester(s->results(), QAbstractItemModelTester::FailureReportingMode::Fatal);
  EXPECT_EQ(s->body(), SearchPageState::Guide);
  EXPECT_EQ(text(ui_.find("searchGuide")), "Search schedule titles, notes, and goals.\n(Type at least 2 characters)");

  ui_.typeText("g");
  EXPECT_EQ(s->body(), SearchPageState::Guide) << "one letter starts nothing";
  // These follow the "g" before the wait is over, so the run count checked below must be 1, for
  // the whole of "gym".
  ui_.typeText("ym");  // three letters in quick succession
  EXPECT_EQ(s->body(), SearchPageState::Loading);
  ASSERT_TRUE(ui_.waitFor([&] { return showsResults(s); }));
  EXPECT_EQ(notifier()->runCount(), 1) << "one search for the three letters";
  // Today's two entries come first, then the two of 1 April. Within each day a block meets an
  // entry without a start time, so the title decides: "Gym class" before "Gym with Mina".
  EXPECT_EQ(titles(s), (QStringList{"<b>Gym</b>", "<b>Gym</b> every day", "<b>Gym</b> class", "<b>Gym</b> with Mina"}));
  // Outside every cycle, and no current cycle: all count as cycle 0.
  EXPECT_EQ(text(ui_.find("searchCount")), "4 results · 4 in current cycle");
  // The view creates its rows some time after the state has switched to results, hence the second
  // wait.
  ASSERT_TRUE(ui_.waitFor([&] { return ui_.find("searchResultMeta") != nullptr; }));
  // The block was created with the category "growth", which appears here as "Cyber Cyan".
  EXPECT_EQ(text(ui_.find("searchResultMeta")), QStringLiteral("3/30 (Mon) 07:00–08:00 · Cycle 0 · Cyber Cyan"));

  // A longer query while the same results are shown: only the titles are drawn again.
  QSignalSpy reset(s->results(), &QAbstractItemModel::modelReset);
  QSignalSpy removed(s->results(), &QAbstractItemModel::rowsRemoved);
  ui_.typeText(" ");
  // The state keeps the query as typed, trailing space included.
  EXPECT_EQ(notifier()->state().query, "gym ");
  ui_.typeText("c");
  // The four old rows are still there while the new search is pending, but "Gym" alone does not
  // contain "gym c", so its bold part goes away.
  EXPECT_EQ(titles(s).first(), "Gym") << "no longer found in this title, it is drawn plain until the answer";
  ASSERT_TRUE(ui_.waitFor([&] { return s->results()->count() == 1; }));
  EXPECT_EQ(titles(s), QStringList{"<b>Gym c</b>lass"});
  EXPECT_EQ(reset.count(), 0);
}

TEST_F(SearchPageTest, NoResultsAndClearing) {
  SearchPageState* s = open();
  ASSERT_TRUE(s);
  ui_.typeText("zz");
  ASSERT_TRUE(ui_.waitFor([&] { return s->body() == SearchPageState::Empty; }));
  EXPECT_EQ(text(ui_.find("searchEmpty")), "No results for 'zz'.");

  // Two presses empty the field again, so the next query is "gym" and not "zzgym".
  ui_.key(Qt::Key_Backspace);
  ui_.key(Qt::Key_Backspace);
  ui_.typeText("gym");
  ASSERT_TRUE(ui_.waitFor([&] { return showsResults(s); }));
  ui_.typeText("x");  // due, not run yet
  ui_.click(ui_.find("searchClear"));
  EXPECT_EQ(text(ui_.find("searchField")), "");
  EXPECT_EQ(s->body(), SearchPageState::Guide);
  EXPECT_EQ(s->results()->count(), 0);
  // Taken after the clearing and compared once the full wait and a margin have passed, by which
  // time a search for "gymx" that was still due would have started and raised the count.
  const int runs = notifier()->runCount();
  ui_.runFor(SearchNotifier::kDebounceMs + 100);
  EXPECT_EQ(notifier()->runCount(), runs) << "the due search was cancelled";
}

TEST_F(SearchPageTest, AnOvertakenRunIsNeverShown) {
  *held_ = std::make_shared<HeldRepository>(ui_.container().read(localPlannerRepositoryProvider));
  // The override reads the inner pointer only while the provider is being built, so the pointer is
  // filled first and the provider invalidated after it. The other way round, a rebuild in between
  // could still pick the local repository.
  ui_.container().invalidate(plannerRepositoryProvider);
  HeldRepository& held = **held_;
  SearchPageState* s = open();
  ASSERT_TRUE(s);
  ui_.typeText("gym");
  // The first search has to be waiting in the repository before more is typed; otherwise the two
  // queries would merge into one run and nothing would be overtaken.
  ASSERT_TRUE(ui_.waitFor([&] { return held.waiting() == 1; }));
  ui_.typeText(" c");
  ASSERT_TRUE(ui_.waitFor([&] { return held.waiting() == 2; }));
  // Held calls are released by index: 0 belongs to "gym" and 1 to "gym c". The newer one is
  // answered first here.
  held.release(1);
  ASSERT_TRUE(ui_.waitFor([&] { return showsResults(s); }));
  EXPECT_EQ(titles(s), QStringList{"<b>Gym c</b>lass"});
  held.release(0);
  // Gives the late answer time to arrive. If it were accepted, the list would go back to the four
  // "gym" rows.
  ui_.runFor(100);
  EXPECT_EQ(titles(s), QStringList{"<b>Gym c</b>lass"}) << "the older answer came last and was dropped";
}

// A route query too short to search fills the field and leaves the keyboard there for more typing.
// One long enough runs without any typing and hands the keyboard to the results.
TEST_F(SearchPageTest, ARouteQueryOfOneOrTwoLetters) {
  SearchPageState* s = open("/search?q=g");
  ASSERT_TRUE(s);
  auto* field = ui_.find("searchField");
  EXPECT_EQ(text(field), "g");
  EXPECT_TRUE(field->hasActiveFocus());
  // Waits longer than the typing pause, so a run count of 0 means that no search was started, not
  // that one was still due.
  ui_.runFor(SearchNotifier::kDebounceMs + 100);
  EXPECT_EQ(notifier()->runCount(), 0);
  EXPECT_EQ(s->body(), SearchPageState::Guide);
  router()->pop();

  s = open("/search?q=gy");
  ASSERT_TRUE(s);
  EXPECT_EQ(text(ui_.find("searchField")), "gy");
  ASSERT_TRUE(ui_.waitFor([&] { return showsResults(s); }));
  EXPECT_EQ(notifier()->runCount(), 1);
  EXPECT_FALSE(ui_.find("searchField")->hasActiveFocus());
  EXPECT_TRUE(ui_.find("searchResultsArea")->hasActiveFocus());
  ui_.key(Qt::Key_Down);
  EXPECT_EQ(s->currentIndex(), 0) << "the keys move through the results";
}

TEST_F(SearchPageTest, ACurrentCycleKnownLateChangesTheCount) {
  // Lies more than a year before the cycle added below, so it stays outside every cycle.
  await(ui_.repository()->createTimeBlock("Gym long ago", "life", QDateTime(QDate(2025, 1, 6), QTime(7, 0)),
                                          QDateTime(QDate(2025, 1, 6), QTime(8, 0)), 2));
  SearchPageState* s = open();
  ui_.typeText("gym");
  ASSERT_TRUE(ui_.waitFor([&] { return showsResults(s); }));
  // No cycle exists yet, so all five results belong to cycle 0 and count as current.
  EXPECT_EQ(text(ui_.find("searchCount")), "5 results · 5 in current cycle");
  // Today's cycle appears: the query runs again at once, and only the four of this cycle count.
  await(ui_.repository()->ensureCycleExists(3, kToday.addDays(-10)));
  // Nothing is typed between the two counts, so the new one must come from the change of cycle
  // alone. Cycle 3 starts on 20 March and takes in the four fixture entries; the block of January
  // 2025 is still found but no longer counted.
  ASSERT_TRUE(ui_.waitFor([&] { return text(ui_.find("searchCount")) == "5 results · 4 in current cycle"; }));
}

TEST_F(SearchPageTest, EachKindOfResultOpensWhereItWasWrittenAndBackReturnsToTheResults) {
  // The cycle is created first because the goal and the habit are saved under its id.
  await(ui_.repository()->ensureCycleExists(3, kToday.addDays(-10)));
  const QString cycleId = QStringLiteral("cycle_3");
  await(ui_.repository()->saveCycleGoal(cycleId, "Gym three times a week"));
  await(ui_.repository()->saveCycleHabitItems(cycleId, Json::array({Json{{"id", "h"}, {"text", "Gym stretch"}}})));
  SearchPageState* s = open();
  ui_.typeText("gym");
  // The fixture's four entries plus the goal and the habit. Five of the six are opened below; "Gym
  // class" is a block like "Gym" and is left out.
  ASSERT_TRUE(ui_.waitFor([&] { return s->results()->count() == 6; }));

  // Locations are compared as whole strings, so the order of the query parameters counts too.
  struct Case {
    QString title;
    QString location;
  };
  const std::vector<Case> cases = {
      {"<b>Gym</b>", "/daily?date=2026-03-30&from=search"},
      {"<b>Gym</b> with Mina", "/daily?date=2026-04-01&from=search"},
      {"<b>Gym</b> every day", "/weekly?from=search&weekStart=2026-03-30"},
      {"<b>Gym</b> three times a week", "/twelve-plan"},
      {"<b>Gym</b> stretch", "/cycle"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title.toStdString());
    // The row is looked up by title in each round, so the cases need not be listed in the order of
    // the results.
    const int row = int(titles(s).indexOf(c.title));
    ASSERT_GE(row, 0);
    const QString name = QStringLiteral("searchResult%1").arg(row);
    ASSERT_TRUE(ui_.waitFor([&] { return ui_.find(name) != nullptr; }));
    ui_.click(ui_.find(name));
    EXPECT_EQ(router()->location(), c.location);
    router()->pop();
    ui_.settle();
    EXPECT_EQ(router()->location(), "/search");
    // Uses the state taken before the first click: the search page has to stay alive beneath the
    // opened one, with its results unchanged.
    EXPECT_TRUE(showsResults(s));
    EXPECT_EQ(s->results()->count(), 6);
  }
}

TEST_F(SearchPageTest, ArrowsEnterAndEscape) {
  SearchPageState* s = open();
  ui_.typeText("gym");
  ASSERT_TRUE(ui_.waitFor([&] { return showsResults(s); }));
  // No row is current until an arrow key is pressed. Down, Down, Up then goes 0, 1, 0, and one
  // more Down ends on row 1.
  EXPECT_EQ(s->currentIndex(), -1);
  ui_.key(Qt::Key_Down);
  ui_.key(Qt::Key_Down);
  ui_.key(Qt::Key_Up);
  EXPECT_EQ(s->currentIndex(), 0);
  ui_.key(Qt::Key_Down);
  EXPECT_EQ(s->currentIndex(), 1);
  EXPECT_EQ(text(ui_.find("searchField")), "gym") << "the field keeps the keyboard";
  ui_.key(Qt::Key_Return);
  // Row 1 is "Gym every day", an entry of the week, so Return opens the weekly page.
  EXPECT_EQ(router()->location(), "/weekly?from=search&weekStart=2026-03-30");
  router()->pop();
  ui_.settle();
  EXPECT_EQ(s->currentIndex(), 1) << "back on the results, the same row is current";
  ui_.key(Qt::Key_Escape);
  EXPECT_EQ(router()->location(), "/home");
}

TEST_F(SearchPageTest, ReopenedTheFieldIsEmptyOverTheEarlierOutcome) {
  SearchPageState* s = open();
  ui_.typeText("gym");
  ASSERT_TRUE(ui_.waitFor([&] { return showsResults(s); }));
  router()->pop();
  // A new scene with a new page, so the state is taken again. The results come from the notifier,
  // which belongs to the container and not to the page.
  s = open();
  EXPECT_EQ(text(ui_.find("searchField")), "");
  EXPECT_TRUE(ui_.find("searchField")->hasActiveFocus());
  EXPECT_TRUE(showsResults(s)) << "the search state outlives the screen";
}

// Same entries as the base fixture; only the locale differs, so texts, weekday names and counts
// are expected in Korean.
class KoreanSearchPageTest : public SearchPageTest {
 protected:
  KoreanSearchPageTest() : SearchPageTest(QStringLiteral("ko")) {}
};

TEST_F(KoreanSearchPageTest, ResultsFollowEachSyllableAsItForms) {
  SearchPageState* s = open();
  EXPECT_EQ(text(ui_.find("searchGuide")), QStringLiteral("일정 제목, 메모, 목표를 검색하세요.\n(2글자 이상 입력)"));
  // 수 is committed; 면 is still being composed: the query is what the field shows.
  ui_.composeKorean({QStringLiteral("ㅅ"), QStringLiteral("수")}, QStringLiteral("수"));
  // The empty second argument commits nothing, so the last syllable stays as composition text in
  // the field. The query must join it to the committed one, which gives two characters and is
  // enough to search.
  ui_.composeKorean({QStringLiteral("ㅁ"), QStringLiteral("며"), QStringLiteral("면")}, QString());
  EXPECT_EQ(notifier()->state().query, QStringLiteral("수면"));
  ASSERT_TRUE(ui_.waitFor([&] { return showsResults(s); }));
  EXPECT_EQ(titles(s), QStringList{QStringLiteral("<b>수면</b> 기록")});
  EXPECT_EQ(text(ui_.find("searchCount")), QStringLiteral("총 1건 · 이번 사이클 1건"));
  ASSERT_TRUE(ui_.waitFor([&] { return ui_.find("searchResultMeta") != nullptr; }));
  // A block that crosses midnight shows its starting day only, followed by both times. The
  // category "_managed_sleep_" appears as it was stored.
  EXPECT_EQ(text(ui_.find("searchResultMeta")), QStringLiteral("3/30 (월) 23:00–06:00 · Cycle 0 · _managed_sleep_"));
  // Committing replaces the composed syllable with the same one, so the field must still hold two
  // syllables, not three.
  ui_.commit(QStringLiteral("면"));
  ui_.settle();
  EXPECT_EQ(text(ui_.find("searchField")), QStringLiteral("수면"));
  ui_.typeText("zz");
  ASSERT_TRUE(ui_.waitFor([&] { return s->body() == SearchPageState::Empty; }));
  EXPECT_EQ(text(ui_.find("searchEmpty")), QStringLiteral("'수면zz'에 맞는 일정·목표가 없습니다."));
}

}  // namespace
}  // namespace tarvo
