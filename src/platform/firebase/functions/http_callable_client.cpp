/*
 * Carries one callable function call over HTTP: it checks the address, fetches the ID token, posts
 * the data as JSON and turns the answer into either a value or a FirebaseFunctionsException. The
 * address check comes first, so a refused address costs no token fetch. An error status in the
 * answer's body outranks the HTTP status, which supplies the code when the body has none.
 */
#include "platform/firebase/functions/http_callable_client.h"

#include "platform/firebase/http_json.h"
#include "platform/firebase/loopback_host.h"

#include <QNetworkAccessManager>

namespace tarvo {

namespace {

// "NOT_FOUND" -> "not-found"; unknown statuses become "internal".
QString codeForStatusName(const QString& status) {
  // Only these exact upper-case names pass, so text a server makes up does not reach callers as a
  // code: "not_found" or "QUOTA" gives "internal".
  static const QStringList known = {QStringLiteral("OK"),
                                    QStringLiteral("CANCELLED"),
                                    QStringLiteral("UNKNOWN"),
                                    QStringLiteral("INVALID_ARGUMENT"),
                                    QStringLiteral("DEADLINE_EXCEEDED"),
                                    QStringLiteral("NOT_FOUND"),
                                    QStringLiteral("ALREADY_EXISTS"),
                                    QStringLiteral("PERMISSION_DENIED"),
                                    QStringLiteral("RESOURCE_EXHAUSTED"),
                                    QStringLiteral("FAILED_PRECONDITION"),
                                    QStringLiteral("ABORTED"),
                                    QStringLiteral("OUT_OF_RANGE"),
                                    QStringLiteral("UNIMPLEMENTED"),
                                    QStringLiteral("INTERNAL"),
                                    QStringLiteral("UNAVAILABLE"),
                                    QStringLiteral("DATA_LOSS"),
                                    QStringLiteral("UNAUTHENTICATED")};
  if (!known.contains(status)) return QStringLiteral("internal");
  QString code = status.toLower();
  code.replace(QLatin1Char('_'), QLatin1Char('-'));
  return code;
}

}  // namespace

// call() takes "ok" as no error by status, so the whole 2xx range must give it. Statuses without a
// case, such as 302 or 502, give "unknown".
QString callableCodeForHttpStatus(int status) {
  if (status >= 200 && status < 300) return QStringLiteral("ok");
  switch (status) {
    case 400: return QStringLiteral("invalid-argument");
    case 401: return QStringLiteral("unauthenticated");
    case 403: return QStringLiteral("permission-denied");
    case 404: return QStringLiteral("not-found");
    case 409: return QStringLiteral("aborted");
    case 429: return QStringLiteral("resource-exhausted");
    case 499: return QStringLiteral("cancelled");
    case 500: return QStringLiteral("internal");
    case 501: return QStringLiteral("unimplemented");
    case 503: return QStringLiteral("unavailable");
    case 504: return QStringLiteral("deadline-exceeded");
    default: return QStringLiteral("unknown");
  }
}

HttpCallableClient::HttpCallableClient(std::function<QUrl(const QString&)> urlFor, IdTokenSource idToken,
                                       QObject* parent)
    : QObject(parent),
      urlFor_(std::move(urlFor)),
      idToken_(std::move(idToken)),
      network_(new QNetworkAccessManager(this)) {}

QCoro::Task<Json> HttpCallableClient::call(const QString& name, Json data, CallableOptions options) {
  const QString functionName = name;
  const QUrl url = urlFor_(functionName);
  // Plain HTTP (the local stand-in) carries the ID token in the clear: only to this machine.
  if (url.scheme() == QStringLiteral("http") && !isLoopbackHost(url.host())) {
    // Thrown inside a coroutine, this reaches the caller when the task is awaited. The text shows
    // scheme, host and port but leaves out user info, path and query, which could hold
    // credentials.
    throw FirebaseFunctionsException(
        QStringLiteral("failed-precondition"),
        QStringLiteral("Functions are called over plain HTTP only at a loopback address (127.0.0.1, ::1 or "
                       "localhost); refusing %1")
            .arg(url.toString(QUrl::RemoveUserInfo | QUrl::RemovePath | QUrl::RemoveQuery)));
  }
  // Stays empty when there is no token source or the source throws. An empty string is treated the
  // same way below, so no bare "Bearer " header goes out.
  std::optional<QString> token;
  if (idToken_) {
    try {
      token = co_await idToken_();
    } catch (const std::exception&) {
      // Without a usable token the call goes unauthenticated; the function decides.
      token.reset();
    }
  }
  QNetworkRequest request(url);
  request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/json"));
  if (token && !token->isEmpty()) request.setRawHeader("Authorization", "Bearer " + token->toUtf8());
  // The inner pair begins with a string, so the Json library builds the object {"data": ...} and
  // not a nested array; null data is still sent, as {"data": null}.
  const Json envelope = {{"data", std::move(data)}};
  const std::string body = envelope.dump();
  const HttpReply reply = co_await httpPost(*network_, request, QByteArray::fromStdString(body), options.timeout);

  // Checked before networkFailed because httpSend sets both flags when the deadline passes; the
  // other order would report a timeout as "unavailable".
  if (reply.timedOut)
    throw FirebaseFunctionsException(QStringLiteral("deadline-exceeded"), QStringLiteral("deadline-exceeded"));
  if (reply.networkFailed) throw FirebaseFunctionsException(QStringLiteral("unavailable"), reply.networkErrorText);

  // A first value from the HTTP status, 404 giving "not-found"; an error body with status
  // "ALREADY_EXISTS" then changes it to "already-exists". The code doubles as the message until
  // the body offers one.
  QString code = callableCodeForHttpStatus(reply.status);
  QString message = code;
  Json details = nullptr;
  if (reply.json && reply.json->is_object() && reply.json->contains("error") && reply.json->at("error").is_object()) {
    const Json& error = reply.json->at("error");
    if (error.contains("status") && error.at("status").is_string()) {
      code = codeForStatusName(toQ(error.at("status").get<std::string>()));
      message = code;
    }
    if (error.contains("message") && error.at("message").is_string())
      message = toQ(error.at("message").get<std::string>());
    if (error.contains("details")) details = error.at("details");
    throw FirebaseFunctionsException(code, message, details);
  }
  if (code != QStringLiteral("ok")) throw FirebaseFunctionsException(code, message);
  if (!reply.json || !reply.json->is_object()) {
    throw FirebaseFunctionsException(QStringLiteral("internal"), QStringLiteral("Response is not valid JSON object."));
  }
  const Json& answer = *reply.json;
  // The key decides, not the value: {"result": null} returns null as a success.
  if (answer.contains("result")) co_return answer.at("result");
  if (answer.contains("data")) co_return answer.at("data");  // older servers
  throw FirebaseFunctionsException(QStringLiteral("internal"), QStringLiteral("Response is missing data field."));
}

}  // namespace tarvo
