/*
 * Checks that closing a window is held back while open pages still write, and that it goes through
 * once they end or the time limit passes. Pages are played by flush functions registered with
 * PendingWrites; WindowCloseGuard runs them on the close request, and the tests watch the window's
 * visibility and the log.
 */
#include "core/pages/window_close_guard.h"
#include "core/pages/pending_writes.h"
#include "platform/runtime/error_hook.h"
#include "support/async.h"
#include "support/log_capture.h"

#include "support/qt_printers.h"

#include <gtest/gtest.h>

#include <qcoro/qcorosignal.h>

#include <QQuickWindow>
#include <QTest>

namespace tarvo {
namespace {

// A flush that ends when the test says so.
struct Gate : QObject {
  Q_OBJECT
 public:
  bool open = false;
  int flushes = 0;
  // The flag is set before the signal, so a flush started after the release returns at once
  // instead of waiting for a signal already sent.
  void release() {
    open = true;
    emit opened();
  }
  // The returned function keeps a pointer to this Gate, so the Gate is declared before its
  // Registration and outlives it.
  PendingWrites::Flush flush() {
    return [this]() -> QCoro::Task<> {
      ++flushes;
      if (!open) co_await qCoro(this, &Gate::opened);
    };
  }
 signals:
  void opened();
};

// The guard is a local of each test and so is destroyed before the window it watches.
class WindowCloseGuardTest : public ::testing::Test {
 protected:
  WindowCloseGuardTest() {
    window.resize(200, 200);
    window.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
  }
  std::shared_ptr<PendingWrites> writes = PendingWrites::create();
  QQuickWindow window;
  testing::LogCapture log;
};

TEST_F(WindowCloseGuardTest, WithNothingPendingTheWindowClosesAtOnce) {
  WindowCloseGuard guard(&window, writes);
  window.close();
  EXPECT_FALSE(window.isVisible());
  EXPECT_TRUE(log.linesStartingWith("App close:").isEmpty());
}

TEST_F(WindowCloseGuardTest, TheCloseWaitsForEveryOpenPagesWritesThenCloses) {
  WindowCloseGuard guard(&window, writes, 5000);
  Gate weekly, daily;
  PendingWrites::Registration a = writes->add("WeeklyPage", weekly.flush());
  PendingWrites::Registration b = writes->add("DailyPage", daily.flush());
  {
    Gate gone;
    // The registration ends with this block, as when a page is closed, and its label drops out of
    // the list.
    PendingWrites::Registration c = writes->add("ClosedPage", gone.flush());
  }
  EXPECT_EQ(writes->labels(), QStringList({"WeeklyPage", "DailyPage"}));

  window.close();
  EXPECT_TRUE(window.isVisible()) << "held";
  EXPECT_TRUE(guard.holding());
  EXPECT_EQ(weekly.flushes, 1);
  EXPECT_EQ(daily.flushes, 1);
  window.close();  // a second request while holding starts nothing more
  EXPECT_EQ(weekly.flushes, 1);

  weekly.release();
  // Time for a wrong early close to show; 20 ms is far below the 5000 ms limit, so the limit
  // cannot interfere.
  QTest::qWait(20);
  EXPECT_TRUE(window.isVisible()) << "one page still writes";
  daily.release();
  ASSERT_TRUE(testing::spinUntil([&] { return !window.isVisible(); }));
  EXPECT_TRUE(log.linesStartingWith("App close:").isEmpty());
}

TEST_F(WindowCloseGuardTest, AfterTheLimitTheWindowClosesAndLogsWhatRemains) {
  WindowCloseGuard guard(&window, writes, 80);
  Gate stuck, done;
  // Released beforehand, this flush ends without waiting, so only "WeeklyPage" is left to be named
  // after 80 ms.
  done.release();
  PendingWrites::Registration a = writes->add("WeeklyPage", stuck.flush());
  PendingWrites::Registration b = writes->add("CyclePage", done.flush());
  window.close();
  ASSERT_TRUE(testing::spinUntil([&] { return !window.isVisible(); }));
  EXPECT_EQ(log.linesStartingWith("App close:"),
            QStringList({"App close: writes still pending after 80 ms: WeeklyPage"}));
  // Lets the suspended flush finish while its Gate still exists.
  stuck.release();
}

TEST_F(WindowCloseGuardTest, AFailingFlushCountsAsEndedAndReachesTheHook) {
  QStringList hooked;
  runtime::setUncaughtErrorHook(
      [&](std::exception_ptr e, const QString& context) { hooked << context + ": " + runtime::describeError(e); });
  PendingWrites::Registration a = writes->add("ReviewPage", []() -> QCoro::Task<> {
    throw std::runtime_error("database is locked");
    // Never reached, but it makes the lambda a coroutine: the exception is then kept in the task
    // and thrown where it is awaited, not at the call.
    co_return;
  });
  const QStringList remaining = testing::await(writes->flushAll(1000));
  EXPECT_TRUE(remaining.isEmpty());
  EXPECT_EQ(hooked, QStringList({"ReviewPage pending writes: database is locked"}));
  // The hook refers to the local list, so it must be removed before the test returns.
  runtime::setUncaughtErrorHook({});
}

}  // namespace
}  // namespace tarvo

#include "window_close_guard_test.moc"
