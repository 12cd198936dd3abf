#pragma once

#include "platform/firebase/auth/auth_client.h"
#include "platform/providers/provider_container.h"

#include <qcoro/qcorotask.h>

#include <QString>

#include <chrono>
#include <memory>
#include <stdexcept>

namespace tarvo {

class AppDatabase;
class Clock;
class LocalPlannerSeedRepository;
class PlannerSeedRepository;
class PreferencesStore;

// The local store cannot be opened for writing (a read-only home, a full or missing data folder): said
// before an account is created, so that none is made that this computer cannot keep.
class LocalStoreUnwritableError : public std::runtime_error {
 public:
  explicit LocalStoreUnwritableError(QString folder, const QString& reason)
      : std::runtime_error(QStringLiteral("The data folder %1 cannot be written: %2").arg(folder, reason).toStdString()),
        folder_(std::move(folder)) {}
  // The folder that holds (or was to hold) the local database.
  const QString& folder() const { return folder_; }

 private:
  QString folder_;
};

struct AuthServiceOptions {
  // How long the browser sign-in waits for the sign-in page to call back.
  std::chrono::milliseconds webSignInTimeout{180'000};
};

// The one place where the application signs users in and out, and prepares the local and cloud stores
// for the user who has just signed in (the seed step). Every failure reaches the caller as an exception;
// the authentication errors keep the service's code (the screens choose their texts by it).
class AuthService {
 public:
  // The seed repositories keep the database, the preferences and the clock by reference: the service
  // holds them alive.
  using Options = AuthServiceOptions;

  AuthService(Ref ref, std::shared_ptr<AppDatabase> database, std::shared_ptr<PreferencesStore> preferences,
              std::shared_ptr<const Clock> clock, std::shared_ptr<PlannerSeedRepository> cloudSeed,
              std::shared_ptr<LocalPlannerSeedRepository> localSeed, Options options = {});
  ~AuthService();

  // Signs in with the texts as given and runs the seed step for an existing account.
  QCoro::Task<UserCredential> signInWithEmail(QString email, QString password);
  // Creates the account and runs the seed step for a new one: the local-first mark and the local seed. The
  // local store is opened first: LocalStoreUnwritableError, and no account, when it cannot be written.
  QCoro::Task<UserCredential> signUpWithEmail(QString email, QString password);
  // Re-authenticates with the current password, then sets the new one. Refused without a signed-in user
  // ("no-current-user"), without the password provider ("password-provider-not-linked") or without an
  // e-mail ("missing-email"), before anything reaches the backend.
  QCoro::Task<> changePassword(QString currentPassword, QString newPassword);
  // Re-authenticates the signed-in user with the password exactly as given.
  QCoro::Task<> reauthenticateWithEmail(QString password);
  // Sign-in with Google or Apple through the browser and the hosted sign-in page (see web_sign_in.h), then
  // the seed step with what the page reported; Google's runs the seed step once more with the credential's
  // own new-user flag.
  QCoro::Task<UserCredential> signInWithGoogle();
  QCoro::Task<UserCredential> signInWithApple();
  // The same browser sign-in for the signed-in user: it signs in afresh only when the page's account is
  // that user ("user-mismatch" otherwise, the session untouched) and runs no seed step.
  QCoro::Task<> reauthenticateWithGoogle();
  QCoro::Task<> reauthenticateWithApple();
  // Links the Google account chosen in the application's Google client to the signed-in user.
  QCoro::Task<UserCredential> linkGoogleAccount();

  // In this order: stops the real-time sync, sets the migration-gate and pending-deletion flags to false,
  // drops the account profile, the deletion request and the repository stack (built again for nobody),
  // signs the Google client out (its refresh token revoked and forgotten; a failure only logged), signs
  // out of Firebase Authentication. Any other failure is logged as "Sign-Out failed: " + error and thrown
  // to the caller; what was done before it stays done.
  QCoro::Task<> signOut();

 private:
  // The seed step: a store of another owner is emptied and handed to the user, the cloud account is
  // seeded (a failure is logged and the step goes on), a new account is marked local-first and gets the
  // local seed; diagnostics are logged in the background.
  QCoro::Task<> ensureSeed(AuthUser user, bool isNewUser);
  QCoro::Task<> signOutOfGoogle();
  // Opens the local database (made when missing) and checks that its file can be written.
  QCoro::Task<> ensureLocalStoreWritable();
  QCoro::Task<UserCredential> signInWithMacWebOAuth(bool reauthenticate, QString providerId);
  QCoro::Task<> reauthenticateWithWeb(QString providerId, QString label);
  std::shared_ptr<AuthClient> auth();

  Ref ref_;
  std::shared_ptr<AppDatabase> database_;
  std::shared_ptr<PreferencesStore> preferences_;
  std::shared_ptr<const Clock> clock_;
  std::shared_ptr<PlannerSeedRepository> cloudSeed_;
  std::shared_ptr<LocalPlannerSeedRepository> localSeed_;
  Options options_;
};

// The application's one AuthService (rebuilt with the local database and the preferences).
extern const Provider<std::shared_ptr<AuthService>> authServiceProvider;
// Its options (tests shorten the browser sign-in's time limit).
extern const Provider<AuthService::Options> authServiceOptionsProvider;

}  // namespace tarvo
