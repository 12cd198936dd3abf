#include "platform/firebase/auth/rest_auth_client.h"

#include "platform/clock.h"
#include "platform/firebase/auth/auth_exception.h"
#include "platform/firebase/auth/id_token.h"
#include "platform/firebase/http_json.h"
#include "platform/log.h"
#include "platform/run_detached.h"
#include "platform/secrets/secret_store.h"

#include <qcoro/qcorosignal.h>

#include <QNetworkAccessManager>
#include <QPointer>

namespace tarvo {

namespace {

constexpr int kRetryAfterFailedRefreshMs = 30 * 1000;

// Default texts of the service's refusals, by code.
QString defaultMessage(const QString& code) {
  static const QHash<QString, QString> messages = {
      {QStringLiteral("email-already-in-use"),
       QStringLiteral("The email address is already in use by another account.")},
      {QStringLiteral("user-not-found"),
       QStringLiteral("There is no user record corresponding to this identifier. The user may have been deleted.")},
      {QStringLiteral("wrong-password"),
       QStringLiteral("The password is invalid or the user does not have a password.")},
      {QStringLiteral("invalid-credential"),
       QStringLiteral("The supplied auth credential is incorrect, malformed or has expired.")},
      {QStringLiteral("invalid-email"), QStringLiteral("The email address is badly formatted.")},
      {QStringLiteral("weak-password"), QStringLiteral("The password must be 6 characters long or more.")},
      {QStringLiteral("too-many-requests"),
       QStringLiteral("We have blocked all requests from this device due to unusual activity. Try again later.")},
      {QStringLiteral("requires-recent-login"),
       QStringLiteral("This operation is sensitive and requires recent authentication. Log in again before retrying "
                      "this request.")},
      {QStringLiteral("user-mismatch"),
       QStringLiteral("The supplied credentials do not correspond to the previously signed in user.")},
      {QStringLiteral("network-request-failed"),
       QStringLiteral("A network error (such as timeout, interrupted connection or unreachable host) has occurred.")},
      {QStringLiteral("credential-already-in-use"),
       QStringLiteral("This credential is already associated with a different user account.")},
      {QStringLiteral("account-exists-with-different-credential"),
       QStringLiteral("An account already exists with the same email address but different sign-in credentials.")},
      {QStringLiteral("provider-already-linked"),
       QStringLiteral("User has already been linked to the given provider.")},
      {QStringLiteral("user-disabled"), QStringLiteral("The user account has been disabled by an administrator.")},
      {QStringLiteral("operation-not-allowed"),
       QStringLiteral("The given sign-in provider is disabled for this Firebase project.")},
      {QStringLiteral("invalid-custom-token"), QStringLiteral("The custom token format is incorrect.")},
      {QStringLiteral("custom-token-mismatch"),
       QStringLiteral("The custom token corresponds to a different audience.")},
      {QStringLiteral("user-token-expired"),
       QStringLiteral("The user's credential is no longer valid. The user must sign in again.")},
      {QStringLiteral("invalid-user-token"),
       QStringLiteral("This user's credential isn't valid for this project. The user must sign in again.")},
      {QStringLiteral("missing-password"), QStringLiteral("A non-empty password must be provided.")},
      {QStringLiteral("invalid-api-key"),
       QStringLiteral("Your API key is invalid, please check you have copied it correctly.")},
      {QStringLiteral("no-current-user"), QStringLiteral("No user currently signed in.")},
      {QStringLiteral("internal-error"), QStringLiteral("An internal error has occurred.")},
  };
  return messages.value(code, QStringLiteral("An error occurred (%1).").arg(code));
}

// The service's error names and the codes the application decides by.
QString codeForServerError(const QString& serverCode) {
  static const QHash<QString, QString> codes = {
      {QStringLiteral("EMAIL_EXISTS"), QStringLiteral("email-already-in-use")},
      {QStringLiteral("EMAIL_NOT_FOUND"), QStringLiteral("user-not-found")},
      {QStringLiteral("USER_NOT_FOUND"), QStringLiteral("user-not-found")},
      {QStringLiteral("INVALID_PASSWORD"), QStringLiteral("wrong-password")},
      {QStringLiteral("INVALID_LOGIN_CREDENTIALS"), QStringLiteral("invalid-credential")},
      {QStringLiteral("INVALID_IDP_RESPONSE"), QStringLiteral("invalid-credential")},
      {QStringLiteral("INVALID_EMAIL"), QStringLiteral("invalid-email")},
      {QStringLiteral("MISSING_EMAIL"), QStringLiteral("invalid-email")},
      {QStringLiteral("WEAK_PASSWORD"), QStringLiteral("weak-password")},
      {QStringLiteral("MISSING_PASSWORD"), QStringLiteral("missing-password")},
      {QStringLiteral("TOO_MANY_ATTEMPTS_TRY_LATER"), QStringLiteral("too-many-requests")},
      {QStringLiteral("CREDENTIAL_TOO_OLD_LOGIN_AGAIN"), QStringLiteral("requires-recent-login")},
      {QStringLiteral("USER_MISMATCH"), QStringLiteral("user-mismatch")},
      {QStringLiteral("USER_DISABLED"), QStringLiteral("user-disabled")},
      {QStringLiteral("FEDERATED_USER_ID_ALREADY_LINKED"), QStringLiteral("credential-already-in-use")},
      {QStringLiteral("OPERATION_NOT_ALLOWED"), QStringLiteral("operation-not-allowed")},
      {QStringLiteral("PASSWORD_LOGIN_DISABLED"), QStringLiteral("operation-not-allowed")},
      {QStringLiteral("INVALID_CUSTOM_TOKEN"), QStringLiteral("invalid-custom-token")},
      {QStringLiteral("CREDENTIAL_MISMATCH"), QStringLiteral("custom-token-mismatch")},
      {QStringLiteral("TOKEN_EXPIRED"), QStringLiteral("user-token-expired")},
      {QStringLiteral("INVALID_REFRESH_TOKEN"), QStringLiteral("invalid-user-token")},
      {QStringLiteral("INVALID_ID_TOKEN"), QStringLiteral("invalid-user-token")},
      {QStringLiteral("MISSING_REFRESH_TOKEN"), QStringLiteral("invalid-user-token")},
      {QStringLiteral("INVALID_GRANT"), QStringLiteral("invalid-user-token")},
      {QStringLiteral("INVALID_API_KEY"), QStringLiteral("invalid-api-key")},
  };
  auto it = codes.constFind(serverCode);
  if (it != codes.constEnd()) return *it;
  if (serverCode.startsWith(QStringLiteral("API key not valid"))) return QStringLiteral("invalid-api-key");
  QString code = serverCode.toLower();
  code.replace(QLatin1Char('_'), QLatin1Char('-'));
  return code.isEmpty() ? QStringLiteral("internal-error") : code;
}

FirebaseAuthException authError(const QString& code, const QString& detail = {}) {
  return FirebaseAuthException(code, detail.isEmpty() ? defaultMessage(code) : detail);
}

// Turns an answer of the service that is not a success into the error callers see.
FirebaseAuthException serviceError(const HttpReply& reply) {
  if (reply.networkFailed) return authError(QStringLiteral("network-request-failed"));
  QString serverText;
  if (reply.json && reply.json->is_object() && reply.json->contains("error")) {
    const Json& error = reply.json->at("error");
    if (error.is_object() && error.contains("message") && error.at("message").is_string()) {
      serverText = toQ(error.at("message").get<std::string>());
    } else if (error.is_string()) {
      serverText = toQ(error.get<std::string>()).toUpper();  // "invalid_grant" form
    }
  }
  if (serverText.isEmpty()) {
    return authError(QStringLiteral("internal-error"),
                     QStringLiteral("The service answered with HTTP status %1.").arg(reply.status));
  }
  // "WEAK_PASSWORD : Password should be at least 6 characters"
  const int separator = serverText.indexOf(QStringLiteral(" : "));
  const QString serverCode = (separator >= 0 ? serverText.left(separator) : serverText).trimmed();
  const QString detail = separator >= 0 ? serverText.mid(separator + 3).trimmed() : QString();
  // The service's own detail can quote what was sent (an identity-provider token, for one); only the
  // password rule's detail is passed on.
  const QString code = codeForServerError(serverCode);
  return authError(code, code == QStringLiteral("weak-password") ? detail : QString());
}

std::optional<QString> optionalText(const Json& object, const char* key) {
  if (!object.is_object() || !object.contains(key) || !object.at(key).is_string()) return std::nullopt;
  return toQ(object.at(key).get<std::string>());
}

std::optional<QDateTime> msTime(const Json& object, const char* key) {
  if (!object.is_object() || !object.contains(key)) return std::nullopt;
  const Json& v = object.at(key);
  bool ok = false;
  qint64 ms = 0;
  if (v.is_string()) {
    ms = toQ(v.get<std::string>()).toLongLong(&ok);
  } else if (v.is_number_integer()) {
    ms = v.get<qint64>();
    ok = true;
  }
  if (!ok) return std::nullopt;
  return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC);
}

AuthUser userFromLookup(const Json& account) {
  AuthUser user;
  user.uid = optionalText(account, "localId").value_or(QString());
  user.email = optionalText(account, "email");
  user.displayName = optionalText(account, "displayName");
  user.emailVerified = account.contains("emailVerified") && account.at("emailVerified").is_boolean() &&
                       account.at("emailVerified").get<bool>();
  if (account.contains("providerUserInfo") && account.at("providerUserInfo").is_array()) {
    for (const Json& p : account.at("providerUserInfo")) {
      AuthUserInfo info;
      info.providerId = optionalText(p, "providerId").value_or(QString());
      info.uid = optionalText(p, "rawId").value_or(optionalText(p, "federatedId").value_or(QString()));
      info.email = optionalText(p, "email");
      info.displayName = optionalText(p, "displayName");
      user.providerData << info;
    }
  }
  user.metadata.creationTime = msTime(account, "createdAt");
  user.metadata.lastSignInTime = msTime(account, "lastLoginAt");
  return user;
}

Json optionalToJson(const std::optional<QString>& v) { return v ? Json(toStd(*v)) : Json(nullptr); }

Json timeToJson(const std::optional<QDateTime>& t) { return t ? Json(t->toMSecsSinceEpoch()) : Json(nullptr); }

Json userToJson(const AuthUser& user) {
  Json providers = Json::array();
  for (const auto& p : user.providerData) {
    providers.push_back({{"providerId", toStd(p.providerId)},
                         {"rawId", toStd(p.uid)},
                         {"email", optionalToJson(p.email)},
                         {"displayName", optionalToJson(p.displayName)}});
  }
  return {{"localId", toStd(user.uid)},
          {"email", optionalToJson(user.email)},
          {"displayName", optionalToJson(user.displayName)},
          {"emailVerified", user.emailVerified},
          {"providerUserInfo", providers},
          {"createdAt", timeToJson(user.metadata.creationTime)},
          {"lastLoginAt", timeToJson(user.metadata.lastSignInTime)}};
}

}  // namespace

