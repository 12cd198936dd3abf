/*
 * Runs one HTTP request as a coroutine and reports the outcome in an HttpReply, so network trouble
 * arrives as flags instead of exceptions. A single-shot timer enforces the deadline by aborting
 * the reply, which finishes it and wakes the waiting coroutine.
 */
#include "platform/firebase/http_json.h"

#include <qcoro/qcoronetworkreply.h>

#include <QNetworkAccessManager>
#include <QPointer>
#include <QScopeGuard>
#include <QTimer>

#include <memory>

namespace tarvo {

QCoro::Task<HttpReply> httpPost(QNetworkAccessManager& network, QNetworkRequest request, QByteArray body,
                                std::chrono::milliseconds deadline) {
  return httpSend(network, QByteArrayLiteral("POST"), std::move(request), std::move(body), deadline);
}

QCoro::Task<HttpReply> httpSend(QNetworkAccessManager& network, QByteArray verb, QNetworkRequest request,
                                QByteArray body, std::chrono::milliseconds deadline) {
  // A body given with "GET" is not sent.
  QNetworkReply* reply = verb == "POST"  ? network.post(request, body)
                         : verb == "GET" ? network.get(request)
                                         : network.sendCustomRequest(request, verb, body);
  // The manager deletes its replies when it goes; a guard keeps us from deleting one twice.
  QPointer<QNetworkReply> guard(reply);
  const auto cleanup = qScopeGuard([guard] {
    if (guard) guard->deleteLater();
  });
  auto timedOut = std::make_shared<bool>(false);
  QTimer timer;
  timer.setSingleShot(true);
  QObject::connect(&timer, &QTimer::timeout, [guard, timedOut] {
    *timedOut = true;
    if (guard) guard->abort();
  });
  timer.start(deadline);
  co_await reply;
  timer.stop();
  if (!guard) {
    HttpReply gone;
    gone.networkFailed = true;
    gone.networkErrorText = QStringLiteral("the request was cancelled");
    co_return gone;
  }

  HttpReply out;
  out.timedOut = *timedOut;
  const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
  out.status = status.isValid() ? status.toInt() : 0;
  out.body = reply->readAll();
  // A deadline that passes after the headers can leave a status such as 200 with a cut-off body;
  // such a reply still counts as failed.
  if (out.status == 0 || out.timedOut) {
    out.networkFailed = true;
    out.networkErrorText = out.timedOut ? QStringLiteral("the request timed out") : reply->errorString();
  }
  if (!out.body.isEmpty()) {
    // The last argument turns parse exceptions off: bad JSON gives a discarded value and `json`
    // ends up empty, while `body` keeps the bytes.
    out.json = Json::parse(out.body.constBegin(), out.body.constEnd(), nullptr, false);
    if (out.json->is_discarded()) out.json.reset();
  }
  co_return out;
}

}  // namespace tarvo
