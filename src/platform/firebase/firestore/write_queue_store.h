#pragma once

#include "platform/firebase/firestore/firestore_types.h"

#include <QString>
#include <QStringList>

#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tarvo::firestore::detail {

class Mailbox;

// The durable write queue: one SQLite file of its own (never the planner database) holding the commits
// that the service has not accepted yet, in the order they were made. With an empty path it lives in
// memory.
//
// Every statement runs on a worker thread of the store's own, in the order the calls were made, so a busy
// or slow file never holds up the client's thread; results come back through the client's mailbox (and
// are dropped once it is closed). The file is opened at the first job; when it cannot be opened the queue
// goes on in memory and says so in the log. Destroying the store finishes the jobs already posted.
class WriteQueueStore {
 public:
  struct Row {
    qint64 sequence;
    std::string writes;
    QString description;
    bool guarded = false;  // a guarded batch (WriteBatch::setGuarded)
    // WriteBatch::stampClock; its clock unverified until a guard's pass judged it.
    StampClock stampClock;
  };

  WriteQueueStore(QString path, std::shared_ptr<Mailbox> mailbox);
  ~WriteQueueStore();
  WriteQueueStore(const WriteQueueStore&) = delete;
  WriteQueueStore& operator=(const WriteQueueStore&) = delete;

  // The commits of `database` still queued (those set aside by an earlier client included), oldest first.
  void load(std::string database, std::function<void(std::vector<Row> rows)> done);
  // Stores a commit of `database`; `done` receives its sequence number, or the error.
  void append(std::string database, std::string writes, QString description, bool guarded, StampClock stampClock,
              std::function<void(qint64 sequence, std::exception_ptr error)> done);
  // Keeps `writes` for a commit in place of what it held (the same commit after a write guard's pass, some
  // values perhaps changed), its clock compared from then on.
  void replaceWrites(qint64 sequence, std::string writes);
  // Forgets an accepted or refused commit.
  void remove(qint64 sequence);
  // Keeps a commit in the file for the next client while this one goes on without it.
  void setAside(qint64 sequence);
  // `done` runs once every call made before this one has reached the file (or failed).
  void barrier(std::function<void()> done);
  // After the calls made before this one: closes the file and deletes it with its "-wal" and "-shm" files;
  // the store goes on in memory. `done` receives the names of the files deleted.
  void discard(std::function<void(QStringList removed)> done);

 private:
  class Worker;
  std::shared_ptr<Mailbox> mailbox_;
  std::unique_ptr<Worker> worker_;
};

}  // namespace tarvo::firestore::detail