struct RestAuthClient::Listeners {
  struct Entry {
    bool idTokenStream = false;
    UserListener listener;
    bool needsInitial = true;
  };
  std::map<quint64, Entry> entries;
  quint64 next = 1;
};

RestAuthClient::RestAuthClient(Options options, QObject* parent)
    : QObject(parent),
      options_(std::move(options)),
      network_(new QNetworkAccessManager(this)),
      listeners_(std::make_shared<Listeners>()) {
  refreshTimer_.setSingleShot(true);
  connect(&refreshTimer_, &QTimer::timeout, this, [this] {
    QPointer<RestAuthClient> self(this);
    runDetached(
        [](QPointer<RestAuthClient> client) -> QCoro::Task<> {
          if (!client) co_return;
          try {
            co_await client->refreshToken(true);
          } catch (const FirebaseAuthException& e) {
            if (client && client->session_ && e.code() == QStringLiteral("network-request-failed")) {
              client->refreshTimer_.start(kRetryAfterFailedRefreshMs);
            }
          }
        }(self),
        QStringLiteral("FirebaseAuth token refresh"));
  });
  QPointer<RestAuthClient> self(this);
  runDetached(
      [](QPointer<RestAuthClient> client) -> QCoro::Task<> {
        if (client) co_await client->restore();
      }(self),
      QStringLiteral("FirebaseAuth session restore"));
}

