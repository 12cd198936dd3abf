#pragma once

#include "data/services/firebase_bootstrap.h"
#include "platform/firebase/auth/auth_client.h"
#include "platform/firebase/auth/auth_streams.h"

#include <QObject>
#include <QStringList>

#include <functional>

#include <map>
#include <memory>
#include <stdexcept>

namespace tarvo::testing {

// An authentication client for tests of code that follows the signed-in user. signIn/signOut change the
// current user at once and deliver the event to every listener through the event loop, as the real client
// does; a new listener first receives the current user the same way. Claims of the ID token can be set.
// ID tokens are unsigned tokens of the signed-in user in the emulators' form (for the project given to
// setTokenProject, "demo-tarvo-planner" by default), so the Firestore emulator takes them.
// Account operations that the tests do not need fail with std::logic_error.
class FakeAuthClient final : public AuthClient {
 public:
  FakeAuthClient();
  ~FakeAuthClient() override;

  // A user with this uid and e-mail (e-mail none when empty).
  static AuthUser user(const QString& uid, const QString& email = {});

  void signIn(const AuthUser& user);
  void signOutNow();
  void setClaims(Json claims) { claims_ = std::move(claims); }
  // While set, signOut() fails with this text and the user stays signed in.
  void failSignOutWith(std::optional<QString> error) { signOutError_ = std::move(error); }
  void setTokenProject(QString projectId) { tokenProject_ = std::move(projectId); }
  // The service ends the session as the real client reports it: the user is signed out (an auth event)
  // and a notice with `code` goes to the sessionEndedByService listeners (kept when there is none).
  void endSessionByService(const QString& code);
  // While set, reload() and a forced token refresh find the account refused with this code
  // ("user-not-found", ...): the session ends as above and the call fails with that code.
  void refuseAccountWith(std::optional<QString> code) { accountRefusal_ = std::move(code); }
  // The password that re-authentication with the signed-in user's e-mail accepts (compared exactly); any
  // other fails with "wrong-password". Without it re-authentication is not supported.
  std::optional<QString> password;
  int listenerCount() const { return static_cast<int>(listeners_.size()); }
  // The account a custom token signs in (none: the token is refused with "invalid-custom-token"). Without
  // it custom tokens are not supported.
  std::function<std::optional<AuthUser>(const QString& token)> customTokenAccount;
  // What was asked of the client, in order: "signOut", "signInWithCustomToken", "getIdToken(forced)",
  // "getIdToken", "getIdTokenResult(forced)", "getIdTokenResult".
  QStringList operations;

  std::optional<AuthUser> currentUser() const override { return user_; }
  QCoro::Task<> authStateReady() override;
  AuthSubscription authStateChanges(UserListener listener) override;
  AuthSubscription idTokenChanges(UserListener listener) override;
  AuthSubscription sessionEndedByService(SessionEndedListener listener) override;
  QCoro::Task<UserCredential> signInWithEmailAndPassword(const QString&, const QString&) override;
  QCoro::Task<UserCredential> createUserWithEmailAndPassword(const QString&, const QString&) override;
  QCoro::Task<UserCredential> signInWithCustomToken(const QString&) override;
  QCoro::Task<UserCredential> linkWithCredential(const AuthCredential&) override;
  QCoro::Task<UserCredential> reauthenticateWithCredential(const AuthCredential&) override;
  QCoro::Task<> updatePassword(const QString&) override;
  QCoro::Task<> reload() override;
  QCoro::Task<> signOut() override;
  QCoro::Task<std::optional<QString>> getIdToken(bool forceRefresh) override;
  QCoro::Task<IdTokenResult> getIdTokenResult(bool forceRefresh) override;

 private:
  AuthSubscription add(UserListener listener);
  // With a refusal set: ends the session and throws the refusal.
  void checkAccount();
  void deliverToAll();

  QObject context_;
  std::optional<AuthUser> user_;
  Json claims_ = Json::object();
  std::optional<QString> signOutError_;
  std::optional<QString> accountRefusal_;
  SessionEndNotices sessionEnds_{&context_};
  QString tokenProject_ = QStringLiteral("demo-tarvo-planner");
  std::map<int, UserListener> listeners_;
  int nextId_ = 1;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// A backend platform whose start-up succeeds or fails as the test says.
class FakeFirebasePlatform final : public FirebasePlatform {
 public:
  explicit FakeFirebasePlatform(bool succeeds, QString failure = QStringLiteral("no backend settings"))
      : succeeds_(succeeds), failure_(std::move(failure)) {}
  bool hasApps() const override { return false; }
  QCoro::Task<> initializeDefaultApp() override;
  void enableFirestorePersistence() override { persistenceEnabled = true; }
  bool persistenceEnabled = false;

 private:
  bool succeeds_;
  QString failure_;
};

}  // namespace tarvo::testing
