/*
 * Keeps the current session in memory, reaches the service through the transport, tells the
 * listeners and stores the session for the next run. The constructor starts restore(), and the
 * account operations wait for its end in authStateReady() before they use session_. Answers with
 * the tokens of a sign-in or account change go to adoptSignIn(), which replaces the session
 * through setSession() and then calls persist(). Other calls can run during a co_await, so
 * session_ is read again after one, and a QPointer tells whether the client still exists.
 */
#include "platform/firebase/auth/rest_auth_client.h"

#include "platform/clock.h"
#include "platform/firebase/auth/auth_errors.h"
#include "platform/firebase/auth/auth_exception.h"
#include "platform/firebase/auth/id_token.h"
#include "platform/log.h"
#include "platform/preferences.h"
#include "platform/run_detached.h"
#include "platform/secrets/secret_store.h"

#include <qcoro/qcorosignal.h>

#include <QUrl>

namespace tarvo {

// Members are initialized in the order of their declaration, so options_ has to stay declared
// before transport_, which reads it here.
RestAuthClient::RestAuthClient(Options options, QObject* parent)
    : QObject(parent),
      options_(std::move(options)),
      transport_(options_.transport ? options_.transport
                                    : std::make_shared<AuthTransport>(options_.apiKey, options_.emulatorHost, this)),
      streams_(this, [this] { return currentUser(); }),
      sessionEnds_(this),
      removalRefusals_(this) {
  // Without a secret store sessionStore_ stays empty, and the session lives in memory only.
  if (options_.secretStore) sessionStore_.emplace(options_.secretStore, sessionKey());
  refreshTimer_.setSingleShot(true);
  connect(&refreshTimer_, &QTimer::timeout, this, &RestAuthClient::onRefreshDue);
  QPointer<RestAuthClient> self(this);
  // The lambda captures nothing and gets the pointer as a parameter: parameters are copied into
  // the coroutine, while captures would be gone with the lambda object at the first suspension.
  runDetached(
      [](QPointer<RestAuthClient> client) -> QCoro::Task<> {
        if (client) co_await client->restore();
      }(self),
      QStringLiteral("FirebaseAuth session restore"));
}

RestAuthClient::~RestAuthClient() = default;

// Project "demo" gives "firebase-auth-session:demo", and with an emulator
// "firebase-auth-session:demo:emulator", so the two kinds of session do not overwrite each other.
QString RestAuthClient::sessionKey() const {
  return QStringLiteral("firebase-auth-session:%1%2")
      .arg(options_.projectId, options_.emulatorHost ? QStringLiteral(":emulator") : QString());
}

QDateTime RestAuthClient::now() const {
  return (options_.clock ? options_.clock->now() : QDateTime::currentDateTimeUtc()).toUTC();
}

QCoro::Task<Json> RestAuthClient::identityCall(QString method, Json body) {
  co_return co_await transport_->identityCall(method, body, options_.requestTimeout);
}

std::optional<AuthUser> RestAuthClient::currentUser() const {
  if (!session_) return std::nullopt;
  return session_->user;
}

// restore() sets restored_ before it emits restoreFinished, so a caller that still sees false here
// is ahead of the signal and does not wait for one already sent.
QCoro::Task<> RestAuthClient::authStateReady() {
  if (restored_) co_return;
  co_await qCoro(this, &RestAuthClient::restoreFinished);
}

// Returns a copy, so the caller's values stay the same across a co_await even if session_ is
// replaced or cleared.
RestAuthClient::Session RestAuthClient::requireSession() const {
  if (!session_) throw authError(QStringLiteral("no-current-user"));
  return *session_;
}

// ---- streams ----------------------------------------------------------------------------------------

AuthSubscription RestAuthClient::authStateChanges(UserListener listener) {
  // Until the session is restored, the first delivery is left to the notify(true) in restore().
  // Otherwise a listener could hear "no user" while the saved one is still loading.
  return streams_.subscribe(false, std::move(listener), restored_);
}

AuthSubscription RestAuthClient::idTokenChanges(UserListener listener) {
  return streams_.subscribe(true, std::move(listener), restored_);
}

AuthSubscription RestAuthClient::sessionEndedByService(SessionEndedListener listener) {
  return sessionEnds_.subscribe(std::move(listener));
}

AuthSubscription RestAuthClient::sessionRemovalRefused(SessionRemovalListener listener) {
  return removalRefusals_.subscribe(std::move(listener));
}

// Auth-state listeners are told only when the uid differs from the last one recorded: new tokens
// for the same account reach just the id-token listeners, while a sign-out (uid to none) reaches
// both kinds. session_ and lastNotifiedUid_ are set before the notification, because listeners may
// read the user or change the session from inside their call.
void RestAuthClient::setSession(std::optional<Session> session, bool tokenChanged) {
  session_ = std::move(session);
  scheduleRefresh();
  const std::optional<QString> uid = session_ ? std::optional<QString>(session_->user.uid) : std::nullopt;
  const bool authStateChanged = uid != lastNotifiedUid_;
  lastNotifiedUid_ = uid;
  if (restored_ && (authStateChanged || tokenChanged)) streams_.notify(authStateChanged);
}

// ---- the session kept between runs ------------------------------------------------------------------

QCoro::Task<> RestAuthClient::restore() {
  QPointer<RestAuthClient> self(this);
  std::optional<Session> saved;
  if (sessionStore_) {
    // The copy shares its state with sessionStore_ and lives in the coroutine, so it stays usable
    // when the client is destroyed during the wait.
    AuthSessionStore store = *sessionStore_;
    saved = co_await store.load();
    if (!self) co_return;
    if (saved && markedSignedOut(saved->user.uid)) {
      // The user signed out and the keyring kept the entry (it refused the removal then): it is not used,
      // and its removal is tried again.
      logLine(QStringLiteral("FirebaseAuth: the saved sign-in belongs to a user who signed out; it is not used"));
      const QString uid = saved->user.uid;
      saved.reset();
      // With keepsSessionUnwritten the stale entry is ignored but left in place, as persist() also
      // writes nothing then.
      if (!options_.keepsSessionUnwritten) {
        const bool removed = co_await store.save(std::nullopt);
        if (!self) co_return;
        if (!removed) removalRefusals_.notify({uid});
      }
    }
  }
  if (!self) co_return;
  // A session that was set while the store was being read wins over the saved one.
  const bool adopted = saved && !session_;
  if (adopted) {
    // Set directly rather than through setSession(): the announcement follows below for everyone,
    // and the refresh is started at once instead of being scheduled.
    session_ = *saved;
    lastNotifiedUid_ = saved->user.uid;
  }
  // Has to come before the notification and the signal, since code they run may call
  // authStateReady() and would otherwise wait.
  restored_ = true;
  // The saved user is announced at once, as the service's own clients do; everyone who subscribed while
  // the session was loading hears it now.
  streams_.notify(true);
  // Resumes the calls waiting in authStateReady(). Their code may delete this client, so `self` is
  // checked again before members are used.
  Q_EMIT restoreFinished();
  if (!self) co_return;
  // Then the service is asked whether the session still holds: a refusal ends it (sessionEndedByService),
  // offline the saved user stays and the refresh is tried again later.
  if (adopted) {
    onRefreshDue();
  } else {
    scheduleRefresh();
  }
}

QString RestAuthClient::signedOutKey(const QString& uid) { return QStringLiteral("auth_signed_out_") + uid; }

// Without preferences no marks are kept, and nobody counts as signed out.
bool RestAuthClient::markedSignedOut(const QString& uid) const {
  if (!options_.preferences) return false;
  try {
    return options_.preferences->getBool(signedOutKey(uid)).value_or(false);
  } catch (const std::exception&) {
    return true;  // a mark that cannot be read is taken as set: a sign-out is never undone by doubt
  }
}

// Brings the store in line with session_: a session is written, none removes the entry. The result
// is false only when a removal was refused; the early returns give true because there is nothing
// to ask again.
QCoro::Task<bool> RestAuthClient::persist() {
  if (!sessionStore_ || options_.keepsSessionUnwritten) co_return true;
  QPointer<RestAuthClient> self(this);
  // The copy is what gets written and is compared with session_ afterwards. If the user signs out
  // while a session is being saved, the two differ, and the second round removes the entry just
  // written; the caller gets the result of that last round.
  const std::optional<Session> snapshot = session_;
  // A user marked signed out (here or by another run) is not written back.
  if (snapshot && markedSignedOut(snapshot->user.uid)) co_return true;
  AuthSessionStore store = *sessionStore_;
  const bool done = co_await store.save(snapshot);
  if (!self) co_return done;
  // A newer state may have been set while the store was written; write that one too.
  if (snapshot != session_) co_return co_await persist();
  co_return done;
}

// ---- sign-in and account operations -----------------------------------------------------------------

QCoro::Task<UserCredential> RestAuthClient::adoptSignIn(AuthTokens tokens, std::optional<bool> isNewUser,
                                                        std::optional<QString> providerId) {
  // The lookup comes before any change, so when it fails the previous session stays as it was.
  const AuthUser user = co_await transport_->lookupUser(tokens.idToken, options_.requestTimeout);
  Session s;
  s.user = user;
  s.idToken = tokens.idToken;
  s.refreshToken = tokens.refreshToken;
  // The lifetime counts from the client's own clock: an answer read at 12:00:00 with 3600 seconds
  // expires at 13:00:00.
  s.expiresAt = now().addSecs(tokens.expiresInSeconds);
  ++generation_;
  sessionEnds_.clearPending();
  removalRefusals_.clearPending();
  // Signing in again lifts the user's sign-out mark.
  if (options_.preferences) options_.preferences->remove(signedOutKey(user.uid));
  setSession(s, true);
  // The sign-out mark must be gone by now, because persist() writes nothing for a marked user.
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
  // A password sign-in works only for an existing account, so isNewUser is false without asking
  // the answer.
  co_return co_await adoptSignIn(tokensFromReply(answer, TokenReplyForm::identityToolkit), false, kPasswordProviderId);
}

QCoro::Task<UserCredential> RestAuthClient::createUserWithEmailAndPassword(const QString& email,
                                                                           const QString& password) {
  co_await authStateReady();
  const Json answer =
      co_await identityCall(QStringLiteral("accounts:signUp"),
                            Json{{"email", toStd(email)}, {"password", toStd(password)}, {"returnSecureToken", true}});
  co_return co_await adoptSignIn(tokensFromReply(answer, TokenReplyForm::identityToolkit), true, kPasswordProviderId);
}

QCoro::Task<UserCredential> RestAuthClient::signInWithCustomToken(const QString& token) {
  co_await authStateReady();
  const Json answer = co_await identityCall(QStringLiteral("accounts:signInWithCustomToken"),
                                            Json{{"token", toStd(token)}, {"returnSecureToken", true}});
  // A custom token may create the account, so here the answer itself has to say whether the user
  // is new.
  co_return co_await adoptSignIn(tokensFromReply(answer, TokenReplyForm::identityToolkit), isNewUserIn(answer),
                                 std::nullopt);
}

namespace {

// Builds a form-encoded text that travels as one string inside the JSON body, so its values need
// their own percent-encoding. An ID token "abc" alone gives "id_token=abc&providerId=google.com";
// the provider comes last, so no "&" is left over.
QString idpPostBody(const AuthCredential& credential) {
  QByteArray body;
  if (credential.idToken) body += "id_token=" + QUrl::toPercentEncoding(*credential.idToken) + "&";
  if (credential.accessToken) body += "access_token=" + QUrl::toPercentEncoding(*credential.accessToken) + "&";
  body += "providerId=" + QUrl::toPercentEncoding(credential.providerId);
  return QString::fromLatin1(body);
}

}  // namespace

QCoro::Task<UserCredential> RestAuthClient::linkWithCredential(const AuthCredential& credentialIn) {
  co_await authStateReady();
  const AuthCredential credential = credentialIn;
  Session session = requireSession();
  // Checked against the account as known locally, before any request is sent.
  if (session.user.hasProvider(credential.providerId)) throw authError(QStringLiteral("provider-already-linked"));
  co_await refreshToken(false);
  // Read again because the refresh may have replaced the ID token, or the session may have ended
  // during the wait.
  session = requireSession();
  Json answer;
  if (credential.providerId == kPasswordProviderId) {
    answer = co_await identityCall(QStringLiteral("accounts:update"), Json{{"idToken", toStd(session.idToken)},
                                                                           {"email", toStd(credential.email)},
                                                                           {"password", toStd(credential.password)},
                                                                           {"returnSecureToken", true}});
  } else {
    // The session's ID token in the body makes this a link to the current account; without it the
    // same method is a plain sign-in, as reauthenticateWithCredential() uses it.
    answer = co_await identityCall(QStringLiteral("accounts:signInWithIdp"),
                                   Json{{"requestUri", "http://localhost"},
                                        {"postBody", toStd(idpPostBody(credential))},
                                        {"idToken", toStd(session.idToken)},
                                        {"returnSecureToken", true},
                                        {"returnIdpCredential", true}});
    // This method can refuse within an answer of success status, which post() lets through, so the
    // answer is checked before its tokens are read.
    throwIfIdpAnswerRefuses(answer);
  }
  const std::optional<bool> isNewUser = isNewUserIn(answer).value_or(false);
  co_return co_await adoptSignIn(tokensFromReply(answer, TokenReplyForm::identityToolkit), isNewUser,
                                 credential.providerId);
}

QCoro::Task<UserCredential> RestAuthClient::reauthenticateWithCredential(const AuthCredential& credentialIn) {
  co_await authStateReady();
  const AuthCredential credential = credentialIn;
  // Remembers who was signed in at the start, for the comparison once the service has answered.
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
      throwIfIdpAnswerRefuses(answer);
    }
  } catch (const FirebaseAuthException& e) {
    // An unknown account cannot be the signed-in one.
    if (e.code() == QStringLiteral("user-not-found")) throw authError(QStringLiteral("user-mismatch"));
    throw;
  }
  const AuthTokens tokens = tokensFromReply(answer, TokenReplyForm::identityToolkit);
  // The credential must belong to the account signed in at the start, and that account must still
  // be signed in. If A is signed in and the credential opens B, localId is B, the call fails and
  // A's session stays untouched.
  if (tokens.localId != session.user.uid || !session_ || session_->user.uid != session.user.uid) {
    throw authError(QStringLiteral("user-mismatch"));
  }
  co_return co_await adoptSignIn(tokens, false, credential.providerId);
}