RestAuthClient::~RestAuthClient() = default;

QString RestAuthClient::sessionKey() const {
  return QStringLiteral("firebase-auth-session:%1%2")
      .arg(options_.projectId, options_.emulatorHost ? QStringLiteral(":emulator") : QString());
}

QDateTime RestAuthClient::now() const {
  return (options_.clock ? options_.clock->now() : QDateTime::currentDateTimeUtc()).toUTC();
}

QString RestAuthClient::identityUrl(const QString& method) const {
  const QString base = options_.emulatorHost
                           ? QStringLiteral("http://%1/identitytoolkit.googleapis.com/v1/").arg(*options_.emulatorHost)
                           : QStringLiteral("https://identitytoolkit.googleapis.com/v1/");
  return base + method + QStringLiteral("?key=") + QString::fromLatin1(QUrl::toPercentEncoding(options_.apiKey));
}

QString RestAuthClient::secureTokenUrl() const {
  const QString base = options_.emulatorHost
                           ? QStringLiteral("http://%1/securetoken.googleapis.com/v1/token").arg(*options_.emulatorHost)
                           : QStringLiteral("https://securetoken.googleapis.com/v1/token");
  return base + QStringLiteral("?key=") + QString::fromLatin1(QUrl::toPercentEncoding(options_.apiKey));
}

