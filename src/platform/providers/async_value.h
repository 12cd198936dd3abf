#pragma once

// AsyncValue<T>: the state of a value that is fetched: loading, a value, or an error. AsyncValueNotifier<T>
// holds one and fills it from a task, so a provider can hand it out at once and readers follow the state:
//
//   const NotifierProvider<AsyncValueNotifier<Profile>> profileProvider(name, [](Ref& ref) {
//     ref.watch(authStateProvider);                       // every auth event reads again
//     return AsyncValueNotifier<Profile>::start(loadProfile(...), QStringLiteral("profileProvider"));
//   });
//
// A result that arrives after the notifier was dropped (the provider invalidated or rebuilt) is discarded,
// so an old read never overwrites a newer one.

#include "platform/providers/provider_container.h"
#include "platform/run_detached.h"

#include <qcoro/qcorotask.h>

#include <QString>

#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>
#include <utility>

namespace tarvo {

template <typename T>
class AsyncValue {
 public:
  static AsyncValue loading() { return AsyncValue(); }
  static AsyncValue data(T value) {
    AsyncValue v;
    v.value_ = std::move(value);
    return v;
  }
  static AsyncValue error(std::exception_ptr error) {
    AsyncValue v;
    v.error_ = std::move(error);
    return v;
  }

  bool isLoading() const { return !value_ && !error_; }
  bool hasValue() const { return value_.has_value(); }
  bool hasError() const { return error_ != nullptr; }
  // The value; throws std::logic_error while loading and the error itself in the error state.
  const T& value() const {
    if (error_) std::rethrow_exception(error_);
    if (!value_) throw std::logic_error("the value is still loading");
    return *value_;
  }
  const std::optional<T>& valueOrNone() const { return value_; }
  std::exception_ptr error() const { return error_; }

  bool operator==(const AsyncValue&) const = default;

 private:
  AsyncValue() = default;
  std::optional<T> value_;
  std::exception_ptr error_;
};

template <typename T>
class AsyncValueNotifier final : public StateNotifier<AsyncValue<T>> {
 public:
  AsyncValueNotifier() : StateNotifier<AsyncValue<T>>(AsyncValue<T>::loading()) {}

  // A notifier in the loading state that takes the outcome of `task`.
  static std::shared_ptr<AsyncValueNotifier> start(QCoro::Task<T> task, QString label) {
    auto notifier = std::make_shared<AsyncValueNotifier>();
    runDetached(complete(notifier, std::move(task)), std::move(label));
    return notifier;
  }

 private:
  static QCoro::Task<> complete(std::weak_ptr<AsyncValueNotifier> self, QCoro::Task<T> task) {
    AsyncValue<T> outcome = AsyncValue<T>::loading();
    try {
      T value = co_await task;
      outcome = AsyncValue<T>::data(std::move(value));
    } catch (...) {
      outcome = AsyncValue<T>::error(std::current_exception());
    }
    if (const std::shared_ptr<AsyncValueNotifier> notifier = self.lock()) notifier->publish(std::move(outcome));
  }
};

}  // namespace tarvo
