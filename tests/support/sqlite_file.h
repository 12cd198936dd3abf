#pragma once

#include <SQLiteCpp/Database.h>

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>

namespace tarvo::testing {

// A connection of the test's own to a SQLite file, for building fixture files and reading what the
// application wrote, beside (never through) the code under test.
class SqliteFile {
 public:
  explicit SqliteFile(const QString& path);

  SQLite::Database& db() { return *db_; }
  void exec(const QString& sql);
  // Every row of a query, each column as text ("NULL" for a null).
  QList<QStringList> rows(const QString& sql, const QVariantList& binds = {});
  // The first column of the first row as text ("NULL" for a null; empty when there is no row).
  QString text(const QString& sql, const QVariantList& binds = {});
  qint64 integer(const QString& sql, const QVariantList& binds = {});
  int userVersion() { return int(integer(QStringLiteral("PRAGMA user_version"))); }
  // PRAGMA table_info rows as "cid|name|type|notnull|dflt_value|pk".
  QStringList tableInfo(const QString& table);
  QStringList tableNames();

 private:
  std::unique_ptr<SQLite::Database> db_;
};

// The bytes of a file (empty when it does not exist).
QByteArray fileBytes(const QString& path);

}  // namespace tarvo::testing
