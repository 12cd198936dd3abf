/*
 * Passes statements from the owner's thread to a worker thread and brings their outcomes back as
 * queued calls. A gate keeps the database's own statements apart from an open transaction: while
 * it is held they wait in held_, whereas the transaction's statements are posted past it. Change
 * notices re-run the watchers whose tables they touch, and those runs go through submit like other
 * statements.
 */
#include "data/local/connection/app_database.h"

#include "data/local/connection/database_worker.h"
#include "data/local/connection/schema_migrations.h"

#include <SQLiteCpp/Exception.h>
#include <sqlite3.h>

#include <QThread>

namespace tarvo {

QString detail::awaitedInsideTransactionMessage() {
  return QStringLiteral(
      "A statement of the database itself was awaited inside a transaction's body, where it "
      "would wait for that transaction to end: inside AppDatabase::transaction every statement "
      "goes through the transaction object");
}

namespace {

// Rethrows to learn the type: an SQLite error becomes a DatabaseError with its extended code,
// anything else passes through unchanged.
std::exception_ptr translate(std::exception_ptr e) {
  try {
    std::rethrow_exception(e);
  } catch (const SQLite::Exception& se) {
    return std::make_exception_ptr(DatabaseError(QString::fromUtf8(se.what()), se.getExtendedErrorCode()));
  } catch (...) {
    return std::current_exception();
  }
}

// Runs one piece of work on the worker, in a transaction of its own when asked; returns its error and
// the tables it changed (none when its transaction rolled back).
void runWork(SqlSession& s, const detail::WorkFn& work, bool ownTransaction, std::exception_ptr& error,
             TableSet& changed) {
  // Drops changes left from earlier work, so that only this work's tables are reported.
  s.takeChanges();
  try {
    if (ownTransaction) s.begin();
    work(s);
    if (ownTransaction) s.commit();
    changed = s.takeChanges();
  } catch (...) {
    if (ownTransaction) {
      s.rollbackQuietly();
      s.takeChanges();
    } else {
      // With no rollback here, writes made before the failure may stand, so their tables are still
      // reported.
      changed = s.takeChanges();
    }
    error = translate(std::current_exception());
  }
}

}  // namespace

// Waits until no transaction is open and none is waiting ahead, then holds the gate.
class AppDatabase::GateAwaiter {
 public:
  explicit GateAwaiter(AppDatabase* db) : db_(db) {}
  bool await_ready() {
    if (!db_->gateHeld_ && db_->held_.empty()) {
      db_->gateHeld_ = true;
      return true;
    }
    return false;
  }
  void await_suspend(std::coroutine_handle<> h) {
    // The gate is taken again before the coroutine resumes, which stops the loop in releaseGate
    // and keeps later entries waiting.
    db_->held_.push_back([db = db_, h] {
      db->gateHeld_ = true;
      h.resume();
    });
  }
  void await_resume() {}

