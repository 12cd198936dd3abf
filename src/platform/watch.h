#pragma once

// Watch<T>: a cancellable subscription to a value that changes over time (a watched query of the local
// database, a cloud listener, an in-memory store in tests).
//
// - A Watch is cold: nothing runs until the subscriber calls listen() or next(). The producer then gets a
//   WatchSink<T>, through which it delivers the current value first and then every change, errors and
//   the end of the watch.
// - Deliveries reach the subscriber on the thread that started listening, through that thread's event
//   loop, never inside the producer's call. A sink may be used from any thread.
// - Destroying the handle (or cancel()) ends the subscription: nothing is delivered afterwards, and the
//   producer's cancel hooks run so that it can release what it holds.

#include <qcoro/qcorotask.h>

#include <QMetaObject>
#include <QMutex>
#include <QObject>

#include <atomic>
#include <coroutine>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <type_traits>
#include <utility>
#include <vector>

namespace tarvo {

// next() on a watch that has ended (its producer finished it, or it was cancelled).
class WatchEndedError : public std::runtime_error {
 public:
  WatchEndedError() : std::runtime_error("The watch has ended") {}
};

namespace detail {

// The receiver of deliveries on the current thread (one per thread, kept for the thread's life).
QObject* watchDeliveryContext();

// Type-independent part of one subscription, shared by the handle and every sink.
class WatchChannel {
 public:
  WatchChannel() : context_(watchDeliveryContext()) {}

  bool isCancelled() const { return cancelled_.load(std::memory_order_acquire); }

  // Runs fn on the subscriber's thread, unless the subscription was cancelled by then.
  void post(std::function<void()> fn) {
    if (isCancelled()) return;
    QMetaObject::invokeMethod(
        context_,
        [self = weak_from_this_(), fn = std::move(fn)] {
          auto ch = self.lock();
          if (ch && !ch->isCancelled()) fn();
        },
        Qt::QueuedConnection);
  }

  void addCancelHook(std::function<void()> hook) {
    {
      QMutexLocker lock(&mutex_);
      if (!isCancelled()) {
        hooks_.push_back(std::move(hook));
        return;
      }
    }
    hook();
  }

  void cancel() {
    std::vector<std::function<void()>> hooks;
    {
      QMutexLocker lock(&mutex_);
      if (cancelled_.exchange(true, std::memory_order_acq_rel)) return;
      hooks.swap(hooks_);
    }
    for (auto& h : hooks) h();
  }

  void setSelf(const std::shared_ptr<WatchChannel>& self) { self_ = self; }

 private:
  std::weak_ptr<WatchChannel> weak_from_this_() const { return self_; }

  QObject* context_;
  std::atomic<bool> cancelled_{false};
  QMutex mutex_;
  std::vector<std::function<void()>> hooks_;
  std::weak_ptr<WatchChannel> self_;
};

inline std::shared_ptr<WatchChannel> makeWatchChannel() {
  auto ch = std::make_shared<WatchChannel>();
  ch->setSelf(ch);
  return ch;
}

// Subscriber side: the callbacks (listen) or the queue that next() reads. Touched only on the
// subscriber's thread.
template <typename T>
struct WatchConsumer {
  bool pull = false;
  std::function<void(const T&)> onValue;
  std::function<void(std::exception_ptr)> onError;
  std::function<void()> onDone;

  // Values and errors in the order they were delivered (an error holds no value).
  struct Delivery {
    std::optional<T> value;
    std::exception_ptr error;
  };
  std::deque<Delivery> queued;
  bool ended = false;
  std::coroutine_handle<> waiter;