QCoro::Task<Json> RestAuthClient::postForJson(QString url, QByteArray body, QByteArray contentType,
                                              std::chrono::milliseconds timeout) {
  QNetworkRequest request{QUrl(url)};
  request.setHeader(QNetworkRequest::ContentTypeHeader, contentType);
  const HttpReply reply = co_await httpPost(*network_, request, body, timeout);
  if (!reply.networkFailed && reply.status >= 200 && reply.status < 300 && reply.json && reply.json->is_object()) {
    co_return *reply.json;
  }
  throw serviceError(reply);
}

QCoro::Task<Json> RestAuthClient::identityCall(QString method, Json body) {
  const std::string text = body.dump();
  co_return co_await postForJson(identityUrl(method), QByteArray::fromStdString(text), "application/json",
                                 options_.requestTimeout);
}

RestAuthClient::Tokens RestAuthClient::tokensFrom(const Json& answer, bool secureTokenForm) {
  Tokens t;
  t.idToken = optionalText(answer, secureTokenForm ? "id_token" : "idToken").value_or(QString());
  t.refreshToken = optionalText(answer, secureTokenForm ? "refresh_token" : "refreshToken").value_or(QString());
  t.localId = optionalText(answer, secureTokenForm ? "user_id" : "localId").value_or(QString());
  const char* expiresKey = secureTokenForm ? "expires_in" : "expiresIn";
  if (answer.contains(expiresKey)) {
    const Json& e = answer.at(expiresKey);
    if (e.is_string()) t.expiresInSeconds = toQ(e.get<std::string>()).toLongLong();
    if (e.is_number_integer()) t.expiresInSeconds = e.get<qint64>();
  }
  if (t.idToken.isEmpty() || t.refreshToken.isEmpty()) {
    throw authError(QStringLiteral("internal-error"), QStringLiteral("The service answered without tokens."));
  }
  return t;
}

QCoro::Task<AuthUser> RestAuthClient::lookupUser(QString idToken) {
  const Json answer = co_await identityCall(QStringLiteral("accounts:lookup"), Json{{"idToken", toStd(idToken)}});
  if (!answer.contains("users") || !answer.at("users").is_array() || answer.at("users").empty()) {
    throw authError(QStringLiteral("user-not-found"));
  }
  co_return userFromLookup(answer.at("users").at(0));
}

std::optional<AuthUser> RestAuthClient::currentUser() const {
  if (!session_) return std::nullopt;
  return session_->user;
}

QCoro::Task<> RestAuthClient::authStateReady() {
  if (restored_) co_return;
  co_await qCoro(this, &RestAuthClient::restoreFinished);
}