QCoro::Task<> RestAuthClient::updatePassword(const QString& newPassword) {
  co_await authStateReady();
  // Called for its exception alone: without a user the operation ends before any request.
  requireSession();
  co_await refreshToken(false);
  const Session session = requireSession();
  const Json answer = co_await identityCall(
      QStringLiteral("accounts:update"),
      Json{{"idToken", toStd(session.idToken)}, {"password", toStd(newPassword)}, {"returnSecureToken", true}});
  // The service ends older refresh tokens when the password changes, so the new pair has to
  // replace the session's tokens or the next refresh would be refused.
  co_await adoptSignIn(tokensFromReply(answer, TokenReplyForm::identityToolkit), false, kPasswordProviderId);
}

QCoro::Task<> RestAuthClient::reload() {
  co_await authStateReady();
  requireSession();
  co_await refreshToken(false);
  const Session session = requireSession();
  QPointer<RestAuthClient> self(this);
  AuthUser user;
  // C++ allows no co_await inside a catch handler, so the error is kept here and dealt with after
  // the block.
  std::exception_ptr refusal;
  QString refusalCode;
  try {
    user = co_await transport_->lookupUser(session.idToken, options_.requestTimeout);
  } catch (const FirebaseAuthException& e) {
    // Errors that do not end a session, and any error once the client is gone, go straight to the
    // caller and leave the session alone.
    if (!self || !isFatalForSession(e.code())) throw;
    refusal = std::current_exception();
    refusalCode = e.code();
  }
  if (refusal) {
    // The account is gone (or disabled): the session ends as when a refresh is refused.
    co_await endSessionRefusedByService(session.user.uid, refusalCode);
    // The caller still gets the service's own error, after the session has been ended.
    std::rethrow_exception(refusal);
  }
  if (!self) co_return;
  // The answer is used only if the same user is still signed in. It goes into session_ directly,
  // so a reload changes what currentUser() returns without telling the streams.
  if (session_ && session_->user.uid == user.uid) {
    session_->user = user;
    co_await persist();
  }
}

