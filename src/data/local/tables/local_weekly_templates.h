#pragma once

#include "data/local/tables/table_records.h"

namespace tarvo {

// Table "local_weekly_templates": one week's template map as JSON text, keyed by the week key of its Monday.
struct LocalWeeklyTemplates {
  static constexpr TableId table = TableId::LocalWeeklyTemplates;
  static const TableInfo& info() { return tableInfo(table); }
};

// One row of local_weekly_templates, as read.
struct LocalWeeklyTemplate {
  static constexpr TableId table = TableId::LocalWeeklyTemplates;
  static constexpr const char* kName = "LocalWeeklyTemplate";

  QString id;
  QString weekKey;
  QString data;
  QString createdAt;
  QString updatedAt;

  template <typename Self, typename F>
  static void visit(Self& s, F&& f) {
    f(s.id);
    f(s.weekKey);
    f(s.data);
    f(s.createdAt);
    f(s.updatedAt);
  }
  friend bool operator==(const LocalWeeklyTemplate&, const LocalWeeklyTemplate&) = default;
  QString toString() const { return recordText(*this); }
  Json toJson() const { return recordJson(*this); }
};

// The columns that one write to local_weekly_templates sets; absent fields are left out of the statement.
struct LocalWeeklyTemplatesCompanion {
  static constexpr TableId table = TableId::LocalWeeklyTemplates;
  static constexpr const char* kName = "LocalWeeklyTemplatesCompanion";

  Value<QString> id;
  Value<QString> weekKey;
  Value<QString> data;
  Value<QString> createdAt;
  Value<QString> updatedAt;

  // A new row: every required column given, the optional ones absent until set.
  static LocalWeeklyTemplatesCompanion insert(QString id, QString weekKey, QString createdAt, QString updatedAt) {
    LocalWeeklyTemplatesCompanion c;
    c.id = std::move(id);
    c.weekKey = std::move(weekKey);
    c.createdAt = std::move(createdAt);
    c.updatedAt = std::move(updatedAt);
    return c;
  }

  template <typename Self, typename F>
  static void visit(Self& s, F&& f) {
    f(s.id);
    f(s.weekKey);
    f(s.data);
    f(s.createdAt);
    f(s.updatedAt);
  }
  friend bool operator==(const LocalWeeklyTemplatesCompanion&, const LocalWeeklyTemplatesCompanion&) = default;
  QString toString() const { return changeSetText(*this); }
};

}  // namespace tarvo
