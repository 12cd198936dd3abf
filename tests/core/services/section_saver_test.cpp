/*
 * Checks the delayed saving of edited sections: edits are held per key, and a later edit replaces
 * the waiting one. A write starts when its debounce timer ends, when flush is called or when the
 * saver is destroyed. Each test passes writes that record their start and end in a shared Store,
 * so order, waiting and failures can be read from it. Failures take different routes depending on
 * whether a timer or a flush started the write.
 */
#include "core/services/section_saver.h"
#include "platform/runtime/error_hook.h"
#include "support/async.h"

#include "support/qt_printers.h"

#include <gtest/gtest.h>

#include <qcoro/qcorotimer.h>

#include <QElapsedTimer>

namespace tarvo {
namespace {

// What the saves wrote, in the order the writes started and ended.
struct Store {
  QStringList started;
  QStringList ended;
  // How many of the coming writes throw; each failure lowers it by one.
  int failNext = 0;
};

// The returned lambda is a coroutine, and its captures live in the closure and not in the
// coroutine frame. Whoever runs it has to keep the closure alive until the task ends. The shared
// pointer keeps the Store alive for as long as the closure exists.
SectionSaver::Write writeOf(std::shared_ptr<Store> store, QString what, int delayMs = 0) {
  return [store, what, delayMs]() -> QCoro::Task<> {
    store->started << what;
    if (delayMs > 0) {
      QTimer timer;
      timer.setSingleShot(true);
      timer.start(delayMs);
      co_await timer;
    }
    // Failing after the delay leaves the write in started but not in ended, so the two lists tell
    // a failed write from a finished one.
    if (store->failNext > 0) {
      --store->failNext;
      throw std::runtime_error("disk full");
    }
    store->ended << what;
  };
}

TEST(SectionSaverTest, EditsOfOneKeyWithinTheDebounceAreWrittenOnceWithTheLastValue) {
  auto store = std::make_shared<Store>();
  SectionSaver saver(30);
  saver.schedule("2026-03-30T00:00:00.000_day_1_todo", Json::array({"a"}), writeOf(store, "todo a"));
  saver.schedule("2026-03-30T00:00:00.000_day_1_todo", Json::array({"a", "b"}), writeOf(store, "todo ab"));
  saver.schedule("2026-03-30T00:00:00.000_checkHabit", Json::array({"x"}), writeOf(store, "habit"));
  // The event loop has not run yet, so both keys still wait here. The pointer is null for a key
  // with nothing waiting.
  ASSERT_TRUE(saver.pendingValue("2026-03-30T00:00:00.000_day_1_todo"));
  EXPECT_EQ(*saver.pendingValue("2026-03-30T00:00:00.000_day_1_todo"), Json::array({"a", "b"}));
  EXPECT_EQ(saver.pendingValue("other"), nullptr);
  EXPECT_TRUE(store->started.isEmpty()) << "nothing before the debounce";

  ASSERT_TRUE(testing::spinUntil([&] { return store->ended.size() == 2; }));
  EXPECT_EQ(store->ended, QStringList({"todo ab", "habit"}));
  EXPECT_FALSE(saver.hasPending());
  EXPECT_EQ(saver.pendingValue("2026-03-30T00:00:00.000_day_1_todo"), nullptr);
}

TEST(SectionSaverTest, AFlushWritesEverythingAtOnceInTheOrderFirstStoredAndWaitsForTheWrites) {
  auto store = std::make_shared<Store>();
  // The debounce is far longer than the test should take, so a write that starts before then was
  // started by the flush.
  SectionSaver saver(10'000);
  // The delays shrink from A to C, so the writes can end in a different order from their start.
  // That is why only the number of ended writes is checked.
  saver.schedule("A", 1, writeOf(store, "A1", 20));
  saver.schedule("B", 2, writeOf(store, "B", 5));
  saver.schedule("A", 3, writeOf(store, "A2", 20));  // keeps A's place
  saver.schedule("C", 4, writeOf(store, "C", 1));
  EXPECT_EQ(saver.pendingKeys(), QStringList({"A", "B", "C"}));

  QElapsedTimer clock;
  clock.start();
  testing::await(saver.flush());
  EXPECT_LT(clock.elapsed(), 5000) << "no debounce timer waited out";
  EXPECT_EQ(store->started, QStringList({"A2", "B", "C"})) << "started one after the other without waiting";
  EXPECT_EQ(store->ended.size(), 3) << "the flush completed after every write ended";
  EXPECT_FALSE(saver.hasPending());
  EXPECT_EQ(saver.runningWrites(), 0);
}

TEST(SectionSaverTest, FailuresGoToTheHandlerOnTimersAndToTheHookOnFlushes) {
  auto store = std::make_shared<Store>();
  QStringList hooked;
  // The hook is global and captures hooked by reference, so it has to be cleared before this test
  // returns.
  runtime::setUncaughtErrorHook(
      [&](std::exception_ptr e, const QString& context) { hooked << context + ": " + runtime::describeError(e); });
  SectionSaver saver(10);
  QStringList handled;
  store->failNext = 1;
  saver.schedule("K", 1, writeOf(store, "K"), [&](std::exception_ptr e) { handled << runtime::describeError(e); });
  ASSERT_TRUE(testing::spinUntil([&] { return handled.size() == 1; }));
  EXPECT_EQ(handled.first(), "disk full");
  EXPECT_FALSE(saver.hasPending()) << "not retried";

  store->failNext = 1;
  // The handler given to schedule serves the timer only. A plain flush reports to the hook with
  // the key in the context, so "wrong path" must not appear.
  saver.schedule("L", 1, writeOf(store, "L"), [&](std::exception_ptr) { handled << "wrong path"; });
  testing::await(saver.flush());
  EXPECT_EQ(hooked, QStringList({"Section save L: disk full"}));
  EXPECT_EQ(handled.size(), 1);
  runtime::setUncaughtErrorHook({});
}

TEST(SectionSaverTest, AFlushCanHandleItsOwnFailuresAndARestoredSaveWaitsForTheNextFlushOrEdit) {
  auto store = std::make_shared<Store>();
  SectionSaver saver(10'000);
  QStringList handled;
  store->failNext = 1;
  saver.schedule("M", 1, writeOf(store, "M"));
  // A handler passed to flush receives the failure of a write that the flush started.
  testing::await(saver.flush([&](std::exception_ptr e) { handled << runtime::describeError(e); }));
  EXPECT_EQ(handled, QStringList({"disk full"}));

  // Put back after a failure: no timer of its own, written by the next flush.
  saver.restore("M", 1, writeOf(store, "M again"));
  EXPECT_EQ(saver.pendingKeys(), QStringList({"M"}));
  ASSERT_TRUE(saver.pendingValue("M"));
  EXPECT_EQ(*saver.pendingValue("M"), Json(1));
  testing::await(saver.flush());
  EXPECT_EQ(store->ended, QStringList({"M again"}));

  // A newer edit of the key wins over a late restore.
  saver.schedule("N", 2, writeOf(store, "N new"));
  saver.restore("N", 1, writeOf(store, "N old"));
  EXPECT_EQ(*saver.pendingValue("N"), Json(2));
  testing::await(saver.flush());
  EXPECT_EQ(store->ended.last(), "N new");
}

TEST(SectionSaverTest, WritesOutliveTheSaverAndWhatWaitsIsWrittenWhenItGoes) {
  auto store = std::make_shared<Store>();
  {
    SectionSaver saver(10'000);
    saver.schedule("running", 1, writeOf(store, "running", 10));
    // This coroutine starts the flush and then drops its task without awaiting it, so the 10 ms
    // write is still running when the saver goes away.
    testing::await([&]() -> QCoro::Task<> {
      QCoro::Task<> flush = saver.flush();
      Q_UNUSED(flush);
      co_return;
    }());
    saver.schedule("left behind", 2, writeOf(store, "left behind", 10));
  }
  // Both writes finish after the saver is gone: one was already running, and the destructor
  // started the other.
  ASSERT_TRUE(testing::spinUntil([&] { return store->ended.size() == 2; }));
  EXPECT_EQ(store->ended, QStringList({"running", "left behind"}));
}

}  // namespace
}  // namespace tarvo
