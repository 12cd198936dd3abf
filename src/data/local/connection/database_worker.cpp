/*
 * Runs database jobs on one thread, fed by a queue that mutex_ guards and wake_ signals. post and
 * postClose add entries from other threads; run takes them from the front and opens the connection
 * when the first job needs it. The close request travels in the same queue, so earlier jobs finish
 * first.
 */
#include "data/local/connection/database_worker.h"

#include "data/local/connection/schema_migrations.h"

#include <SQLiteCpp/Database.h>

namespace tarvo {

DatabaseWorker::DatabaseWorker(QString path) : path_(std::move(path)) {
  setObjectName(QStringLiteral("AppDatabase worker"));
}

DatabaseWorker::~DatabaseWorker() {
  if (isRunning()) {
    // Does nothing when a close is already queued; wait() then joins on that one.
    postClose({});
    wait();
  }
}

void DatabaseWorker::post(Job job) {
  QMutexLocker lock(&mutex_);
  if (closePosted_) return;
  queue_.push_back(Entry{std::move(job), {}, false});
  wake_.wakeOne();
}

void DatabaseWorker::postClose(std::function<void()> closed) {
  QMutexLocker lock(&mutex_);
  if (closePosted_) return;
  closePosted_ = true;
  queue_.push_back(Entry{{}, std::move(closed), true});
  wake_.wakeOne();
}

void DatabaseWorker::run() {
  for (;;) {
    Entry entry;
    {
      QMutexLocker lock(&mutex_);
      while (queue_.empty()) wake_.wait(&mutex_);
      entry = std::move(queue_.front());
      queue_.pop_front();
    }
    if (entry.close) {
      closeConnection();
      if (entry.closed) entry.closed();
      return;
    }
    std::exception_ptr openError;
    SqlSession* session = ensureOpen(openError);
    // Called with the mutex released, so a job may itself post more work. Nothing here catches, so
    // a job must keep its exceptions to itself.
    entry.job(session, openError);
  }
}

SqlSession* DatabaseWorker::ensureOpen(std::exception_ptr& error) {
  if (session_) return session_.get();
  if (openError_) {
    error = openError_;
    return nullptr;
  }
  try {
    const QString path = path_.isEmpty() ? defaultDatabasePath() : path_;
    db_ = openDatabaseFile(path);
    session_ = std::make_unique<SqlSession>(*db_);
    return session_.get();
  } catch (...) {
    openError_ = std::current_exception();
    error = openError_;
    return nullptr;
  }
}

void DatabaseWorker::closeConnection() {
  if (session_) {
    session_->rollbackQuietly();
    session_->clearStatements();
  }
  // The session refers to *db_, so it must go before the database does.
  session_.reset();
  db_.reset();
}

}  // namespace tarvo
