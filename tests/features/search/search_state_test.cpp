// The application-wide search state: the 300 ms wait, the stale-run guard, the current cycle and the providers
// that follow the repository stack, over the local store on a temporary file and the real event loop.

#include "core/composition/planner_repository_provider.h"
#include "features/search/application/search_providers.h"
#include "platform/clock_provider.h"

#include "features/search/held_repository.h"
#include "features/search/search_stores.h"
#include "support/qt_printers.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>

namespace tarvo {
namespace {

using testing::await;
using testing::HeldRepository;
using testing::LocalSearchStore;
using testing::spinUntil;

const QDate kToday(2026, 3, 30);
const QDateTime kNow(kToday, QTime(9, 0));

QStringList titles(const SearchState& s) {
  QStringList out;
  if (s.response) {
    for (const auto& r : s.response->results) out << r.title;
  }
  return out;
}

class SearchStateTest : public ::testing::Test {
 protected:
  SearchStateTest() {
    store_.addBlock("1", "Gym", std::nullopt, QDateTime(kToday, QTime(7, 0)), QDateTime(kToday, QTime(8, 0)), "life");
    store_.addBlock("2", "Gymnastics", std::nullopt, QDateTime(kToday, QTime(9, 0)), QDateTime(kToday, QTime(10, 0)),
                    "life");
  }
  // A cycle that ends today.
  void addCycleEndingToday() { store_.addCycle(3, kToday.addDays(-90), "Spring", ""); }
  std::shared_ptr<testing::FakeClock> clock_ = std::make_shared<testing::FakeClock>(kNow);
  LocalSearchStore store_{*clock_, true};
};

TEST_F(SearchStateTest, WaitsForTypingToPauseAndAppliesOnlyTheNewestRun) {
  auto held = std::make_shared<HeldRepository>(store_.repository());
  auto notifier = std::make_shared<SearchNotifier>(std::make_shared<PlannerSearchService>(held), clock_);

  // One letter: the guide, nothing due.
  notifier->setQuery("g");
  EXPECT_FALSE(notifier->state().isLoading);
  EXPECT_FALSE(notifier->isWaiting());

  // Three letters typed quickly: one run, for the last text, 300 ms after the last letter. (Timers are
  // judged from below only: a loaded machine may run them late, never early.)
  notifier->setQuery("gy");
  QElapsedTimer typing;
  typing.start();
  spinUntil([] { return false; }, 150);
  notifier->setQuery("gym");
  const qint64 gap = typing.restart();
  EXPECT_TRUE(notifier->state().isLoading);
  EXPECT_EQ(notifier->state().query, "gym");
  ASSERT_TRUE(spinUntil([&] { return held->waiting() == 1; }));
  // A coarse timer may fire up to 5 % early, and the clock was started just after the letter.
  EXPECT_GE(typing.elapsed(), SearchNotifier::kDebounceMs * 95 / 100 - 2) << "the wait starts again at each letter";
  if (gap < SearchNotifier::kDebounceMs - 15) EXPECT_EQ(notifier->runCount(), 1) << "no run for \"gy\"";

  // A fourth letter while that search still runs: the newer run wins, whichever answer comes first.
  notifier->setQuery("gymn");
  ASSERT_TRUE(spinUntil([&] { return held->waiting() == 2; }));
  held->release(1);
  ASSERT_TRUE(spinUntil([&] { return !notifier->state().isLoading; }));
  EXPECT_EQ(titles(notifier->state()), QStringList{"Gymnastics"});
  held->release(0);
  spinUntil([] { return false; }, 50);  // the overtaken answer arrives and is dropped
  EXPECT_EQ(titles(notifier->state()), QStringList{"Gymnastics"});
  EXPECT_EQ(notifier->state().query, "gymn");

  // While a new query is due the previous results stay; clearing drops them and cancels what was due.
  notifier->setQuery("gym");
  EXPECT_TRUE(notifier->state().isLoading);
  EXPECT_EQ(titles(notifier->state()), QStringList{"Gymnastics"});
  notifier->setQuery("");
  EXPECT_FALSE(notifier->state().isLoading);
  EXPECT_FALSE(notifier->state().response.has_value());
  EXPECT_FALSE(notifier->isWaiting());
  spinUntil([] { return false; }, SearchNotifier::kDebounceMs + 100);
  EXPECT_EQ(held->waiting(), 2) << "nothing ran after the clear";
}

TEST_F(SearchStateTest, AnAnswerForAnEarlierTextNeverComesBack) {
  auto held = std::make_shared<HeldRepository>(store_.repository());
  auto notifier = std::make_shared<SearchNotifier>(std::make_shared<PlannerSearchService>(held), clock_);
  struct Case {
    const char* name;
    QString next;  // typed while the search for "gym" runs
    bool loading;
  };
  for (const Case& c :
       {Case{"cleared", "", false}, Case{"one letter left", "g", false}, Case{"a longer text due", "gymn", true}}) {
    SCOPED_TRACE(c.name);
    notifier->setQuery("");
    notifier->setQuery("gym");
    const int before = held->waiting();
    ASSERT_TRUE(spinUntil([&] { return held->waiting() == before + 1; }));
    notifier->setQuery(c.next);
    held->release(before);
    spinUntil([] { return false; }, 50);
    EXPECT_EQ(notifier->state().query, c.next);
    EXPECT_EQ(notifier->state().isLoading, c.loading);
    EXPECT_FALSE(notifier->state().response.has_value()) << "the answer for \"gym\" is dropped";
  }
  held->releaseAll();
}

TEST_F(SearchStateTest, AFailureShowsUntilTheNextQuery) {
  auto fake = std::make_shared<testing::FakePlannerRepository>(*clock_);
  auto notifier = std::make_shared<SearchNotifier>(std::make_shared<PlannerSearchService>(fake), clock_);
  fake->failNext("getAllCycles", std::make_exception_ptr(std::runtime_error("disk gone")));
  notifier->setQuery("gym");
  ASSERT_TRUE(spinUntil([&] { return !notifier->state().isLoading; }));
  EXPECT_TRUE(notifier->state().error);
  EXPECT_FALSE(notifier->state().response.has_value());
  notifier->setQuery("gymn");
  EXPECT_FALSE(notifier->state().error) << "a new query clears the error";
  ASSERT_TRUE(spinUntil([&] { return !notifier->state().isLoading; }));
  EXPECT_TRUE(notifier->state().response.has_value());
}

TEST_F(SearchStateTest, ANewCurrentCycleRunsTheQueryAgainAtOnce) {
  addCycleEndingToday();
  auto notifier = std::make_shared<SearchNotifier>(std::make_shared<PlannerSearchService>(store_.repository()), clock_);
  notifier->setQuery("gym");
  ASSERT_TRUE(spinUntil([&] { return notifier->state().response.has_value(); }));
  EXPECT_EQ(notifier->state().response->currentCycleCount, 0);

  notifier->setCurrentCycleIndex(3);
  EXPECT_EQ(notifier->runCount(), 2) << "no wait";
  EXPECT_FALSE(notifier->state().isLoading) << "the loading flag is left as it was";
  ASSERT_TRUE(spinUntil([&] { return notifier->state().response->currentCycleCount == 2; }));
  notifier->setCurrentCycleIndex(3);
  EXPECT_EQ(notifier->runCount(), 2) << "the same cycle again changes nothing";
  notifier->setQuery("g");
  notifier->setCurrentCycleIndex(std::nullopt);
  EXPECT_EQ(notifier->runCount(), 2) << "an unsearchable query does not run";
}

// The providers in a container, as the application wires them.
class SearchProvidersTest : public SearchStateTest {
 protected:
  SearchProvidersTest() {
    held_ = std::make_shared<HeldRepository>(store_.repository());
    container_ = std::make_unique<ProviderContainer>(std::vector<ProviderOverride>{
        clockProvider.overrideWithValue(std::shared_ptr<const Clock>(clock_)),
        plannerRepositoryProvider.overrideWith(
            [this](Ref&) -> std::shared_ptr<PlannerRepositoryInterface> { return stack_ ? stack_ : held_; }),
    });
  }
  ~SearchProvidersTest() override { container_.reset(); }

