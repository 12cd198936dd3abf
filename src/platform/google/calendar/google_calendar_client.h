#pragma once

#include <qcoro/qcorotask.h>

#include <QByteArray>
#include <QList>
#include <QPair>

#include <QString>
#include <QUrl>

#include <chrono>
#include <optional>
#include <stdexcept>

class QNetworkAccessManager;

namespace tarvo {

// Request headers as name and value pairs.
using HttpHeaders = QList<QPair<QByteArray, QByteArray>>;

// An answer of the Calendar API that is not a success. `reason` is the first reason of the error body
// ("insufficientPermissions", "rateLimitExceeded", ...), empty when the body has none.
class CalendarApiError : public std::runtime_error {
 public:
  CalendarApiError(int status, QString reason, QString message);
  int status() const { return status_; }
  const QString& reason() const { return reason_; }
  const QString& message() const { return message_; }
  // Google's rate limits: 429, and 403 with a rate-limit reason.
  bool isRateLimited() const;

 private:
  int status_;
  QString reason_;
  QString message_;
};

// The request got no answer (connection refused or broken, the deadline passed).
class CalendarNetworkError : public std::runtime_error {
 public:
  explicit CalendarNetworkError(const QString& message) : std::runtime_error(message.toStdString()) {}
};

// Calendar v3 events of one calendar, as one account (its headers given). Requests time out after
// `timeout`. An http:// base address is only used for a loopback host (the local stand-in); otherwise
// every request fails before anything is sent.
class GoogleCalendarClient {
 public:
  static constexpr std::chrono::milliseconds kDefaultTimeout{30000};

  GoogleCalendarClient(QNetworkAccessManager& network, QUrl apiBase, HttpHeaders headers,
                       std::chrono::milliseconds timeout = kDefaultTimeout);

  // The id of the new event.
  QCoro::Task<QString> insertEvent(QString calendarId, QString eventJson);
  // Replaces the event whole; the id of the answer.
  QCoro::Task<QString> updateEvent(QString calendarId, QString eventId, QString eventJson);
  // The id of the first live event whose private extended property `name` holds `value`, or none.
  QCoro::Task<std::optional<QString>> findEventByPrivateProperty(QString calendarId, QString name, QString value);
  QCoro::Task<> deleteEvent(QString calendarId, QString eventId);

 private:
  QUrl eventsUrl(const QString& calendarId, const std::optional<QString>& eventId = std::nullopt) const;
  QCoro::Task<QByteArray> send(QByteArray verb, QUrl url, QByteArray body);

  QNetworkAccessManager* network_;
  QUrl apiBase_;
  HttpHeaders headers_;
  std::chrono::milliseconds timeout_;
};

// An error text for queues and logs: at most 300 characters, never holding a header, token or code.
QString boundedErrorText(const QString& text);

}  // namespace tarvo
