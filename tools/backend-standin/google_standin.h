#pragma once

#include "standin_http.h"

#include "platform/json.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QMap>
#include <QString>

#include <optional>

namespace tarvo::standin {

// The Google side of the local backend: an OAuth 2.0 token endpoint for installed apps (authorization
// code with PKCE S256, refresh tokens, revocation) with a consent page, and Calendar v3 events on each
// account's "primary" calendar, answering with the service's error bodies. Admin endpoints under
// /google-admin/ switch an outage on, script answers, set a quota or the token lifetime, expire tokens,
// revoke consent, show the request log (no tokens) and reset everything. Everything is kept in memory;
// state() and restore() carry what a later run needs (accounts, their events and granted scopes, the
// tokens handed out) over a restart.
class GoogleStandin {
 public:
  static inline const QString kCalendarEventsScope = QStringLiteral("https://www.googleapis.com/auth/calendar.events");

  GoogleStandin();

  // True when the request's path belongs here (it is then answered by handle()).
  static bool handles(const HttpRequest& request);
  QCoro::Task<HttpResponse> handle(HttpRequest request);

  // For tests in the same process: an access and refresh token for the account with the scopes granted.
  struct Grant {
    QString accessToken;
    QString refreshToken;
  };
  Grant grantTokens(const QString& email, const QStringList& scopes);
  // The Google account id ("sub") of an e-mail: the same for the same address, 21 digits like Google's.
  static QString subjectFor(const QString& email);
  // The live (not cancelled) events of an account's primary calendar.
  QList<Json> liveEvents(const QString& email) const;
  // Method, path and status of every request answered so far (never a query, header or body).
  const QList<Json>& requestLog() const { return requestLog_; }
  // The accounts (granted scopes, calendar events) and the access and refresh tokens handed out, as JSON;
  // restore() takes such a value back (anything it cannot read is left out). Codes, scripted answers,
  // outages and the request log are not kept.
  Json state() const;
  void restore(const Json& state);

  // Calendar requests answered with 503 while on.
  void setOutage(bool on) { outage_ = on ? Outage::ServerError : Outage::None; }
  // Answers the next calendar requests with this status and error reason (count times).
  void scriptCalendarError(int status, const QString& reason, int count = 1);

 private:
  enum class Outage { None, ServerError, NoAnswer };
  struct Account {
    QStringList grantedScopes;
    QMap<QString, Json> events;  // by event id, cancelled ones kept with status "cancelled"
  };
  struct AccessToken {
    QString email;
    QStringList scopes;
    QDateTime expiresAt;
  };
  struct RefreshToken {
    QString email;
    QStringList scopes;
    bool revoked = false;
  };
  struct AuthCode {
    QString email;
    QStringList scopes;
    QString challenge;
    QString redirectUri;
    QDateTime expiresAt;
    bool used = false;
  };
  struct ScriptedAnswer {
    int status;
    QByteArray body;
  };

  HttpResponse answer(const HttpRequest& request);
  HttpResponse calendar(const HttpRequest& request, const QStringList& parts);
  HttpResponse admin(const HttpRequest& request, const QString& action);
  HttpResponse token(const HttpRequest& request);
  HttpResponse revoke(const HttpRequest& request);
  HttpResponse consentPage(const HttpRequest& request);
  HttpResponse consentAnswer(const HttpRequest& request);
  HttpResponse adminPage() const;
  QString issueAccessToken(const QString& email, const QStringList& scopes);
  Json tokenAnswer(const QString& accessToken, const QStringList& scopes, const std::optional<QString>& refresh) const;
  // An unsigned OpenID token for the account (the Authentication emulator does not check signatures),
  // given with every token answer whose scopes hold "openid".
  QString idTokenFor(const QString& email, const QString& clientId) const;
  void logRequest(const HttpRequest& request, int status);

  QHash<QString, Account> accounts_;
  QHash<QString, AccessToken> accessTokens_;
  QHash<QString, RefreshToken> refreshTokens_;
  QHash<QString, AuthCode> codes_;
  QList<ScriptedAnswer> scripted_;
  QList<Json> requestLog_;
  Outage outage_ = Outage::None;
  int tokenLifetimeSeconds_ = 3600;
  int quota_ = -1;  // calendar requests answered before 429; negative = unlimited
  int calendarRequests_ = 0;
  quint64 nextId_ = 1;
};

}  // namespace tarvo::standin
