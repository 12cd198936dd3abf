#pragma once

// Hand-over between the gRPC threads and the client's own thread. Internal to the client.

#include "google/firestore/v1/firestore.grpc.pb.h"

#include <grpcpp/grpcpp.h>

#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>

#include <coroutine>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace tarvo::firestore::detail {

namespace v1 = google::firestore::v1;

// Posts functions from any thread to the owner's thread. Once closed (by the owner, before it goes away)
// posts are dropped.
class Mailbox {
 public:
  explicit Mailbox(QObject* owner) : owner_(owner) {}

  void post(std::function<void()> fn) {
    std::lock_guard lock(mutex_);
    if (owner_) QMetaObject::invokeMethod(owner_, std::move(fn), Qt::QueuedConnection);
  }
  void close() {
    std::lock_guard lock(mutex_);
    owner_ = nullptr;
  }

 private:
  std::mutex mutex_;
  QObject* owner_;
};

// Drops a reference on the application's thread. A call's context holds its channel, and the last
// reference to a channel must never go on one of gRPC's own threads (the channel's destruction waits for
// those threads), so everything that holds a context is released this way when a gRPC thread lets go of it.
// Once the application object is gone (the process is ending) the reference is kept for good.
inline void releaseOnAppThread(std::shared_ptr<void> keep) {
  QCoreApplication* app = QCoreApplication::instance();
  if (!app) {
    new std::shared_ptr<void>(std::move(keep));
    return;
  }
  QMetaObject::invokeMethod(
      app, [keep = std::move(keep)]() mutable { keep.reset(); }, Qt::QueuedConnection);
}

// The result of an operation, awaited by at most one coroutine; used on the owner's thread only. The awaiter
// holds a plain pointer, so keep the Outcome alive (a named shared_ptr) across the co_await.
template <typename T>
class Outcome {
 public:
  bool done() const { return value_.has_value() || error_ != nullptr; }

  void resolve(T value) {
    if (done()) return;
    value_.emplace(std::move(value));
    wake();
  }
  void fail(std::exception_ptr error) {
    if (done()) return;
    error_ = std::move(error);
    wake();
  }

  struct Awaiter {
    Outcome* self;
    bool await_ready() const noexcept { return self->done(); }
    void await_suspend(std::coroutine_handle<> h) noexcept { self->waiter_ = h; }
    T await_resume() {
      if (self->error_) std::rethrow_exception(self->error_);
      return std::move(*self->value_);
    }
  };
  Awaiter operator co_await() { return Awaiter{this}; }

 private:
  void wake() {
    if (auto h = std::exchange(waiter_, {})) h.resume();
  }

  std::optional<T> value_;
  std::exception_ptr error_;
  std::coroutine_handle<> waiter_;
};

// A unary call's state; the gRPC callback keeps it alive until it has run.
template <typename Req, typename Resp>
struct UnaryCall {
  grpc::ClientContext context;
  Req request;
  Resp response;
};

// A server-streaming call that collects every response and reports them once, at the end. Goes away after
// reporting (on the application's thread).
template <typename Req, typename Resp>
class CollectingReader final : public grpc::ClientReadReactor<Resp> {
 public:
  using Done = std::function<void(grpc::Status, std::vector<Resp>)>;

  CollectingReader(Req request, Done done) : request_(std::move(request)), done_(std::move(done)) {}

  grpc::ClientContext* context() { return &context_; }
  const Req* request() const { return &request_; }
  // The context stays valid as long as this handle lives, so the owner may cancel at any time.
  std::shared_ptr<grpc::ClientContext> cancelHandle() { return cancelHandle_; }

  void start() {
    this->StartRead(&current_);
    this->StartCall();
  }

  void OnReadDone(bool ok) override {
    if (!ok) return;
    items_.push_back(std::move(current_));
    current_ = Resp();
    this->StartRead(&current_);
  }

  void OnDone(const grpc::Status& status) override {
    done_(status, std::move(items_));
    releaseOnAppThread(std::shared_ptr<CollectingReader>(this));
  }

 private:
  // The context is shared with the cancel handle, so it outlives this object when needed.
  std::shared_ptr<grpc::ClientContext> cancelHandle_ = std::make_shared<grpc::ClientContext>();
  grpc::ClientContext& context_ = *cancelHandle_;
  Req request_;
  Resp current_;
  std::vector<Resp> items_;
  Done done_;
};

// The bidirectional listen call. Responses, the end of reading and the final status are handed to the
// callbacks on gRPC threads (which post them to the owner). The owner writes requests with send() and ends
// its use with finish(), which cancels the call; the final status is reported only after finish().
class ListenCall final : public grpc::ClientBidiReactor<v1::ListenRequest, v1::ListenResponse> {
 public:
  struct Callbacks {
    std::function<void(v1::ListenResponse)> onResponse;
    std::function<void()> onReadEnded;
    std::function<void(grpc::Status)> onDone;
  };

  static std::shared_ptr<ListenCall> start(v1::Firestore::Stub* stub,
                                           const std::function<void(grpc::ClientContext&)>& prepare,
                                           Callbacks callbacks) {
    std::shared_ptr<ListenCall> call(new ListenCall(std::move(callbacks)));
    call->self_ = call;
    prepare(call->context_);
    stub->async()->Listen(&call->context_, call.get());
    call->AddHold();
    call->StartRead(&call->response_);
    call->StartCall();
    return call;
  }

  // Owner thread only; ignored after finish().
  void send(v1::ListenRequest request) {
    if (finished_) return;
    {
      std::lock_guard lock(mutex_);
      if (writing_) {
        queued_.push_back(std::move(request));
        return;
      }
      writing_ = true;
      writeBuffer_ = std::move(request);
    }
    StartWrite(&writeBuffer_);
  }

  // Owner thread only. Cancels the call and lets it end; safe to call more than once.
  void finish() {
    if (finished_) return;
    finished_ = true;
    {
      std::lock_guard lock(mutex_);
      queued_.clear();
    }
    context_.TryCancel();
    RemoveHold();
  }

  void OnReadDone(bool ok) override {
    if (!ok) {
      callbacks_.onReadEnded();
      return;
    }
    callbacks_.onResponse(std::move(response_));
    response_ = v1::ListenResponse();
    StartRead(&response_);
  }

  void OnWriteDone(bool ok) override {
    bool next = false;
    {
      std::lock_guard lock(mutex_);
      if (!ok) queued_.clear();
      if (!queued_.empty()) {
        writeBuffer_ = std::move(queued_.front());
        queued_.pop_front();
        next = true;
      } else {
        writing_ = false;
      }
    }
    if (next) StartWrite(&writeBuffer_);
  }

  void OnDone(const grpc::Status& status) override {
    callbacks_.onDone(status);
    // The owner may still hold a reference; the object goes when the last one does.
    releaseOnAppThread(std::move(self_));
  }

 private:
  explicit ListenCall(Callbacks callbacks) : callbacks_(std::move(callbacks)) {}

  Callbacks callbacks_;
  grpc::ClientContext context_;
  v1::ListenResponse response_;
  std::mutex mutex_;
  bool writing_ = false;
  std::deque<v1::ListenRequest> queued_;
  v1::ListenRequest writeBuffer_;
  bool finished_ = false;  // owner thread only
  std::shared_ptr<ListenCall> self_;
};

}  // namespace tarvo::firestore::detail
