/*
 * Drives a delayed writer on the running event loop with short delays and checks which writes ran,
 * in what order, and who heard of a failure. The tests hand it closures made by a shared log, and
 * a closure adds its line at its very end, so a line in the log means the write finished. Failures
 * go both to a handler set on the writer and to the global error hook, which the fixture captures.
 * The closures point back at the log, so the log has to outlive writes that are still running,
 * even once the writer is destroyed.
 */
#include "features/cycle/application/delayed_writes.h"

#include "platform/runtime/error_hook.h"
#include "support/async.h"

#include <gtest/gtest.h>

#include <qcoro/qcorotimer.h>

#include <QTimer>

#include <memory>
#include <stdexcept>

namespace tarvo {
namespace {

using testing::spinUntil;

// Records the writes that ran ("target=value"); a value listed in `failing` fails once.
struct WriteLog {
  QStringList done;
  QStringList failing;
  int slowMs = 0;

  DelayedWrites::Write write(const QString& target, const QString& value) {
    // The captures live in the lambda object, not in the coroutine frame, so whoever starts the
    // write has to keep this closure alive until the task ends.
    return [this, target, value]() -> QCoro::Task<> {
      if (slowMs > 0) {
        QTimer timer;
        timer.setSingleShot(true);
        timer.start(slowMs);
        co_await timer;
      }
      // Taking the value out of the list is what makes a second attempt succeed: "v1" throws, and
      // the same closure run again logs its line.
      if (failing.removeOne(value)) throw std::runtime_error("disk full");
      done << target + QLatin1Char('=') + value;
    };
  }
};

class DelayedWritesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    runtime::setUncaughtErrorHook([this](std::exception_ptr e, const QString& context) {
      hookLines << context + QStringLiteral(": ") + runtime::describeError(e);
    });
  }
  // The hook holds a pointer to this fixture, so it has to go before the fixture does.
  void TearDown() override { runtime::setUncaughtErrorHook({}); }

  WriteLog log;
  QStringList hookLines;
};

TEST_F(DelayedWritesTest, TheLastScheduledValueIsWrittenOnceAfterTheDelay) {
  DelayedWrites writes(300, QStringLiteral("Habits"));
  writes.schedule("cycle_1", log.write("cycle_1", "a"));
  writes.schedule("cycle_1", log.write("cycle_1", "ab"));
  EXPECT_TRUE(writes.isWaiting());
  spinUntil([] { return false; }, 200);
  EXPECT_TRUE(log.done.isEmpty()) << "still within the delay";
  ASSERT_TRUE(spinUntil([&] { return !log.done.isEmpty(); }));
  spinUntil([] { return false; }, 350);  // nothing else follows
  EXPECT_EQ(log.done, QStringList{"cycle_1=ab"});
}

TEST_F(DelayedWritesTest, AWriteForAnotherTargetSendsTheWaitingOneAtOnce) {
  DelayedWrites writes(500, QStringLiteral("Todos"));
  writes.schedule("cycle_1", log.write("cycle_1", "old"));
  writes.schedule("cycle_2", log.write("cycle_2", "new"));
  // Read without spinning: the second schedule() starts the older write itself, and with slowMs at
  // 0 that write never suspends.
  EXPECT_EQ(log.done, QStringList{"cycle_1=old"});
  EXPECT_EQ(writes.waitingTarget(), QStringLiteral("cycle_2"));
  writes.writeNow("cycle_2", log.write("cycle_2", "newer"));
  EXPECT_FALSE(writes.isWaiting());  // the write made now is newer than the one waiting for the same target
  spinUntil([] { return false; }, 600);
  EXPECT_EQ(log.done, (QStringList{"cycle_1=old", "cycle_2=newer"}));
}

TEST_F(DelayedWritesTest, CancelledWriteNeverRuns) {
  DelayedWrites writes(50, QStringLiteral("Habits"));
  writes.schedule("cycle_1", log.write("cycle_1", "typed"));
  writes.cancelWaiting();
  spinUntil([] { return false; }, 120);
  EXPECT_TRUE(log.done.isEmpty());
}

TEST_F(DelayedWritesTest, AFailedWriteIsKeptUntilTheNextChangeOrFlush) {
  DelayedWrites writes(10, QStringLiteral("Review"));
  int failures = 0;
  writes.setFailureHandler([&](std::exception_ptr) { ++failures; });
  log.failing = {"v1", "w1"};

  writes.writeNow("2026-01-05", log.write("2026-01-05", "v1"));
  ASSERT_TRUE(spinUntil([&] { return failures == 1; }));
  EXPECT_EQ(writes.failedTargets(), QStringList{"2026-01-05"});
  EXPECT_EQ(hookLines, QStringList{"Review 2026-01-05: disk full"});

  // A change of another target makes the failed write again.
  writes.writeNow("2026-04-06", log.write("2026-04-06", "w1"));
  ASSERT_TRUE(spinUntil([&] { return failures == 2; }));
  EXPECT_EQ(log.done, QStringList{"2026-01-05=v1"});
  EXPECT_EQ(writes.failedTargets(), QStringList{"2026-04-06"});

  // A newer value for the failed target replaces it; a flush writes what still waits.
  writes.schedule("2026-04-06", log.write("2026-04-06", "w2"));
  // Scheduling alone takes the target off the failed list, before "w2" has been written.
  EXPECT_TRUE(writes.failedTargets().isEmpty());
  testing::await(writes.flush());
  EXPECT_EQ(log.done, (QStringList{"2026-01-05=v1", "2026-04-06=w2"}));
}

TEST_F(DelayedWritesTest, FlushWaitsForWritesAlreadyRunning) {
  log.slowMs = 100;
  DelayedWrites writes(5, QStringLiteral("Todos"));
  writes.writeNow("cycle_1", log.write("cycle_1", "running"));
  writes.schedule("cycle_2", log.write("cycle_2", "waiting"));
  // writeNow() returns while its write is suspended in the 100 ms timer, so it still counts as
  // running.
  EXPECT_EQ(writes.runningWrites(), 1);
  EXPECT_TRUE(writes.isWaiting());
  std::function<QCoro::Task<>()> flush = writes.flusher();
  testing::await(flush());
  EXPECT_EQ(writes.runningWrites(), 0);
  EXPECT_EQ(log.done.size(), 2);
}

TEST_F(DelayedWritesTest, DestroyingStartsWhatWaitsWithoutTheOwner) {
  int failures = 0;
  {
    DelayedWrites writes(10'000, QStringLiteral("Habits"));
    writes.setFailureHandler([&](std::exception_ptr) { ++failures; });
    log.failing = {"lost?"};
    log.slowMs = 20;
    writes.writeNow("cycle_2", log.write("cycle_2", "lost?"));  // still running when the owner goes
    writes.schedule("cycle_1", log.write("cycle_1", "typed"));
  }
  // The two writes end independently after their 20 ms timers, so the test waits for the success
  // and for the failure together.
  ASSERT_TRUE(spinUntil([&] { return log.done.size() == 1 && hookLines.size() == 1; }));
  EXPECT_EQ(log.done, QStringList{"cycle_1=typed"});
  EXPECT_EQ(failures, 0);  // the owner is gone; only the hook hears of it
}

}  // namespace
}  // namespace tarvo