QCoro::Task<> RestAuthClient::signOut() {
  co_await authStateReady();
  // The mark comes first: should the keyring refuse the removal below, or a refresh of another run write
  // the session again, no later start signs this user back in.
  const std::optional<QString> uid = session_ ? std::optional<QString>(session_->user.uid) : std::nullopt;
  if (uid && options_.preferences) options_.preferences->setBool(signedOutKey(*uid), true);
  ++generation_;
  // The user is signed out in memory, and listeners hear it, before the keyring is asked; a slow
  // or refused removal does not delay that.
  setSession(std::nullopt, true);
  QPointer<RestAuthClient> self(this);
  const bool removed = co_await persist();
  // A refusal is reported only while nobody is signed in: after a new sign-in the entry belongs to
  // that session.
  if (self && !removed && uid && !session_) removalRefusals_.notify({*uid});
}

QCoro::Task<bool> RestAuthClient::retrySessionRemoval() {
  co_await authStateReady();
  // Whoever signed in since owns the entry now: the old session is gone with it.
  if (session_) co_return true;
  // With no session persist() is a removal, and false means that the keyring refused once more.
  co_return co_await persist();
}

QCoro::Task<std::optional<QString>> RestAuthClient::getIdToken(bool forceRefresh) {
  co_await authStateReady();
  if (!session_) co_return std::nullopt;
  try {
    co_await refreshToken(forceRefresh);
  } catch (const FirebaseAuthException& e) {
    // Offline with a token that is still valid: hand that one out.
    const bool stillValid = session_ && session_->expiresAt.isValid() && now() < session_->expiresAt;
    // With a token valid until 13:00, a network failure at 12:57 is swallowed and the present
    // token returned. At 13:01, with a forced refresh or for another error, the exception goes on
    // to the caller.
    if (forceRefresh || e.code() != QStringLiteral("network-request-failed") || !stillValid) throw;
  }
  // The session may have ended during the refresh.
  if (!session_) co_return std::nullopt;
  // A copy: QCoro moves from an lvalue handed to co_return when its type differs from the task's.
  co_return std::optional<QString>(session_->idToken);
}

QCoro::Task<IdTokenResult> RestAuthClient::getIdTokenResult(bool forceRefresh) {
  const std::optional<QString> token = co_await getIdToken(forceRefresh);
  // Unlike getIdToken(), which returns none without a user, this throws, as there is no token to
  // decode.
  if (!token) throw authError(QStringLiteral("no-current-user"));
  co_return decodeIdToken(*token);
}

}  // namespace tarvo
