/*
 * Forwards time-block writes to the layer below and, once one has succeeded, arms a single-shot
 * timer that rewrites the widget's snapshot of today. A further write replaces the timer, so a
 * burst ends in one refresh. When the timer fires, the user is compared with the one noted at
 * scheduling, then the blocks are read from the layer below and passed to the widget service.
 * Timers and running coroutines hold the shared state rather than the repository object, so they
 * may outlive it.
 */
#include "core/composition/widget_bridging_planner_repository.h"

#include "core/widget_bridge/widget_bridge_service.h"
#include "platform/run_detached.h"

#include <QPointer>
#include <QTimer>

namespace tarvo {

// Owned jointly by the repository, its armed timer and any running write or refresh. `pending` is
// a QPointer, so it turns null by itself when the timer is destroyed.
struct WidgetBridgingPlannerRepository::Shared {
  std::shared_ptr<PlannerRepositoryInterface> inner;
  std::shared_ptr<WidgetBridgeService> service;
  Options options;
  QPointer<QTimer> pending;
};

namespace {

QCoro::Task<> refreshSnapshot(std::shared_ptr<WidgetBridgingPlannerRepository::Shared> shared) {
  try {
    const QDateTime now = shared->options.clock->now();
    QCoro::Task<QList<PlannerTimeBlock>> read = shared->inner->getTimeBlocksForDay(now.date());
    const QList<PlannerTimeBlock> blocks = co_await read;
    QCoro::Task<> write = shared->service->writeTodaySnapshot(blocks, now);
    co_await write;
  } catch (...) {
    // The snapshot is rewritten at the next write; nothing to tell the user.
  }
}

}  // namespace

// The base class receives a copy of `inner` first; only then is the pointer moved into the shared
// state. The default clock gets a deleter that does nothing, because systemClock() returns a
// reference to an object not owned here.
WidgetBridgingPlannerRepository::WidgetBridgingPlannerRepository(std::shared_ptr<PlannerRepositoryInterface> inner,
                                                                 std::shared_ptr<WidgetBridgeService> widgetBridge,
                                                                 Options options)
    : ForwardingPlannerRepository(inner), shared_(std::make_shared<Shared>()) {
  if (!options.clock) options.clock = std::shared_ptr<const Clock>(&systemClock(), [](const Clock*) {});
  shared_->inner = std::move(inner);
  shared_->service = std::move(widgetBridge);
  shared_->options = std::move(options);
}

const std::shared_ptr<WidgetBridgeService>& WidgetBridgingPlannerRepository::widgetBridge() const {
  return shared_->service;
}

// Restarts the wait on each call. With the default 500 ms, writes finishing at 0, 200 and 450 ms
// give one refresh at about 950 ms. The user is noted now, so that a sign-out or switch during the
// wait can be noticed.
void WidgetBridgingPlannerRepository::scheduleRefresh(const std::shared_ptr<Shared>& shared) {
  if (shared->pending) shared->pending->deleteLater();
  const std::optional<QString> uid =
      shared->options.currentUid ? shared->options.currentUid() : std::optional<QString>();
  // The timer has no parent: it is deleted when it fires or when a later write replaces it, not
  // when the repository goes away.
  auto* timer = new QTimer();
  timer->setSingleShot(true);
  shared->pending = timer;
  QObject::connect(timer, &QTimer::timeout, timer, [shared, uid, timer] {
    timer->deleteLater();
    // deleteLater takes effect only in the event loop, so a timer already replaced must not clear
    // the pointer to its successor.
    if (shared->pending == timer) shared->pending = nullptr;
    // Scheduled for user A and fired with B or nobody signed in, the refresh is dropped. Without a
    // currentUid callback there is nothing to compare and it runs.
    if (shared->options.currentUid && shared->options.currentUid() != uid) return;
    runDetached(refreshSnapshot(shared), QStringLiteral("WidgetBridgingPlannerRepository refresh"));
  });
  timer->start(shared->options.delay);
}

// The shared state is copied to a local because the repository may be destroyed while the write is
// suspended; nothing after co_await touches `this`. If the write fails, the exception leaves here
// and no refresh is scheduled.
QCoro::Task<> WidgetBridgingPlannerRepository::createTimeBlock(QString title, QString category, QDateTime startAt,
                                                               QDateTime endAt, int priority) {
  std::shared_ptr<Shared> shared = shared_;
  QCoro::Task<> write = shared->inner->createTimeBlock(std::move(title), std::move(category), std::move(startAt),
                                                       std::move(endAt), priority);
  co_await write;
  scheduleRefresh(shared);
}

QCoro::Task<> WidgetBridgingPlannerRepository::updateTimeBlock(QString blockId, QString title, QString category,
                                                               QDateTime startAt, QDateTime endAt, int priority) {
  std::shared_ptr<Shared> shared = shared_;
  QCoro::Task<> write = shared->inner->updateTimeBlock(std::move(blockId), std::move(title), std::move(category),
                                                       std::move(startAt), std::move(endAt), priority);
  co_await write;
  scheduleRefresh(shared);
}

// As with the other writes, the refresh is scheduled only after the delete has finished, so the
// later read no longer has to race with it.
QCoro::Task<> WidgetBridgingPlannerRepository::deleteTimeBlock(QString blockId) {
  std::shared_ptr<Shared> shared = shared_;
  QCoro::Task<> write = shared->inner->deleteTimeBlock(std::move(blockId));
  co_await write;
  scheduleRefresh(shared);
}

}  // namespace tarvo
