/*
 * Sends Calendar v3 event requests and reduces each answer to an event id, nothing, or an
 * exception. Every public operation of the client builds its address with eventsUrl and goes
 * through send, which refuses unencrypted remote addresses, adds the headers and throws for a
 * missing answer or a status outside 2xx. Code after send can therefore count on a success status
 * and only has to judge the body.
 */
#include "platform/google/calendar/google_calendar_client.h"

#include "platform/firebase/http_json.h"
#include "platform/firebase/loopback_host.h"

#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QUrlQuery>

namespace tarvo {

namespace {

constexpr qsizetype kMaxErrorText = 300;

QString describeApiError(int status, const QString& reason, const QString& message) {
  QString text = QStringLiteral("CalendarApiError(%1").arg(status);
  if (!reason.isEmpty()) text += QStringLiteral(", ") + reason;
  text += QStringLiteral(")");
  if (!message.isEmpty()) text += QStringLiteral(": ") + message;
  return boundedErrorText(text);
}

// Reads two shapes of `error`: an object gives the message, and the first entry of its `errors`
// the reason; a plain string becomes the reason. With neither, the status alone describes the
// failure.
CalendarApiError apiErrorOf(const HttpReply& reply) {
  QString reason;
  QString message;
  if (reply.json && reply.json->is_object() && reply.json->contains("error")) {
    const Json& error = reply.json->at("error");
    if (error.is_object()) {
      message = toQ(error.value("message", std::string()));
      const Json errors = error.value("errors", Json::array());
      if (errors.is_array() && !errors.empty() && errors.at(0).is_object()) {
        reason = toQ(errors.at(0).value("reason", std::string()));
      }
    } else if (error.is_string()) {
      reason = toQ(error.get<std::string>());
    }
  }
  return CalendarApiError(reply.status, reason, message);
}

QString idOf(const HttpReply& reply) {
  if (reply.json && reply.json->is_object() && reply.json->contains("id") && reply.json->at("id").is_string()) {
    return toQ(reply.json->at("id").get<std::string>());
  }
  // Callers get here after a 2xx answer, so the event may have been written even though this
  // throws.
  throw CalendarApiError(reply.status, QStringLiteral("badResponse"), QStringLiteral("the answer holds no event id"));
}

}  // namespace

QString boundedErrorText(const QString& text) {
  if (text.size() <= kMaxErrorText) return text;
  QString cut = text.left(kMaxErrorText);
  // QString counts UTF-16 units, so a cut at 300 can split a surrogate pair; dropping the lone
  // first half leaves 299 units.
  if (cut.back().isHighSurrogate()) cut.chop(1);
  return cut;
}

// The base class is built before the members, so the text is made before `reason` and `message`
// are moved from. what() is cut to 300 characters, while message() keeps the full text.
CalendarApiError::CalendarApiError(int status, QString reason, QString message)
    : std::runtime_error(describeApiError(status, reason, message).toStdString()),
      status_(status),
      reason_(std::move(reason)),
      message_(std::move(message)) {}

bool CalendarApiError::isRateLimited() const {
  return status_ == 429 || (status_ == 403 && (reason_ == QStringLiteral("rateLimitExceeded") ||
                                               reason_ == QStringLiteral("userRateLimitExceeded")));
}

GoogleCalendarClient::GoogleCalendarClient(QNetworkAccessManager& network, QUrl apiBase, HttpHeaders headers,
                                           std::chrono::milliseconds timeout)
    : network_(&network), apiBase_(std::move(apiBase)), headers_(std::move(headers)), timeout_(timeout) {}

QUrl GoogleCalendarClient::eventsUrl(const QString& calendarId, const std::optional<QString>& eventId) const {
  // Percent-encoding keeps an id within one path segment: "a/b" becomes "a%2Fb".
  QString path = QStringLiteral("calendar/v3/calendars/") + QString::fromLatin1(QUrl::toPercentEncoding(calendarId)) +
                 QStringLiteral("/events");
  if (eventId) path += QLatin1Char('/') + QString::fromLatin1(QUrl::toPercentEncoding(*eventId));
  // The path is relative, so resolved() replaces whatever follows the last slash of apiBase_; a
  // base with a path of its own needs a trailing slash to keep it.
  return apiBase_.resolved(QUrl(path));
}

QCoro::Task<QByteArray> GoogleCalendarClient::send(QByteArray verb, QUrl url, QByteArray body) {
  // Every scheme but https needs a loopback host. The check stands before the headers are
  // attached, as they may carry the account's credentials.
  if (url.scheme() != QStringLiteral("https") && !isLoopbackHost(url.host())) {
    throw CalendarNetworkError(QStringLiteral("refused to send a calendar request over plain HTTP to ") + url.host());
  }
  QNetworkRequest request(url);
  for (const auto& [name, value] : headers_) request.setRawHeader(name, value);
  if (!body.isEmpty()) request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/json"));
  const HttpReply reply = co_await httpSend(*network_, verb, request, body, timeout_);
  if (reply.networkFailed) {
    throw CalendarNetworkError(boundedErrorText(QStringLiteral("Calendar request failed: ") + reply.networkErrorText));
  }
  if (reply.status < 200 || reply.status >= 300) throw apiErrorOf(reply);
  co_return reply.body;
}

QCoro::Task<QString> GoogleCalendarClient::insertEvent(QString calendarId, QString eventJson) {
  const QByteArray body = co_await send("POST", eventsUrl(calendarId), eventJson.toUtf8());
  HttpReply parsed;
  parsed.status = 200;
  parsed.json = Json::parse(body.constBegin(), body.constEnd(), nullptr, false);
  co_return idOf(parsed);
}

QCoro::Task<QString> GoogleCalendarClient::updateEvent(QString calendarId, QString eventId, QString eventJson) {
  const QByteArray body = co_await send("PUT", eventsUrl(calendarId, eventId), eventJson.toUtf8());
  HttpReply parsed;
  parsed.status = 200;
  parsed.json = Json::parse(body.constBegin(), body.constEnd(), nullptr, false);
  co_return idOf(parsed);
}

QCoro::Task<std::optional<QString>> GoogleCalendarClient::findEventByPrivateProperty(QString calendarId, QString name,
                                                                                     QString value) {
  QUrl url = eventsUrl(calendarId);
  QUrlQuery query;
  query.addQueryItem(QStringLiteral("maxResults"), QStringLiteral("1"));
  // Encoded beforehand because QUrlQuery leaves a plus sign as it is, which servers commonly read
  // as a space: name "k" and value "a+b" go out as "k%3Da%2Bb".
  query.addQueryItem(QStringLiteral("privateExtendedProperty"),
                     QString::fromLatin1(QUrl::toPercentEncoding(name + QLatin1Char('=') + value)));
  query.addQueryItem(QStringLiteral("showDeleted"), QStringLiteral("false"));
  url.setQuery(query);
  const QByteArray body = co_await send("GET", url, {});
  const Json list = Json::parse(body.constBegin(), body.constEnd(), nullptr, false);
  // An answer that is not JSON counts as no match, like an empty list; a failed request has
  // already thrown in send.
  if (!list.is_object() || !list.contains("items") || !list.at("items").is_array() || list.at("items").empty()) {
    co_return std::nullopt;
  }
  const Json& first = list.at("items").at(0);
  if (!first.is_object() || !first.contains("id") || !first.at("id").is_string()) co_return std::nullopt;
  co_return toQ(first.at("id").get<std::string>());
}

// The answer's body is ignored. An event already gone, if answered with 404 or 410, ends in a
// CalendarApiError whose status() tells the caller so.
QCoro::Task<> GoogleCalendarClient::deleteEvent(QString calendarId, QString eventId) {
  co_await send("DELETE", eventsUrl(calendarId, eventId), {});
}

}  // namespace tarvo