  std::shared_ptr<HeldRepository> held_;
  std::shared_ptr<PlannerRepositoryInterface> stack_;
  std::unique_ptr<ProviderContainer> container_;
};

TEST_F(SearchProvidersTest, ACurrentCycleKnownAfterTheResultsRunsTheQueryAgain) {
  store_.addBlock("3", "Gym long ago", std::nullopt, QDateTime(QDate(2025, 1, 6), QTime(7, 0)),
                  QDateTime(QDate(2025, 1, 6), QTime(8, 0)), "life");
  auto search = container_->notifier(searchProvider);
  search->setQuery("gym");
  ASSERT_TRUE(spinUntil([&] { return held_->waiting() == 1; }));
  held_->releaseAll();
  ASSERT_TRUE(spinUntil([&] { return search->state().response.has_value(); }));
  EXPECT_EQ(search->currentCycleIndex(), std::nullopt);
  EXPECT_EQ(search->state().response->currentCycleCount, 3) << "outside every cycle counts as cycle 0";

  // Today's cycle is created: the same query runs again at once, and the count follows.
  await(store_.local().ensureCycleExists(3, kToday.addDays(-7)));
  ASSERT_TRUE(spinUntil([&] { return search->currentCycleIndex() == 3; }));
  EXPECT_EQ(search->runCount(), 2);
  ASSERT_TRUE(spinUntil([&] { return held_->waiting() == 2; }));
  held_->releaseAll();
  ASSERT_TRUE(spinUntil([&] { return search->state().response->currentCycleCount == 2; }));
  EXPECT_EQ(search->state().response->totalCount, 3);
}

TEST_F(SearchProvidersTest, ANewRepositoryStackStartsAfreshAndDropsTheSearchInFlight) {
  auto search = container_->notifier(searchProvider);
  search->setQuery("gym");
  ASSERT_TRUE(spinUntil([&] { return held_->waiting() == 1; }));
  std::weak_ptr<HeldRepository> oldStack = held_;

  // Sign-out: the stack is rebuilt; the old search keeps its repository until it ends, unseen.
  stack_ = std::make_shared<testing::PlainView>(store_.repository());
  container_->invalidate(plannerRepositoryProvider);
  auto fresh = container_->notifier(searchProvider);
  EXPECT_NE(fresh, search);
  EXPECT_EQ(fresh->state(), SearchState());
  search.reset();
  auto heldStack = held_;
  held_.reset();
  EXPECT_FALSE(oldStack.expired()) << "the running search holds it";
  heldStack->release(0);
  heldStack.reset();
  ASSERT_TRUE(spinUntil([&] { return oldStack.expired(); }));
  EXPECT_EQ(container_->read(searchProvider), SearchState());
}

TEST_F(SearchProvidersTest, TodayIsTakenAgainAtLocalMidnight) {
  addCycleEndingToday();
  store_.addCycle(5, kToday.addDays(1), "Next", "");
  clock_->setNow(QDateTime(kToday, QTime(23, 59, 59, 900)));
  auto current = container_->notifier(currentCycleForSearchProvider);
  ASSERT_TRUE(spinUntil([&] { return !current->state().loading; }));
  EXPECT_EQ(current->state().cycleIndex(), 3);
  // The clock passes midnight; the timer armed for it takes the new day.
  clock_->setNow(QDateTime(kToday.addDays(1), QTime(0, 0, 0, 10)));
  ASSERT_TRUE(spinUntil([&] { return current->state().cycleIndex() == 5; }));
  EXPECT_EQ(current->today(), kToday.addDays(1));
}

}  // namespace
}  // namespace tarvo