 private:
  AppDatabase* db_;
};

// Posts straight to the worker, since the gate is held by this very transaction and queueing
// behind it would never end. No transaction of its own is asked for, as one is already open.
void DatabaseTransaction::submit(detail::WorkFn work, detail::DoneFn done, bool, std::shared_ptr<bool>) {
  if (!active_) {
    done(std::make_exception_ptr(DatabaseError(QStringLiteral("The transaction has already ended"))));
    return;
  }
  // The body resumes inside `done`: that stretch of the body counts as running (see transaction()).
  db_->post(
      std::move(work),
      [this, state = db_->bodyState_, done = std::move(done)](std::exception_ptr error) {
        // Read before done, which may run the body to its end and clear the flag, or finish the
        // transaction and destroy this object. Afterwards only the local copies are used, so each
        // increment is still matched.
        const bool inBody = bodyActive_;
        if (inBody) ++state->running;
        done(std::move(error));
        if (inBody) --state->running;
      },
      false, this);
}

AppDatabase::AppDatabase(QObject* parent) : AppDatabase(QString(), parent) {}

AppDatabase::AppDatabase(QString filePath, QObject* parent) : QObject(parent), filePath_(std::move(filePath)) {
  qRegisterMetaType<tarvo::TableSet>();
}

AppDatabase::~AppDatabase() {
  endWatches();
  worker_.reset();  // finishes what was posted, closes and joins
}

QString AppDatabase::filePath() const { return filePath_.isEmpty() ? defaultDatabasePath() : filePath_; }

DatabaseWorker& AppDatabase::worker() {
  if (!worker_) {
    worker_ = std::make_unique<DatabaseWorker>(filePath_);
    worker_->start();
  }
  return *worker_;
}

void AppDatabase::submit(detail::WorkFn work, detail::DoneFn done, bool ownTransaction,
                         std::shared_ptr<bool> waitingForGate) {
  Q_ASSERT_X(QThread::currentThread() == thread(), "AppDatabase", "used from a thread other than its own");
  if (closeRequested_) {
    done(std::make_exception_ptr(DatabaseClosedError()));
    return;
  }
  // True only while the statement is held behind a transaction; the held call clears it just
  // before posting.
  if (waitingForGate) *waitingForGate = gateHeld_ || !held_.empty();
  enqueue([this, work = std::move(work), done = std::move(done), ownTransaction, waitingForGate]() mutable {
    if (waitingForGate) *waitingForGate = false;
    post(std::move(work), std::move(done), ownTransaction, nullptr);
  });
}

// Also queues when the gate is free but entries remain: with A and B held, a C issued during A's
// turn in releaseGate goes behind B, which keeps the order of issue.
void AppDatabase::enqueue(std::function<void()> postFn) {
  if (gateHeld_ || !held_.empty()) {
    held_.push_back(std::move(postFn));
    return;
  }
  postFn();
}

void AppDatabase::releaseGate() {
  gateHeld_ = false;
  // Runs held entries until one takes the gate: with a statement, a transaction and another
  // statement held, the first is posted, the transaction starts and the last stays. Each entry
  // leaves the queue before its call, because the call may change the queue or re-enter this
  // function.
  while (!gateHeld_ && !held_.empty()) {
    auto next = std::move(held_.front());
    held_.pop_front();
    next();
  }
}

void AppDatabase::post(detail::WorkFn work, detail::DoneFn done, bool ownTransaction,
                       DatabaseTransaction* transaction) {
  worker().post([this, work = std::move(work), done = std::move(done), ownTransaction, transaction](
                    SqlSession* session, std::exception_ptr openError) mutable {
    std::exception_ptr error = openError;
    TableSet changed;
    // Without a session the opening failed: the work is skipped and the opening error goes to the
    // caller.
    if (session) runWork(*session, work, ownTransaction, error, changed);
    const bool readOnly = session && sqlite3_db_readonly(session->database().getHandle(), "main") == 1;
    // Back on the owner's thread: notices first (or into the open transaction), then the caller.
    QMetaObject::invokeMethod(
        this,
        [this, done = std::move(done), error, changed, transaction, readOnly] {
          if (readOnly && !readOnly_) {
            readOnly_ = true;
            emit readOnlyChanged();
          }
          if (transaction) {
            transaction->changed_ |= changed;
          } else if (!changed.isEmpty()) {
            notifyChanged(changed);
          }
          done(error);
        },
        Qt::QueuedConnection);
  });
}

QCoro::Task<> AppDatabase::transaction(std::function<QCoro::Task<>(DatabaseTransaction&)> body) {
  if (closeRequested_) throw DatabaseClosedError();
  // Inside another transaction's body this would wait for that transaction's end.
  if (bodyState_->running > 0) throw DatabaseError(detail::awaitedInsideTransactionMessage());
  GateAwaiter gate(this);
  co_await gate;

  // close() may have been called during the wait. The gate must be passed on before throwing, or
  // everything held behind it, the close included, would wait for ever.
  if (closeRequested_) {
    releaseGate();
    throw DatabaseClosedError();
  }
  // The transaction object lives in this frame until every statement issued through it has completed.
  DatabaseTransaction tx(this);
  std::exception_ptr failure;
  try {
    co_await tx.run([](SqlSession& s) { s.begin(); });
    // The body's first stretch runs inside this call; later stretches inside the completions of the
    // transaction's statements (DatabaseTransaction::submit).
    tx.bodyActive_ = true;
    ++bodyState_->running;
    // A QCoro task starts at once, so this call runs the body up to its first suspension. The
    // count is lowered before the await, because other code on this thread may then rightly use
    // the database.
    std::optional<QCoro::Task<>> running;
    try {
      running.emplace(body(tx));
    } catch (...) {
      --bodyState_->running;
      throw;
    }
    --bodyState_->running;
    co_await std::move(*running);
    // Cleared before the commit, so that code resumed by the commit's completion does not count as
    // the body and may start a transaction of its own.
    tx.bodyActive_ = false;
    co_await tx.run([](SqlSession& s) { s.commit(); });
  } catch (...) {
    // Kept for later because C++ allows no co_await inside a handler, and the rollback has to be
    // awaited.
    failure = std::current_exception();
  }
  tx.bodyActive_ = false;
  if (failure) {
    try {
      co_await tx.run([](SqlSession& s) { s.rollbackQuietly(); });
    } catch (...) {
      // The rollback's own failure would only hide the first error.
    }
  }
  tx.active_ = false;
  const TableSet changed = failure ? TableSet() : tx.changed_;
  releaseGate();
  if (!changed.isEmpty()) notifyChanged(changed);
  if (failure) std::rethrow_exception(failure);
}

// Repeated calls share one state and so await the same end. If nothing was ever issued it
// completes at once, without starting a worker or opening the file.
QCoro::Task<> AppDatabase::close() {
  if (!closeState_) {
    closeRequested_ = true;
    closeState_ = std::make_shared<detail::CallState<void>>();
    endWatches();
    if (!worker_ && held_.empty() && !gateHeld_) {
      closeState_->complete(nullptr);
    } else {
      auto st = closeState_;
      // Goes through the queue so that an open transaction and the statements already held finish
      // first.
      enqueue([this, st] {
        worker().postClose([this, st] {
          QMetaObject::invokeMethod(
              this,
              [this, st] {
                worker_->wait();  // the thread is ending right after posting this
                st->complete(nullptr);
              },
              Qt::QueuedConnection);
        });
      });
    }
  }
  return detail::awaitCall<void>(closeState_);
}

void AppDatabase::notifyChanged(TableSet changed) {
  emit tablesChanged(changed);
  // The ids are gathered first because a triggered run may add or remove watchers, which would
  // disturb the loop over the map; trigger skips ids that are gone by then.
  std::vector<quint64> ids;
  for (const auto& [id, w] : watchers_) {
    if (w->tables.intersects(changed)) ids.push_back(id);
  }
  for (quint64 id : ids) trigger(id);
}

quint64 AppDatabase::addWatcher(std::shared_ptr<Watcher> watcher) {
  const quint64 id = nextWatcherId_++;
  watchers_.emplace(id, std::move(watcher));
  trigger(id);
  return id;
}

void AppDatabase::removeWatcher(quint64 id) { watchers_.erase(id); }

// Lets one run per watcher be under way: three notices during a run set dirty once and cause one
// further run.
void AppDatabase::trigger(quint64 id) {
  auto it = watchers_.find(id);
  if (it == watchers_.end()) return;
  std::shared_ptr<Watcher> w = it->second;
  if (w->running) {
    w->dirty = true;
    return;
  }
  w->running = true;
  w->dirty = false;
  // The weak pointer keeps a run from prolonging the life of a removed watcher; its late finish
  // then does nothing.
  w->run([this, id, weak = std::weak_ptr<Watcher>(w)] {
    auto w = weak.lock();
    if (!w) return;
    w->running = false;
    if (w->dirty) trigger(id);
  });
}

void AppDatabase::endWatches() {
  // Emptied before the end calls, so that a removeWatcher made from one of them cannot alter the
  // map being looped over.
  auto watchers = std::exchange(watchers_, {});
  for (auto& [id, w] : watchers) w->end();
}

}  // namespace tarvo
