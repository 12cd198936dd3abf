#include "core/composition/google_calendar_syncing_planner_repository.h"

#include "core/external_sync/external_sync_queue_store.h"
#include "core/external_sync/google_calendar_adapter.h"
#include "core/external_sync/google_calendar_sync_worker.h"
#include "data/local/connection/app_database.h"
#include "data/repositories/local_planner_repository.h"
#include "data/repositories/synced_planner_repository.h"
#include "platform/log.h"
#include "platform/run_detached.h"

#include <QHash>
#include <QPointer>
#include <QTimer>

namespace tarvo {

// What the pending writes need after the layer itself is gone (a new stack replaces it at sign-in and
// sign-out; its timers still fire).
struct GoogleCalendarSyncingPlannerRepository::Shared {
  Context context;
  std::shared_ptr<PlannerRepositoryInterface> inner;
  QHash<QString, QPointer<QTimer>> timers;

  bool shouldSync() const { return context.isCalendarConnected() && !context.isDemoAccount(); }
  bool needsReconnect(const std::optional<QString>& uid) const {
    return uid && context.reconnect->needsReconnect(*uid);
  }
};

GoogleCalendarSyncingPlannerRepository::GoogleCalendarSyncingPlannerRepository(
    std::shared_ptr<PlannerRepositoryInterface> inner, Context context)
    : ForwardingPlannerRepository(inner), context_(context), shared_(std::make_shared<Shared>()) {
  if (!context_.clock) context_.clock = std::shared_ptr<const Clock>(&systemClock(), [](const Clock*) {});
  shared_->context = context_;
  shared_->inner = std::move(inner);
}

bool GoogleCalendarSyncingPlannerRepository::shouldSync() const { return shared_->shouldSync(); }

namespace {

using Shared = GoogleCalendarSyncingPlannerRepository::Shared;

QCoro::Task<> writeBlockNow(std::shared_ptr<Shared> shared, QString blockId, std::optional<QString> scheduledFor);

// Queues the block for the calendar before its write is acknowledged: a write that returned always has its
// queue row, even when the process ends right after it. A row whose write then never happened (the process
// ended in between) names a block that is unchanged or absent, which the next flush skips or drops. False
// (logged) when the row could not be written.
QCoro::Task<bool> enqueueBeforeWrite(std::shared_ptr<Shared> shared, QString blockId, QString operation) {
  const auto& context = shared->context;
  try {
    QCoro::Task<> enqueue = context.queue->enqueue(blockId, context.clock->now(), operation);
    co_await enqueue;
    co_return true;
  } catch (const std::exception& e) {
    logLine(QStringLiteral("GoogleCalendarSyncingPlannerRepository enqueue failed: ") + QString::fromUtf8(e.what()));
  }
  co_return false;
}

// Once the block's write has landed its row is stamped again. A flush on another connection (a background
// run still holding the writer lock when this window started) may have read the first row together with
// the block as it was before the write, and removed that row after exporting the older state; a flush that
// read the first stamp can no longer remove this one.
QCoro::Task<> enqueueAfterWrite(std::shared_ptr<Shared> shared, QString blockId, QString operation) {
  QCoro::Task<bool> enqueue = enqueueBeforeWrite(std::move(shared), std::move(blockId), std::move(operation));
  co_await enqueue;
}

// A block starting before the end of the coming week is written 3 s after its last change, for the user
// signed in when it changed.
void scheduleNearTermWrite(const std::shared_ptr<Shared>& shared, const QString& blockId, const QDateTime& start,
                           const std::optional<QString>& uid) {
  const auto& context = shared->context;
  const QDateTime horizon =
      context.clock->now().date().startOfDay().addSecs(GoogleCalendarSyncingPlannerRepository::kNearTermSeconds);
  if (!(start < horizon)) return;
  if (shared->needsReconnect(uid)) return;

  if (QPointer<QTimer> pending = shared->timers.take(blockId)) pending->deleteLater();
  auto* timer = new QTimer();
  timer->setSingleShot(true);
  shared->timers.insert(blockId, timer);
  QObject::connect(timer, &QTimer::timeout, timer, [shared, blockId, uid, timer] {
    if (shared->timers.value(blockId) == timer) shared->timers.remove(blockId);
    timer->deleteLater();
    runDetached(writeBlockNow(shared, blockId, uid), QStringLiteral("GoogleCalendarSyncingPlannerRepository sync"));
  });
  timer->start(context.nearTermDelay);
}

}  // namespace

QCoro::Task<> GoogleCalendarSyncingPlannerRepository::createTimeBlock(QString title, QString category,
                                                                      QDateTime startAt, QDateTime endAt,
                                                                      int priority) {
  std::shared_ptr<Shared> shared = shared_;
  PlannerRepositoryInterface* inner = shared->inner.get();
  const QDateTime start = startAt;
  const bool sync = shared->shouldSync();
  // The write belongs to the user signed in now; a later change of user must not take it over.
  const std::optional<QString> uid = shared->context.currentUid();
  auto* synced = dynamic_cast<SyncedPlannerRepository*>(inner);
  auto* local = dynamic_cast<LocalPlannerRepository*>(inner);
  if (synced || local) {
    // The new block's id is chosen here, so that its queue row can be written first.
    const QString id = LocalPlannerRepository::newTimeBlockId();
    bool queued = false;
    if (sync) {
      QCoro::Task<bool> enqueue = enqueueBeforeWrite(shared, id, ExternalSyncQueueStore::kUpsert);
      queued = co_await enqueue;
    }
    QCoro::Task<QString> insert = synced ? synced->insertTimeBlock(std::move(title), std::move(category),
                                                                   std::move(startAt), std::move(endAt), priority, id)
                                         : local->insertTimeBlock(std::move(title), std::move(category),
                                                                  std::move(startAt), std::move(endAt), priority, id);
    co_await insert;
    if (!queued || !shared->shouldSync()) co_return;
    QCoro::Task<> again = enqueueAfterWrite(shared, id, ExternalSyncQueueStore::kUpsert);
    co_await again;
    scheduleNearTermWrite(shared, id, start, uid);
    co_return;
  }
  // A layer below that cannot take an id: the block is found by its start and title after the create.
  const QString titleCopy = title;
  QCoro::Task<> create =
      inner->createTimeBlock(std::move(title), std::move(category), std::move(startAt), std::move(endAt), priority);
  co_await create;
  if (!sync || !shared->shouldSync()) co_return;
  const qint64 startMs = LocalPlannerRepository::epochMs(start);
  QCoro::Task<std::optional<QString>> lookup = shared->context.database->run([startMs, titleCopy](SqlSession& s) {
    std::optional<QString> found;
    s.query(QStringLiteral("SELECT id FROM local_time_blocks WHERE start_at_ms = ? AND title = ? "
                           "ORDER BY created_at DESC LIMIT 1"),
            {startMs, titleCopy}, [&found](SQLite::Statement& st) {
              const SQLite::Column c = st.getColumn(0);
              found = QString::fromUtf8(c.getText(), c.getBytes());
            });
    return found;
  });
  const std::optional<QString> id = co_await lookup;
  if (!id) co_return;
  QCoro::Task<bool> enqueue = enqueueBeforeWrite(shared, *id, ExternalSyncQueueStore::kUpsert);
  if (co_await enqueue) scheduleNearTermWrite(shared, *id, start, uid);
}

QCoro::Task<> GoogleCalendarSyncingPlannerRepository::updateTimeBlock(QString blockId, QString title, QString category,
                                                                      QDateTime startAt, QDateTime endAt,
                                                                      int priority) {
  std::shared_ptr<Shared> shared = shared_;
  const bool sync = shared->shouldSync();
  const std::optional<QString> uid = shared->context.currentUid();
  bool queued = false;
  if (sync) {
    QCoro::Task<bool> enqueue = enqueueBeforeWrite(shared, blockId, ExternalSyncQueueStore::kUpsert);
    queued = co_await enqueue;
  }
  QCoro::Task<> update = shared->inner->updateTimeBlock(blockId, std::move(title), std::move(category),
                                                        std::move(startAt), std::move(endAt), priority);
  co_await update;
  if (!queued || !shared->shouldSync()) co_return;
  QCoro::Task<> again = enqueueAfterWrite(shared, blockId, ExternalSyncQueueStore::kUpsert);
  co_await again;
  QCoro::Task<std::optional<PlannerTimeBlock>> read =
      readStoredTimeBlock(*shared->context.database, blockId, *shared->context.clock);
  const std::optional<PlannerTimeBlock> block = co_await read;
  if (block) scheduleNearTermWrite(shared, blockId, block->startAt, uid);
}

QCoro::Task<> GoogleCalendarSyncingPlannerRepository::deleteTimeBlock(QString blockId) {
  std::shared_ptr<Shared> shared = shared_;
  const std::optional<QString> uid = shared->context.currentUid();
  std::optional<PlannerTimeBlock> before;
  if (shared->shouldSync()) {
    QCoro::Task<std::optional<PlannerTimeBlock>> read =
        readStoredTimeBlock(*shared->context.database, blockId, *shared->context.clock);
    before = co_await read;
  }
  bool queued = false;
  if (before) {
    QCoro::Task<bool> enqueue = enqueueBeforeWrite(shared, blockId, ExternalSyncQueueStore::kDelete);
    queued = co_await enqueue;
  }
  QCoro::Task<> remove = shared->inner->deleteTimeBlock(blockId);
  co_await remove;
  if (!queued || !shared->shouldSync()) co_return;
  QCoro::Task<> again = enqueueAfterWrite(shared, blockId, ExternalSyncQueueStore::kDelete);
  co_await again;
  scheduleNearTermWrite(shared, blockId, before->startAt, uid);
}

namespace {

QCoro::Task<> writeBlockNow(std::shared_ptr<GoogleCalendarSyncingPlannerRepository::Shared> shared, QString blockId,
                            std::optional<QString> scheduledFor) {
  const auto& context = shared->context;
  if (!shared->shouldSync()) co_return;
  const std::optional<QString> uid = context.currentUid();
  // Scheduled for another user (or for nobody): that user's export is not this one's.
  if (uid != scheduledFor) co_return;
  if (shared->needsReconnect(uid)) co_return;
  std::exception_ptr error;
  try {
    // The queue row is read before the block: only the row this write covers is removed after it, a change
    // queued meanwhile stays queued.
    QCoro::Task<std::optional<LocalExternalSyncQueueData>> find = context.queue->find(blockId);
    const std::optional<LocalExternalSyncQueueData> queued = co_await find;
    QCoro::Task<std::optional<PlannerTimeBlock>> read = readStoredTimeBlock(*context.database, blockId, *context.clock);
    const std::optional<PlannerTimeBlock> block = co_await read;
    if (!block) co_return;
    QCoro::Task<bool> sync = context.adapter->syncTimeBlock(*block, shared->inner);
    co_await sync;
    if (queued) {
      QCoro::Task<> remove = context.queue->remove(blockId, queued->enqueuedAt);
      co_await remove;
    }
  } catch (...) {
    error = std::current_exception();
  }
  if (!error) co_return;
  try {
    if (isCalendarAccessRefused(error) && uid) {
      QCoro::Task<> flag = context.reconnect->setNeedsReconnect(*uid, true);
      co_await flag;
      if (context.reconnectNeeded) context.reconnectNeeded();
    }
    const QString text = calendarErrorText(error);
    QCoro::Task<> record = context.queue->recordFailure(blockId, text);
    co_await record;
    logLine(QStringLiteral("GoogleCalendarSyncingPlannerRepository immediate sync failed for ") + blockId +
            QStringLiteral(": ") + text);
  } catch (const std::exception& e) {
    logLine(QStringLiteral("GoogleCalendarSyncingPlannerRepository immediate sync failed for ") + blockId +
            QStringLiteral(": ") + QString::fromUtf8(e.what()));
  }
}

}  // namespace

}  // namespace tarvo
