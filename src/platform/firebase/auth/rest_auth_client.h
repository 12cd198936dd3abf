#pragma once

#include "platform/firebase/auth/auth_client.h"
#include "platform/firebase/auth/auth_session_store.h"
#include "platform/firebase/auth/auth_streams.h"
#include "platform/firebase/auth/auth_transport.h"

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <chrono>
#include <memory>

namespace tarvo {

class Clock;
class PreferencesStore;
class SecretStore;

// Firebase Authentication over its public REST protocol (Identity Toolkit and Secure Token), or over the
// Authentication emulator when an emulator host is given (a loopback host only: auth_transport.h). The
// session (user, refresh and ID token) is kept in the secret store across runs (auth_session_store.h);
// without a keyring it lasts for the run only. The parts: this file (sign-in and account operations),
// rest_auth_refresh.cpp (token refresh), auth_transport (exchanges), auth_replies and auth_errors (reading
// answers and refusals), auth_session_store (persistence), auth_streams (listeners).
class RestAuthClient final : public QObject, public AuthClient {
  Q_OBJECT

 public:
  struct Options {
    QString apiKey;
    QString projectId;
    std::optional<QString> emulatorHost;       // "host:port" of the Authentication emulator
    std::shared_ptr<SecretStore> secretStore;  // none: the session lasts for the run only
    const Clock* clock = nullptr;              // none: the system clock
    // Tokens are refreshed this long before they expire (by a timer, and before handing one out).
    std::chrono::milliseconds refreshMargin{std::chrono::minutes(5)};
    std::chrono::milliseconds requestTimeout{std::chrono::seconds(30)};
    // The exchanges with the service; none: the service itself, or the emulator at `emulatorHost`.
    std::shared_ptr<AuthTransport> transport;
    // Where sign-out marks the user as signed out before it touches the keyring (none: no marks). A saved
    // session of a marked user is never restored nor written again, in this process or another, until
    // that user signs in again.
    std::shared_ptr<PreferencesStore> preferences;
    // A run that only uses the kept session (a background task): it never writes the session.
    bool keepsSessionUnwritten = false;
  };

  explicit RestAuthClient(Options options, QObject* parent = nullptr);
  ~RestAuthClient() override;

  // The name under which the session is kept in the secret store.
  QString sessionKey() const;
  // The preference that marks `uid` as signed out.
  static QString signedOutKey(const QString& uid);

  std::optional<AuthUser> currentUser() const override;
  QCoro::Task<> authStateReady() override;
  AuthSubscription authStateChanges(UserListener listener) override;
  AuthSubscription idTokenChanges(UserListener listener) override;
  AuthSubscription sessionEndedByService(SessionEndedListener listener) override;
  AuthSubscription sessionRemovalRefused(SessionRemovalListener listener) override;
  QCoro::Task<bool> retrySessionRemoval() override;

  QCoro::Task<UserCredential> signInWithEmailAndPassword(const QString& email, const QString& password) override;
  QCoro::Task<UserCredential> createUserWithEmailAndPassword(const QString& email, const QString& password) override;
  QCoro::Task<UserCredential> signInWithCustomToken(const QString& token) override;
  QCoro::Task<UserCredential> linkWithCredential(const AuthCredential& credential) override;
  QCoro::Task<UserCredential> reauthenticateWithCredential(const AuthCredential& credential) override;
  QCoro::Task<> updatePassword(const QString& newPassword) override;
  QCoro::Task<> reload() override;
  QCoro::Task<> signOut() override;
  QCoro::Task<std::optional<QString>> getIdToken(bool forceRefresh = false) override;
  QCoro::Task<IdTokenResult> getIdTokenResult(bool forceRefresh = false) override;

 Q_SIGNALS:
  void restoreFinished();
  void refreshFinished();

 private:
  using Session = SavedSession;

  QDateTime now() const;
  QCoro::Task<Json> identityCall(QString method, Json body);
  // Makes the tokens the session of the user they belong to and announces it.
  QCoro::Task<UserCredential> adoptSignIn(AuthTokens tokens, std::optional<bool> isNewUser,
                                          std::optional<QString> providerId);
  void setSession(std::optional<Session> session, bool tokenChanged);
  Session requireSession() const;

  // Token refresh (rest_auth_refresh.cpp).
  void scheduleRefresh();
  void onRefreshDue();
  QCoro::Task<> refreshToken(bool force);
  static bool isFatalForSession(const QString& code);
  // The code a session-ending refusal is announced with: "user-not-found" when the service confirms that
  // the account is gone, else `code` as the refresh gave it.
  QCoro::Task<QString> whyRefused(QString lastIdToken, QString code);
  // Drops the session the service refused (when it is still the one of `uid`), forgets it in the secret
  // store and tells the listeners of sessionEndedByService.
  QCoro::Task<> endSessionRefusedByService(QString uid, QString code);

  // The session kept between runs: the saved user is announced as soon as the secret store gives it, and
  // the service checks it behind that (a refusal ends the session as a later refresh's would).
  QCoro::Task<> restore();
  // Writes the current session to the keyring (none: removes the kept one); false when the keyring refused
  // that removal.
  QCoro::Task<bool> persist();
  bool markedSignedOut(const QString& uid) const;

  Options options_;
  std::shared_ptr<AuthTransport> transport_;
  AuthStreams streams_;
  SessionEndNotices sessionEnds_;
  SessionRemovalNotices removalRefusals_;
  std::optional<AuthSessionStore> sessionStore_;
  std::optional<Session> session_;
  std::optional<QString> lastNotifiedUid_;
  quint64 generation_ = 0;  // grows with every sign-in and sign-out
  bool restored_ = false;
  bool refreshing_ = false;
  std::exception_ptr lastRefreshError_;
  QTimer refreshTimer_;
};

}  // namespace tarvo
