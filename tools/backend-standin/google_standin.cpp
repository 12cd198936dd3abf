/*
 * Plays Google's sign-in, token and calendar event endpoints from memory. handle() passes a
 * request to answer(), which picks the handler by path, and then logs the outcome. The consent
 * page posts to consentAnswer, which issues a single-use code; token() exchanges it for access and
 * refresh tokens; calendar() checks the access token and works on that account's events. Requests
 * under /google-admin change the outage, the scripted answers, the quota and the token lifetime
 * that the other handlers read. state() and restore() carry accounts, tokens and the event
 * counter, but not pending codes or those settings.
 */
#include "google_standin.h"

#include <qcoro/qcorotimer.h>

#include <QCryptographicHash>
#include <QRegularExpression>
#include <QUrlQuery>
#include <QUuid>

#include <chrono>

namespace tarvo::standin {

namespace {

// The prefix is followed by the 32 hex digits of a random UUID. It only helps a reader tell access
// tokens, refresh tokens and codes apart; lookups use the whole string.
QString randomToken(const char* prefix) {
  return QString::fromLatin1(prefix) + QUuid::createUuid().toString(QUuid::Id128);
}

// Full decoding is asked for because QUrlQuery otherwise leaves some characters percent-encoded. A
// missing field gives an empty string.
QString formValue(const QUrlQuery& q, const char* name) {
  return q.queryItemValue(QString::fromLatin1(name), QUrl::FullyDecoded);
}

// QUrlQuery does not read "+" as a space, as form encoding does. Replacing it before the decoding
// keeps a real plus sign intact: "a+b%2Bc" yields "a b+c".
QUrlQuery formOf(const HttpRequest& request) {
  QUrlQuery q;
  q.setQuery(QString::fromUtf8(request.body).replace(QLatin1Char('+'), QLatin1Char(' ')));
  return q;
}

// Calendar v3's error body.
HttpResponse apiError(int status, const QString& reason, const QString& message) {
  const Json body{{"error",
                   {{"code", status},
                    {"message", toStd(message)},
                    {"errors", Json::array({Json{
                                   {"domain", "global"}, {"reason", toStd(reason)}, {"message", toStd(message)}}})}}}};
  return HttpResponse::json(status, QByteArray::fromStdString(body.dump()));
}

// The OAuth endpoints report errors flat, with "error" as a string, unlike the nested object that
// apiError builds for the calendar.
HttpResponse oauthError(int status, const char* error, const QString& description) {
  const Json body{{"error", error}, {"error_description", toStd(description)}};
  return HttpResponse::json(status, QByteArray::fromStdString(body.dump()));
}

// The calendar accepts any text; a lone surrogate escape (which the JSON parser refuses) becomes U+FFFD.
QByteArray withLoneSurrogatesReplaced(const QByteArray& body) {
  // The alternatives are tried in order. A complete surrogate pair and an escaped backslash are
  // matched just to be stepped over; without the second, an escaped backslash followed by the
  // plain text "ud800" would be taken for a surrogate escape.
  static const QRegularExpression pair(QStringLiteral(
      "\\\\u[dD][89abAB][0-9a-fA-F]{2}\\\\u[dD][c-fC-F][0-9a-fA-F]{2}|\\\\\\\\|\\\\u[dD][89a-fA-F][0-9a-fA-F]{2}"));
  // Raw bytes that are not valid UTF-8 already become U+FFFD in this conversion.
  QString text = QString::fromUtf8(body);
  QString out;
  qsizetype last = 0;
  auto it = pair.globalMatch(text);
  while (it.hasNext()) {
    const auto m = it.next();
    out += QStringView(text).mid(last, m.capturedStart() - last);
    const QString found = m.captured();
    // The length tells the alternatives apart: a pair has 12 characters, an escaped backslash 2
    // and a lone surrogate 6. Only the last is replaced.
    out += (found.size() == 6) ? QStringLiteral("\\ufffd") : found;
    last = m.capturedEnd();
  }
  // Copies what follows the last match, which is the whole text when nothing matched.
  out += QStringView(text).mid(last);
  return out.toUtf8();
}

// An event needs a start and an end that both have a "dateTime", so an all-day event with just a
// "date" is refused. Other members are kept unchecked. The callers turn an empty result into a
// 400.
std::optional<Json> parseEventBody(const QByteArray& body) {
  Json v = Json::parse(withLoneSurrogatesReplaced(body).toStdString(), nullptr, false);
  if (v.is_discarded() || !v.is_object()) return std::nullopt;
  for (const char* key : {"start", "end"}) {
    if (!v.contains(key) || !v.at(key).is_object() || !v.at(key).contains("dateTime")) return std::nullopt;
  }
  return v;
}

QString htmlEscaped(const QString& s) { return s.toHtmlEscaped(); }

}  // namespace

GoogleStandin::GoogleStandin() = default;

namespace {

Json stringList(const QStringList& list) {
  Json out = Json::array();
  for (const QString& item : list) out.push_back(toStd(item));
  return out;
}

// Reads saved state leniently: a missing or mistyped list is empty, and entries that are not
// strings are skipped.
QStringList stringListAt(const Json& object, const char* key) {
  QStringList out;
  if (!object.is_object() || !object.contains(key) || !object.at(key).is_array()) return out;
  for (const Json& item : object.at(key)) {
    if (item.is_string()) out << toQ(item.get<std::string>());
  }
  return out;
}

QString stringAt(const Json& object, const char* key) {
  return object.is_object() && object.contains(key) && object.at(key).is_string()
             ? toQ(object.at(key).get<std::string>())
             : QString();
}

}  // namespace

// The result holds usable tokens in plain text, so it needs the same care as the tokens
// themselves. Cancelled events and revoked refresh tokens are included, so both keep their effect
// after a restore.
Json GoogleStandin::state() const {
  Json accounts = Json::object();
  for (auto it = accounts_.begin(); it != accounts_.end(); ++it) {
    Json events = Json::object();
    for (auto e = it->events.begin(); e != it->events.end(); ++e) events[toStd(e.key())] = e.value();
    accounts[toStd(it.key())] = Json{{"grantedScopes", stringList(it->grantedScopes)}, {"events", events}};
  }
  Json access = Json::object();
  for (auto it = accessTokens_.begin(); it != accessTokens_.end(); ++it) {
    // The expiry is written in the format that restore() parses, milliseconds included.
    access[toStd(it.key())] = Json{{"email", toStd(it->email)},
                                   {"scopes", stringList(it->scopes)},
                                   {"expiresAt", toStd(it->expiresAt.toString(Qt::ISODateWithMs))}};
  }
  Json refresh = Json::object();
  for (auto it = refreshTokens_.begin(); it != refreshTokens_.end(); ++it) {
    refresh[toStd(it.key())] =
        Json{{"email", toStd(it->email)}, {"scopes", stringList(it->scopes)}, {"revoked", it->revoked}};
  }
  return Json{{"accounts", accounts}, {"accessTokens", access}, {"refreshTokens", refresh}, {"nextId", nextId_}};
}

// Adds to what is already there: an entry with the same key is replaced and the others stay. Parts
// that are missing or have the wrong type are skipped, so a damaged state restores as far as it
// can be read.
void GoogleStandin::restore(const Json& state) {
  if (!state.is_object()) return;
  if (state.contains("accounts") && state.at("accounts").is_object()) {
    for (const auto& [email, value] : state.at("accounts").items()) {
      Account account;
      account.grantedScopes = stringListAt(value, "grantedScopes");
      if (value.is_object() && value.contains("events") && value.at("events").is_object()) {
        for (const auto& [id, event] : value.at("events").items()) account.events.insert(toQ(id), event);
      }
      accounts_.insert(toQ(email), account);
    }
  }
  if (state.contains("accessTokens") && state.at("accessTokens").is_object()) {
    for (const auto& [token, value] : state.at("accessTokens").items()) {
      const QDateTime expiresAt = QDateTime::fromString(stringAt(value, "expiresAt"), Qt::ISODateWithMs);
      // A token without a readable expiry could not be checked later, so it is dropped.
      if (!expiresAt.isValid()) continue;
      accessTokens_.insert(toQ(token), AccessToken{stringAt(value, "email"), stringListAt(value, "scopes"), expiresAt});
    }
  }
  if (state.contains("refreshTokens") && state.at("refreshTokens").is_object()) {
    for (const auto& [token, value] : state.at("refreshTokens").items()) {
      // A missing or mistyped flag counts as not revoked.
      const bool revoked = value.is_object() && value.contains("revoked") && value.at("revoked").is_boolean() &&
                           value.at("revoked").get<bool>();
      refreshTokens_.insert(toQ(token), RefreshToken{stringAt(value, "email"), stringListAt(value, "scopes"), revoked});
    }
  }
  // The counter is not allowed to go back, as a new event could then take the id of an existing
  // one: with 7 here and 5 in the state it stays at 7, with 9 in the state it becomes 9.
  if (state.contains("nextId") && state.at("nextId").is_number_unsigned())
    nextId_ = std::max(nextId_, state.at("nextId").get<quint64>());
}

// Decides by path alone, whatever the method. The prefixes cover more than answer() serves; the
// remaining paths get its 404.
bool GoogleStandin::handles(const HttpRequest& request) {
  const QString path = request.url.path();
  return path.startsWith(QStringLiteral("/calendar/v3/")) || path.startsWith(QStringLiteral("/google-admin")) ||
         path.startsWith(QStringLiteral("/o/oauth2/")) || path == QStringLiteral("/token") ||
         path == QStringLiteral("/revoke") || path == QStringLiteral("/oauth2/v3/userinfo");
}

// The request is taken by value because the coroutine may be suspended long after the caller's
// copy is gone.
QCoro::Task<HttpResponse> GoogleStandin::handle(HttpRequest request) {
  const bool isCalendar = request.url.path().startsWith(QStringLiteral("/calendar/v3/"));
  // Only calendar paths are held, so sign-in keeps working and the admin request that ends the
  // outage gets through. The mode is read once on arrival: a request already waiting is not
  // released when the outage ends.
  if (isCalendar && outage_ == Outage::NoAnswer) {
    // Holds the connection open without an answer until the caller gives up.
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(std::chrono::minutes(10));
    co_await timer;
    // Returns past logRequest and does not reach calendar(), so a held request is neither logged
    // nor counted against the quota.
    co_return HttpResponse{504, "text/plain", "no answer", {}};
  }
  // Logging needs the status and so comes after the answer. A request for the log is therefore not
  // in the list it gets back.
  HttpResponse r = answer(request);
  logRequest(request, r.status);
  co_return r;
}

// A known path with the wrong method, such as GET on /token, matches no branch and ends in the 404
// at the bottom.
HttpResponse GoogleStandin::answer(const HttpRequest& request) {
  const QString path = request.url.path();
  if (path.startsWith(QStringLiteral("/google-admin"))) {
    // Cuts the prefix and then the slash: "/google-admin/outage" gives "outage", and
    // "/google-admin" alone gives an empty action, which stands for the page.
    const QString action = path.mid(int(qstrlen("/google-admin"))).remove(0, 1);
    return admin(request, action);
  }
  if (path == QStringLiteral("/token") && request.method == "POST") return token(request);
  if (path == QStringLiteral("/revoke") && request.method == "POST") return revoke(request);
  if (path == QStringLiteral("/o/oauth2/auth") && request.method == "GET") return consentPage(request);
  if (path == QStringLiteral("/o/oauth2/consent") && request.method == "POST") return consentAnswer(request);
  if (path == QStringLiteral("/oauth2/v3/userinfo")) {
    const QByteArray auth = request.header("authorization");
    const QString token = QString::fromLatin1(auth.mid(qsizetype(qstrlen("Bearer "))));
    const auto it = accessTokens_.constFind(token);
    // An unknown token and an expired one get the same answer; a token is expired from the very
    // moment of its expiry.
    if (!auth.startsWith("Bearer ") || it == accessTokens_.constEnd() ||
        it->expiresAt <= QDateTime::currentDateTimeUtc()) {
      return oauthError(401, "invalid_token", QStringLiteral("Invalid Credentials"));
    }
    return HttpResponse::json(
        200, QByteArray::fromStdString(Json{{"sub", toStd(it->email)}, {"email", toStd(it->email)}}.dump()));
  }
  // "/calendar/v3/calendars/primary/events/evt1" gives six parts, with the calendar at index 3 and
  // the event id at 5. Without an id there are five parts, and the request is for the collection.
  QStringList parts = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
  if (parts.size() >= 5 && parts.at(0) == QStringLiteral("calendar") && parts.at(1) == QStringLiteral("v3") &&
      parts.at(2) == QStringLiteral("calendars") && parts.at(4) == QStringLiteral("events")) {
    return calendar(request, parts);
  }
  return HttpResponse{404, "text/plain; charset=utf-8", "Not Found", {}};
}

// The order of the checks decides which failure a client sees: scripted answer, outage, quota,
// then token, scope and calendar. Simulated failures therefore show up even for a request without
// a valid token.
HttpResponse GoogleStandin::calendar(const HttpRequest& request, const QStringList& parts) {
  // Counted before anything else, so scripted answers and refused requests use up the quota too.
  ++calendarRequests_;
  if (!scripted_.isEmpty()) {
    // Each request takes one answer from the front of the queue, and the event data stays
    // untouched.
    const ScriptedAnswer next = scripted_.takeFirst();
    return HttpResponse::json(next.status, next.body);
  }
  if (outage_ == Outage::ServerError)
    return apiError(503, QStringLiteral("backendError"), QStringLiteral("Backend Error"));
  // A negative quota means no limit. With a limit of 2, the first two requests pass and the third
  // gets 429; a limit of 0 refuses all of them.
  if (quota_ >= 0 && calendarRequests_ > quota_) {
    return apiError(429, QStringLiteral("rateLimitExceeded"), QStringLiteral("Rate Limit Exceeded"));
  }

  const QByteArray auth = request.header("authorization");
  if (!auth.startsWith("Bearer ")) {
    return apiError(401, QStringLiteral("required"), QStringLiteral("Login Required."));
  }
  const QString tokenText = QString::fromLatin1(auth.mid(qsizetype(qstrlen("Bearer "))));
  const auto tokenIt = accessTokens_.constFind(tokenText);
  // An expired token gives 401, which a client can cure with its refresh token. The missing scope
  // below gives 403, which a refresh cannot cure because the new token copies the same scopes.
  if (tokenIt == accessTokens_.constEnd() || tokenIt->expiresAt <= QDateTime::currentDateTimeUtc()) {
    return apiError(401, QStringLiteral("authError"), QStringLiteral("Invalid Credentials"));
  }
  if (!tokenIt->scopes.contains(kCalendarEventsScope)) {
    return apiError(403, QStringLiteral("insufficientPermissions"),
                    QStringLiteral("Request had insufficient authentication scopes."));
  }
  // Each account has a single calendar under this name. The segment is decoded first, as clients
  // may percent-encode it.
  if (QUrl::fromPercentEncoding(parts.at(3).toUtf8()) != QStringLiteral("primary")) {
    return apiError(404, QStringLiteral("notFound"), QStringLiteral("Not Found"));
  }
  // Creates an empty account when the token's address has none, for example after a restore that
  // brought only tokens.
  Account& account = accounts_[tokenIt->email];
  const QByteArray method = request.method;

  if (parts.size() == 5) {
    if (method == "POST") {
      std::optional<Json> event = parseEventBody(request.body);
      if (!event) return apiError(400, QStringLiteral("badRequest"), QStringLiteral("Bad Request"));
      // The server picks the id, and one given in the body is overwritten. The counter is shared
      // by all accounts, so "evt5" exists in one of them at most.
      const QString id = QStringLiteral("evt%1").arg(nextId_++);
      (*event)["id"] = toStd(id);
      (*event)["status"] = "confirmed";
      account.events.insert(id, *event);
      return HttpResponse::json(200, QByteArray::fromStdString(event->dump()));
    }
    if (method == "GET") {
      const QUrlQuery query(request.url);
      const QString property = query.queryItemValue(QStringLiteral("privateExtendedProperty"), QUrl::FullyDecoded);
      const bool showDeleted = query.queryItemValue(QStringLiteral("showDeleted")) == QStringLiteral("true");
      bool ok = false;
      int maxResults = query.queryItemValue(QStringLiteral("maxResults")).toInt(&ok);
      // A limit that is missing, zero, negative or not a number falls back to 250.
      if (!ok || maxResults <= 0) maxResults = 250;
      // The filter has the form name=value and is split at the first "=", so "key=a=b" looks for
      // "a=b" under "key". Without a name before the "=" the filter is ignored and all events
      // qualify.
      const qsizetype eq = property.indexOf(QLatin1Char('='));
      Json items = Json::array();
      for (const Json& e : account.events) {
        // Deleted events are still stored and are listed only on request.
        if (!showDeleted && e.value("status", "") == "cancelled") continue;
        if (eq > 0) {
          const std::string name = toStd(property.left(eq));
          const std::string value = toStd(property.mid(eq + 1));
          const Json priv = e.value("extendedProperties", Json::object()).value("private", Json::object());
          // The comparison is with a string, so a property stored as a number does not match.
          if (!priv.contains(name) || priv.at(name) != value) continue;
        }
        items.push_back(e);
        if (int(items.size()) >= maxResults) break;
      }
      return HttpResponse::json(200,
                                QByteArray::fromStdString(Json{{"kind", "calendar#events"}, {"items", items}}.dump()));
    }
    return apiError(405, QStringLiteral("methodNotAllowed"), QStringLiteral("Method Not Allowed"));
  }

  const QString id = QUrl::fromPercentEncoding(parts.at(5).toUtf8());
  auto it = account.events.find(id);
  // This means an id that was never stored; a deleted event is still found and handled below.
  if (it == account.events.end()) return apiError(404, QStringLiteral("notFound"), QStringLiteral("Not Found"));
  const bool cancelled = it->value("status", "") == "cancelled";
  // A deleted event can still be read; its status then says "cancelled".
  if (method == "GET") return HttpResponse::json(200, QByteArray::fromStdString(it->dump()));
  if (method == "DELETE") {
    // The first DELETE marks the event and answers 204; a second one finds the mark and gets 410.
    if (cancelled) return apiError(410, QStringLiteral("deleted"), QStringLiteral("Resource has been deleted"));
    (*it)["status"] = "cancelled";
    return HttpResponse{204, "text/plain", {}, {}};
  }
  if (method == "PUT" || method == "PATCH") {
    // PUT replaces the event and so needs a complete one, while PATCH starts from the stored
    // event.
    std::optional<Json> body = method == "PUT" ? parseEventBody(request.body) : std::nullopt;
    if (method == "PATCH") {
      Json patch = Json::parse(withLoneSurrogatesReplaced(request.body).toStdString(), nullptr, false);
      if (patch.is_object()) {
        body = *it;
        // Merge patch rules apply: a null removes a member, nested objects are merged and arrays
        // are replaced whole. The work is done on a copy, and the stored event changes only at the
        // assignment below.
        body->merge_patch(patch);
      }
    }
    // An unusable body ends here with the stored event unchanged. After this point id and status
    // are set again, so a body cannot rename an event, and updating a deleted event brings it back
    // as confirmed.
    if (!body) return apiError(400, QStringLiteral("badRequest"), QStringLiteral("Bad Request"));
    (*body)["id"] = toStd(id);
    (*body)["status"] = "confirmed";
    *it = *body;
    return HttpResponse::json(200, QByteArray::fromStdString(it->dump()));
  }
  return apiError(405, QStringLiteral("methodNotAllowed"), QStringLiteral("Method Not Allowed"));
}

// The expiry is fixed at issue, so a later change of the token lifetime affects new tokens only.
// Earlier tokens of the account stay valid beside the new one.
QString GoogleStandin::issueAccessToken(const QString& email, const QStringList& scopes) {
  const QString token = randomToken("ya29.");
  accessTokens_.insert(token, {email, scopes, QDateTime::currentDateTimeUtc().addSecs(tokenLifetimeSeconds_)});
  return token;
}

// The refresh token is left out when a refresh is answered, since the client goes on using the one
// it has.
Json GoogleStandin::tokenAnswer(const QString& accessToken, const QStringList& scopes,
                                const std::optional<QString>& refresh) const {
  Json out{{"access_token", toStd(accessToken)},
           {"expires_in", tokenLifetimeSeconds_},
           {"scope", toStd(scopes.join(QLatin1Char(' ')))},
           {"token_type", "Bearer"}};
  if (refresh) out["refresh_token"] = toStd(*refresh);
  return out;
}

// Gives tokens without the consent page, for the admin action "grant". The scopes are added to
// those the account already granted, and both tokens carry the combined list.
GoogleStandin::Grant GoogleStandin::grantTokens(const QString& email, const QStringList& scopes) {
  Account& account = accounts_[email];
  for (const QString& s : scopes) {
    if (!account.grantedScopes.contains(s)) account.grantedScopes << s;
  }
  Grant g;
  g.accessToken = issueAccessToken(email, account.grantedScopes);
  g.refreshToken = randomToken("1//");
  refreshTokens_.insert(g.refreshToken, {email, account.grantedScopes, false});
  return g;
}

// Derives a stable 21-digit id from the address: a leading 1, then the last decimal digit of each
// of the first 20 digest bytes, so a byte of 255 adds a 5. Trimming and lower-casing make
// different spellings give the same id.
QString GoogleStandin::subjectFor(const QString& email) {
  const QByteArray digest = QCryptographicHash::hash(email.trimmed().toLower().toUtf8(), QCryptographicHash::Sha256);
  QString digits = QStringLiteral("1");
  for (int i = 0; digits.size() < 21; ++i) digits += QString::number(quint8(digest.at(i)) % 10);
  return digits;
}

// Builds an unsigned JWT: header and claims in unpadded base64url, each followed by a dot, with
// nothing after the second. A reader that splits it into three parts finds an empty signature.
QString GoogleStandin::idTokenFor(const QString& email, const QString& clientId) const {
  const auto part = [](const Json& json) {
    return QByteArray::fromStdString(json.dump())
        .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
  };
  const qint64 now = QDateTime::currentSecsSinceEpoch();
  const Json claims{{"iss", "https://accounts.google.com"},
                    {"aud", toStd(clientId)},
                    {"sub", toStd(subjectFor(email))},
                    {"email", toStd(email)},
                    {"email_verified", true},
                    {"iat", now},
                    {"exp", now + tokenLifetimeSeconds_}};
  return QString::fromLatin1(part(Json{{"alg", "none"}, {"typ", "JWT"}}) + '.' + part(claims) + '.');
}

// Looks the account up without creating it; an unknown address gives an empty list.
QList<Json> GoogleStandin::liveEvents(const QString& email) const {
  QList<Json> out;
  const auto it = accounts_.constFind(email);
  if (it == accounts_.constEnd()) return out;
  for (const Json& e : it->events) {
    if (e.value("status", "") != "cancelled") out << e;
  }
  return out;
}

HttpResponse GoogleStandin::token(const HttpRequest& request) {
  const QUrlQuery form = formOf(request);
  const QString grantType = formValue(form, "grant_type");
  if (grantType == QStringLiteral("authorization_code")) {
    auto it = codes_.find(formValue(form, "code"));
    // A code that is unknown, used, expired or sent with another redirect address gets one and the
    // same answer. None of these cases uses the code up.
    if (it == codes_.end() || it->used || it->expiresAt <= QDateTime::currentDateTimeUtc() ||
        it->redirectUri != formValue(form, "redirect_uri")) {
      return oauthError(400, "invalid_grant", QStringLiteral("Bad Request"));
    }
    const QByteArray verifier = formValue(form, "code_verifier").toLatin1();
    // PKCE: the unpadded base64url SHA-256 of the verifier must equal the challenge given when the
    // consent page was opened, which ties the exchange to the client that began it.
    const QString challenge =
        QString::fromLatin1(QCryptographicHash::hash(verifier, QCryptographicHash::Sha256)
                                .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
    // Set before the verifier is compared, so a wrong verifier spends the code and a second guess
    // is not possible.
    it->used = true;
    if (verifier.isEmpty() || challenge != it->challenge) {
      return oauthError(400, "invalid_grant", QStringLiteral("Invalid code verifier."));
    }
    const QString refresh = randomToken("1//");
    refreshTokens_.insert(refresh, {it->email, it->scopes, false});
    const QString access = issueAccessToken(it->email, it->scopes);
    Json answer = tokenAnswer(access, it->scopes, refresh);
    answer["email"] = toStd(it->email);
    // An ID token goes only to clients that asked for the "openid" scope; its audience is the
    // client id sent in this form.
    if (it->scopes.contains(QStringLiteral("openid"))) {
      answer["id_token"] = toStd(idTokenFor(it->email, formValue(form, "client_id")));
    }
    return HttpResponse::json(200, QByteArray::fromStdString(answer.dump()));
  }
  if (grantType == QStringLiteral("refresh_token")) {
    // The scopes come from the refresh token itself, so scopes the account grants later do not
    // reach it; the client needs a new consent for those.
    const auto it = refreshTokens_.constFind(formValue(form, "refresh_token"));
    if (it == refreshTokens_.constEnd() || it->revoked) {
      return oauthError(400, "invalid_grant", QStringLiteral("Token has been expired or revoked."));
    }
    const QString access = issueAccessToken(it->email, it->scopes);
    Json answer = tokenAnswer(access, it->scopes, std::nullopt);
    if (it->scopes.contains(QStringLiteral("openid"))) {
      answer["id_token"] = toStd(idTokenFor(it->email, formValue(form, "client_id")));
    }
    return HttpResponse::json(200, QByteArray::fromStdString(answer.dump()));
  }
  return oauthError(400, "unsupported_grant_type", QStringLiteral("Invalid grant_type"));
}

// A refresh token is marked and stays on record, so revoking it twice succeeds both times. An
// access token is removed, so a second attempt gets 400. Access tokens issued from a revoked
// refresh token remain valid until they expire.
HttpResponse GoogleStandin::revoke(const HttpRequest& request) {
  const QString token = formValue(formOf(request), "token");
  bool found = false;
  if (auto it = refreshTokens_.find(token); it != refreshTokens_.end()) {
    it->revoked = true;
    found = true;
  }
  if (accessTokens_.remove(token) > 0) found = true;
  return found ? HttpResponse::json(200, "{}") : oauthError(400, "invalid_token", QStringLiteral("Bad Request"));
}

HttpResponse GoogleStandin::consentPage(const HttpRequest& request) {
  const QUrlQuery q(request.url);
  const QString redirect = q.queryItemValue(QStringLiteral("redirect_uri"), QUrl::FullyDecoded);
  const QUrl redirectUrl(redirect);
  // The answer carries a code, so it may go only to a program on this machine.
  if (redirectUrl.scheme() != QStringLiteral("http") ||
      (redirectUrl.host() != QStringLiteral("127.0.0.1") && redirectUrl.host() != QStringLiteral("localhost"))) {
    return HttpResponse::html(400, "<!doctype html><p>redirect_uri must be a loopback address.</p>");
  }
  if (q.queryItemValue(QStringLiteral("code_challenge_method")) != QStringLiteral("S256") ||
      q.queryItemValue(QStringLiteral("code_challenge")).isEmpty()) {
    return HttpResponse::html(400, "<!doctype html><p>PKCE with S256 is required.</p>");
  }
  QString hidden;
  // Nothing is stored for an open page: these fields carry the request through the browser to
  // consentAnswer.
  for (const char* name : {"redirect_uri", "scope", "state", "code_challenge", "include_granted_scopes"}) {
    // The values come from the query and land inside attributes, so a quote or "<" has to be
    // escaped. Filling both places in one arg() call also keeps a "%1" in a value from being taken
    // for a placeholder.
    hidden += QStringLiteral("<input type=\"hidden\" name=\"%1\" value=\"%2\">")
                  .arg(QString::fromLatin1(name),
                       htmlEscaped(q.queryItemValue(QString::fromLatin1(name), QUrl::FullyDecoded)));
  }
  const QString hint = htmlEscaped(q.queryItemValue(QStringLiteral("login_hint"), QUrl::FullyDecoded));
  const QString scopes = htmlEscaped(q.queryItemValue(QStringLiteral("scope"), QUrl::FullyDecoded));
  const QString page = QStringLiteral(
                           "<!doctype html><html><head><meta charset=\"utf-8\"><title>Google account (local)</title>"
                           "</head><body><h1>Allow access</h1><p>Requested: %1</p>"
                           "<form method=\"post\" action=\"/o/oauth2/consent\">%2"
                           "<label>Account <input name=\"email\" value=\"%3\"></label>"
                           "<button name=\"decision\" value=\"grant\">Allow</button>"
                           "<button name=\"decision\" value=\"deny\">Deny</button></form></body></html>")
                           .arg(scopes, hidden, hint.isEmpty() ? QStringLiteral("user@example.com") : hint);
  return HttpResponse::html(200, page.toUtf8());
}

HttpResponse GoogleStandin::consentAnswer(const HttpRequest& request) {
  const QUrlQuery form = formOf(request);
  QUrl redirect(formValue(form, "redirect_uri"));
  // Checked again because this address comes from the posted form, which need not be the one
  // consentPage produced.
  if (redirect.scheme() != QStringLiteral("http") ||
      (redirect.host() != QStringLiteral("127.0.0.1") && redirect.host() != QStringLiteral("localhost"))) {
    return HttpResponse::html(400, "<!doctype html><p>redirect_uri must be a loopback address.</p>");
  }
  QUrlQuery back;
  // Returned on refusal as well as on success, so the client can match the answer to its request.
  back.addQueryItem(QStringLiteral("state"), formValue(form, "state"));
  const QString email = formValue(form, "email").trimmed().toLower();
  // Anything but an explicit grant counts as a refusal, and so does an empty address. No account
  // is created in that case.
  if (formValue(form, "decision") != QStringLiteral("grant") || email.isEmpty()) {
    back.addQueryItem(QStringLiteral("error"), QStringLiteral("access_denied"));
  } else {
    Account& account = accounts_[email];
    const QStringList requested = formValue(form, "scope").split(QLatin1Char(' '), Qt::SkipEmptyParts);
    // With A granted earlier and B requested, the result is A and B if the client asked to include
    // earlier scopes, and B alone otherwise. The account's list is then replaced by that result.
    QStringList scopes =
        formValue(form, "include_granted_scopes") == QStringLiteral("true") ? account.grantedScopes : QStringList();
    for (const QString& s : requested) {
      if (!scopes.contains(s)) scopes << s;
    }
    account.grantedScopes = scopes;
    const QString code = randomToken("4/");
    // The code is good for 600 seconds and one use. The redirect address is stored before the
    // query is set on it below, so token() compares the address as the client sent it.
    codes_.insert(code, {email, scopes, formValue(form, "code_challenge"), redirect.toString(),
                         QDateTime::currentDateTimeUtc().addSecs(600), false});
    back.addQueryItem(QStringLiteral("code"), code);
    back.addQueryItem(QStringLiteral("scope"), scopes.join(QLatin1Char(' ')));
  }
  redirect.setQuery(back);
  return HttpResponse::redirect(redirect);
}

// Settings come in a JSON body. Through the two readers below, a missing or mistyped member falls
// back to an empty string or the given default.
HttpResponse GoogleStandin::admin(const HttpRequest& request, const QString& action) {
  const Json body = Json::parse(request.body.toStdString(), nullptr, false);
  auto text = [&body](const char* key) {
    return body.is_object() && body.contains(key) && body.at(key).is_string() ? toQ(body.at(key).get<std::string>())
                                                                              : QString();
  };
  auto integer = [&body](const char* key, int fallback) {
    return body.is_object() && body.contains(key) && body.at(key).is_number_integer() ? body.at(key).get<int>()
                                                                                      : fallback;
  };
  const HttpResponse ok = HttpResponse::json(200, "{}");
  if (action.isEmpty() && request.method == "GET") return adminPage();
  // Reading the page, the log or the events works with GET; the actions that change something need
  // POST.
  if (request.method != "POST" && action != QStringLiteral("log") && action != QStringLiteral("events")) {
    return HttpResponse::json(405, "{}");
  }
  if (action == QStringLiteral("outage")) {
    const QString mode = text("mode");
    // Any mode other than these two, also a missing one, ends the outage.
    outage_ = mode == QStringLiteral("5xx")         ? Outage::ServerError
              : mode == QStringLiteral("no-answer") ? Outage::NoAnswer
                                                    : Outage::None;
    return ok;
  }
  if (action == QStringLiteral("script")) {
    const int count = integer("count", 1);
    // Adds the same answer "count" times behind those already waiting, so sequences of different
    // failures can be built with several requests.
    for (int i = 0; i < count; ++i) {
      scripted_.append({integer("status", 500), QByteArray::fromStdString(body.value("body", Json::object()).dump())});
    }
    return ok;
  }
  if (action == QStringLiteral("quota")) {
    // Without a limit in the body the quota is lifted. Counting restarts, so the limit applies to
    // the requests from now on.
    quota_ = integer("limit", -1);
    calendarRequests_ = 0;
    return ok;
  }
  if (action == QStringLiteral("token-lifetime")) {
    tokenLifetimeSeconds_ = integer("seconds", 3600);
    return ok;
  }
  if (action == QStringLiteral("grant")) {
    // Lower-cased like the address in consentAnswer, so both ways lead to the same account.
    const Grant g = grantTokens(text("email").toLower(), QStringList{kCalendarEventsScope});
    return HttpResponse::json(
        200, QByteArray::fromStdString(
                 Json{{"access_token", toStd(g.accessToken)}, {"refresh_token", toStd(g.refreshToken)}}.dump()));
  }
  if (action == QStringLiteral("expire-tokens")) {
    const QString email = text("email").toLower();
    for (AccessToken& t : accessTokens_) {
      // An empty address expires the tokens of all accounts. They stay on record with a past
      // expiry and refresh tokens are untouched, so a client gets 401 and can recover by
      // refreshing.
      if (email.isEmpty() || t.email == email) t.expiresAt = QDateTime::currentDateTimeUtc().addSecs(-1);
    }
    return ok;
  }
  if (action == QStringLiteral("revoke-consent")) {
    const QString email = text("email").toLower();
    // Here, unlike with expired tokens, refreshing fails too, so the client has to ask for consent
    // again.
    for (RefreshToken& t : refreshTokens_) {
      if (t.email == email) t.revoked = true;
    }
    for (auto it = accessTokens_.begin(); it != accessTokens_.end();) {
      // erase() returns the entry after the removed one, so the loop must not advance a second
      // time.
      it = it->email == email ? accessTokens_.erase(it) : std::next(it);
    }
    // With the list empty, a later consent that includes earlier scopes starts from nothing. The
    // events are kept.
    accounts_[email].grantedScopes.clear();
    return ok;
  }
  if (action == QStringLiteral("log")) {
    Json list = Json::array();
    for (const Json& e : requestLog_) list.push_back(e);
    return HttpResponse::json(200, QByteArray::fromStdString(list.dump()));
  }
  if (action == QStringLiteral("events")) {
    Json list = Json::array();
    // The address is read from the query, since this action is also open to GET.
    for (const Json& e : liveEvents(QUrlQuery(request.url).queryItemValue(QStringLiteral("email")).toLower())) {
      list.push_back(e);
    }
    return HttpResponse::json(200, QByteArray::fromStdString(list.dump()));
  }
  if (action == QStringLiteral("reset")) {
    // The event counter is left alone, so events made after a reset do not repeat earlier ids. The
    // reset request is logged after this, which makes it the first entry of the new log.
    accounts_.clear();
    accessTokens_.clear();
    refreshTokens_.clear();
    codes_.clear();
    scripted_.clear();
    requestLog_.clear();
    outage_ = Outage::None;
    tokenLifetimeSeconds_ = 3600;
    quota_ = -1;
    calendarRequests_ = 0;
    return ok;
  }
  return HttpResponse::json(404, "{}");
}

// Shows the events of all accounts that are not cancelled, straight from memory.
HttpResponse GoogleStandin::adminPage() const {
  QString rows;
  for (auto it = accounts_.constBegin(); it != accounts_.constEnd(); ++it) {
    for (const Json& e : it.value().events) {
      if (e.value("status", "") == "cancelled") continue;
      // Members that an event lacks become empty cells. The texts come from clients, so they are
      // escaped before they go into the table.
      rows += QStringLiteral("<tr><td>%1</td><td>%2</td><td>%3</td><td>%4</td></tr>")
                  .arg(htmlEscaped(it.key()), htmlEscaped(toQ(e.value("summary", std::string()))),
                       htmlEscaped(toQ(e.value("start", Json::object()).value("dateTime", std::string()))),
                       htmlEscaped(toQ(e.value("end", Json::object()).value("dateTime", std::string()))));
    }
  }
  const QString page = QStringLiteral(
                           "<!doctype html><html><head><meta charset=\"utf-8\"><title>Google calendar "
                           "(local)</title></head><body><h1>Events</h1><table><tr><th>Account</th>"
                           "<th>Summary</th><th>Start</th><th>End</th></tr>%1</table></body></html>")
                           .arg(rows);
  return HttpResponse::html(200, page.toUtf8());
}

// Fills the same queue as the admin action "script", but with a calendar error body in which the
// reason also serves as the message. A count of zero or less adds nothing.
void GoogleStandin::scriptCalendarError(int status, const QString& reason, int count) {
  const HttpResponse r = apiError(status, reason, reason);
  for (int i = 0; i < count; ++i) scripted_.append({status, r.body});
}

// Entries pile up until an admin reset, and state() does not save them.
void GoogleStandin::logRequest(const HttpRequest& request, int status) {
  // Method, path and status only: queries and bodies can hold codes and tokens.
  requestLog_.append(
      Json{{"method", request.method.toStdString()}, {"path", toStd(request.url.path())}, {"status", status}});
}

}  // namespace tarvo::standin
