#pragma once

#include <QString>

#include <memory>
#include <string>
#include <vector>

namespace SQLite {
class Database;
}

namespace tarvo::firestore::detail {

// The durable write queue: one SQLite file of its own (never the planner database) holding the commits
// that the service has not accepted yet, in the order they were made. With an empty path it lives in
// memory. Used on the client's thread only; each statement is short (one row).
class WriteQueueStore {
 public:
  struct Row {
    qint64 sequence;
    std::string writes;
    QString description;
  };

  // Throws std::runtime_error when the file cannot be opened or set up.
  explicit WriteQueueStore(const QString& path);
  ~WriteQueueStore();
  WriteQueueStore(const WriteQueueStore&) = delete;
  WriteQueueStore& operator=(const WriteQueueStore&) = delete;

  // Stores a commit of `database` and returns its sequence number.
  qint64 append(const std::string& database, const std::string& writes, const QString& description);
  void remove(qint64 sequence);
  // The commits of `database` still queued, oldest first.
  std::vector<Row> load(const std::string& database);

 private:
  std::unique_ptr<SQLite::Database> db_;
};

}  // namespace tarvo::firestore::detail
