#pragma once

#include "data/local/connection/sql_executor.h"
#include "platform/watch.h"

#include <QObject>
#include <QPointer>

#include <deque>
#include <map>
#include <memory>

namespace tarvo {

class AppDatabase;
class DatabaseWorker;

// A group of statements committed together or not at all, open while the body given to
// AppDatabase::transaction runs. Statements issued through it run inside the transaction; statements
// issued on the database itself meanwhile wait until the transaction has ended (so never await one of
// those inside the body). Change notices of its writes are sent after the commit and dropped on rollback.
class DatabaseTransaction final : public SqlExecutor {
 public:
  AppDatabase& database() const { return *db_; }

 protected:
  void submit(detail::WorkFn work, detail::DoneFn done, bool ownTransaction,
              std::shared_ptr<bool> waitingForGate) override;

 private:
  friend class AppDatabase;
  explicit DatabaseTransaction(AppDatabase* db) : db_(db) {}

  AppDatabase* db_;
  bool active_ = true;
  bool bodyActive_ = false;  // the body has started and not yet ended
  TableSet changed_;
};

// The local SQLite database: the file "tarvo_planner.sqlite" in the application data folder (or a given path),
// reached through a worker thread of its own.
//
// - Building it does no disk work. The worker starts and the file is opened, created or upgraded to the
//   current schema at the first statement; a failed opening fails that statement and every later one.
// - Statements run strictly in the order issued and complete on the thread that owns this object (the
//   one that built it; use it from that thread only).
// - After each statement or committed transaction that changed rows, the changed tables get a change
//   notice (tablesChanged), which re-runs the watched queries that read them.
// - close() ends the watches, lets the statements issued before it finish and ends the worker; later
//   statements fail with DatabaseClosedError. The object cannot be opened again.
class AppDatabase final : public QObject, public SqlExecutor {
  Q_OBJECT

 public:
  static constexpr int schemaVersion = kSchemaVersion;

  // The database file in the application data folder, looked up at the first statement.
  explicit AppDatabase(QObject* parent = nullptr);
  // The database file at `filePath` (tests, background work on a given file).
  explicit AppDatabase(QString filePath, QObject* parent = nullptr);
  // Without close(): finishes the statements already issued, then closes. Callers still waiting on this
  // object's results are not resumed, so owners close() first.
  ~AppDatabase() override;

  // Where the file lies: the given path, or the application data folder's file (empty when there is none).
  QString filePath() const;

  // The table definitions, by the names the rest of the app uses for them.
  static const TableInfo& localCycles() { return tableInfo(TableId::LocalCycles); }
  static const TableInfo& localWeeklyTemplates() { return tableInfo(TableId::LocalWeeklyTemplates); }
  static const TableInfo& localTimeBlocks() { return tableInfo(TableId::LocalTimeBlocks); }
  static const TableInfo& localSleep() { return tableInfo(TableId::LocalSleep); }
  static const TableInfo& localReviews() { return tableInfo(TableId::LocalReviews); }
  static const TableInfo& localExternalSyncQueue() { return tableInfo(TableId::LocalExternalSyncQueue); }

  // Runs `body` inside one transaction that may span several awaited steps (reads from elsewhere
  // included): committed when the body returns, rolled back when it throws (the error is rethrown).
  // Inside the body every statement goes through the transaction object. Awaiting a statement of the
  // database itself there (or starting another transaction) fails at once with DatabaseError, since it
  // would wait for this transaction's end; the check covers the body from its start and after each of
  // its awaits of the transaction's own statements (not after awaits of other things, such as a cloud
  // read, where such a mistake still waits for ever).
  QCoro::Task<> transaction(std::function<QCoro::Task<>(DatabaseTransaction&)> body);

  // A watched query: delivers query(session) now and again after every change notice of one of
  // `tables`. Changes that arrive while a run is pending are folded into one later run, so the last
  // delivery always shows the latest data.
  template <typename T>
  Watch<T> watch(TableSet tables, std::function<T(SqlSession&)> query);

  QCoro::Task<> close();
  bool isClosed() const { return closeRequested_; }
  // True once the file was found on a read-only medium and opened read-only (known after its first
  // statement): every write fails.
  bool readOnly() const { return readOnly_; }

 signals:
  void readOnlyChanged();
  // The tables whose rows changed through this object.
  void tablesChanged(tarvo::TableSet tables);

 protected:
  void submit(detail::WorkFn work, detail::DoneFn done, bool ownTransaction,
              std::shared_ptr<bool> waitingForGate) override;
  std::shared_ptr<const detail::TransactionBodyState> transactionBodyState() const override { return bodyState_; }

 private:
  friend class DatabaseTransaction;
  struct Watcher {
    TableSet tables;
    std::function<void(std::function<void()> finished)> run;
    std::function<void()> end;
    bool running = false;
    bool dirty = false;
  };
  class GateAwaiter;

  DatabaseWorker& worker();
  // Posts to the worker, or holds the post while a transaction is open.
  void enqueue(std::function<void()> post);
  void releaseGate();
  // Issues work straight to the worker; `transaction` collects its notices when given.
  void post(detail::WorkFn work, detail::DoneFn done, bool ownTransaction, DatabaseTransaction* transaction);
  void notifyChanged(TableSet changed);
  quint64 addWatcher(std::shared_ptr<Watcher> watcher);
  void removeWatcher(quint64 id);
  void trigger(quint64 id);
  void endWatches();

  QString filePath_;
  std::unique_ptr<DatabaseWorker> worker_;
  bool gateHeld_ = false;
  std::deque<std::function<void()>> held_;
  bool closeRequested_ = false;
  bool readOnly_ = false;
  std::shared_ptr<detail::CallState<void>> closeState_;
  std::map<quint64, std::shared_ptr<Watcher>> watchers_;
  quint64 nextWatcherId_ = 1;
  // Counts the stretches of a transaction's body running right now (see transaction()).
  std::shared_ptr<detail::TransactionBodyState> bodyState_ = std::make_shared<detail::TransactionBodyState>();
};

template <typename T>
Watch<T> AppDatabase::watch(TableSet tables, std::function<T(SqlSession&)> query) {
  QPointer<AppDatabase> self(this);
  return Watch<T>([self, tables, query = std::move(query)](WatchSink<T> sink) {
    if (!self || self->closeRequested_) {
      sink.emitError(std::make_exception_ptr(DatabaseClosedError()));
      sink.finish();
      return;
    }
    auto watcher = std::make_shared<Watcher>();
    watcher->tables = tables;
    watcher->run = [self, query, sink](std::function<void()> finished) {
      auto result = std::make_shared<std::optional<T>>();
      self->submit([query, result](SqlSession& s) { result->emplace(query(s)); },
                   [sink, result, finished = std::move(finished)](std::exception_ptr e) {
                     if (e) {
                       sink.emitError(e);
                     } else {
                       sink.emitValue(std::move(**result));
                     }
                     finished();
                   },
                   false, nullptr);
    };
    watcher->end = [sink] { sink.finish(); };
    const quint64 id = self->addWatcher(watcher);
    sink.onCancel([self, id] {
      if (self) self->removeWatcher(id);
    });
  });
}

}  // namespace tarvo

Q_DECLARE_METATYPE(tarvo::TableSet)
