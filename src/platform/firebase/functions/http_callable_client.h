#pragma once

#include "platform/firebase/auth/auth_client.h"
#include "platform/firebase/functions/callable_client.h"

#include <QObject>
#include <QUrl>

#include <functional>

class QNetworkAccessManager;

namespace tarvo {

// Callable functions over the public callable protocol: POST {"data": ...} with the ID token as bearer
// token; the answer is {"result": ...} or {"error": {"status", "message", "details"}}. An address with
// plain HTTP (the local stand-in) is only called at a loopback host; any other fails with
// "failed-precondition" before anything is sent.
class HttpCallableClient final : public QObject, public CallableClient {
  Q_OBJECT

 public:
  // `urlFor` gives the address of a function by name; `idToken` the signed-in user's ID token (none:
  // the call goes without one).
  HttpCallableClient(std::function<QUrl(const QString& name)> urlFor, IdTokenSource idToken, QObject* parent = nullptr);

  QCoro::Task<Json> call(const QString& name, Json data, CallableOptions options = {}) override;

 private:
  std::function<QUrl(const QString&)> urlFor_;
  IdTokenSource idToken_;
  QNetworkAccessManager* network_;
};

// The code of the callable protocol for an HTTP status (used when the answer carries no error status).
QString callableCodeForHttpStatus(int status);

}  // namespace tarvo
