#pragma once

// Shared machinery of the row records and change sets of the local tables. Each record type lists its
// fields in column order through a static `visit(self, fn)`, names its table in `table` and its type in
// `kName`; everything else (text form, JSON form, reading a result row, the values a change set binds)
// is derived here from that list and the table definition.

#include "data/local/database_errors.h"
#include "data/local/tables/sql_value.h"
#include "data/local/tables/table_schema.h"
#include "platform/json.h"

#include <SQLiteCpp/Statement.h>

#include <QStringList>

#include <functional>
#include <utility>
#include <vector>

namespace tarvo {

// The present columns of a change set as (column index, value), in column order.
using ColumnValues = std::vector<std::pair<int, SqlValue>>;

namespace detail {

inline SqlValue fieldSqlValue(const QString& v) { return v; }
inline SqlValue fieldSqlValue(qint64 v) { return v; }
inline SqlValue fieldSqlValue(double v) { return v; }
inline SqlValue fieldSqlValue(const std::optional<QString>& v) { return toSqlValue(v); }

inline Json fieldJson(const QString& v) { return v.toStdString(); }
inline Json fieldJson(qint64 v) { return v; }
inline Json fieldJson(double v) { return v; }
inline Json fieldJson(const std::optional<QString>& v) { return v ? Json(v->toStdString()) : Json(nullptr); }

[[noreturn]] void throwNullValue(const TableInfo& table, const ColumnInfo& column);

void readColumn(SQLite::Statement& st, int index, const TableInfo& table, const ColumnInfo& column, QString& out);
void readColumn(SQLite::Statement& st, int index, const TableInfo& table, const ColumnInfo& column, qint64& out);
void readColumn(SQLite::Statement& st, int index, const TableInfo& table, const ColumnInfo& column, double& out);
void readColumn(SQLite::Statement& st, int index, const TableInfo& table, const ColumnInfo& column,
                std::optional<QString>& out);

}  // namespace detail

// "LocalSleepData(id: 2026-03-30, date: 2026-03-30, hours: 7.5, updatedAt: ...)"
template <typename Record>
QString recordText(const Record& r) {
  const TableInfo& info = tableInfo(Record::table);
  QStringList parts;
  int i = 0;
  Record::visit(r, [&](const auto& field) {
    parts << info.columns[static_cast<std::size_t>(i++)].field + QStringLiteral(": ") +
                 sqlValueText(detail::fieldSqlValue(field));
  });
  return QLatin1String(Record::kName) + QLatin1Char('(') + parts.join(QStringLiteral(", ")) + QLatin1Char(')');
}

// The JSON form of a row record: field names in column order.
template <typename Record>
Json recordJson(const Record& r) {
  const TableInfo& info = tableInfo(Record::table);
  Json out = Json::object();
  int i = 0;
  Record::visit(r, [&](const auto& field) {
    out[info.columns[static_cast<std::size_t>(i++)].field.toStdString()] = detail::fieldJson(field);
  });
  return out;
}

// Reads one result row whose columns are the table's columns in order, starting at `first`.
template <typename Record>
Record readRecord(SQLite::Statement& st, int first = 0) {
  const TableInfo& info = tableInfo(Record::table);
  Record r{};
  int i = 0;
  Record::visit(r, [&](auto& field) {
    detail::readColumn(st, first + i, info, info.columns[static_cast<std::size_t>(i)], field);
    ++i;
  });
  return r;
}

// The present fields of a change set, in column order.
template <typename ChangeSet>
ColumnValues columnValues(const ChangeSet& c) {
  ColumnValues out;
  int i = 0;
  ChangeSet::visit(c, [&](const auto& field) {
    if (field.present()) out.emplace_back(i, detail::fieldSqlValue(field.value()));
    ++i;
  });
  return out;
}

// "LocalSleepCompanion(id: Value(x), date: Value.absent(), ..., rowid: Value.absent())"
template <typename ChangeSet>
QString changeSetText(const ChangeSet& c) {
  const TableInfo& info = tableInfo(ChangeSet::table);
  QStringList parts;
  int i = 0;
  ChangeSet::visit(c, [&](const auto& field) {
    const QString value = field.present() ? QStringLiteral("Value(") +
                                                sqlValueText(detail::fieldSqlValue(field.value())) + QLatin1Char(')')
                                          : QStringLiteral("Value.absent()");
    parts << info.columns[static_cast<std::size_t>(i++)].field + QStringLiteral(": ") + value;
  });
  parts << QStringLiteral("rowid: Value.absent()");
  return QLatin1String(ChangeSet::kName) + QLatin1Char('(') + parts.join(QStringLiteral(", ")) + QLatin1Char(')');
}

// The integrity check that runs before every insert, update and insert-or-update: a NULL for a column
// that may not hold it fails; on insert (`inserting`) a missing required column fails too. Throws
// InvalidDataError naming every failing field; nothing is written then.
void checkIntegrity(const TableInfo& table, const ColumnValues& values, bool inserting, const QString& changeSetText);
// The same check; the change set's text is made only when the check fails.
void checkIntegrity(const TableInfo& table, const ColumnValues& values, bool inserting,
                    const std::function<QString()>& changeSetText);

}  // namespace tarvo