RestAuthClient::Session RestAuthClient::requireSession() const {
  if (!session_) throw authError(QStringLiteral("no-current-user"));
  return *session_;
}

bool RestAuthClient::isFatalForSession(const QString& code) {
  return code == QStringLiteral("user-token-expired") || code == QStringLiteral("user-not-found") ||
         code == QStringLiteral("user-disabled") || code == QStringLiteral("invalid-user-token");
}

// ---- streams ----------------------------------------------------------------------------------------

AuthSubscription RestAuthClient::subscribe(bool idTokenStream, UserListener listener) {
  const quint64 id = listeners_->next++;
  listeners_->entries[id] = Listeners::Entry{idTokenStream, std::move(listener), true};
  if (restored_) {
    std::weak_ptr<Listeners> weak = listeners_;
    QMetaObject::invokeMethod(
        this,
        [this, weak, id] {
          auto listeners = weak.lock();
          if (!listeners) return;
          auto it = listeners->entries.find(id);
          if (it == listeners->entries.end() || !it->second.needsInitial) return;
          it->second.needsInitial = false;
          UserListener fn = it->second.listener;
          fn(currentUser());
        },
        Qt::QueuedConnection);
  }
  std::weak_ptr<Listeners> weak = listeners_;
  return AuthSubscription([weak, id] {
    if (auto listeners = weak.lock()) listeners->entries.erase(id);
  });
}

AuthSubscription RestAuthClient::authStateChanges(UserListener listener) {
  return subscribe(false, std::move(listener));
}

AuthSubscription RestAuthClient::idTokenChanges(UserListener listener) { return subscribe(true, std::move(listener)); }

void RestAuthClient::notify(bool authStateChanged) {
  // Every id-token listener hears every call; auth-state listeners only a change of the signed-in account.
  auto listeners = listeners_;
  std::vector<quint64> ids;
  for (const auto& [id, entry] : listeners->entries) ids.push_back(id);
  const std::optional<AuthUser> user = currentUser();
  for (quint64 id : ids) {
    auto it = listeners->entries.find(id);
    if (it == listeners->entries.end()) continue;
    if (!it->second.idTokenStream && !authStateChanged) continue;
    it->second.needsInitial = false;
    UserListener fn = it->second.listener;
    fn(user);
  }
}

void RestAuthClient::setSession(std::optional<Session> session, bool tokenChanged) {
  session_ = std::move(session);
  scheduleRefresh();
  const std::optional<QString> uid = session_ ? std::optional<QString>(session_->user.uid) : std::nullopt;
  const bool authStateChanged = uid != lastNotifiedUid_;
  lastNotifiedUid_ = uid;
  if (restored_ && (authStateChanged || tokenChanged)) notify(authStateChanged);
}

void RestAuthClient::scheduleRefresh() {
  refreshTimer_.stop();
  if (!session_) return;
  const qint64 due = now().msecsTo(session_->expiresAt) - qint64(options_.refreshMargin.count());
  refreshTimer_.start(int(std::clamp<qint64>(due, 0, std::numeric_limits<int>::max())));
}

// ---- persistence ------------------------------------------------------------------------------------

QCoro::Task<> RestAuthClient::persist() {
  if (!options_.secretStore || !secretStoreUsable_) co_return;
  const std::optional<Session> snapshot = session_;
  try {
    if (snapshot) {
      const Json saved = {{"version", 1},
                          {"user", userToJson(snapshot->user)},
                          {"idToken", toStd(snapshot->idToken)},
                          {"refreshToken", toStd(snapshot->refreshToken)},
                          {"expiresAt", snapshot->expiresAt.toMSecsSinceEpoch()}};
      const std::string text = saved.dump();
      co_await options_.secretStore->write(sessionKey(), QByteArray::fromStdString(text));
    } else {
      co_await options_.secretStore->remove(sessionKey());
    }
  } catch (const SecretStoreUnavailable& e) {
    secretStoreUsable_ = false;
    logLine(QStringLiteral("FirebaseAuth: secret store unavailable, the session lasts for this run only: ") +
            QString::fromUtf8(e.what()));
  }
  // A newer state may have been set while the store was written; write that one too.
  const bool stale = snapshot.has_value() != session_.has_value() ||
                     (snapshot && (snapshot->refreshToken != session_->refreshToken ||
                                   snapshot->idToken != session_->idToken || snapshot->user != session_->user));
  if (stale && secretStoreUsable_) co_await persist();
}

