#pragma once

#include "data/local/tables/local_tables.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include <QHash>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <typeindex>
#include <vector>

namespace tarvo {

class SqlSession;

// Binds one value to a 1-based parameter index.
void bindValue(SQLite::Statement& st, int index, const SqlValue& value);

// State bound to one open connection (an in-memory index, for example), made on the worker at its first
// use through SqlSession::extension and destroyed there before the connection closes.
class SessionExtension {
 public:
  virtual ~SessionExtension() = default;
  // After a statement run through the session changed rows of `tables` (as its caller named them).
  virtual void rowsChanged(TableSet tables) { (void)tables; }
};

// The open connection as seen by work running on the database worker. Every value is bound as a
// parameter; prepared statements are kept and reused by their SQL text. Writes record the tables whose
// rows they changed, which become change notices once the work is done (or its transaction commits).
class SqlSession {
 public:
  explicit SqlSession(SQLite::Database& db) : db_(db) {}
  SqlSession(const SqlSession&) = delete;
  SqlSession& operator=(const SqlSession&) = delete;

  SQLite::Database& database() { return db_; }

  // Runs one statement with the values bound in order; returns the number of rows it changed. When rows
  // changed, the tables in `writes` get a change notice.
  int execute(const QString& sql, const std::vector<SqlValue>& binds = {}, TableSet writes = {});
  // The first column of the first row of a query as an integer; nothing for no row or NULL.
  std::optional<qint64> queryInt(const QString& sql, const std::vector<SqlValue>& binds = {});

  // Rows of a table. `where` and `orderBy` are SQL fragments written by the caller with "?" for every
  // value, which comes in `binds`; a negative limit means none.
  template <typename Row>
  std::vector<Row> select(const QString& where = {}, const std::vector<SqlValue>& binds = {},
                          const QString& orderBy = {}, int limit = -1) {
    SQLite::Statement& st = prepareSelect(tableInfo(Row::table), where, binds, orderBy, limit);
    StatementReset reset{st};
    std::vector<Row> rows;
    while (st.executeStep()) rows.push_back(readRecord<Row>(st));
    return rows;
  }
  // Calls `onRow(statement)` for each matching row while the statement stands on it, with the table's
  // columns in order (readRecord<Row>(statement) reads the whole row), so a caller can look at a few
  // columns of many rows and read only the rows it keeps.
  template <typename F>
  void selectEach(TableId table, const QString& where, const std::vector<SqlValue>& binds, const QString& orderBy,
                  F&& onRow) {
    SQLite::Statement& st = prepareSelect(tableInfo(table), where, binds, orderBy, -1);
    StatementReset reset{st};
    while (st.executeStep()) onRow(st);
  }
  // Runs a read statement written by the caller ("?" for every value, which comes in `binds`) and calls
  // `onRow(statement)` for each row while the statement stands on it.
  template <typename F>
  void query(const QString& sql, const std::vector<SqlValue>& binds, F&& onRow) {
    SQLite::Statement& st = prepare(sql);
    StatementReset reset{st};
    for (std::size_t i = 0; i < binds.size(); ++i) bindValue(st, static_cast<int>(i) + 1, binds[i]);
    while (st.executeStep()) onRow(st);
  }
  // The row whose primary key equals `key`, or nothing.
  template <typename Row>
  std::optional<Row> selectByKey(const QString& key) {
    auto rows = select<Row>(quoteIdentifier(tableInfo(Row::table).key().name) + QStringLiteral(" = ?"), {key});
    if (rows.empty()) return std::nullopt;
    return std::move(rows.front());
  }

  // Inserts a new row; fails on an existing key.
  template <typename ChangeSet>
  void insert(const ChangeSet& c) {
    insertValues(
        tableInfo(ChangeSet::table), columnValues(c), [&c] { return changeSetText(c); }, false);
  }
  // Inserts, or on an existing key updates the present columns and keeps the absent ones.
  template <typename ChangeSet>
  void upsert(const ChangeSet& c) {
    insertValues(
        tableInfo(ChangeSet::table), columnValues(c), [&c] { return changeSetText(c); }, true);
  }
  // Updates the present columns of the row whose key equals `key`; returns the rows changed (0 or 1).
  template <typename ChangeSet>
  int updateByKey(const QString& key, const ChangeSet& c) {
    const TableInfo& t = tableInfo(ChangeSet::table);
    return updateValues(t, columnValues(c), [&c] { return changeSetText(c); },
                        quoteIdentifier(t.key().name) + QStringLiteral(" = ?"), {key});
  }
  // Updates the present columns of every row matching `where`.
  template <typename ChangeSet>
  int updateWhere(const QString& where, const std::vector<SqlValue>& binds, const ChangeSet& c) {
    return updateValues(
        tableInfo(ChangeSet::table), columnValues(c), [&c] { return changeSetText(c); }, where, binds);
  }

  int deleteWhere(TableId table, const QString& where, const std::vector<SqlValue>& binds);
  int deleteAll(TableId table);
  qint64 count(TableId table, const QString& where = {}, const std::vector<SqlValue>& binds = {});

  // Marks tables as changed by work done outside the helpers above.
  void noteChanged(TableSet tables) { changed_ |= tables; }
  // The tables changed since the last call.
  TableSet takeChanges() { return std::exchange(changed_, TableSet()); }

  // Transaction control, used by the database for its transactions.
  void begin();
  void commit();
  // Rolls back when a transaction is open; never throws.
  void rollbackQuietly() noexcept;
  bool inTransaction() const;

  // Drops every cached statement (before the connection closes).
  void clearStatements() {
    inserts_.clear();
    statements_.clear();
  }

  // The session's extension of type T (derived from SessionExtension and built from SqlSession&), made at
  // the first call. Extensions are destroyed, newest first, with the session (before its connection).
  template <typename T>
  T& extension() {
    for (const auto& [type, e] : extensions_) {
      if (type == std::type_index(typeid(T))) return static_cast<T&>(*e);
    }
    auto made = std::make_unique<T>(*this);
    T& ref = *made;
    extensions_.emplace_back(std::type_index(typeid(T)), std::move(made));
    return ref;
  }

  ~SqlSession();

 private:
  struct StatementReset {
    SQLite::Statement& st;
    ~StatementReset();
  };

  SQLite::Statement& prepare(const QString& sql);
  SQLite::Statement& prepareSelect(const TableInfo& table, const QString& where, const std::vector<SqlValue>& binds,
                                   const QString& orderBy, int limit);
  // Binds `binds` in order to `st`, runs it and notes the change; returns the rows changed.
  int run(SQLite::Statement& st, const std::vector<SqlValue>& binds, TableSet writes);
  // `text` (the change set as text) is made only for the message of a failed integrity check.
  void insertValues(const TableInfo& table, const ColumnValues& values, const std::function<QString()>& text,
                    bool upsert);
  SQLite::Statement& insertStatement(const TableInfo& table, const ColumnValues& values, bool upsert);
  int updateValues(const TableInfo& table, const ColumnValues& values, const std::function<QString()>& text,
                   const QString& where, const std::vector<SqlValue>& binds);

  SQLite::Database& db_;
  QHash<QString, std::shared_ptr<SQLite::Statement>> statements_;
  // The insert statements (owned by statements_) by table, insert-or-update and the columns present, so
  // that a run of rows of one shape builds its SQL text once.
  std::map<std::pair<unsigned, std::uint64_t>, SQLite::Statement*> inserts_;
  TableSet changed_;
  std::vector<std::pair<std::type_index, std::unique_ptr<SessionExtension>>> extensions_;
};

}  // namespace tarvo
