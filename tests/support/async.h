#pragma once

#include "support/test_deadline.h"

#include <qcoro/qcorotask.h>

#include <QTimer>

#include <cstdio>
#include <exception>
#include <optional>

#include <utility>

namespace tarvo::testing {

namespace detail {
// QCoro::waitFor never leaves its loop when the awaited task throws; this wrapper catches the error so
// the loop ends, and await() rethrows it.
template <typename T>
QCoro::Task<std::optional<T>> captureErrors(QCoro::Task<T> task, std::exception_ptr* error) {
  try {
    co_return co_await std::move(task);
  } catch (...) {
    *error = std::current_exception();
  }
  co_return std::nullopt;
}

inline QCoro::Task<bool> captureErrors(QCoro::Task<> task, std::exception_ptr* error) {
  try {
    co_await std::move(task);
  } catch (...) {
    *error = std::current_exception();
  }
  co_return true;
}
}  // namespace detail

// Runs a task to completion on the event loop and returns its value (or rethrows its error). Only for
// tests: application code never waits in a nested loop.
template <typename T>
T await(QCoro::Task<T> task) {
  std::exception_ptr error;
  std::optional<T> value = QCoro::waitFor(detail::captureErrors(std::move(task), &error));
  if (error) std::rethrow_exception(error);
  return std::move(*value);
}

inline void await(QCoro::Task<> task) {
  std::exception_ptr error;
  QCoro::waitFor(detail::captureErrors(std::move(task), &error));
  if (error) std::rethrow_exception(error);
}

// The same for anything that converts to a task (a database call, for example).
template <typename A>
requires requires { typename A::task_type; }
auto await(A awaitable) { return await(typename A::task_type(std::move(awaitable))); }

// Wait as long as the test's overall deadline allows (test_deadline.h): the default of every wait for an
// event. An explicit number of milliseconds is for the few checks that something does NOT happen within a
// while, and for letting time pass.
inline constexpr int kUntilTestDeadline = -1;

// Lets the event loop run until `done()` holds or the deadline (in event-loop time) passes: by default the
// test's overall deadline.
template <typename Pred>
bool spinUntil(Pred done, int timeoutMs = kUntilTestDeadline) {
  if (done()) return true;
  const bool untilDeadline = timeoutMs == kUntilTestDeadline;
  if (untilDeadline) timeoutMs = msUntilTestDeadline();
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
  if (done()) return true;
  if (untilDeadline) std::fprintf(stderr, "spinUntil: the test's overall deadline (%d s) passed\n", testDeadlineBudgetMs() / 1000);
  return false;
}

}  // namespace tarvo::testing
