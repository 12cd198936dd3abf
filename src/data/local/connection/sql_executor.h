#pragma once

#include "data/local/connection/sql_session.h"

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

}  // namespace detail

// Something that runs work on the database worker: the database itself, or an open transaction of it.
// Every helper issues its work at once, in call order, and completes on the caller's thread. Arguments
// are taken by value, so nothing the caller passes needs to outlive the call.
class SqlExecutor {
 public:
  virtual ~SqlExecutor() = default;

  // Runs `work(session)` on the worker after everything issued before it; completes with its result or
  // its error (SQLite errors arrive as DatabaseError).
  template <typename F, typename R = std::invoke_result_t<F&, SqlSession&>>
  QCoro::Task<R> run(F work) {
    return call<R>(std::move(work), false);
  }
  // The same inside one transaction: committed when `work` returns, rolled back when it throws. Change
  // notices are sent only after the commit.
  template <typename F, typename R = std::invoke_result_t<F&, SqlSession&>>
  QCoro::Task<R> runInTransaction(F work) {
    return call<R>(std::move(work), true);
  }

  template <typename ChangeSet>
  QCoro::Task<> insert(ChangeSet c) {
    return run([c = std::move(c)](SqlSession& s) { s.insert(c); });
  }
  template <typename ChangeSet>
  QCoro::Task<> upsert(ChangeSet c) {
    return run([c = std::move(c)](SqlSession& s) { s.upsert(c); });
  }
  template <typename ChangeSet>
  QCoro::Task<int> updateByKey(QString key, ChangeSet c) {
    return run([key = std::move(key), c = std::move(c)](SqlSession& s) { return s.updateByKey(key, c); });
  }
  template <typename Row>
  QCoro::Task<std::vector<Row>> select(QString where = {}, std::vector<SqlValue> binds = {}, QString orderBy = {},
                                       int limit = -1) {
    return run([=](SqlSession& s) { return s.select<Row>(where, binds, orderBy, limit); });
  }
  template <typename Row>
  QCoro::Task<std::optional<Row>> selectByKey(QString key) {
    return run([key = std::move(key)](SqlSession& s) { return s.selectByKey<Row>(key); });
  }
  QCoro::Task<int> deleteWhere(TableId table, QString where, std::vector<SqlValue> binds) {
    return run([=](SqlSession& s) { return s.deleteWhere(table, where, binds); });
  }
  QCoro::Task<int> deleteAll(TableId table) {
    return run([=](SqlSession& s) { return s.deleteAll(table); });
  }
  QCoro::Task<qint64> count(TableId table) {
    return run([=](SqlSession& s) { return s.count(table); });
  }

 protected:
  // Issues work to the worker. `done` runs on the owner's thread with the error, or none.
  virtual void submit(detail::WorkFn work, detail::DoneFn done, bool ownTransaction) = 0;

 private:
  template <typename R, typename F>
  QCoro::Task<R> call(F work, bool ownTransaction) {
    auto st = std::make_shared<detail::CallState<R>>();
    submit(
        [st, work = std::move(work)](SqlSession& s) mutable {
          if constexpr (std::is_void_v<R>) {
            work(s);
          } else {
            st->value.emplace(work(s));
          }
        },
        [st](std::exception_ptr e) { st->complete(std::move(e)); }, ownTransaction);
    return detail::awaitCall<R>(std::move(st));
  }
};

}  // namespace tarvo
