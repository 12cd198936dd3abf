/*
 * Reads and writes the outbound queue through closures handed to the database, one per operation,
 * which capture their arguments by value because they may run after the caller has moved on. A
 * stamp made by enqueue travels out with the row in peekBatch or find and comes back as the
 * argument of remove, which compares it. Stamps are also remembered in memory, so enqueue can stay
 * ahead of a row that is already gone.
 */
#include "core/external_sync/external_sync_queue_store.h"

#include "data/local/connection/app_database.h"
#include "data/utils/iso8601.h"

namespace tarvo {

QCoro::Task<> ExternalSyncQueueStore::enqueue(QString blockId, QDateTime at, QString operation) {
  const QDateTime previous = lastStamp_.value(blockId);
  // Issued before the first suspension, so queue writes keep the order of the calls.
  QCoro::Task<QDateTime> write = db_.run([blockId, at, previous, operation](SqlSession& s) {
    QDateTime stamp = at.toUTC();
    std::optional<QDateTime> stored;
    if (const std::optional<LocalExternalSyncQueueData> row = s.selectByKey<LocalExternalSyncQueueData>(blockId)) {
      stored = parseIso8601(row->enqueuedAt);
    }
    // The stored row covers stamps from an earlier run, the remembered one a row removed since.
    // With `at` 10:00:00.003, a remembered stamp of .005 and a stored one of .002, the first pass
    // gives .006 and the second leaves it. Missing times are invalid and skipped.
    for (const QDateTime& before : {previous, stored.value_or(QDateTime())}) {
      if (before.isValid() && stamp <= before) stamp = before.toUTC().addMSecs(1);
    }
    s.execute(
        QStringLiteral("INSERT INTO local_external_sync_queue (block_id, operation, enqueued_at) VALUES (?, ?, ?) "
                       "ON CONFLICT(block_id) DO UPDATE SET operation = excluded.operation, "
                       "enqueued_at = excluded.enqueued_at"),
        {blockId, operation, toIsoUtc(stamp)}, TableId::LocalExternalSyncQueue);
    return stamp;
  });
  const QDateTime stamp = co_await write;
  QDateTime& last = lastStamp_[blockId];
  // Several queueings of one block may be suspended at once, so the remembered stamp only moves
  // forward, whichever finishes last.
  if (!last.isValid() || last < stamp) last = stamp;
}

QCoro::Task<QList<LocalExternalSyncQueueData>> ExternalSyncQueueStore::peekBatch() {
  return db_.run([](SqlSession& s) {
    const std::vector<LocalExternalSyncQueueData> rows =
        s.select<LocalExternalSyncQueueData>({}, {}, QStringLiteral("enqueued_at ASC"), kBatchSize);
    return QList<LocalExternalSyncQueueData>(rows.begin(), rows.end());
  });
}

QCoro::Task<std::optional<LocalExternalSyncQueueData>> ExternalSyncQueueStore::find(QString blockId) {
  return db_.run([blockId](SqlSession& s) { return s.selectByKey<LocalExternalSyncQueueData>(blockId); });
}

QCoro::Task<> ExternalSyncQueueStore::remove(QString blockId, QString enqueuedAt) {
  return db_.run([blockId, enqueuedAt](SqlSession& s) {
    // The stamp is compared as text, so it must be passed exactly as it was read from the row.
    s.deleteWhere(TableId::LocalExternalSyncQueue, QStringLiteral("block_id = ? AND enqueued_at = ?"),
                  {blockId, enqueuedAt});
  });
}

QCoro::Task<> ExternalSyncQueueStore::recordFailure(QString blockId, QString errorText) {
  return db_.run([blockId, errorText](SqlSession& s) {
    s.execute(QStringLiteral("UPDATE local_external_sync_queue SET attempts = attempts + 1, last_error = ? "
                             "WHERE block_id = ?"),
              {errorText, blockId}, TableId::LocalExternalSyncQueue);
  });
}

QCoro::Task<> ExternalSyncQueueStore::clearAll() {
  return db_.run([](SqlSession& s) { s.deleteAll(TableId::LocalExternalSyncQueue); });
}

}  // namespace tarvo
