#pragma once

#include "platform/firebase/auth/auth_types.h"

#include <qcoro/qcorotask.h>

#include <QString>

#include <functional>
#include <optional>
#include <utility>

namespace tarvo {

// A live subscription to one of the client's streams. Destroying it (or calling cancel) stops delivery;
// a cancelled listener is never called again, not even with an event that was already queued.
class AuthSubscription {
 public:
  AuthSubscription() = default;
  explicit AuthSubscription(std::function<void()> cancel) : cancel_(std::move(cancel)) {}
  AuthSubscription(AuthSubscription&& other) noexcept : cancel_(std::exchange(other.cancel_, {})) {}
  AuthSubscription& operator=(AuthSubscription&& other) noexcept {
    if (this != &other) {
      cancel();
      cancel_ = std::exchange(other.cancel_, {});
    }
    return *this;
  }
  AuthSubscription(const AuthSubscription&) = delete;
  AuthSubscription& operator=(const AuthSubscription&) = delete;
  ~AuthSubscription() { cancel(); }

  void cancel() {
    if (cancel_) std::exchange(cancel_, {})();
  }
  bool active() const { return static_cast<bool>(cancel_); }

 private:
  std::function<void()> cancel_;
};

// The service itself ended a session: the account no longer exists ("user-not-found"), is disabled
// ("user-disabled") or its tokens were revoked or expired ("user-token-expired", "invalid-user-token").
struct SessionEndedByService {
  QString uid;
  QString code;
  // The service said the account itself no longer exists; every other code may be a passing refusal (a
  // revoked token, an account disabled for now).
  bool accountGone() const { return code == QStringLiteral("user-not-found"); }
  bool operator==(const SessionEndedByService&) const = default;
};

// At a sign-out the keyring refused to forget the kept session of `uid` (locked, prompt dismissed). The
// user stays signed out (the next start does not use that session), but the entry is still in the keyring.
struct SessionRemovalRefused {
  QString uid;
  bool operator==(const SessionRemovalRefused&) const = default;
};

// Firebase Authentication of one backend app. Every failure is a FirebaseAuthException with the
// service's code. All listeners are called on the thread that owns the client (the main event loop).
class AuthClient {
 public:
  using UserListener = std::function<void(const std::optional<AuthUser>& user)>;
  using SessionEndedListener = std::function<void(const SessionEndedByService& notice)>;
  using SessionRemovalListener = std::function<void(const SessionRemovalRefused& notice)>;

  virtual ~AuthClient() = default;

  // The signed-in user, or none (also none until a saved session has been restored).
  virtual std::optional<AuthUser> currentUser() const = 0;

  // Completes once the session saved by an earlier run has been restored or found absent.
  virtual QCoro::Task<> authStateReady() = 0;

  // Sign-in and sign-out events. A new subscriber first receives the current user (from the event loop,
  // after the saved session has been restored), then every change.
  virtual AuthSubscription authStateChanges(UserListener listener) = 0;
  // As authStateChanges, plus an event after every new ID token (refresh, forced refresh, re-sign-in).
  virtual AuthSubscription idTokenChanges(UserListener listener) = 0;
  // Sessions the service ended (a token refresh, the restore of a saved session or an account lookup was
  // refused); the session is already gone when the listener hears of it. A notice that no listener has
  // heard yet is kept and handed to the next one (from the event loop), so that a listener subscribing
  // after the restore still learns why nobody is signed in. Clients that cannot tell never call it.
  virtual AuthSubscription sessionEndedByService(SessionEndedListener) { return {}; }
  // Kept sessions the keyring refused to remove at a sign-out (or when a start found one of a signed-out
  // user). Kept for the next listener like sessionEndedByService, so it is heard once; a sign-in forgets it.
  virtual AuthSubscription sessionRemovalRefused(SessionRemovalListener) { return {}; }
  // Tries once more to remove the kept session of the signed-out user: true when the keyring no longer
  // holds it (or holds the session of whoever is signed in now), false when it refused again.
  virtual QCoro::Task<bool> retrySessionRemoval() { co_return true; }

  virtual QCoro::Task<UserCredential> signInWithEmailAndPassword(const QString& email, const QString& password) = 0;
  virtual QCoro::Task<UserCredential> createUserWithEmailAndPassword(const QString& email, const QString& password) = 0;
  // Signs in with a backend-minted custom token; the credential carries "is new user".
  virtual QCoro::Task<UserCredential> signInWithCustomToken(const QString& token) = 0;

  // Operations on the signed-in user; "no-current-user" when nobody is signed in.
  virtual QCoro::Task<UserCredential> linkWithCredential(const AuthCredential& credential) = 0;
  // Fails with "user-mismatch" when the credential belongs to another account.
  virtual QCoro::Task<UserCredential> reauthenticateWithCredential(const AuthCredential& credential) = 0;
  virtual QCoro::Task<> updatePassword(const QString& newPassword) = 0;
  // Reads the account again from the service (provider entries, e-mail) and updates currentUser.
  virtual QCoro::Task<> reload() = 0;

  // Signs out and forgets the saved session.
  virtual QCoro::Task<> signOut() = 0;

  // The current ID token (refreshed first when it expires within five minutes or when forced), or none
  // when nobody is signed in.
  virtual QCoro::Task<std::optional<QString>> getIdToken(bool forceRefresh = false) = 0;
  // The decoded ID token with its claims; "no-current-user" when nobody is signed in.
  virtual QCoro::Task<IdTokenResult> getIdTokenResult(bool forceRefresh = false) = 0;
};

// A source of the current ID token for clients of other backend services (document store, functions).
using IdTokenSource = std::function<QCoro::Task<std::optional<QString>>()>;

// The token source of an auth client: the current ID token without a forced refresh. The client must
// outlive every copy of the source.
IdTokenSource idTokenSourceFor(AuthClient& auth);

}  // namespace tarvo
