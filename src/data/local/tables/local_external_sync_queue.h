#pragma once

#include "data/local/tables/table_records.h"

namespace tarvo {

// Table "local_external_sync_queue": one entry of the outbound calendar queue, at most one per block.
struct LocalExternalSyncQueue {
  static constexpr TableId table = TableId::LocalExternalSyncQueue;
  static const TableInfo& info() { return tableInfo(table); }
};

// One row of local_external_sync_queue, as read.
struct LocalExternalSyncQueueData {
  static constexpr TableId table = TableId::LocalExternalSyncQueue;
  static constexpr const char* kName = "LocalExternalSyncQueueData";

  QString blockId;
  QString operation;
  QString enqueuedAt;
  qint64 attempts = 0;
  std::optional<QString> lastError;

  template <typename Self, typename F>
  static void visit(Self& s, F&& f) {
    f(s.blockId);
    f(s.operation);
    f(s.enqueuedAt);
    f(s.attempts);
    f(s.lastError);
  }
  friend bool operator==(const LocalExternalSyncQueueData&, const LocalExternalSyncQueueData&) = default;
  QString toString() const { return recordText(*this); }
  Json toJson() const { return recordJson(*this); }
};

// The columns that one write to local_external_sync_queue sets; absent fields are left out of the statement.
struct LocalExternalSyncQueueCompanion {
  static constexpr TableId table = TableId::LocalExternalSyncQueue;
  static constexpr const char* kName = "LocalExternalSyncQueueCompanion";

  Value<QString> blockId;
  Value<QString> operation;
  Value<QString> enqueuedAt;
  Value<qint64> attempts;
  Value<std::optional<QString>> lastError;

  // A new row: every required column given, the optional ones absent until set.
  static LocalExternalSyncQueueCompanion insert(QString blockId, QString operation, QString enqueuedAt) {
    LocalExternalSyncQueueCompanion c;
    c.blockId = std::move(blockId);
    c.operation = std::move(operation);
    c.enqueuedAt = std::move(enqueuedAt);
    return c;
  }

  template <typename Self, typename F>
  static void visit(Self& s, F&& f) {
    f(s.blockId);
    f(s.operation);
    f(s.enqueuedAt);
    f(s.attempts);
    f(s.lastError);
  }
  friend bool operator==(const LocalExternalSyncQueueCompanion&, const LocalExternalSyncQueueCompanion&) = default;
  QString toString() const { return changeSetText(*this); }
};

}  // namespace tarvo
