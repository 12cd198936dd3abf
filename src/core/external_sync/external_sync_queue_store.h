#pragma once

#include "data/local/tables/local_external_sync_queue.h"

#include <qcoro/qcorotask.h>

#include <QDateTime>
#include <QList>
#include <QString>

namespace tarvo {

class AppDatabase;

// The persistent outbound calendar queue (table local_external_sync_queue): at most one row per block,
// holding the last operation queued for it. The only code that writes that table. Every operation is one
// statement; database errors reach the caller.
class ExternalSyncQueueStore {
 public:
  static constexpr int kBatchSize = 200;
  static inline const QString kUpsert = QStringLiteral("upsert");
  static inline const QString kDelete = QStringLiteral("delete");

  // `database` must outlive the store.
  explicit ExternalSyncQueueStore(AppDatabase& database) : db_(database) {}

  // Queues the block: a new row, or the existing row's operation and time replaced (its attempts and last
  // error stay).
  QCoro::Task<> enqueue(QString blockId, QDateTime at, QString operation);
  // The oldest rows by enqueued_at, at most kBatchSize; they stay queued.
  QCoro::Task<QList<LocalExternalSyncQueueData>> peekBatch();
  QCoro::Task<> remove(QString blockId);
  // Adds one to the row's attempts and keeps the error text; no row is created when there is none.
  QCoro::Task<> recordFailure(QString blockId, QString errorText);
  QCoro::Task<> clearAll();

  AppDatabase& database() const { return db_; }

 private:
  AppDatabase& db_;
};

}  // namespace tarvo