QCoro::Task<> RestAuthClient::forget() { co_await persist(); }

QCoro::Task<> RestAuthClient::restore() {
  QPointer<RestAuthClient> self(this);
  std::optional<QByteArray> saved;
  if (options_.secretStore) {
    try {
      saved = co_await options_.secretStore->read(sessionKey());
    } catch (const SecretStoreUnavailable& e) {
      if (!self) co_return;
      secretStoreUsable_ = false;
      logLine(QStringLiteral("FirebaseAuth: secret store unavailable, the session lasts for this run only: ") +
              QString::fromUtf8(e.what()));
    }
  }
  if (!self) co_return;
  if (saved && !session_) {
    const Json json = Json::parse(saved->constBegin(), saved->constEnd(), nullptr, false);
    if (json.is_object() && json.contains("user") && json.contains("refreshToken") &&
        json.at("refreshToken").is_string()) {
      Session s;
      s.user = userFromLookup(json.at("user"));
      s.refreshToken = toQ(json.at("refreshToken").get<std::string>());
      s.idToken = optionalText(json, "idToken").value_or(QString());
      s.expiresAt = msTime(json, "expiresAt").value_or(QDateTime::fromMSecsSinceEpoch(0, Qt::UTC));
      if (!s.user.uid.isEmpty() && !s.refreshToken.isEmpty()) {
        session_ = s;
        lastNotifiedUid_ = s.user.uid;
        // Ask the service whether the session still holds; offline, keep the saved user.
        const auto savedTimeout = options_.requestTimeout;
        options_.requestTimeout = options_.restoreTimeout;
        try {
          co_await refreshToken(true);
        } catch (const FirebaseAuthException&) {
          // A refused session has been dropped by refreshToken; a network failure keeps it.
        }
        if (!self) co_return;
        options_.requestTimeout = savedTimeout;
        if (!session_) lastNotifiedUid_.reset();
      }
    }
  }
  scheduleRefresh();
  restored_ = true;
  // Everyone who subscribed while the session was loading hears the first value now.
  notify(true);
  Q_EMIT restoreFinished();
}

// ---- token refresh ----------------------------------------------------------------------------------

QCoro::Task<> RestAuthClient::refreshToken(bool force) {
  if (!session_) co_return;
  if (!force && session_->expiresAt.isValid() &&
      now().msecsTo(session_->expiresAt) > qint64(options_.refreshMargin.count())) {
    co_return;
  }
  if (refreshing_) {
    co_await qCoro(this, &RestAuthClient::refreshFinished);
    if (lastRefreshError_) std::rethrow_exception(lastRefreshError_);
    co_return;
  }
  QPointer<RestAuthClient> self(this);
  refreshing_ = true;
  const quint64 generation = generation_;
  const QByteArray form = "grant_type=refresh_token&refresh_token=" + QUrl::toPercentEncoding(session_->refreshToken);
  std::exception_ptr failure;
  try {
    const Json answer =
        co_await postForJson(secureTokenUrl(), form, "application/x-www-form-urlencoded", options_.requestTimeout);
    if (!self) co_return;
    const Tokens t = tokensFrom(answer, true);
    if (generation == generation_ && session_) {
      session_->idToken = t.idToken;
      session_->refreshToken = t.refreshToken;
      session_->expiresAt = now().addSecs(t.expiresInSeconds);
      setSession(session_, true);
      co_await persist();
      if (!self) co_return;
    }
  } catch (const FirebaseAuthException& e) {
    failure = std::current_exception();
    if (self && generation == generation_ && isFatalForSession(e.code())) {
      // The service no longer accepts this session (account deleted or disabled, token revoked).
      ++generation_;
      setSession(std::nullopt, true);
    }
  }
  if (!self) co_return;
  if (failure && !session_) co_await persist();
  if (!self) co_return;
  refreshing_ = false;
  lastRefreshError_ = failure;
  Q_EMIT refreshFinished();
  if (failure) std::rethrow_exception(failure);
}

