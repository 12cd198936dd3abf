#pragma once

#include "platform/json.h"

#include <qcoro/qcorotask.h>

#include <QByteArray>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <chrono>
#include <optional>

class QNetworkAccessManager;

namespace tarvo {

// What came back from one HTTP exchange with a backend service.
struct HttpReply {
  int status = 0;              // HTTP status, 0 when no answer arrived
  bool networkFailed = false;  // no HTTP answer at all (refused, unreachable, broken connection)
  bool timedOut = false;       // the deadline passed first
  QString networkErrorText;    // for messages; never holds request headers or bodies
  QByteArray body;
  std::optional<Json> json;  // the body parsed, when it is JSON
};

// POSTs `body` and waits for the answer or the deadline. Never throws for network trouble; the caller
// decides from the reply.
// Sends a request with any method ("GET", "PUT", "DELETE", ...); otherwise as httpPost.
QCoro::Task<HttpReply> httpSend(QNetworkAccessManager& network, QByteArray verb, QNetworkRequest request,
                                QByteArray body, std::chrono::milliseconds deadline);

QCoro::Task<HttpReply> httpPost(QNetworkAccessManager& network, QNetworkRequest request, QByteArray body,
                                std::chrono::milliseconds deadline);

}  // namespace tarvo
