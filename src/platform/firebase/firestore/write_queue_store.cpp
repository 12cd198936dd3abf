#include "platform/firebase/firestore/write_queue_store.h"

#include <SQLiteCpp/SQLiteCpp.h>

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

#include <stdexcept>

namespace tarvo::firestore::detail {

WriteQueueStore::WriteQueueStore(const QString& path) {
  try {
    if (path.isEmpty()) {
      db_ = std::make_unique<SQLite::Database>(":memory:", SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
    } else {
      QDir().mkpath(QFileInfo(path).absolutePath());
      db_ = std::make_unique<SQLite::Database>(path.toStdString(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
      db_->exec("PRAGMA journal_mode=WAL");
      db_->exec("PRAGMA synchronous=NORMAL");
    }
    db_->setBusyTimeout(5000);
    db_->exec(
        "CREATE TABLE IF NOT EXISTS pending_commits ("
        " sequence INTEGER PRIMARY KEY AUTOINCREMENT,"
        " database TEXT NOT NULL,"
        " writes BLOB NOT NULL,"
        " description TEXT NOT NULL,"
        " created_at TEXT NOT NULL)");
  } catch (const SQLite::Exception& e) {
    throw std::runtime_error(std::string("cannot open the document store's write queue: ") + e.what());
  }
}

WriteQueueStore::~WriteQueueStore() = default;

qint64 WriteQueueStore::append(const std::string& database, const std::string& writes, const QString& description) {
  SQLite::Statement insert(*db_,
                           "INSERT INTO pending_commits (database, writes, description, created_at) "
                           "VALUES (?, ?, ?, ?)");
  insert.bind(1, database);
  insert.bind(2, writes.data(), static_cast<int>(writes.size()));
  insert.bind(3, description.toStdString());
  insert.bind(4, QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs).toStdString());
  insert.exec();
  return db_->getLastInsertRowid();
}

void WriteQueueStore::remove(qint64 sequence) {
  SQLite::Statement del(*db_, "DELETE FROM pending_commits WHERE sequence = ?");
  del.bind(1, static_cast<int64_t>(sequence));
  del.exec();
}

std::vector<WriteQueueStore::Row> WriteQueueStore::load(const std::string& database) {
  std::vector<Row> rows;
  SQLite::Statement select(*db_,
                           "SELECT sequence, writes, description FROM pending_commits WHERE database = ? "
                           "ORDER BY sequence");
  select.bind(1, database);
  while (select.executeStep()) {
    const SQLite::Column blob = select.getColumn(1);
    rows.push_back(Row{select.getColumn(0).getInt64(),
                       std::string(static_cast<const char*>(blob.getBlob()), static_cast<size_t>(blob.getBytes())),
                       QString::fromStdString(select.getColumn(2).getString())});
  }
  return rows;
}

}  // namespace tarvo::firestore::detail
