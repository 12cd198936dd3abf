#pragma once

#include <qcoro/qcorotask.h>

#include <QTimer>

#include <utility>

namespace tarvo::testing {

// Runs a task to completion on the event loop and returns its value (or rethrows its error). Only for
// tests: application code never waits in a nested loop.
template <typename T>
T await(QCoro::Task<T> task) {
  return QCoro::waitFor(std::move(task));
}

inline void await(QCoro::Task<> task) { QCoro::waitFor(std::move(task)); }

// Lets the event loop run until `done()` holds or the deadline (in event-loop time) passes.
template <typename Pred>
bool spinUntil(Pred done, int timeoutMs = 5000) {
  if (done()) return true;
  QEventLoop loop;
  QTimer poll;
  QTimer deadline;
  deadline.setSingleShot(true);
  QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
    if (done()) loop.quit();
  });
  QObject::connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
  poll.start(1);
  deadline.start(timeoutMs);
  loop.exec();
  return done();
}

}  // namespace tarvo::testing
