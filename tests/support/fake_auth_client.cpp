/*
 * Holds one signed-in user in user_ and tells listeners about each change of it. Sign-in, sign-out
 * and an end by the service change user_ first and then call deliverToAll(), which queues one call
 * per listener on context_. A test therefore sees the new currentUser() at once, but has to run
 * the event loop before a listener hears of it. Failures are thrown inside coroutines, so they
 * reach the caller when it awaits the task and not at the call.
 */
#include "support/fake_auth_client.h"

#include "platform/firebase/auth/auth_exception.h"
#include "support/emulator_hosts.h"

#include <QMetaObject>

namespace tarvo::testing {
namespace {

std::logic_error unsupported(const char* what) {
  return std::logic_error(std::string("FakeAuthClient does not support ") + what);
}

}  // namespace

FakeAuthClient::FakeAuthClient() = default;

// Queued deliveries and subscription handles hold alive_ weakly and test whether it has expired
// before they touch the client. It is declared as the last member, so it is destroyed before
// listeners_.
FakeAuthClient::~FakeAuthClient() { *alive_ = false; }

AuthUser FakeAuthClient::user(const QString& uid, const QString& email) {
  AuthUser u;
  u.uid = uid;
  if (!email.isEmpty()) u.email = email;
  return u;
}

void FakeAuthClient::signIn(const AuthUser& user) {
  user_ = user;
  // A notice still kept for a listener belongs to the earlier session and would otherwise reach
  // one that subscribes during the new session.
  sessionEnds_.clearPending();
  deliverToAll();
}

void FakeAuthClient::signOutNow() {
  user_.reset();
  deliverToAll();
}

void FakeAuthClient::endSessionByService(const QString& code) {
  if (!user_) return;
  // Copied first because signOutNow() empties user_. The auth event is also queued before the
  // notice is given.
  const QString uid = user_->uid;
  signOutNow();
  sessionEnds_.notify(SessionEndedByService{uid, code});
}

void FakeAuthClient::checkAccount() {
  if (!accountRefusal_ || !user_) return;
  const QString code = *accountRefusal_;
  endSessionByService(code);
  throw FirebaseAuthException(code, QStringLiteral("The service refused the account."));
}

AuthSubscription FakeAuthClient::sessionEndedByService(SessionEndedListener listener) {
  return sessionEnds_.subscribe(std::move(listener));
}

void FakeAuthClient::deliverToAll() {
  // Each delivery carries the user as of this change, so signIn(A) followed by signOutNow() gives
  // two events, A and then none, even if the loop runs only afterwards. The listener is looked up
  // by id at delivery, so one removed meanwhile is skipped.
  for (const auto& [id, listener] : listeners_) {
    std::weak_ptr<bool> alive = alive_;
    const int key = id;
    const std::optional<AuthUser> snapshot = user_;
    QMetaObject::invokeMethod(
        &context_,
        [this, alive, key, snapshot] {
          if (alive.expired()) return;
          auto it = listeners_.find(key);
          if (it != listeners_.end()) it->second(snapshot);
        },
        Qt::QueuedConnection);
  }
}

AuthSubscription FakeAuthClient::add(UserListener listener) {
  const int id = nextId_++;
  listeners_.emplace(id, std::move(listener));
  std::weak_ptr<bool> alive = alive_;
  // The new listener's first event is the user at subscription. If signIn(A) follows before the
  // loop runs, it receives this snapshot first and then A.
  const std::optional<AuthUser> snapshot = user_;
  QMetaObject::invokeMethod(
      &context_,
      [this, alive, id, snapshot] {
        if (alive.expired()) return;
        auto it = listeners_.find(id);
        if (it != listeners_.end()) it->second(snapshot);
      },
      Qt::QueuedConnection);
  return AuthSubscription([this, alive, id] {
    if (!alive.expired()) listeners_.erase(id);
  });
}

QCoro::Task<> FakeAuthClient::authStateReady() { co_return; }
AuthSubscription FakeAuthClient::authStateChanges(UserListener listener) { return add(std::move(listener)); }
AuthSubscription FakeAuthClient::idTokenChanges(UserListener listener) { return add(std::move(listener)); }

QCoro::Task<UserCredential> FakeAuthClient::signInWithEmailAndPassword(const QString&, const QString&) {
  throw unsupported("e-mail sign-in");
  // Never reached, but a co_return makes the function a coroutine, which puts the exception into
  // the task. The other unsupported operations do the same.
  co_return {};
}
QCoro::Task<UserCredential> FakeAuthClient::createUserWithEmailAndPassword(const QString&, const QString&) {
  throw unsupported("account creation");
  co_return {};
}
QCoro::Task<UserCredential> FakeAuthClient::signInWithCustomToken(const QString& token) {
  operations << QStringLiteral("signInWithCustomToken");
  if (!customTokenAccount) throw unsupported("custom tokens");
  const std::optional<AuthUser> account = customTokenAccount(token);
  if (!account)
    throw FirebaseAuthException(QStringLiteral("invalid-custom-token"), QStringLiteral("The custom token is invalid."));
  signIn(*account);
  UserCredential credential;
  credential.user = account;
  co_return credential;
}
QCoro::Task<UserCredential> FakeAuthClient::linkWithCredential(const AuthCredential&) {
  throw unsupported("linking");
  co_return {};
}
QCoro::Task<UserCredential> FakeAuthClient::reauthenticateWithCredential(const AuthCredential& credential) {
  operations << QStringLiteral("reauthenticateWithCredential");
  if (!password || credential.providerId != QStringLiteral("password")) throw unsupported("re-authentication");
  if (!user_) throw FirebaseAuthException(QStringLiteral("no-current-user"), QStringLiteral("No user."));
  // A user without an e-mail counts as having an empty one, so only a credential with an empty
  // e-mail matches.
  if (credential.email != user_->email.value_or(QString()) || credential.password != *password) {
    throw FirebaseAuthException(QStringLiteral("wrong-password"), QStringLiteral("The password is invalid."));
  }
  UserCredential result;
  result.user = user_;
  co_return result;
}
QCoro::Task<> FakeAuthClient::updatePassword(const QString&) {
  throw unsupported("password changes");
  co_return;
}
QCoro::Task<> FakeAuthClient::reload() {
  operations << QStringLiteral("reload");
  checkAccount();
  co_return;
}
QCoro::Task<> FakeAuthClient::signOut() {
  operations << QStringLiteral("signOut");
  // Thrown before signOutNow(), so no listener gets an event. The attempt is already in
  // operations.
  if (signOutError_) throw std::runtime_error(signOutError_->toStdString());
  signOutNow();
  co_return;
}
QCoro::Task<std::optional<QString>> FakeAuthClient::getIdToken(bool forceRefresh) {
  operations << (forceRefresh ? QStringLiteral("getIdToken(forced)") : QStringLiteral("getIdToken"));
  if (forceRefresh) checkAccount();
  // With nobody signed in the result is empty, even for a forced refresh with a refusal set,
  // because checkAccount() returns early without a user.
  if (!user_) co_return std::nullopt;
  co_return emulatorIdToken(user_->uid, tokenProject_, user_->email.value_or(QString()));
}
QCoro::Task<IdTokenResult> FakeAuthClient::getIdTokenResult(bool forceRefresh) {
  operations << (forceRefresh ? QStringLiteral("getIdTokenResult(forced)") : QStringLiteral("getIdTokenResult"));
  if (!user_) throw unsupported("token results with nobody signed in");
  IdTokenResult result;
  result.token = emulatorIdToken(user_->uid, tokenProject_, user_->email.value_or(QString()));
  result.claims = claims_;
  co_return result;
}

QCoro::Task<> FakeFirebasePlatform::initializeDefaultApp() {
  if (!succeeds_) throw std::runtime_error(failure_.toStdString());
  co_return;
}

}  // namespace tarvo::testing
