#pragma once

// Starts a demo session: asks the backend for a sign-in token of a persona's read-only demo account and
// signs in with it.
//
//   co_await container.read(demoSessionServiceProvider)->start(QStringLiteral("kr-academic"));
//
// After start() the ID token with the demo claims has been fetched afresh, so the demo state follows at
// once.

#include "core/session/demo_personas.h"
#include "platform/firebase/auth/auth_client.h"
#include "platform/firebase/functions/callable_client.h"
#include "platform/providers/provider_container.h"

#include <qcoro/qcorotask.h>

#include <QString>

#include <memory>
#include <stdexcept>

namespace tarvo {

// An argument that start() refuses: its name, the value as passed and the message.
class DemoInvalidArgument : public std::invalid_argument {
 public:
  DemoInvalidArgument(QString name, QString value, QString message)
      : std::invalid_argument(message.toStdString()),
        name_(std::move(name)),
        value_(std::move(value)),
        message_(std::move(message)) {}
  const QString& name() const { return name_; }
  const QString& value() const { return value_; }
  const QString& message() const { return message_; }

 private:
  QString name_;
  QString value_;
  QString message_;
};

// The backend's answer was not usable ("Demo token was not returned.").
class DemoSessionStateError : public std::logic_error {
 public:
  using std::logic_error::logic_error;
};

// The success of start(); it carries nothing.
struct DemoSessionResult {};

class DemoSessionService {
 public:
  // The callable function's name.
  static inline const QString kFunction = QStringLiteral("startDemoSession");

  DemoSessionService(CallableClient* functions, std::shared_ptr<AuthClient> auth, DemoPersonaTable table);

  // Looks the slug up (trimmed, lower-cased): an unknown one fails with DemoInvalidArgument("slug", slug,
  // "Invalid demo persona.") and sends nothing. Otherwise calls the function with {"persona": the table's
  // slug}, signs in with the answer's "token" (a non-empty text, else DemoSessionStateError) and fetches
  // the new user's ID token with a forced refresh. Errors of the call and of the sign-in pass unchanged.
  QCoro::Task<DemoSessionResult> start(QString slug);

 private:
  CallableClient* functions_;
  std::shared_ptr<AuthClient> auth_;
  DemoPersonaTable table_;
};

// The application's demo session service, over the backend's functions client and the authentication
// client.
extern const Provider<std::shared_ptr<DemoSessionService>> demoSessionServiceProvider;

}  // namespace tarvo
