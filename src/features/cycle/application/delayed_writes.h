#pragma once

// The writes of the cycle, plan and review screens: one write that waits a fixed delay after the last
// change (the habit list's typed text, the action to-dos, the review), writes made at once (add, delete,
// reorder, an inline field), and writes that failed and are made again.
//
// Every write names its target (the cycle id, the review's cycle key, a field key). A write replaces what
// waits or failed for the same target, since it carries the newer whole value. A failed write is kept and
// made again with the next change, the next flush (leaving the page, closing the window) or retryFailed();
// its error also reaches the uncaught-error hook, and the failure handler tells the page.
//
// Usage (a page state):
//   DelayedWrites todos_{500, QStringLiteral("PlanPage.todos")};
//   todos_.schedule(cycleId, [repo, cycleId, list]() { return repo->saveCycleGoalTodos(cycleId, list); });
//   registration_ = pendingWrites->add(label, todos_.flusher());   // closing the window waits for it
// A write captures what it needs (repository, values) by value, never the page: a write started at the
// page's end outlives it. Destroying the object starts what waits and what failed, without waiting.

#include <qcoro/qcorotask.h>

#include <QObject>
#include <QString>
#include <QStringList>

#include <exception>
#include <functional>
#include <memory>

namespace tarvo {

class DelayedWrites {
 public:
  using Write = std::function<QCoro::Task<>()>;
  using FailureHandler = std::function<void(std::exception_ptr)>;

  DelayedWrites(int delayMs, QString label);
  ~DelayedWrites();
  DelayedWrites(const DelayedWrites&) = delete;
  DelayedWrites& operator=(const DelayedWrites&) = delete;

  // Makes `write` the waiting write and (re)starts the delay. A write waiting for another target is
  // started at once; failed writes of other targets are made again now; one of this target is dropped.
  void schedule(const QString& target, Write write);
  // Starts `write` now; waiting and failed writes are handled as by schedule (a waiting write for the
  // same target is dropped: this one is newer).
  void writeNow(const QString& target, Write write);
  // Drops the waiting write (failed writes stay).
  void cancelWaiting();
  // Starts the waiting write, if any, now.
  void fireWaiting();
  // Makes the failed writes again now.
  void retryFailed();

  bool isWaiting() const;
  QString waitingTarget() const;
  QStringList failedTargets() const;
  int runningWrites() const;

  // Starts what waits and what failed; completes when every write of this object has ended.
  QCoro::Task<> flush();
  // The same as a function that keeps only this object's shared state (for the window-close holding).
  std::function<QCoro::Task<>()> flusher() const;

  // Told of each failure while this object lives (after the error went to the hook).
  void setFailureHandler(FailureHandler handler);

  struct Impl;

 private:
  std::shared_ptr<Impl> impl_;
};

// The signal the shared state sends when its last running write has ended (flush waits for it).
class DelayedWritesSignals : public QObject {
  Q_OBJECT
 signals:
  void idle();
};

}  // namespace tarvo
