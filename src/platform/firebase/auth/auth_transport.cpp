/*
 * Builds the addresses and bodies of the exchanges and turns replies into parsed answers or
 * exceptions. lookupUser() goes through identityCall(), which like refreshTokens() ends in post(),
 * so the emulator check and the mapping of errors are done in one place for all three.
 */
#include "platform/firebase/auth/auth_transport.h"

#include "platform/firebase/auth/auth_errors.h"
#include "platform/firebase/http_json.h"
#include "platform/firebase/loopback_host.h"

#include <QNetworkAccessManager>
#include <QUrl>

namespace tarvo {

AuthTransport::AuthTransport(QString apiKey, std::optional<QString> emulatorHost, QObject* parent)
    : apiKey_(std::move(apiKey)), emulatorHost_(std::move(emulatorHost)), network_(new QNetworkAccessManager(parent)) {}

// With an emulator the service name becomes the first path segment after the emulator's host;
// without one it is itself the HTTPS host. The key is percent-encoded so that a reserved character
// in it cannot end the query parameter.
QString AuthTransport::url(const QString& serviceAndPath) const {
  const QString base = emulatorHost_ ? QStringLiteral("http://%1/").arg(*emulatorHost_) : QStringLiteral("https://");
  return base + serviceAndPath + QStringLiteral("?key=") + QString::fromLatin1(QUrl::toPercentEncoding(apiKey_));
}

// The parameters are taken by value, so the coroutine owns them while it waits for the reply.
QCoro::Task<Json> AuthTransport::post(QString url, QByteArray body, QByteArray contentType,
                                      std::chrono::milliseconds timeout) {
  // The host the request really contacts is checked, as read from the address it goes to.
  if (emulatorHost_ && (!isLoopbackAddress(*emulatorHost_) || !isLoopbackHost(QUrl(url).host()))) {
    throw FirebaseAuthException(
        QStringLiteral("insecure-emulator-host"),
        QStringLiteral("The Authentication emulator is reached over plain HTTP, so its host must be a loopback "
                       "address (127.0.0.1, ::1 or localhost); refusing %1")
            .arg(*emulatorHost_));
  }
  QNetworkRequest request{QUrl(url)};
  request.setHeader(QNetworkRequest::ContentTypeHeader, contentType);
  const HttpReply reply = co_await httpPost(*network_, request, body, timeout);
  // Only a 2xx status with a JSON object counts as an answer. A 200 whose body is a list or does
  // not parse takes the error path too.
  if (!reply.networkFailed && reply.status >= 200 && reply.status < 300 && reply.json && reply.json->is_object()) {
    co_return *reply.json;
  }
  throw authErrorFromReply(reply);
}

QCoro::Task<Json> AuthTransport::identityCall(QString method, Json body, std::chrono::milliseconds timeout) {
  const QByteArray text = QByteArray::fromStdString(body.dump());
  const QString address = url(QStringLiteral("identitytoolkit.googleapis.com/v1/") + method);
  const QByteArray contentType = "application/json";
  co_return co_await post(address, text, contentType, timeout);
}

QCoro::Task<AuthTokens> AuthTransport::refreshTokens(QString refreshToken, std::chrono::milliseconds timeout) {
  // In a form body a bare "+" reads as a space and "&" starts a new field, so the token must be
  // percent-encoded to arrive unchanged.
  const QByteArray form = "grant_type=refresh_token&refresh_token=" + QUrl::toPercentEncoding(refreshToken);
  const QString address = url(QStringLiteral("securetoken.googleapis.com/v1/token"));
  const QByteArray contentType = "application/x-www-form-urlencoded";
  const Json answer = co_await post(address, form, contentType, timeout);
  co_return tokensFromReply(answer, TokenReplyForm::secureToken);
}

QCoro::Task<AuthUser> AuthTransport::lookupUser(QString idToken, std::chrono::milliseconds timeout) {
  const QString method = QStringLiteral("accounts:lookup");
  const Json body{{"idToken", toStd(idToken)}};
  const Json answer = co_await identityCall(method, body, timeout);
  co_return userFromLookupReply(answer);
}

}  // namespace tarvo
