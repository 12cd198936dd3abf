#pragma once

#include "data/local/connection/sql_session.h"
#include "data/local/database_errors.h"

#include <qcoro/qcorotask.h>

#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

namespace tarvo {

namespace detail {

// The result of one piece of work: filled on the worker, completed on the owner's thread.
template <typename R>
struct CallState {
  std::optional<R> value;
  std::exception_ptr error;
  bool done = false;
  bool abandoned = false;  // failed before it ran: its work is skipped
  std::vector<std::coroutine_handle<>> waiters;

  void complete(std::exception_ptr e) {
    error = std::move(e);
    done = true;
    auto ws = std::exchange(waiters, {});
    for (auto h : ws) h.resume();
  }
  R take() {
    if (error) std::rethrow_exception(error);
    return std::move(*value);
  }
};

template <>
struct CallState<void> {
  std::exception_ptr error;
  bool done = false;
  bool abandoned = false;
  std::vector<std::coroutine_handle<>> waiters;

  void complete(std::exception_ptr e) {
    error = std::move(e);
    done = true;
    auto ws = std::exchange(waiters, {});
    for (auto h : ws) h.resume();
  }
  void take() {
    if (error) std::rethrow_exception(error);
  }
};

template <typename R>
class CallAwaiter {
 public:
  explicit CallAwaiter(std::shared_ptr<CallState<R>> st) : st_(std::move(st)) {}
  CallAwaiter(const CallAwaiter&) = delete;
  CallAwaiter& operator=(const CallAwaiter&) = delete;
  ~CallAwaiter() {
    if (handle_) std::erase(st_->waiters, handle_);
  }
  bool await_ready() const { return st_->done; }
  void await_suspend(std::coroutine_handle<> h) {
    handle_ = h;
    st_->waiters.push_back(h);
  }
  R await_resume() {
    handle_ = {};
    return st_->take();
  }

 private:
  std::shared_ptr<CallState<R>> st_;
  std::coroutine_handle<> handle_;
};

template <typename R>
QCoro::Task<R> awaitCall(std::shared_ptr<CallState<R>> st) {
  CallAwaiter<R> awaiter(std::move(st));
  co_return co_await awaiter;
}

template <>
inline QCoro::Task<void> awaitCall(std::shared_ptr<CallState<void>> st) {
  CallAwaiter<void> awaiter(std::move(st));
  co_await awaiter;
}

using WorkFn = std::function<void(SqlSession&)>;
using DoneFn = std::function<void(std::exception_ptr)>;

// Whether a transaction's body is running right now (see AppDatabase::transaction).
struct TransactionBodyState {
  int running = 0;
};

QString awaitedInsideTransactionMessage();

}  // namespace detail

// The result of a statement issued on the database: await it (or convert it to a QCoro::Task). A
// statement of the database itself that is issued while a transaction is open waits until that
// transaction ends; awaiting it inside the transaction's own body could only wait for ever, so that
// await fails at once with DatabaseError (and the statement never runs).
template <typename R>
class [[nodiscard]] DatabaseCall {
 public:
  using task_type = QCoro::Task<R>;

  DatabaseCall(std::shared_ptr<detail::CallState<R>> st, std::shared_ptr<const detail::TransactionBodyState> body,
               std::shared_ptr<const bool> waitingForGate)
      : st_(std::move(st)), body_(std::move(body)), waitingForGate_(std::move(waitingForGate)) {}
  DatabaseCall(DatabaseCall&&) noexcept = default;
  DatabaseCall& operator=(DatabaseCall&&) noexcept = default;
  DatabaseCall(const DatabaseCall&) = delete;
  DatabaseCall& operator=(const DatabaseCall&) = delete;
  ~DatabaseCall() {
    if (handle_) std::erase(st_->waiters, handle_);
  }

  // The same result as a task (awaited without the check).
  operator QCoro::Task<R>() && { return detail::awaitCall<R>(std::move(st_)); }

  bool await_ready() const { return st_->done; }
  bool await_suspend(std::coroutine_handle<> h) {
    if (body_ && body_->running > 0 && waitingForGate_ && *waitingForGate_) {
      st_->abandoned = true;
      st_->complete(std::make_exception_ptr(DatabaseError(detail::awaitedInsideTransactionMessage())));
      return false;
    }
    handle_ = h;
    st_->waiters.push_back(h);
    return true;
  }
  R await_resume() {
    handle_ = {};
    return st_->take();
  }

