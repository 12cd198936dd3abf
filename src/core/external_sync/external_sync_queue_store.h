#pragma once

#include "data/local/tables/local_external_sync_queue.h"

#include <qcoro/qcorotask.h>

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>

#include <optional>

namespace tarvo {

class AppDatabase;

// The persistent outbound calendar queue (table local_external_sync_queue): at most one row per block,
// holding the last operation queued for it. The only code that writes that table. Every operation is one
// call to the database; database errors reach the caller.
//
// A row's enqueued_at is also its version: each queueing of a block stamps a time later than any stamp
// this store gave that block before (the clock's time, or one millisecond past the previous stamp when the
// clock has not moved on), so a writer that read a row can tell whether the block was queued again while
// it wrote the calendar.
class ExternalSyncQueueStore {
 public:
  static constexpr int kBatchSize = 200;
  static inline const QString kUpsert = QStringLiteral("upsert");
  static inline const QString kDelete = QStringLiteral("delete");

  // `database` must outlive the store.
  explicit ExternalSyncQueueStore(AppDatabase& database) : db_(database) {}

  // Queues the block: a new row, or the existing row's operation and time replaced (its attempts and last
  // error stay). The stamp is `at`, moved past the row's previous stamp when it is not later.
  QCoro::Task<> enqueue(QString blockId, QDateTime at, QString operation);
  // The oldest rows by enqueued_at, at most kBatchSize; they stay queued.
  QCoro::Task<QList<LocalExternalSyncQueueData>> peekBatch();
  // The block's row, or none.
  QCoro::Task<std::optional<LocalExternalSyncQueueData>> find(QString blockId);
  // Removes the block's row if it is still the one stamped `enqueuedAt` (as read before the block was
  // written); a row the block was queued again with since stays for the next flush.
  QCoro::Task<> remove(QString blockId, QString enqueuedAt);
  // Adds one to the row's attempts and keeps the error text; no row is created when there is none.
  QCoro::Task<> recordFailure(QString blockId, QString errorText);
  QCoro::Task<> clearAll();

  AppDatabase& database() const { return db_; }

 private:
  AppDatabase& db_;
  // The last stamp given to each block queued by this store: a block queued again after its row was
  // removed still gets a later stamp than the one a writer may hold.
  QHash<QString, QDateTime> lastStamp_;
};

}  // namespace tarvo
