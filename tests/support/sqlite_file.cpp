/*
 * Gives tests a direct SQLite connection whose results come back as text. rows() does the binding
 * and reading; text(), integer(), tableInfo() and tableNames() are built on it, so they share its
 * conversions, and a failing statement throws SQLiteCpp's exception.
 */
#include "support/sqlite_file.h"

#include <SQLiteCpp/Statement.h>

#include <QFile>

namespace tarvo::testing {

// Creates a missing file, and waits up to 5000 ms for a lock held by another connection before a
// statement fails as busy.
SqliteFile::SqliteFile(const QString& path)
    : db_(std::make_unique<SQLite::Database>(path.toStdString(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE, 5000)) {}

void SqliteFile::exec(const QString& sql) { db_->exec(sql.toStdString()); }

QList<QStringList> SqliteFile::rows(const QString& sql, const QVariantList& binds) {
  SQLite::Statement st(*db_, sql.toStdString());
  for (int i = 0; i < binds.size(); ++i) {
    const QVariant& v = binds[i];
    // Null is tested first because a typed QVariant can be null too. SQLite numbers parameters
    // from 1, so binds[0] goes to parameter 1.
    if (v.isNull()) {
      st.bind(i + 1);
    } else if (v.typeId() == QMetaType::Double) {
      st.bind(i + 1, v.toDouble());
    } else if (v.typeId() == QMetaType::Int || v.typeId() == QMetaType::LongLong) {
      st.bind(i + 1, static_cast<int64_t>(v.toLongLong()));
    } else {
      // Every other type goes in as text, a bool included: true is bound as "true", not 1.
      st.bind(i + 1, v.toString().toStdString());
    }
  }
  QList<QStringList> out;
  while (st.executeStep()) {
    QStringList row;
    for (int c = 0; c < st.getColumnCount(); ++c) {
      const auto col = st.getColumn(c);
      row << (col.isNull() ? QStringLiteral("NULL") : QString::fromUtf8(col.getText()));
    }
    out << row;
  }
  return out;
}

QString SqliteFile::text(const QString& sql, const QVariantList& binds) {
  const auto r = rows(sql, binds);
  return r.isEmpty() ? QString() : r.first().value(0);
}

// No row, a null and text that is not a whole number all give 0.
qint64 SqliteFile::integer(const QString& sql, const QVariantList& binds) { return text(sql, binds).toLongLong(); }

QStringList SqliteFile::tableInfo(const QString& table) {
  QStringList out;
  for (const auto& r : rows(QStringLiteral("PRAGMA table_info(\"%1\")").arg(table))) out << r.join(QLatin1Char('|'));
  return out;
}

QStringList SqliteFile::tableNames() {
  QStringList out;
  // rowid order lists tables as they were added to the schema; SQLite's own, such as
  // sqlite_sequence, are included when present.
  for (const auto& r : rows(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY rowid")))
    out << r.value(0);
  return out;
}

QByteArray fileBytes(const QString& path) {
  QFile f(path);
  // A file that cannot be opened gives the same result as an empty one.
  if (!f.open(QIODevice::ReadOnly)) return {};
  return f.readAll();
}

}  // namespace tarvo::testing
