/*
 * Builds SQL text from table descriptions and runs it through cached prepared statements on one
 * connection. Inserts, updates and deletes all end in run, which binds the values, executes and,
 * when rows changed, records the tables and tells the extensions. Reads bind and step their
 * statement without touching that record. A statement is shared by every call with the same text,
 * so each user resets it through StatementReset before the next one gets it.
 */
#include "data/local/connection/sql_session.h"

#include <QStringList>

#include <sqlite3.h>

namespace tarvo {

void bindValue(SQLite::Statement& st, int index, const SqlValue& value) {
  struct Binder {
    SQLite::Statement& st;
    int index;
    void operator()(std::monostate) const { st.bind(index); }
    void operator()(qint64 v) const { st.bind(index, static_cast<int64_t>(v)); }
    void operator()(double v) const { st.bind(index, v); }
    // The temporary string ends with this call, which works because SQLiteCpp makes SQLite copy
    // text bound this way.
    void operator()(const QString& v) const { st.bind(index, v.toStdString()); }
  };
  std::visit(Binder{st, index}, value);
}

SqlSession::StatementReset::~StatementReset() {
  try {
    // A read left before its last row would otherwise stay active and keep its read lock on the
    // file.
    st.reset();
    st.clearBindings();
  } catch (...) {
    // A failed step leaves its error in reset(); the step has already thrown it.
  }
}

SqlSession::~SqlSession() {
  while (!extensions_.empty()) extensions_.pop_back();
}

SQLite::Statement& SqlSession::prepare(const QString& sql) {
  auto it = statements_.find(sql);
  if (it != statements_.end()) return **it;
  // Held by pointer so the statement keeps its address when the hash grows: callers hold
  // references to it and inserts_ stores raw pointers.
  auto st = std::make_shared<SQLite::Statement>(db_, sql.toStdString());
  statements_.insert(sql, st);
  return *st;
}

int SqlSession::execute(const QString& sql, const std::vector<SqlValue>& binds, TableSet writes) {
  return run(prepare(sql), binds, writes);
}

int SqlSession::run(SQLite::Statement& st, const std::vector<SqlValue>& binds, TableSet writes) {
  StatementReset reset{st};
  for (std::size_t i = 0; i < binds.size(); ++i) bindValue(st, static_cast<int>(i) + 1, binds[i]);
  const int changed = st.exec();
  if (changed > 0) {
    // Adds to what earlier statements changed. A rollback does not take tables out again; only
    // takeChanges empties the set.
    changed_ |= writes;
    for (const auto& extension : extensions_) extension.second->rowsChanged(writes);
  }
  return changed;
}

std::optional<qint64> SqlSession::queryInt(const QString& sql, const std::vector<SqlValue>& binds) {
  SQLite::Statement& st = prepare(sql);
  StatementReset reset{st};
  for (std::size_t i = 0; i < binds.size(); ++i) bindValue(st, static_cast<int>(i) + 1, binds[i]);
  // A column can be read only after a step that gave a row, so the order of the tests matters.
  // Both are needed: SUM over no rows still gives one row, holding NULL.
  if (!st.executeStep() || st.getColumn(0).isNull()) return std::nullopt;
  return st.getColumn(0).getInt64();
}

// Returns the statement bound but not yet stepped; the caller must put a StatementReset on it.
// Columns are listed in table order, which is the order the row readers rely on. The limit is part
// of the text, so limits 10 and 20 are cached as two statements, and 0 gives no rows.
SQLite::Statement& SqlSession::prepareSelect(const TableInfo& table, const QString& where,
                                             const std::vector<SqlValue>& binds, const QString& orderBy, int limit) {
  QStringList cols;
  for (const auto& c : table.columns) cols << quoteIdentifier(c.name);
  QString sql = QStringLiteral("SELECT ") + cols.join(QStringLiteral(", ")) + QStringLiteral(" FROM ") +
                quoteIdentifier(table.name);
  if (!where.isEmpty()) sql += QStringLiteral(" WHERE ") + where;
  if (!orderBy.isEmpty()) sql += QStringLiteral(" ORDER BY ") + orderBy;
  if (limit >= 0) sql += QStringLiteral(" LIMIT ") + QString::number(limit);
  SQLite::Statement& st = prepare(sql);
  for (std::size_t i = 0; i < binds.size(); ++i) bindValue(st, static_cast<int>(i) + 1, binds[i]);
  return st;
}

void SqlSession::insertValues(const TableInfo& table, const ColumnValues& values, const std::function<QString()>& text,
                              bool upsert) {
  checkIntegrity(table, values, true, text);
  std::vector<SqlValue> binds;
  binds.reserve(values.size());
  // Same order as insertStatement writes its marks, so each value meets its own column.
  for (const auto& entry : values) binds.push_back(entry.second);
  run(insertStatement(table, values, upsert), binds, table.id);
}

SQLite::Statement& SqlSession::insertStatement(const TableInfo& table, const ColumnValues& values, bool upsert) {
  // The columns present, as bits in column order; a table too wide for the bits builds its text each time.
  std::uint64_t present = 0;
  bool keyed = table.columns.size() <= 64;
  int previous = -1;
  // A repeated or descending index would give the same bits as the sorted list but needs other
  // text, and a shift by 64 or more is undefined. Once cleared, keyed stays false.
  for (const auto& entry : values) {
    // Values come in column order; any other order builds its own text.
    if (entry.first <= previous || entry.first >= 64) keyed = false;
    previous = entry.first;
    if (keyed) present |= std::uint64_t(1) << entry.first;
  }
  // For example, table id 4 with upsert and columns 0, 2 and 3 gives the pair (9, 13): 4 * 2 + 1,
  // and 1 + 4 + 8.
  const std::pair<unsigned, std::uint64_t> shape{(unsigned(table.id) << 1) | unsigned(upsert), present};
  if (keyed) {
    if (const auto it = inserts_.find(shape); it != inserts_.end()) return *it->second;
  }
  QStringList names;
  QStringList marks;
  for (const auto& entry : values) {
    names << quoteIdentifier(table.columns[static_cast<std::size_t>(entry.first)].name);
    marks << QStringLiteral("?");
  }
  QString sql = QStringLiteral("INSERT INTO ") + quoteIdentifier(table.name) + QStringLiteral(" (") +
                names.join(QStringLiteral(", ")) + QStringLiteral(") VALUES (") + marks.join(QStringLiteral(", ")) +
                QLatin1Char(')');
  if (upsert) {
    QStringList sets;
    // "excluded" is the row that could not be inserted. Only the columns given are set, so the
    // others keep their stored values. A conflict on a unique column other than the key still
    // fails.
    for (const QString& n : names) sets << n + QStringLiteral(" = \"excluded\".") + n;
    sql += QStringLiteral(" ON CONFLICT(") + quoteIdentifier(table.key().name) + QStringLiteral(") DO UPDATE SET ") +
           sets.join(QStringLiteral(", "));
  }
  SQLite::Statement& st = prepare(sql);
  if (keyed) inserts_.emplace(shape, &st);
  return st;
}

int SqlSession::updateValues(const TableInfo& table, const ColumnValues& values, const std::function<QString()>& text,
                             const QString& where, const std::vector<SqlValue>& whereBinds) {
  checkIntegrity(table, values, false, text);
  // An UPDATE with an empty SET list is not valid SQL.
  if (values.empty()) return 0;
  QStringList sets;
  std::vector<SqlValue> binds;
  for (const auto& [col, value] : values) {
    sets << quoteIdentifier(table.columns[static_cast<std::size_t>(col)].name) + QStringLiteral(" = ?");
    binds.push_back(value);
  }
  // SET marks come before WHERE marks in the text: with two columns and a key, the key is the
  // third parameter.
  binds.insert(binds.end(), whereBinds.begin(), whereBinds.end());
  QString sql = QStringLiteral("UPDATE ") + quoteIdentifier(table.name) + QStringLiteral(" SET ") +
                sets.join(QStringLiteral(", "));
  if (!where.isEmpty()) sql += QStringLiteral(" WHERE ") + where;
  return execute(sql, binds, table.id);
}

// The condition must not be empty, since the text would then end in a bare WHERE and fail to
// prepare; deleteAll covers the whole table.
int SqlSession::deleteWhere(TableId table, const QString& where, const std::vector<SqlValue>& binds) {
  return execute(
      QStringLiteral("DELETE FROM ") + quoteIdentifier(tableInfo(table).name) + QStringLiteral(" WHERE ") + where,
      binds, table);
}

int SqlSession::deleteAll(TableId table) {
  return execute(QStringLiteral("DELETE FROM ") + quoteIdentifier(tableInfo(table).name), {}, table);
}

qint64 SqlSession::count(TableId table, const QString& where, const std::vector<SqlValue>& binds) {
  const TableInfo& t = tableInfo(table);
  QString sql = QStringLiteral("SELECT COUNT(") + quoteIdentifier(t.key().name) + QStringLiteral(") FROM ") +
                quoteIdentifier(t.name);
  if (!where.isEmpty()) sql += QStringLiteral(" WHERE ") + where;
  return queryInt(sql, binds).value_or(0);
}

// Takes the write lock at once, so waiting for another writer happens here and not at the first
// write inside the transaction. Fails when a transaction is already open.
void SqlSession::begin() { db_.exec("BEGIN IMMEDIATE"); }

void SqlSession::commit() { db_.exec("COMMIT"); }

void SqlSession::rollbackQuietly() noexcept {
  try {
    if (inTransaction()) db_.exec("ROLLBACK");
  } catch (...) {
    // SQLite may already have rolled back on its own (for example after a full disk).
  }
}

// SQLite turns autocommit off from BEGIN until COMMIT or ROLLBACK, and back on if it rolls back by
// itself, so this follows the connection's real state.
bool SqlSession::inTransaction() const { return sqlite3_get_autocommit(db_.getHandle()) == 0; }

}  // namespace tarvo