// ---- sign-in and account operations -----------------------------------------------------------------

QCoro::Task<UserCredential> RestAuthClient::adoptSignIn(Tokens tokens, std::optional<bool> isNewUser,
                                                        std::optional<QString> providerId) {
  const AuthUser user = co_await lookupUser(tokens.idToken);
  Session s;
  s.user = user;
  s.idToken = tokens.idToken;
  s.refreshToken = tokens.refreshToken;
  s.expiresAt = now().addSecs(tokens.expiresInSeconds);
  ++generation_;
  setSession(s, true);
  co_await persist();
  UserCredential credential;
  credential.user = user;
  credential.additionalUserInfo = AdditionalUserInfo{isNewUser, std::move(providerId)};
  co_return credential;
}

QCoro::Task<UserCredential> RestAuthClient::signInWithEmailAndPassword(const QString& email, const QString& password) {
  co_await authStateReady();
  const Json answer =
      co_await identityCall(QStringLiteral("accounts:signInWithPassword"),
                            Json{{"email", toStd(email)}, {"password", toStd(password)}, {"returnSecureToken", true}});
  co_return co_await adoptSignIn(tokensFrom(answer, false), false, kPasswordProviderId);
}

QCoro::Task<UserCredential> RestAuthClient::createUserWithEmailAndPassword(const QString& email,
                                                                           const QString& password) {
  co_await authStateReady();
  const Json answer =
      co_await identityCall(QStringLiteral("accounts:signUp"),
                            Json{{"email", toStd(email)}, {"password", toStd(password)}, {"returnSecureToken", true}});
  co_return co_await adoptSignIn(tokensFrom(answer, false), true, kPasswordProviderId);
}

QCoro::Task<UserCredential> RestAuthClient::signInWithCustomToken(const QString& token) {
  co_await authStateReady();
  const Json answer = co_await identityCall(QStringLiteral("accounts:signInWithCustomToken"),
                                            Json{{"token", toStd(token)}, {"returnSecureToken", true}});
  std::optional<bool> isNewUser;
  if (answer.contains("isNewUser") && answer.at("isNewUser").is_boolean())
    isNewUser = answer.at("isNewUser").get<bool>();
  co_return co_await adoptSignIn(tokensFrom(answer, false), isNewUser, std::nullopt);
}

namespace {

QString idpPostBody(const AuthCredential& credential) {
  QByteArray body;
  if (credential.idToken) body += "id_token=" + QUrl::toPercentEncoding(*credential.idToken) + "&";
  if (credential.accessToken) body += "access_token=" + QUrl::toPercentEncoding(*credential.accessToken) + "&";
  body += "providerId=" + QUrl::toPercentEncoding(credential.providerId);
  return QString::fromLatin1(body);
}

void checkIdpAnswer(const Json& answer) {
  if (answer.contains("needConfirmation") && answer.at("needConfirmation").is_boolean() &&
      answer.at("needConfirmation").get<bool>()) {
    throw authError(QStringLiteral("account-exists-with-different-credential"));
  }
  if (auto message = optionalText(answer, "errorMessage")) {
    const int separator = message->indexOf(QStringLiteral(" : "));
    throw authError(codeForServerError(separator >= 0 ? message->left(separator) : *message));
  }
}

}  // namespace

QCoro::Task<UserCredential> RestAuthClient::linkWithCredential(const AuthCredential& credentialIn) {
  co_await authStateReady();
  const AuthCredential credential = credentialIn;
  Session session = requireSession();
  if (session.user.hasProvider(credential.providerId)) throw authError(QStringLiteral("provider-already-linked"));
  co_await refreshToken(false);
  session = requireSession();
  Json answer;
  if (credential.providerId == kPasswordProviderId) {
    answer = co_await identityCall(QStringLiteral("accounts:update"), Json{{"idToken", toStd(session.idToken)},
                                                                           {"email", toStd(credential.email)},
                                                                           {"password", toStd(credential.password)},
                                                                           {"returnSecureToken", true}});
  } else {
    answer = co_await identityCall(QStringLiteral("accounts:signInWithIdp"),
                                   Json{{"requestUri", "http://localhost"},
                                        {"postBody", toStd(idpPostBody(credential))},
                                        {"idToken", toStd(session.idToken)},
                                        {"returnSecureToken", true},
                                        {"returnIdpCredential", true}});
    checkIdpAnswer(answer);
  }
  std::optional<bool> isNewUser = false;
  if (answer.contains("isNewUser") && answer.at("isNewUser").is_boolean())
    isNewUser = answer.at("isNewUser").get<bool>();
  co_return co_await adoptSignIn(tokensFrom(answer, false), isNewUser, credential.providerId);
}

