#pragma once

#include "data/local/tables/table_records.h"

namespace tarvo {

// Table "local_sleep": one day's hours of sleep, keyed by the day key.
struct LocalSleep {
  static constexpr TableId table = TableId::LocalSleep;
  static const TableInfo& info() { return tableInfo(table); }
};

// One row of local_sleep, as read.
struct LocalSleepData {
  static constexpr TableId table = TableId::LocalSleep;
  static constexpr const char* kName = "LocalSleepData";

  QString id;
  QString date;
  double hours = 0.0;
  QString updatedAt;

  template <typename Self, typename F>
  static void visit(Self& s, F&& f) {
    f(s.id);
    f(s.date);
    f(s.hours);
    f(s.updatedAt);
  }
  friend bool operator==(const LocalSleepData&, const LocalSleepData&) = default;
  QString toString() const { return recordText(*this); }
  Json toJson() const { return recordJson(*this); }
};

// The columns that one write to local_sleep sets; absent fields are left out of the statement.
struct LocalSleepCompanion {
  static constexpr TableId table = TableId::LocalSleep;
  static constexpr const char* kName = "LocalSleepCompanion";

  Value<QString> id;
  Value<QString> date;
  Value<double> hours;
  Value<QString> updatedAt;

  // A new row: every required column given, the optional ones absent until set.
  static LocalSleepCompanion insert(QString id, QString date, QString updatedAt) {
    LocalSleepCompanion c;
    c.id = std::move(id);
    c.date = std::move(date);
    c.updatedAt = std::move(updatedAt);
    return c;
  }

  template <typename Self, typename F>
  static void visit(Self& s, F&& f) {
    f(s.id);
    f(s.date);
    f(s.hours);
    f(s.updatedAt);
  }
  friend bool operator==(const LocalSleepCompanion&, const LocalSleepCompanion&) = default;
  QString toString() const { return changeSetText(*this); }
};

}  // namespace tarvo
