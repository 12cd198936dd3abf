#pragma once

#include "platform/firebase/functions/callable_client.h"

#include <QList>
#include <QString>

#include <exception>
#include <functional>

namespace tarvo::testing {

// Passes calls on to another client (or answers them itself) and remembers each one.
class CountingCallableClient final : public CallableClient {
 public:
  struct Call {
    QString name;
    Json data;
    CallableOptions options;
  };

  // With no inner client every call is answered by `answer` (or fails with `failure`).
  explicit CountingCallableClient(CallableClient* inner = nullptr) : inner_(inner) {}

  QCoro::Task<Json> call(const QString& name, Json data, CallableOptions options = {}) override {
    calls.append({name, data, options});
    if (inner_) {
      QCoro::Task<Json> forwarded = inner_->call(name, std::move(data), options);
      Json result = co_await std::move(forwarded);
      co_return result;
    }
    if (failure) std::rethrow_exception(failure);
    co_return Json(answer);
  }

  QList<Call> calls;
  Json answer = Json::object();
  std::exception_ptr failure;

 private:
  CallableClient* inner_;
};

}  // namespace tarvo::testing