 private:
  std::shared_ptr<detail::CallState<R>> st_;
  std::shared_ptr<const detail::TransactionBodyState> body_;
  std::shared_ptr<const bool> waitingForGate_;
  std::coroutine_handle<> handle_;
};

// Something that runs work on the database worker: the database itself, or an open transaction of it.
// Every helper issues its work at once, in call order, and completes on the caller's thread. Arguments
// are taken by value, so nothing the caller passes needs to outlive the call.
class SqlExecutor {
 public:
  virtual ~SqlExecutor() = default;

  // Runs `work(session)` on the worker after everything issued before it; completes with its result or
  // its error (SQLite errors arrive as DatabaseError).
  template <typename F, typename R = std::invoke_result_t<F&, SqlSession&>>
  DatabaseCall<R> run(F work) {
    return call<R>(std::move(work), false);
  }
  // The same inside one transaction: committed when `work` returns, rolled back when it throws. Change
  // notices are sent only after the commit.
  template <typename F, typename R = std::invoke_result_t<F&, SqlSession&>>
  DatabaseCall<R> runInTransaction(F work) {
    return call<R>(std::move(work), true);
  }

  template <typename ChangeSet>
  DatabaseCall<void> insert(ChangeSet c) {
    return run([c = std::move(c)](SqlSession& s) { s.insert(c); });
  }
  template <typename ChangeSet>
  DatabaseCall<void> upsert(ChangeSet c) {
    return run([c = std::move(c)](SqlSession& s) { s.upsert(c); });
  }
  template <typename ChangeSet>
  DatabaseCall<int> updateByKey(QString key, ChangeSet c) {
    return run([key = std::move(key), c = std::move(c)](SqlSession& s) { return s.updateByKey(key, c); });
  }
  template <typename Row>
  DatabaseCall<std::vector<Row>> select(QString where = {}, std::vector<SqlValue> binds = {}, QString orderBy = {},
                                        int limit = -1) {
    return run([=](SqlSession& s) { return s.select<Row>(where, binds, orderBy, limit); });
  }
  template <typename Row>
  DatabaseCall<std::optional<Row>> selectByKey(QString key) {
    return run([key = std::move(key)](SqlSession& s) { return s.selectByKey<Row>(key); });
  }
  DatabaseCall<int> deleteWhere(TableId table, QString where, std::vector<SqlValue> binds) {
    return run([=](SqlSession& s) { return s.deleteWhere(table, where, binds); });
  }
  DatabaseCall<int> deleteAll(TableId table) {
    return run([=](SqlSession& s) { return s.deleteAll(table); });
  }
  DatabaseCall<qint64> count(TableId table) {
    return run([=](SqlSession& s) { return s.count(table); });
  }

 protected:
  // Issues work to the worker. `done` runs on the owner's thread with the error, or none. While the work
  // waits for an open transaction to end, the executor keeps `*waitingForGate` true (when given).
  virtual void submit(detail::WorkFn work, detail::DoneFn done, bool ownTransaction,
                      std::shared_ptr<bool> waitingForGate) = 0;
  // The state of the transaction body in which work waiting for the gate must not be awaited (none: no
  // check).
  virtual std::shared_ptr<const detail::TransactionBodyState> transactionBodyState() const { return nullptr; }

 private:
  template <typename R, typename F>
  DatabaseCall<R> call(F work, bool ownTransaction) {
    auto st = std::make_shared<detail::CallState<R>>();
    auto waitingForGate = std::make_shared<bool>(false);
    submit(
        [st, work = std::move(work)](SqlSession& s) mutable {
          if (st->abandoned) return;  // set before the work was handed to the worker
          if constexpr (std::is_void_v<R>) {
            work(s);
          } else {
            st->value.emplace(work(s));
          }
        },
        [st](std::exception_ptr e) {
          if (!st->done) st->complete(std::move(e));
        },
        ownTransaction, waitingForGate);
    return DatabaseCall<R>(std::move(st), transactionBodyState(), std::move(waitingForGate));
  }
};

}  // namespace tarvo
