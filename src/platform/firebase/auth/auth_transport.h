#pragma once

#include "platform/firebase/auth/auth_replies.h"
#include "platform/json.h"

#include <qcoro/qcorotask.h>

#include <QString>

#include <chrono>
#include <optional>

class QNetworkAccessManager;
class QObject;

namespace tarvo {

// The exchanges with the Authentication service: Identity Toolkit calls and the Secure Token refresh,
// over HTTPS, or over plain HTTP to the Authentication emulator. The emulator is only reached at a
// loopback address: for any other emulator host every call fails with FirebaseAuthException
// "insecure-emulator-host" before anything is sent (passwords and tokens never cross the network in the
// clear). Other failures are the mapped errors of auth_errors.h.
class AuthTransport {
 public:
  // `emulatorHost`: "host:port" of the emulator, or none for the service. The network manager is a child
  // of `parent`.
  AuthTransport(QString apiKey, std::optional<QString> emulatorHost, QObject* parent);
  virtual ~AuthTransport() = default;

  // POSTs `body` to the Identity Toolkit method ("accounts:signUp", ...) and returns the answer.
  virtual QCoro::Task<Json> identityCall(QString method, Json body, std::chrono::milliseconds timeout);
  // Exchanges a refresh token for new tokens.
  virtual QCoro::Task<AuthTokens> refreshTokens(QString refreshToken, std::chrono::milliseconds timeout);
  // The account an ID token belongs to.
  virtual QCoro::Task<AuthUser> lookupUser(QString idToken, std::chrono::milliseconds timeout);

 protected:
  // For exchanges that reach no network (tests' stand-ins): the calls above must all be replaced.
  AuthTransport() : network_(nullptr) {}

 private:
  QString url(const QString& serviceAndPath) const;
  QCoro::Task<Json> post(QString url, QByteArray body, QByteArray contentType, std::chrono::milliseconds timeout);

  QString apiKey_;
  std::optional<QString> emulatorHost_;
  QNetworkAccessManager* network_;
};

}  // namespace tarvo
