/*
 * Keeps queued commits as rows of one SQLite table and does all work on them on a single thread.
 * The public methods only pack their arguments into a job and post it; the worker runs the jobs
 * first in, first out on a connection that it alone uses, and the answers of load, append, barrier
 * and discard travel back through the mailbox. The sequence number append reports is the key that
 * replaceWrites, setAside and remove take later. Each job catches the failures of its own
 * statements, because the worker's loop has no handler around it.
 */
#include "platform/firebase/firestore/write_queue_store.h"

#include "platform/firebase/firestore/grpc_bridge.h"
#include "platform/log.h"
#include "platform/private_files.h"

#include <SQLiteCpp/SQLiteCpp.h>

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QMutex>
#include <QThread>
#include <QWaitCondition>

#include <deque>

namespace tarvo::firestore::detail {

namespace {

QString nowText() { return QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs); }

// Opens the queue and brings its table up to the current columns. Any SQLite failure leaves as an
// exception, which run() answers by calling this again with an empty path.
std::unique_ptr<SQLite::Database> openQueue(const QString& path) {
  std::unique_ptr<SQLite::Database> db;
  if (path.isEmpty()) {
    db = std::make_unique<SQLite::Database>(":memory:", SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
  } else {
    // The queue holds the user's documents: the folder and every queue file in it are the user's alone.
    preparePrivateDatabaseFile(path);
    const QDir folder = QFileInfo(path).absoluteDir();
    // Goes over the whole folder, not just this path, so side files and the queues of other users
    // left by earlier runs are tightened too.
    for (const QString& name : folder.entryList(QDir::Files | QDir::Hidden)) tightenPrivateFile(folder.filePath(name));
    db = std::make_unique<SQLite::Database>(path.toStdString(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
    // Waiting for a busy file happens on the worker, never on the client's thread.
    db->setBusyTimeout(30000);
    // Comes after the busy timeout, since changing the journal mode may itself have to wait for a
    // lock. WAL with NORMAL keeps finished commits through a crash of the process, though a power
    // cut can lose the latest ones.
    db->exec("PRAGMA journal_mode=WAL");
    db->exec("PRAGMA synchronous=NORMAL");
  }
  // AUTOINCREMENT never hands out a number twice, even after the highest row is deleted. Ordering
  // by sequence is therefore the order of insertion, and a late remove cannot hit a newer commit.
  db->exec(
      "CREATE TABLE IF NOT EXISTS pending_commits ("
      " sequence INTEGER PRIMARY KEY AUTOINCREMENT,"
      " database TEXT NOT NULL,"
      " writes BLOB NOT NULL,"
      " description TEXT NOT NULL,"
      " created_at TEXT NOT NULL)");
  // The table itself tells which columns it has. One just created above lacks all of these too, so
  // new and old files take the same ALTER steps; the NOT NULL columns need their defaults for rows
  // already there.
  bool hasSetAside = false;
  bool hasGuarded = false;
  bool hasClockUnverified = false;
  bool hasStampClock = false;
  SQLite::Statement columns(*db, "PRAGMA table_info(pending_commits)");
  while (columns.executeStep()) {
    const std::string name = columns.getColumn(1).getString();
    hasSetAside |= name == "set_aside_at";
    hasGuarded |= name == "guarded";
    hasClockUnverified |= name == "clock_unverified";
    hasStampClock |= name == "stamp_clock_less_boot_ms";
  }
  if (!hasSetAside) db->exec("ALTER TABLE pending_commits ADD COLUMN set_aside_at TEXT");
  if (!hasGuarded) db->exec("ALTER TABLE pending_commits ADD COLUMN guarded INTEGER NOT NULL DEFAULT 0");
  if (!hasClockUnverified)
    db->exec("ALTER TABLE pending_commits ADD COLUMN clock_unverified INTEGER NOT NULL DEFAULT 0");
  // Rows queued before these columns have no reading of their stamping clock (NULL).
  if (!hasStampClock) {
    db->exec("ALTER TABLE pending_commits ADD COLUMN stamp_clock_less_boot_ms INTEGER");
    db->exec("ALTER TABLE pending_commits ADD COLUMN stamp_boot_id TEXT");
  }
  return db;
}

}  // namespace

// One thread running the store's statements in the order posted.
class WriteQueueStore::Worker final : public QThread {
 public:
  using Job = std::function<void(SQLite::Database& db)>;

  // The thread starts in the body, when path_, the mutex and the job list are all built; run()
  // uses them straight away.
  explicit Worker(QString path) : path_(std::move(path)) { start(); }
  ~Worker() override {
    {
      QMutexLocker lock(&mutex_);
      stopping_ = true;
      wake_.wakeAll();
    }
    // Waits with the mutex released: the worker needs it to take the remaining jobs, so holding it
    // here would deadlock.
    wait();
  }

  void post(Job job) {
    QMutexLocker lock(&mutex_);
    jobs_.push_back(std::move(job));
    wake_.wakeAll();
  }

  // On the worker: closes the file, deletes it and goes on in memory.
  QStringList discardFile() {
    // A queue in memory has nothing to delete, nor has a second discard. If run() fell back to
    // memory the path is still set, and the file is deleted all the same.
    if (path_.isEmpty()) return {};
    // Opened before the old connection is given up, so a failure here leaves db_ as it was.
    std::unique_ptr<SQLite::Database> memory = openQueue(QString());
    db_ = std::move(memory);  // the file's connection is closed here, before its files go
    const QStringList removed = removeDatabaseFiles(path_);
    path_.clear();
    return removed;
  }

 protected:
  void run() override {
    try {
      db_ = openQueue(path_);
    } catch (const std::exception& e) {
      logLine(QStringLiteral("Firestore: the write queue file could not be opened, writes are kept in memory: ") +
              QString::fromUtf8(e.what()));
      db_ = openQueue(QString());
    }
    for (;;) {
      Job job;
      {
        QMutexLocker lock(&mutex_);
        while (jobs_.empty() && !stopping_) wake_.wait(&mutex_);
        // Checks the jobs, not stopping_: with three jobs left at shutdown, all three run before
        // the loop ends.
        if (jobs_.empty()) break;
        job = std::move(jobs_.front());
        jobs_.pop_front();
      }
      // Runs without the mutex, so post() never waits for a statement. db_ is read afresh for each
      // job because discardFile() may have replaced it.
      job(*db_);
    }
    db_.reset();
  }

 private:
  QString path_;
  std::unique_ptr<SQLite::Database> db_;  // the worker's alone
  QMutex mutex_;
  QWaitCondition wake_;
  std::deque<Job> jobs_;
  bool stopping_ = false;
};

WriteQueueStore::WriteQueueStore(QString path, std::shared_ptr<Mailbox> mailbox)
    : mailbox_(std::move(mailbox)), worker_(std::make_unique<Worker>(std::move(path))) {}

// Defined here because deleting the unique_ptr needs the complete Worker.
WriteQueueStore::~WriteQueueStore() = default;

// The callback is posted even when reading fails, with whatever rows were read until then, since
// the pipeline sends nothing before its queue counts as loaded.
void WriteQueueStore::load(std::string database, std::function<void(std::vector<Row> rows)> done) {
  auto mailbox = mailbox_;
  worker_->post([database = std::move(database), done = std::move(done), mailbox](SQLite::Database& db) {
    std::vector<Row> rows;
    try {
      SQLite::Statement select(db,
                               "SELECT sequence, writes, description, guarded, clock_unverified, "
                               "stamp_clock_less_boot_ms, stamp_boot_id FROM pending_commits "
                               "WHERE database = ? "
                               "ORDER BY sequence");
      select.bind(1, database);
      while (select.executeStep()) {
        const SQLite::Column blob = select.getColumn(1);
        StampClock stampClock;
        stampClock.unverified = select.getColumn(4).getInt() != 0;
        // A clock reading counts only together with its boot id; with either one NULL both stay
        // unset.
        if (!select.getColumn(5).isNull() && !select.getColumn(6).isNull()) {
          stampClock.lessBootTimeMs = select.getColumn(5).getInt64();
          stampClock.bootId = QString::fromStdString(select.getColumn(6).getString());
        }
        // The blob's memory is valid only until the next step, so its bytes are copied, by length
        // because serialized messages may contain zeros.
        rows.push_back(Row{select.getColumn(0).getInt64(),
                           std::string(static_cast<const char*>(blob.getBlob()), static_cast<size_t>(blob.getBytes())),
                           QString::fromStdString(select.getColumn(2).getString()), select.getColumn(3).getInt() != 0,
                           std::move(stampClock)});
      }
    } catch (const std::exception& e) {
      logLine(QStringLiteral("Firestore: the write queue file could not be read: ") + QString::fromUtf8(e.what()));
    }
    mailbox->post([done, rows = std::move(rows)]() mutable { done(std::move(rows)); });
  });
}

// Reports either a sequence number or an error with sequence 0. The pipeline sends a new commit
// only after this answer, and refuses it on an error.
void WriteQueueStore::append(std::string database, std::string writes, QString description, bool guarded,
                             StampClock stampClock,
                             std::function<void(qint64 sequence, std::exception_ptr error)> done) {
  auto mailbox = mailbox_;
  worker_->post([database = std::move(database), writes = std::move(writes), description = std::move(description),
                 guarded, stampClock = std::move(stampClock), done = std::move(done), mailbox](SQLite::Database& db) {
    qint64 sequence = 0;
    std::exception_ptr error;
    try {
      SQLite::Statement insert(db,
                               "INSERT INTO pending_commits (database, writes, description, created_at, guarded, "
                               "clock_unverified, stamp_clock_less_boot_ms, stamp_boot_id) "
                               "VALUES (?, ?, ?, ?, ?, ?, ?, ?)");
      insert.bind(1, database);
      insert.bind(2, writes.data(), static_cast<int>(writes.size()));
      insert.bind(3, description.toStdString());
      insert.bind(4, nowText().toStdString());
      insert.bind(5, guarded ? 1 : 0);
      insert.bind(6, stampClock.unverified ? 1 : 0);
      // Written as a pair or as two NULLs, matching how load reads them.
      if (stampClock.lessBootTimeMs && !stampClock.bootId.isEmpty()) {
        insert.bind(7, static_cast<int64_t>(*stampClock.lessBootTimeMs));
        insert.bind(8, stampClock.bootId.toStdString());
      } else {
        insert.bind(7);
        insert.bind(8);
      }
      insert.exec();
      // Only this thread inserts on this connection, so the last row id is that of the commit just
      // stored.
      sequence = db.getLastInsertRowid();
    } catch (...) {
      // Exceptions cannot cross to the client's thread by themselves, so this one is carried there
      // as a pointer.
      error = std::current_exception();
    }
    mailbox->post([done, sequence, error] { done(sequence, error); });
  });
}

void WriteQueueStore::remove(qint64 sequence) {
  worker_->post([sequence](SQLite::Database& db) {
    try {
      SQLite::Statement del(db, "DELETE FROM pending_commits WHERE sequence = ?");
      del.bind(1, static_cast<int64_t>(sequence));
      del.exec();
    } catch (const std::exception& e) {
      // The row stays in the file and goes out again with the next client; merges repeat harmlessly.
      logLine(QStringLiteral("Firestore: the write queue file could not be updated: ") + QString::fromUtf8(e.what()));
    }
  });
}

void WriteQueueStore::replaceWrites(qint64 sequence, std::string writes) {
  worker_->post([sequence, writes = std::move(writes)](SQLite::Database& db) {
    try {
      // One statement changes both columns, so the file never pairs judged writes with a clock
      // still marked unverified.
      SQLite::Statement update(db, "UPDATE pending_commits SET writes = ?, clock_unverified = 0 WHERE sequence = ?");
      update.bind(1, writes.data(), static_cast<int>(writes.size()));
      update.bind(2, static_cast<int64_t>(sequence));
      update.exec();
    } catch (const std::exception& e) {
      // The file keeps the commit as it was made; a later client judges it again from there.
      logLine(QStringLiteral("Firestore: the write queue file could not be updated: ") + QString::fromUtf8(e.what()));
    }
  });
}

void WriteQueueStore::setAside(qint64 sequence) {
  worker_->post([sequence](SQLite::Database& db) {
    try {
      // The mark does not hide the row from load. If 4 is set aside and 5 removed, the next load
      // gives 4 ahead of 6, its old place in the order.
      SQLite::Statement mark(db, "UPDATE pending_commits SET set_aside_at = ? WHERE sequence = ?");
      mark.bind(1, nowText().toStdString());
      mark.bind(2, static_cast<int64_t>(sequence));
      mark.exec();
    } catch (const std::exception& e) {
      logLine(QStringLiteral("Firestore: the write queue file could not be updated: ") + QString::fromUtf8(e.what()));
    }
  });
}

// Runs no statement: its place in the job order is what tells that the earlier jobs are over.
void WriteQueueStore::barrier(std::function<void()> done) {
  auto mailbox = mailbox_;
  worker_->post([done = std::move(done), mailbox](SQLite::Database&) { mailbox->post(done); });
}

void WriteQueueStore::discard(std::function<void(QStringList removed)> done) {
  auto mailbox = mailbox_;
  // The raw pointer stays good because the worker's destructor waits for its posted jobs, this one
  // included.
  Worker* worker = worker_.get();
  // The database argument is left unused, as discardFile() destroys that connection while the job
  // runs.
  worker_->post([worker, done = std::move(done), mailbox](SQLite::Database&) {
    QStringList removed;
    try {
      removed = worker->discardFile();
    } catch (const std::exception& e) {
      logLine(QStringLiteral("Firestore: the write queue file could not be deleted: ") + QString::fromUtf8(e.what()));
    }
    // Posted after a failure too, with an empty list, because discardQueue() is suspended until it
    // arrives.
    mailbox->post([done, removed] { done(removed); });
  });
}

}  // namespace tarvo::firestore::detail
