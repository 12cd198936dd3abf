/*
 * Maps one table to two C++ shapes: a row as read, and a change set whose fields may each be
 * absent. Both list their fields through visit, and the shared templates match the visited fields
 * to the table definition's columns by position. readRecord fills a LocalTimeBlock this way, while
 * columnValues collects the present fields of a companion in the form checkIntegrity takes.
 */
#pragma once

#include "data/local/tables/table_records.h"

namespace tarvo {

// Table "local_time_blocks": one time block; deleted blocks keep their row with the status "deleted".
struct LocalTimeBlocks {
  static constexpr TableId table = TableId::LocalTimeBlocks;
  static const TableInfo& info() { return tableInfo(table); }
};

// One row of local_time_blocks, as read.
struct LocalTimeBlock {
  static constexpr TableId table = TableId::LocalTimeBlocks;
  static constexpr const char* kName = "LocalTimeBlock";

  QString id;
  QString title;
  QString category;
  qint64 priority = 0;
  QString startAt;
  QString endAt;
  qint64 startAtMs = 0;
  qint64 endAtMs = 0;
  QString status;
  QString createdAt;
  QString updatedAt;
  // The optional fields read NULL as an empty optional; a NULL in one of the plain fields above
  // makes readRecord throw NullValueError.
  std::optional<QString> notes;
  std::optional<QString> externalEventId;
  std::optional<QString> syncHash;

  // Position alone ties a field to its column: startAt is visited fifth, so it takes column index
  // 4. Swapping it with endAt would still compile and silently exchange the two values.
  template <typename Self, typename F>
  static void visit(Self& s, F&& f) {
    f(s.id);
    f(s.title);
    f(s.category);
    f(s.priority);
    f(s.startAt);
    f(s.endAt);
    f(s.startAtMs);
    f(s.endAtMs);
    f(s.status);
    f(s.createdAt);
    f(s.updatedAt);
    f(s.notes);
    f(s.externalEventId);
    f(s.syncHash);
  }
  friend bool operator==(const LocalTimeBlock&, const LocalTimeBlock&) = default;
  QString toString() const { return recordText(*this); }
  Json toJson() const { return recordJson(*this); }
};

// The columns that one write to local_time_blocks sets; absent fields are left out of the statement.
struct LocalTimeBlocksCompanion {
  static constexpr TableId table = TableId::LocalTimeBlocks;
  static constexpr const char* kName = "LocalTimeBlocksCompanion";

  Value<QString> id;
  Value<QString> title;
  Value<QString> category;
  Value<qint64> priority;
  Value<QString> startAt;
  Value<QString> endAt;
  Value<qint64> startAtMs;
  Value<qint64> endAtMs;
  Value<QString> status;
  Value<QString> createdAt;
  Value<QString> updatedAt;
  // Three states: absent omits the column, a present empty optional writes NULL, and a present
  // text writes that text.
  Value<std::optional<QString>> notes;
  Value<std::optional<QString>> externalEventId;
  Value<std::optional<QString>> syncHash;

  // A new row: every required column given, the optional ones absent until set.
  static LocalTimeBlocksCompanion insert(QString id, QString startAt, QString endAt, qint64 startAtMs, qint64 endAtMs,
                                         QString createdAt, QString updatedAt) {
    // Seven of the fourteen fields are filled; the rest, such as title and status, stay absent, so
    // the insert leaves them to the column defaults.
    LocalTimeBlocksCompanion c;
    c.id = std::move(id);
    c.startAt = std::move(startAt);
    c.endAt = std::move(endAt);
    c.startAtMs = std::move(startAtMs);
    c.endAtMs = std::move(endAtMs);
    c.createdAt = std::move(createdAt);
    c.updatedAt = std::move(updatedAt);
    return c;
  }

  template <typename Self, typename F>
  static void visit(Self& s, F&& f) {
    f(s.id);
    f(s.title);
    f(s.category);
    f(s.priority);
    f(s.startAt);
    f(s.endAt);
    f(s.startAtMs);
    f(s.endAtMs);
    f(s.status);
    f(s.createdAt);
    f(s.updatedAt);
    f(s.notes);
    f(s.externalEventId);
    f(s.syncHash);
  }
  friend bool operator==(const LocalTimeBlocksCompanion&, const LocalTimeBlocksCompanion&) = default;
  QString toString() const { return changeSetText(*this); }
};

}  // namespace tarvo
