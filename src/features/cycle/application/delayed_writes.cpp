/*
 * Holds writes back for a delay, so that a run of changes to one target ends in one write, and
 * keeps failed writes for another try. One entry at most waits; the timer, a write for another
 * target, a flush or the destructor starts it, and runWrite files it under failed when it throws.
 * The state sits in an Impl shared with the running coroutines, so writes can finish after their
 * owner is gone. A flush waits until the count of running writes falls to zero.
 */
#include "features/cycle/application/delayed_writes.h"

#include "platform/runtime/error_hook.h"

#include <qcoro/qcorosignal.h>

#include <QTimer>

#include <algorithm>
#include <optional>
#include <vector>

namespace tarvo {

struct DelayedWrites::Impl {
  struct Entry {
    QString target;
    Write write;
  };

  int delayMs = 0;
  QString label;
  std::optional<Entry> waiting;
  // Holds at most one entry for a target, as runWrite adds none when another is there.
  std::vector<Entry> failed;
  int running = 0;
  bool ownerAlive = true;
  FailureHandler onFailure;
  QTimer timer;
  DelayedWritesSignals events;

  void dropFailed(const QString& target) {
    std::erase_if(failed, [&](const Entry& e) { return e.target == target; });
  }
};

namespace {

using Impl = DelayedWrites::Impl;

QCoro::Task<> runWrite(std::shared_ptr<Impl> impl, Impl::Entry entry) {
  ++impl->running;
  try {
    // The entry stays in this frame while its task runs, which keeps alive what the write
    // captured.
    QCoro::Task<> task = entry.write();
    co_await std::move(task);
  } catch (...) {
    const std::exception_ptr error = std::current_exception();
    // A newer write for the same target, waiting or failed, carries the newer value: keep only this one
    // when there is none.
    const bool superseded = (impl->waiting && impl->waiting->target == entry.target) ||
                            std::any_of(impl->failed.begin(), impl->failed.end(),
                                        [&](const Impl::Entry& e) { return e.target == entry.target; });
    if (!superseded) impl->failed.push_back(entry);
    // Reported even when a newer write has made the failed one pointless.
    runtime::reportUncaughtError(error, impl->label + QLatin1Char(' ') + entry.target);
    if (impl->ownerAlive && impl->onFailure) impl->onFailure(error);
  }
  // Counted down after the failure is recorded, so a flush that wakes here finds failed up to
  // date.
  if (--impl->running == 0) emit impl->events.idle();
}

// QCoro tasks begin at once: the write has run to its first suspension, or to its end, when this
// returns.
void start(const std::shared_ptr<Impl>& impl, Impl::Entry entry) {
  QCoro::Task<> task = runWrite(impl, std::move(entry));
  Q_UNUSED(task);  // runs to its end on its own
}

void startWaiting(const std::shared_ptr<Impl>& impl) {
  impl->timer.stop();
  // Emptied before the start, because the write may run at once and schedule another.
  if (std::optional<Impl::Entry> entry = std::exchange(impl->waiting, std::nullopt)) start(impl, std::move(*entry));
}

void startFailed(const std::shared_ptr<Impl>& impl) {
  // Taken out first, since a write that fails at once adds itself to failed during the loop.
  std::vector<Impl::Entry> failed = std::exchange(impl->failed, {});
  for (Impl::Entry& e : failed) start(impl, std::move(e));
}

// What every new write does to the others: a waiting write of another target goes now, failed writes of
// other targets are made again, and what waits or failed for the same target is replaced.
void makeRoomFor(const std::shared_ptr<Impl>& impl, const QString& target) {
  if (impl->waiting && impl->waiting->target != target) startWaiting(impl);
  // Must come before startFailed, which would otherwise write this target's older value again.
  impl->dropFailed(target);
  startFailed(impl);
}

// Tries each failed write once more; one that fails again stays in failed and is not thrown to the
// caller. The count is checked again after each wake, as new writes may have started.
QCoro::Task<> flushImpl(std::shared_ptr<Impl> impl) {
  startWaiting(impl);
  startFailed(impl);
  while (impl->running > 0) co_await qCoro(&impl->events, &DelayedWritesSignals::idle);
}

}  // namespace

DelayedWrites::DelayedWrites(int delayMs, QString label) : impl_(std::make_shared<Impl>()) {
  impl_->delayMs = delayMs;
  impl_->label = std::move(label);
  impl_->timer.setSingleShot(true);
  // The timer belongs to Impl, so a strong pointer in its handler would keep Impl alive for good.
  std::weak_ptr<Impl> weak = impl_;
  QObject::connect(&impl_->timer, &QTimer::timeout, &impl_->events, [weak] {
    if (const std::shared_ptr<Impl> impl = weak.lock()) startWaiting(impl);
  });
}

DelayedWrites::~DelayedWrites() {
  // The handler goes first, so that a write failing during these last starts cannot call into an
  // owner being destroyed.
  impl_->ownerAlive = false;
  impl_->onFailure = nullptr;
  startWaiting(impl_);
  startFailed(impl_);
}

void DelayedWrites::schedule(const QString& target, Write write) {
  makeRoomFor(impl_, target);
  impl_->waiting = Impl::Entry{target, std::move(write)};
  // Restarts the delay: with 500 ms, calls for one target at 0 and 300 end in a single write at
  // 800.
  impl_->timer.start(impl_->delayMs);
}

void DelayedWrites::writeNow(const QString& target, Write write) {
  // The waiting write is older; left in place, it would go out later and overwrite this one.
  if (impl_->waiting && impl_->waiting->target == target) cancelWaiting();
  makeRoomFor(impl_, target);
  start(impl_, Impl::Entry{target, std::move(write)});
}

void DelayedWrites::cancelWaiting() {
  impl_->timer.stop();
  impl_->waiting.reset();
}

void DelayedWrites::fireWaiting() { startWaiting(impl_); }

void DelayedWrites::retryFailed() { startFailed(impl_); }

bool DelayedWrites::isWaiting() const { return impl_->waiting.has_value(); }

QString DelayedWrites::waitingTarget() const { return impl_->waiting ? impl_->waiting->target : QString(); }

QStringList DelayedWrites::failedTargets() const {
  QStringList targets;
  for (const Impl::Entry& e : impl_->failed) targets << e.target;
  return targets;
}

int DelayedWrites::runningWrites() const { return impl_->running; }

QCoro::Task<> DelayedWrites::flush() { return flushImpl(impl_); }

std::function<QCoro::Task<>()> DelayedWrites::flusher() const {
  // Captures the shared state and not this object, so the function still works after the
  // DelayedWrites is gone.
  return [impl = impl_]() { return flushImpl(impl); };
}

void DelayedWrites::setFailureHandler(FailureHandler handler) { impl_->onFailure = std::move(handler); }

}  // namespace tarvo
