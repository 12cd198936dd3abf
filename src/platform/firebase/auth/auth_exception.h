#pragma once

#include "platform/firebase/firebase_exception.h"

namespace tarvo {

// The error type of Firebase Authentication: raised for the service's own refusals (mapped to codes such
// as "wrong-password", "email-already-in-use", "network-request-failed") and by the application's own
// refusals of authentication operations ("no-current-user", "user-cancelled", "invalid-state", ...).
// Screens decide by `code()` only.
class FirebaseAuthException : public FirebaseException {
 public:
  FirebaseAuthException(QString code, QString message)
      : FirebaseException(QStringLiteral("firebase_auth"), std::move(code), std::move(message)) {}
};

}  // namespace tarvo