  void wake() {
    if (auto h = std::exchange(waiter, {})) h.resume();
  }
  void deliverValue(const T& v) {
    if (pull) {
      queued.push_back(Delivery{v, nullptr});
      wake();
    } else if (onValue) {
      onValue(v);
    }
  }
  void deliverError(std::exception_ptr e) {
    if (pull) {
      queued.push_back(Delivery{std::nullopt, e});
      wake();
    } else if (onError) {
      onError(e);
    }
  }
  void deliverEnd() {
    if (ended) return;
    ended = true;
    if (pull) {
      wake();
    } else if (onDone) {
      onDone();
    }
  }
};

template <typename T>
class NextValueAwaiter {
 public:
  explicit NextValueAwaiter(std::shared_ptr<WatchConsumer<T>> c) : c_(std::move(c)) {}
  NextValueAwaiter(const NextValueAwaiter&) = delete;
  NextValueAwaiter& operator=(const NextValueAwaiter&) = delete;
  ~NextValueAwaiter() {
    if (c_) c_->waiter = {};
  }
  bool await_ready() const { return !c_->queued.empty() || c_->ended; }
  void await_suspend(std::coroutine_handle<> h) { c_->waiter = h; }
  T await_resume() {
    if (c_->queued.empty()) throw WatchEndedError();
    auto delivery = std::move(c_->queued.front());
    c_->queued.pop_front();
    if (delivery.error) std::rethrow_exception(delivery.error);
    return std::move(*delivery.value);
  }

 private:
  std::shared_ptr<WatchConsumer<T>> c_;
};

template <typename T>
QCoro::Task<T> nextWatchValue(std::shared_ptr<WatchConsumer<T>> consumer) {
  NextValueAwaiter<T> awaiter(std::move(consumer));
  co_return co_await awaiter;
}

}  // namespace detail

template <typename T>
class Watch;

// The producer's side of one subscription. Copyable; usable from any thread.
template <typename T>
class WatchSink {
 public:
  WatchSink() = default;

  // Delivers a value (the first one is the current value).
  void emitValue(T value) const {
    if (push_ && !channel_->isCancelled()) push_(std::move(value));
  }
  // Delivers an error; the watch stays open, so later values still arrive.
  void emitError(std::exception_ptr error) const {
    if (onError_) onError_(std::move(error));
  }
  // Ends the watch: no value follows; the subscriber's end callback runs.
  void finish() const {
    if (onEnd_) onEnd_();
  }
  bool isCancelled() const { return !channel_ || channel_->isCancelled(); }
  // Runs `hook` once when the subscriber cancels (at once when it already has), on the cancelling thread.
  void onCancel(std::function<void()> hook) const {
    if (channel_) channel_->addCancelHook(std::move(hook));
  }

  // A sink of S that turns each value into T before delivering it here.
  template <typename S, typename F>
  WatchSink<S> adapt(F convert) const {
    WatchSink<S> out;
    out.channel_ = channel_;
    out.onError_ = onError_;
    out.onEnd_ = onEnd_;
    out.push_ = [push = push_, convert = std::move(convert)](S v) { push(convert(std::move(v))); };
    return out;
  }
  // A sink that passes on only the values that `keep` accepts.
  template <typename F>
  WatchSink<T> filtered(F keep) const {
    WatchSink<T> out = *this;
    out.push_ = [push = push_, keep = std::move(keep)](T v) {
      if (keep(v)) push(std::move(v));
    };
    return out;
  }

 private:
  template <typename>
  friend class WatchSink;
  template <typename>
  friend class Watch;

  std::shared_ptr<detail::WatchChannel> channel_;
  std::function<void(T)> push_;
  std::function<void(std::exception_ptr)> onError_;
  std::function<void()> onEnd_;
};

// The subscriber's handle. Move-only; destroying it cancels.
template <typename T>
class Watch {
 public:
  using value_type = T;
  using Starter = std::function<void(WatchSink<T>)>;

  Watch() = default;
  explicit Watch(Starter start) : start_(std::move(start)) {}
  Watch(const Watch&) = delete;
  Watch& operator=(const Watch&) = delete;
  Watch(Watch&& o) noexcept = default;
  Watch& operator=(Watch&& o) noexcept {
    if (this != &o) {
      cancel();
      start_ = std::move(o.start_);
      channel_ = std::move(o.channel_);
      consumer_ = std::move(o.consumer_);
    }
    return *this;
  }
  ~Watch() { cancel(); }