QCoro::Task<UserCredential> RestAuthClient::reauthenticateWithCredential(const AuthCredential& credentialIn) {
  co_await authStateReady();
  const AuthCredential credential = credentialIn;
  const Session session = requireSession();
  Json answer;
  try {
    if (credential.providerId == kPasswordProviderId) {
      answer = co_await identityCall(QStringLiteral("accounts:signInWithPassword"),
                                     Json{{"email", toStd(credential.email)},
                                          {"password", toStd(credential.password)},
                                          {"returnSecureToken", true}});
    } else {
      answer = co_await identityCall(QStringLiteral("accounts:signInWithIdp"),
                                     Json{{"requestUri", "http://localhost"},
                                          {"postBody", toStd(idpPostBody(credential))},
                                          {"returnSecureToken", true},
                                          {"returnIdpCredential", true}});
      checkIdpAnswer(answer);
    }
  } catch (const FirebaseAuthException& e) {
    // An unknown account cannot be the signed-in one.
    if (e.code() == QStringLiteral("user-not-found")) throw authError(QStringLiteral("user-mismatch"));
    throw;
  }
  const Tokens tokens = tokensFrom(answer, false);
  if (tokens.localId != session.user.uid || !session_ || session_->user.uid != session.user.uid) {
    throw authError(QStringLiteral("user-mismatch"));
  }
  co_return co_await adoptSignIn(tokens, false, credential.providerId);
}

QCoro::Task<> RestAuthClient::updatePassword(const QString& newPassword) {
  co_await authStateReady();
  requireSession();
  co_await refreshToken(false);
  const Session session = requireSession();
  const Json answer = co_await identityCall(
      QStringLiteral("accounts:update"),
      Json{{"idToken", toStd(session.idToken)}, {"password", toStd(newPassword)}, {"returnSecureToken", true}});
  co_await adoptSignIn(tokensFrom(answer, false), false, kPasswordProviderId);
}

QCoro::Task<> RestAuthClient::reload() {
  co_await authStateReady();
  requireSession();
  co_await refreshToken(false);
  const Session session = requireSession();
  const AuthUser user = co_await lookupUser(session.idToken);
  if (session_ && session_->user.uid == user.uid) {
    session_->user = user;
    co_await persist();
  }
}

QCoro::Task<> RestAuthClient::signOut() {
  co_await authStateReady();
  ++generation_;
  setSession(std::nullopt, true);
  co_await forget();
}

QCoro::Task<std::optional<QString>> RestAuthClient::getIdToken(bool forceRefresh) {
  co_await authStateReady();
  if (!session_) co_return std::nullopt;
  try {
    co_await refreshToken(forceRefresh);
  } catch (const FirebaseAuthException& e) {
    // Offline with a token that is still valid: hand that one out.
    const bool stillValid = session_ && session_->expiresAt.isValid() && now() < session_->expiresAt;
    if (forceRefresh || e.code() != QStringLiteral("network-request-failed") || !stillValid) throw;
  }
  if (!session_) co_return std::nullopt;
  // A copy: QCoro moves from an lvalue handed to co_return when its type differs from the task's.
  co_return std::optional<QString>(session_->idToken);
}

QCoro::Task<IdTokenResult> RestAuthClient::getIdTokenResult(bool forceRefresh) {
  const std::optional<QString> token = co_await getIdToken(forceRefresh);
  if (!token) throw authError(QStringLiteral("no-current-user"));
  co_return decodeIdToken(*token);
}

}  // namespace tarvo
