#pragma once

#include "platform/firebase/firebase_exception.h"
#include "platform/json.h"

#include <qcoro/qcorotask.h>

#include <QString>

#include <chrono>

namespace tarvo {

// The error of a callable function: `code()` is one of the callable protocol's codes in kebab case
// ("not-found", "invalid-argument", "unauthenticated", "permission-denied", "deadline-exceeded",
// "unavailable", "internal", ...); `details()` is the optional extra value the function sent.
class FirebaseFunctionsException : public FirebaseException {
 public:
  FirebaseFunctionsException(QString code, QString message, Json details = nullptr)
      : FirebaseException(QStringLiteral("firebase_functions"), std::move(code), std::move(message)),
        details_(std::move(details)) {}

  const Json& details() const { return details_; }

 private:
  Json details_;
};

struct CallableOptions {
  // The deadline of the whole call; when it passes the call fails with "deadline-exceeded".
  std::chrono::milliseconds timeout{std::chrono::seconds(70)};
};

// Calls the backend's callable functions by name, with the signed-in user's ID token when there is one.
class CallableClient {
 public:
  virtual ~CallableClient() = default;

  // Sends `data` to the function `name` and returns the answer's data. Every failure is a
  // FirebaseFunctionsException.
  virtual QCoro::Task<Json> call(const QString& name, Json data, CallableOptions options = {}) = 0;
};

}  // namespace tarvo
