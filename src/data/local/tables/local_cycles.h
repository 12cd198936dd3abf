#pragma once

#include "data/local/tables/table_records.h"

namespace tarvo {

// Table "local_cycles": one cycle; start_date and end_date are local midnight as ISO-8601 text without zone.
struct LocalCycles {
  static constexpr TableId table = TableId::LocalCycles;
  static const TableInfo& info() { return tableInfo(table); }
};

// One row of local_cycles, as read.
struct LocalCycle {
  static constexpr TableId table = TableId::LocalCycles;
  static constexpr const char* kName = "LocalCycle";

  QString id;
  qint64 cycleIndex = 0;
  QString title;
  QString startDate;
  QString endDate;
  QString status;
  QString goal;
  QString goalTodos;
  QString habitItems;
  QString createdAt;
  QString updatedAt;

  template <typename Self, typename F>
  static void visit(Self& s, F&& f) {
    f(s.id);
    f(s.cycleIndex);
    f(s.title);
    f(s.startDate);
    f(s.endDate);
    f(s.status);
    f(s.goal);
    f(s.goalTodos);
    f(s.habitItems);
    f(s.createdAt);
    f(s.updatedAt);
  }
  friend bool operator==(const LocalCycle&, const LocalCycle&) = default;
  QString toString() const { return recordText(*this); }
  Json toJson() const { return recordJson(*this); }
};

// The columns that one write to local_cycles sets; absent fields are left out of the statement.
struct LocalCyclesCompanion {
  static constexpr TableId table = TableId::LocalCycles;
  static constexpr const char* kName = "LocalCyclesCompanion";

  Value<QString> id;
  Value<qint64> cycleIndex;
  Value<QString> title;
  Value<QString> startDate;
  Value<QString> endDate;
  Value<QString> status;
  Value<QString> goal;
  Value<QString> goalTodos;
  Value<QString> habitItems;
  Value<QString> createdAt;
  Value<QString> updatedAt;

  // A new row: every required column given, the optional ones absent until set.
  static LocalCyclesCompanion insert(QString id, qint64 cycleIndex, QString startDate, QString endDate,
                                     QString createdAt, QString updatedAt) {
    LocalCyclesCompanion c;
    c.id = std::move(id);
    c.cycleIndex = std::move(cycleIndex);
    c.startDate = std::move(startDate);
    c.endDate = std::move(endDate);
    c.createdAt = std::move(createdAt);
    c.updatedAt = std::move(updatedAt);
    return c;
  }

  template <typename Self, typename F>
  static void visit(Self& s, F&& f) {
    f(s.id);
    f(s.cycleIndex);
    f(s.title);
    f(s.startDate);
    f(s.endDate);
    f(s.status);
    f(s.goal);
    f(s.goalTodos);
    f(s.habitItems);
    f(s.createdAt);
    f(s.updatedAt);
  }
  friend bool operator==(const LocalCyclesCompanion&, const LocalCyclesCompanion&) = default;
  QString toString() const { return changeSetText(*this); }
};

}  // namespace tarvo
