#pragma once

#include "data/local/connection/sql_session.h"

#include <QMutex>
#include <QThread>
#include <QWaitCondition>

#include <deque>
#include <exception>
#include <functional>
#include <memory>

namespace SQLite {
class Database;
}

namespace tarvo {

// The thread that owns one SQLite connection. It opens the file at its first job (creating and
// upgrading it), then runs every job one at a time in the order posted. A failed opening stays failed:
// every later job receives the same error.
class DatabaseWorker final : public QThread {
 public:
  // A job gets the session of the open connection, or (session null) the error of the opening.
  using Job = std::function<void(SqlSession* session, std::exception_ptr openError)>;

  // An empty path means the application data folder's file, looked up when the connection opens.
  explicit DatabaseWorker(QString path);
  // Runs what was posted, closes the connection and joins the thread.
  ~DatabaseWorker() override;

  void post(Job job);
  // After every job posted before it: closes the connection and ends the thread; `closed` runs on the
  // worker as its last act. Later posts are ignored.
  void postClose(std::function<void()> closed);

 protected:
  void run() override;

 private:
  struct Entry {
    Job job;
    std::function<void()> closed;
    bool close = false;
  };

  SqlSession* ensureOpen(std::exception_ptr& error);
  void closeConnection();

  QString path_;
  QMutex mutex_;
  QWaitCondition wake_;
  std::deque<Entry> queue_;
  bool closePosted_ = false;

  // Touched on the worker only.
  std::unique_ptr<SQLite::Database> db_;
  std::unique_ptr<SqlSession> session_;
  std::exception_ptr openError_;
};

}  // namespace tarvo
