/*
 * Holds the latest value and write of a save key until its timer fires or flush() takes it, then
 * runs the write as a coroutine of its own. The state sits in a shared Impl that running writes
 * also hold, so they can end after the saver is gone. The timer and flush() both go through
 * start() to runWrite(), whose running count and idle signal release the waiters.
 */
#include "core/services/section_saver.h"

#include "platform/runtime/error_hook.h"

#include <qcoro/qcorosignal.h>

#include <QHash>
#include <QTimer>

#include <vector>

namespace tarvo {

struct SectionSaver::Impl {
  struct Pending {
    Json value;
    Write write;
    FailureHandler onTimerFailure;
    QTimer* timer = nullptr;
  };

  int debounceMs = kDefaultDebounceMs;
  // Lists the same keys as `pending`, which has no order of its own, so the two must change
  // together.
  std::vector<QString> order;
  QHash<QString, Pending> pending;
  int running = 0;
  SectionSaverSignals events;

  void dropTimer(Pending& p) {
    if (!p.timer) return;
    p.timer->stop();
    // Deleted later because the timer's own timeout handler gets here, and a QObject must not be
    // deleted while its slot runs.
    p.timer->deleteLater();
    p.timer = nullptr;
  }
  Pending take(const QString& key) {
    Pending p = pending.take(key);
    std::erase(order, key);
    return p;
  }
};

namespace {

// Parameters are taken by value so that the coroutine frame keeps the write and its captures alive
// until the awaited task ends.
QCoro::Task<> runWrite(std::shared_ptr<SectionSaver::Impl> impl, SectionSaver::Write write,
                       SectionSaver::FailureHandler onFailure, QString key) {
  ++impl->running;
  try {
    co_await write();
  } catch (...) {
    if (onFailure) {
      onFailure(std::current_exception());
    } else {
      runtime::reportUncaughtError(std::current_exception(), QStringLiteral("Section save ") + key);
    }
  }
  if (--impl->running == 0) emit impl->events.idle();
}

// Tests the count again after each signal, since another write may have started before the waiter
// resumes.
QCoro::Task<> waitIdle(std::shared_ptr<SectionSaver::Impl> impl) {
  while (impl->running > 0) co_await qCoro(&impl->events, &SectionSaverSignals::idle);
}

void start(const std::shared_ptr<SectionSaver::Impl>& impl, SectionSaver::Write write,
           SectionSaver::FailureHandler onFailure, const QString& key) {
  QCoro::Task<> task = runWrite(impl, std::move(write), std::move(onFailure), key);
  Q_UNUSED(task);  // runs to its end on its own
}

}  // namespace

SectionSaver::SectionSaver(int debounceMs) : impl_(std::make_shared<Impl>()) { impl_->debounceMs = debounceMs; }

void SectionSaver::setDebounceMs(int debounceMs) { impl_->debounceMs = debounceMs; }

SectionSaver::~SectionSaver() {
  // Nothing typed is lost when the owner forgot to flush: what waits is written now.
  if (hasPending()) {
    // The coroutine starts the pending writes before it first suspends and holds its own reference
    // to the state, so it can outlive the saver.
    QCoro::Task<> task = flush();
    Q_UNUSED(task);
  }
}

void SectionSaver::schedule(const QString& key, Json value, Write write, FailureHandler onTimerFailure) {
  auto it = impl_->pending.find(key);
  if (it == impl_->pending.end()) {
    it = impl_->pending.insert(key, {});
    impl_->order.push_back(key);
  }
  Impl::Pending& p = it.value();
  // With the default wait, changes of one key at 0 ms and 300 ms give a single write at about 800
  // ms, with the second value.
  impl_->dropTimer(p);
  p.value = std::move(value);
  p.write = std::move(write);
  p.onTimerFailure = std::move(onTimerFailure);
  p.timer = new QTimer();
  p.timer->setSingleShot(true);
  std::weak_ptr<Impl> weak = impl_;
  QObject::connect(p.timer, &QTimer::timeout, p.timer, [weak, key] {
    const std::shared_ptr<Impl> impl = weak.lock();
    if (!impl || !impl->pending.contains(key)) return;
    Impl::Pending due = impl->take(key);
    impl->dropTimer(due);
    start(impl, std::move(due.write), std::move(due.onTimerFailure), key);
  });
  p.timer->start(impl_->debounceMs);
}

void SectionSaver::restore(const QString& key, Json value, Write write) {
  if (impl_->pending.contains(key)) return;
  Impl::Pending p;
  p.value = std::move(value);
  p.write = std::move(write);
  impl_->pending.insert(key, std::move(p));
  impl_->order.push_back(key);
}

const Json* SectionSaver::pendingValue(const QString& key) const {
  const auto it = impl_->pending.constFind(key);
  return it == impl_->pending.constEnd() ? nullptr : &it.value().value;
}

QStringList SectionSaver::pendingKeys() const { return {impl_->order.begin(), impl_->order.end()}; }

bool SectionSaver::hasPending() const { return !impl_->order.empty(); }

int SectionSaver::runningWrites() const { return impl_->running; }

QCoro::Task<> SectionSaver::flush(FailureHandler onFailure) {
  const std::shared_ptr<Impl> impl = impl_;
  // Both containers are emptied before a write starts, so a schedule() or restore() made from
  // within a write fills the fresh ones, not those being looped over.
  const std::vector<QString> order = std::exchange(impl->order, {});
  QHash<QString, Impl::Pending> pending = std::exchange(impl->pending, {});
  for (const QString& key : order) {
    Impl::Pending& p = pending[key];
    impl->dropTimer(p);
    start(impl, std::move(p.write), onFailure, key);
  }
  co_await waitIdle(impl);
}

QCoro::Task<> SectionSaver::whenIdle() { return waitIdle(impl_); }

}  // namespace tarvo
