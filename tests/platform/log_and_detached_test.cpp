/*
 * Checks where log lines and the errors of detached tasks end up. A capture takes over the log
 * sink for its scope and hands it back afterwards; a detached coroutine has no caller to throw to,
 * so its error goes to a global hook together with the label given at the start. Sink and hook are
 * shared by the whole process, so every test that replaces one has to put it back.
 */
#include "platform/log.h"
#include "platform/run_detached.h"
#include "platform/runtime/error_hook.h"
#include "support/log_capture.h"

#include <gtest/gtest.h>

#include <qcoro/qcorotimer.h>

#include <QTimer>

#include <stdexcept>

#include "support/async.h"

namespace tarvo {
namespace {

TEST(LogCaptureTest, CapturesLinesExactlyAndRestoresThePreviousSink) {
  QStringList outer;
  // The sink refers to the local `outer`, so the previous one must be back in place before this
  // test returns.
  auto previous = setLogSink([&](const QString& l) { outer << l; });
  {
    testing::LogCapture capture;
    logLine("App bootstrap: begin");
    logLine("WeeklyPage: loaded");
    EXPECT_EQ(capture.lines(), (QStringList{"App bootstrap: begin", "WeeklyPage: loaded"}));
    EXPECT_EQ(capture.linesStartingWith("App bootstrap: "), QStringList{"App bootstrap: begin"});
  }
  logLine("after");
  // Only "after" is here: lines taken by the capture are not passed on to the sink beneath it.
  EXPECT_EQ(outer, QStringList{"after"});
  setLogSink(std::move(previous));
}

class RunDetachedTest : public ::testing::Test {
 protected:
  void SetUp() override {
    runtime::setUncaughtErrorHook(
        [this](std::exception_ptr e, const QString& ctx) { reported << ctx + ": " + runtime::describeError(e); });
  }
  // The hook holds `this`, so it is cleared before the fixture is destroyed.
  void TearDown() override { runtime::setUncaughtErrorHook({}); }
  QStringList reported;
};

// `reached` tells a failure after the timer from one before it.
QCoro::Task<> failAfterTimer(int ms, bool* reached) {
  QTimer timer;
  timer.setSingleShot(true);
  timer.start(ms);
  co_await timer;
  *reached = true;
  throw std::runtime_error("boom");
}

QCoro::Task<> succeedAfterTimer(int ms, bool* done) {
  QTimer timer;
  timer.setSingleShot(true);
  timer.start(ms);
  co_await timer;
  *done = true;
}

TEST_F(RunDetachedTest, AnErrorAfterASuspensionReachesTheHookWithItsLabel) {
  bool reached = false;
  runDetached(failAfterTimer(5, &reached), "widget refresh");
  EXPECT_FALSE(reached);  // started, not finished
  ASSERT_TRUE(testing::spinUntil([&] { return !reported.isEmpty(); }));
  EXPECT_TRUE(reached);
  EXPECT_EQ(reported, QStringList{"widget refresh: boom"});
}

TEST_F(RunDetachedTest, ASuccessfulTaskRunsToTheEndAndReportsNothing) {
  bool done = false;
  runDetached(succeedAfterTimer(5, &done), "flush");
  ASSERT_TRUE(testing::spinUntil([&] { return done; }));
  EXPECT_TRUE(reported.isEmpty());
}

TEST_F(RunDetachedTest, AnErrorBeforeTheFirstSuspensionIsReportedToo) {
  // The co_return is never reached, but it makes the lambda a coroutine, so the exception is
  // stored in the task instead of leaving the call.
  auto immediate = []() -> QCoro::Task<> {
    throw std::logic_error("at once");
    co_return;
  };
  runDetached(immediate(), "start");
  // No spinning here: the error is reported before runDetached() returns.
  EXPECT_EQ(reported, QStringList{"start: at once"});
}

}  // namespace
}  // namespace tarvo
