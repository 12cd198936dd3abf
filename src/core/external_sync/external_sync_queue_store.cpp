#include "core/external_sync/external_sync_queue_store.h"

#include "core/utils/iso8601.h"
#include "data/local/connection/app_database.h"

namespace tarvo {

QCoro::Task<> ExternalSyncQueueStore::enqueue(QString blockId, QDateTime at, QString operation) {
  const QString when = toIsoUtc(at);
  return db_.run([blockId, when, operation](SqlSession& s) {
    s.execute(
        QStringLiteral("INSERT INTO local_external_sync_queue (block_id, operation, enqueued_at) VALUES (?, ?, ?) "
                       "ON CONFLICT(block_id) DO UPDATE SET operation = excluded.operation, "
                       "enqueued_at = excluded.enqueued_at"),
        {blockId, operation, when}, TableId::LocalExternalSyncQueue);
  });
}

QCoro::Task<QList<LocalExternalSyncQueueData>> ExternalSyncQueueStore::peekBatch() {
  return db_.run([](SqlSession& s) {
    const std::vector<LocalExternalSyncQueueData> rows =
        s.select<LocalExternalSyncQueueData>({}, {}, QStringLiteral("enqueued_at ASC"), kBatchSize);
    return QList<LocalExternalSyncQueueData>(rows.begin(), rows.end());
  });
}

QCoro::Task<> ExternalSyncQueueStore::remove(QString blockId) {
  return db_.run([blockId](SqlSession& s) {
    s.deleteWhere(TableId::LocalExternalSyncQueue, QStringLiteral("block_id = ?"), {blockId});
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