  // Starts delivery to callbacks: the current value first, then every change.
  void listen(std::function<void(const T&)> onValue, std::function<void(std::exception_ptr)> onError = {},
              std::function<void()> onDone = {}) {
    auto consumer = std::make_shared<detail::WatchConsumer<T>>();
    consumer->onValue = std::move(onValue);
    consumer->onError = std::move(onError);
    consumer->onDone = std::move(onDone);
    begin(std::move(consumer));
  }

  // The next delivery, in order (the first call gives the current value): a value, or the producer's
  // error thrown, and WatchEndedError once the watch has ended and everything delivered was read. What
  // arrives between calls is kept, values and errors in one queue.
  QCoro::Task<T> next() {
    if (!consumer_) {
      auto consumer = std::make_shared<detail::WatchConsumer<T>>();
      consumer->pull = true;
      begin(consumer);
    }
    return detail::nextWatchValue<T>(consumer_);
  }

  // Ends the subscription; nothing is delivered afterwards. A next() that is waiting ends with
  // WatchEndedError, resumed through the event loop: never inside the call (which may be the owner's
  // destructor, where the owner still looks alive to the waiting code).
  void cancel() {
    if (channel_) {
      auto ch = std::move(channel_);
      ch->cancel();
      if (consumer_) {
        auto c = consumer_;
        c->ended = true;
        if (c->waiter) {
          QMetaObject::invokeMethod(
              detail::watchDeliveryContext(), [c] { c->wake(); }, Qt::QueuedConnection);
        }
      }
    }
  }

  bool isStarted() const { return consumer_ != nullptr; }
  bool isActive() const { return channel_ && !channel_->isCancelled() && consumer_ && !consumer_->ended; }

  // A watch of fn(value) for each value of this one.
  template <typename F, typename U = std::decay_t<std::invoke_result_t<F&, const T&>>>
  Watch<U> map(F fn) && {
    return Watch<U>([start = std::move(start_), fn = std::move(fn)](WatchSink<U> sink) {
      if (start) start(sink.template adapt<T>([fn](T v) { return fn(v); }));
    });
  }

  // A watch that skips a value equal to the one delivered just before it.
  Watch<T> distinct() && {
    return Watch<T>([start = std::move(start_)](WatchSink<T> sink) {
      struct Last {
        QMutex mutex;
        std::optional<T> value;
      };
      auto last = std::make_shared<Last>();
      if (start)
        start(sink.filtered([last](const T& v) {
          QMutexLocker lock(&last->mutex);
          if (last->value && *last->value == v) return false;
          last->value = v;
          return true;
        }));
    });
  }

 private:
  void begin(std::shared_ptr<detail::WatchConsumer<T>> consumer) {
    cancel();
    channel_ = detail::makeWatchChannel();
    consumer_ = consumer;
    WatchSink<T> sink;
    sink.channel_ = channel_;
    std::weak_ptr<detail::WatchChannel> weakChannel = channel_;
    sink.push_ = [weakChannel, consumer](T v) {
      if (auto ch = weakChannel.lock()) ch->post([consumer, v = std::move(v)] { consumer->deliverValue(v); });
    };
    sink.onError_ = [weakChannel, consumer](std::exception_ptr e) {
      if (auto ch = weakChannel.lock()) ch->post([consumer, e] { consumer->deliverError(e); });
    };
    sink.onEnd_ = [weakChannel, consumer] {
      if (auto ch = weakChannel.lock()) ch->post([consumer] { consumer->deliverEnd(); });
    };
    if (start_) start_(std::move(sink));
  }

  Starter start_;
  std::shared_ptr<detail::WatchChannel> channel_;
  std::shared_ptr<detail::WatchConsumer<T>> consumer_;
};

}  // namespace tarvo
