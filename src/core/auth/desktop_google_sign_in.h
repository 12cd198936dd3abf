#pragma once

#include "core/auth/google_sign_in_client.h"
#include "platform/backend_config.h"
#include "platform/firebase/auth/auth_client.h"
#include "platform/secrets/secret_store.h"
#include "platform/url_opener/url_opener.h"

#include <QDateTime>
#include <QObject>
#include <QStringList>
#include <QUrl>

#include <chrono>
#include <memory>
#include <optional>
#include <stdexcept>

class QNetworkAccessManager;

namespace tarvo {

class BrowserAddressNotice;

// A Google sign-in that could not be completed for a reason other than the user's choice: the browser
// could not be opened, the redirect listener could not start, the token endpoint refused the code or could
// not be reached. The message never holds a code, token, state or verifier.
class GoogleSignInError : public std::runtime_error {
 public:
  explicit GoogleSignInError(const QString& message) : std::runtime_error(message.toStdString()) {}
};

// Google sign-in for the desktop: OAuth 2.0 for installed apps in the system browser. The consent page is
// opened through the UrlOpener with PKCE (S256) and a random state; Google redirects to a listener of our
// own on 127.0.0.1 (a free port, closed as soon as the answer came), which compares the state in constant
// time and hands the code over to be exchanged at the token endpoint. The account's refresh token is kept
// in the secret store, so a later run signs in silently; access tokens live in memory only and are
// refreshed shortly before they run out. Nothing that is logged or thrown holds a code, token, state or
// verifier. Everything runs on the main thread.
//
// With a Firebase client given, the Google session belongs to the planner user who connected it: each user
// has a keyring entry of their own (kSecretKey + ":" + uid), a session is used (account, headers, token)
// only while its user is the one signed in, and when that user's session ends in any way (sign-out, a
// session the service ended, another user signing in) their Google session is signed out: its grant
// revoked and its entry removed. Without one (a tool outside any planner session) there is one entry,
// kSecretKey, for the whole application.
class DesktopGoogleSignIn final : public QObject, public GoogleSignInClient {
  Q_OBJECT

 public:
  // The entry in the secret store holding the signed-in account and its refresh token (followed by ":" and
  // the planner user's id when sessions are bound to planner users).
  static inline const QString kSecretKey = QStringLiteral("google_sign_in_account");

  struct Options {
    QString clientId;
    // Desktop clients' "secret" is not confidential; sent with the token requests when set.
    QString clientSecret;
    QUrl authorizationEndpoint;
    QUrl tokenEndpoint;
    QUrl revocationEndpoint;
    // Where the account's e-mail is read when the token answer names none.
    QUrl userInfoEndpoint;
    std::shared_ptr<SecretStore> secretStore;
    std::shared_ptr<UrlOpener> urlOpener;
    // Where the consent page's address is shown for copying when the browser could not be opened (the
    // flow waits on); without it such a flow fails at once.
    std::shared_ptr<BrowserAddressNotice> addressNotice;
    // How long the browser has to come back before the sign-in counts as abandoned.
    std::chrono::milliseconds consentTimeout{180'000};
    // Every request to the token, revocation and user-info endpoints.
    std::chrono::milliseconds requestTimeout{30'000};
    // An access token is refreshed this long before it runs out.
    std::chrono::seconds expiryMargin{60};
    // The planner's Firebase client: binds the Google session to the user signed in there (see above).
    std::shared_ptr<AuthClient> firebaseAuth;
  };

  // The endpoints and client of the deployment (the local stand-in's when its host is set).
  static Options optionsFor(const BackendConfig& config, std::shared_ptr<SecretStore> secretStore,
                            std::shared_ptr<UrlOpener> urlOpener);

  explicit DesktopGoogleSignIn(Options options, QObject* parent = nullptr);
  ~DesktopGoogleSignIn() override;

  std::optional<GoogleAccount> currentUser() const override;
  QCoro::Task<std::optional<GoogleAccount>> signInSilently() override;
  QCoro::Task<std::optional<GoogleAccount>> signIn() override;
  QCoro::Task<bool> requestScopes(QStringList scopes) override;
  QCoro::Task<std::optional<HttpHeaders>> authHeaders() override;
  std::optional<QString> idToken() const override;
  QCoro::Task<> signOut() override;

  // The scopes Google last said the account granted.
  QStringList grantedScopes() const;
  // Signs out the Google session of planner user `uid` (revokes its grant, removes its keyring entry).
  QCoro::Task<> signOutUser(QString uid);

 signals:
  // A token refresh (of a silent sign-in or of authHeaders) ended; callers that waited for it look again.
  void refreshEnded();
  // An interactive sign-in ended; callers that waited for it look again.
  void browserFlowEnded();

 private:
  struct Session {
    QString owner;  // the planner user's id; empty when sessions are not bound
    GoogleAccount account;
    QString refreshToken;
    QStringList scopes;
    QString accessToken;
    QDateTime accessExpiresAt;
    QString idToken;  // memory only, like the access token
  };
  struct TokenAnswer;
  enum class RefreshResult { Refreshed, Refused };

  QCoro::Task<std::optional<GoogleAccount>> browserFlow(QStringList scopes, bool incremental);
  QCoro::Task<std::optional<QString>> awaitConsent(QUrl authorizationUrl, QString redirectUri, QString state);
  QCoro::Task<TokenAnswer> exchangeCode(QString code, QString verifier, QString redirectUri);
  QCoro::Task<RefreshResult> refresh();
  QCoro::Task<RefreshResult> refreshOnce();
  QCoro::Task<TokenAnswer> postToTokenEndpoint(QByteArray form, QString what);
  QCoro::Task<std::optional<QString>> emailOf(const TokenAnswer& answer);
  QCoro::Task<> keep(const Session& session);
  QCoro::Task<> forget(QString reason);
  bool accessTokenFresh() const;
  // The planner user whose session may be used now: empty text when sessions are not bound, none when
  // nobody is signed in to the planner.
  std::optional<QString> ownerNow() const;
  QString keyFor(const QString& owner) const;
  // A session of the user signed in now.
  bool sessionUsable() const;
  void onPlannerUser(const std::optional<AuthUser>& user);
  void checkEndpoint(const QUrl& url) const;

  Options options_;
  QNetworkAccessManager* network_;
  std::optional<Session> session_;
  bool refreshing_ = false;
  bool browserFlowRunning_ = false;
  AuthSubscription plannerUsers_;
  bool heardPlannerUser_ = false;
  std::optional<QString> plannerUid_;
};

}  // namespace tarvo
