/*
 * Signs users in and up, links a Google account, confirms identity again, changes the password and
 * signs out, keeping the local planner store matched to the signed-in user. A sign-in first gets a
 * credential from the backend client, directly or through a browser run, and then goes through
 * ensureSeed, which resets a store owned by someone else before anything is seeded.
 * Reauthentication skips that step, since the user stays the same. Operations are lazy lambdas run
 * by logging wrappers that pass failures on. The service keeps no session of its own: the current
 * user comes from the auth client, and the store's owner from the preferences.
 */
#include "features/auth/services/auth_service.h"

#include "core/composition/planner_repository_provider.h"
#include "core/external_sync/google_calendar_providers.h"
#include "core/session/account_deletion_pending_provider.h"
#include "core/session/auth_providers.h"
#include "core/sync/local_reset.h"
#include "core/sync/migration_gate_ready_provider.h"
#include "core/sync/sync_diagnostics.h"
#include "core/theme/theme_mode_provider.h"
#include "data/local/connection/app_database.h"
#include "data/repositories/local_planner_seed_repository.h"
#include "data/repositories/planner_seed_repository.h"
#include "data/services/firestore_clients_provider.h"
#include "data/services/sync_service.h"
#include "features/account/application/account_profile_providers.h"
#include "features/account/application/deletion_request_provider.h"
#include "features/auth/services/web_sign_in.h"
#include "features/integrations/application/integrations_controller.h"
#include "platform/backend_config_provider.h"
#include "platform/clock_provider.h"
#include "platform/firebase/auth/auth_exception.h"
#include "platform/log.h"
#include "platform/run_detached.h"
#include "platform/runtime/error_hook.h"
#include "platform/url_opener/browser_address_notice.h"
#include "platform/url_opener/url_opener.h"

#include <QFileInfo>

namespace tarvo {

namespace {

const QString kPasswordProvider = QStringLiteral("password");

// Returns the exception instead of throwing it, so that the throw stays visible at each call site.
FirebaseAuthException noCurrentUser() {
  return FirebaseAuthException(QStringLiteral("no-current-user"), QStringLiteral("로그인된 사용자가 없습니다."));
}

// An absent and an empty address both count as no email. The password operations check this before
// they dereference the optional.
bool hasEmail(const AuthUser& user) { return user.email && !user.email->isEmpty(); }

// Runs a sign-in operation with its failure logged under `label`, then passed on.
template <typename Operation>
QCoro::Task<UserCredential> logged(QString label, Operation operation) {
  try {
    // The operation is called inside the try, so an exception thrown before its first suspension
    // is logged too. The lambda lives in this coroutine's frame as a parameter, which keeps its
    // captures valid until the awaited task ends; awaiting a temporary lambda's task elsewhere
    // would lose them.
    QCoro::Task<UserCredential> task = operation();
    co_return co_await task;
  } catch (const FirebaseAuthException& e) {
    logLine(label + QStringLiteral(" failed: [") + e.code() + QStringLiteral("] ") + e.message());
    throw;
  } catch (...) {
    logLine(label + QStringLiteral(" unexpected error: ") + runtime::describeError(std::current_exception()));
    throw;
  }
}

// Re-raises an authentication error as it is and logs any other failure under `label` first.
template <typename Operation>
QCoro::Task<> loggedUnexpected(QString label, Operation operation) {
  try {
    QCoro::Task<> task = operation();
    co_await task;
  } catch (const FirebaseAuthException&) {
    // Authentication errors are expected outcomes, such as a wrong password, and carry their own
    // code to the caller, so no line is written here.
    throw;
  } catch (...) {
    logLine(label + QStringLiteral(" unexpected error: ") + runtime::describeError(std::current_exception()));
    throw;
  }
}

// The access token of "Authorization: Bearer <token>" among the headers, or none.
std::optional<QString> bearerToken(const HttpHeaders& headers) {
  for (const auto& [name, value] : headers) {
    // Header names match in any case, but the scheme must be spelled "Bearer " with its space. The
    // value "Bearer abc" gives "abc" once the seven leading characters are cut; "Bearer " alone
    // gives an empty token, not none.
    if (name.compare("authorization", Qt::CaseInsensitive) == 0 && value.startsWith("Bearer ")) {
      return QString::fromLatin1(value.mid(7));
    }
  }
  return std::nullopt;
}

}  // namespace

// cloudSeed may be null when there is no backend, which ensureSeed handles. localSeed is used
// without a check and must be set.
AuthService::AuthService(Ref ref, std::shared_ptr<AppDatabase> database, std::shared_ptr<PreferencesStore> preferences,
                         std::shared_ptr<const Clock> clock, std::shared_ptr<PlannerSeedRepository> cloudSeed,
                         std::shared_ptr<LocalPlannerSeedRepository> localSeed, Options options)
    : ref_(std::move(ref)),
      database_(std::move(database)),
      preferences_(std::move(preferences)),
      clock_(std::move(clock)),
      cloudSeed_(std::move(cloudSeed)),
      localSeed_(std::move(localSeed)),
      options_(options) {}

AuthService::~AuthService() = default;

// Reads the client anew on each call and turns a missing one into an exception, so callers can use
// the result without a null check. signOut reads the provider itself, because leaving must also
// work without a backend.
std::shared_ptr<AuthClient> AuthService::auth() {
  std::shared_ptr<AuthClient> client = ref_.read(firebaseAuthProvider);
  if (!client) {
    throw FirebaseAuthException(QStringLiteral("app-not-initialized"), QStringLiteral("The backend has not started."));
  }
  return client;
}

// The lambda copies the email and password but holds only a plain pointer to the service, so the
// service must outlive the returned task.
QCoro::Task<UserCredential> AuthService::signInWithEmail(QString email, QString password) {
  return logged(QStringLiteral("Email Sign-In"), [this, email, password]() -> QCoro::Task<UserCredential> {
    QCoro::Task<UserCredential> signIn = auth()->signInWithEmailAndPassword(email, password);
    const UserCredential credential = co_await signIn;
    if (credential.user) {
      // Awaited before the credential is returned, so the caller sees a store that already belongs
      // to this user. If the reset in ensureSeed throws, the whole call fails although the backend
      // session exists.
      QCoro::Task<> seed = ensureSeed(*credential.user, false);
      co_await seed;
    }
    co_return credential;
  });
}

QCoro::Task<UserCredential> AuthService::signUpWithEmail(QString email, QString password) {
  return logged(QStringLiteral("Email Sign-Up"), [this, email, password]() -> QCoro::Task<UserCredential> {
    // Must come before the account is created: once the backend has made an account, nothing here
    // takes it back if the store turns out to be unusable.
    QCoro::Task<> storeCheck = ensureLocalStoreWritable();
    co_await storeCheck;
    QCoro::Task<UserCredential> create = auth()->createUserWithEmailAndPassword(email, password);
    const UserCredential credential = co_await create;
    if (credential.user) {
      QCoro::Task<> seed = ensureSeed(*credential.user, true);
      co_await seed;
    }
    co_return credential;
  });
}

QCoro::Task<> AuthService::ensureLocalStoreWritable() {
  const QString path = database_->filePath();
  // A store without a file path reports an empty folder and skips the file permission check below.
  const QString folder = path.isEmpty() ? QString() : QFileInfo(path).absolutePath();
  QString problem;
  try {
    // An empty job makes the database do a round trip without changing data. A failure is kept as
    // text so that both checks end in the same log line and exception.
    co_await database_->run([](SqlSession&) {});
  } catch (...) {
    problem = runtime::describeError(std::current_exception());
  }
  // Runs only if the database check passed, so the first problem found is the one reported.
  if (problem.isEmpty() && !path.isEmpty() && !QFileInfo(path).isWritable())
    problem = QStringLiteral("the file %1 is read-only").arg(path);
  if (problem.isEmpty()) co_return;
  logLine(QStringLiteral("Email Sign-Up: the local store cannot be written, no account is created: ") + problem);
  throw LocalStoreUnwritableError(folder, problem);
}

QCoro::Task<UserCredential> AuthService::signInWithGoogle() {
  return logged(QStringLiteral("Google Sign-In"), [this]() -> QCoro::Task<UserCredential> {
    logLine(QStringLiteral("Google Sign-In: Developer ID build detected → using Web Google OAuth"));
    QCoro::Task<UserCredential> web = signInWithMacWebOAuth(false, kGoogleProviderId);
    const UserCredential credential = co_await web;
    if (credential.user) {
      // Missing user info or a missing flag counts as an existing account, so in doubt this call
      // does not mark the user local-first.
      const bool isNew = credential.additionalUserInfo && credential.additionalUserInfo->isNewUser.value_or(false);
      QCoro::Task<> seed = ensureSeed(*credential.user, isNew);
      co_await seed;
    }
    co_return credential;
  });
}

// Seeding happens inside the web sign-in, so nothing is left to do here with the credential.
QCoro::Task<UserCredential> AuthService::signInWithApple() {
  logLine(QStringLiteral("Apple Sign-In: Developer ID build detected → using Web Apple OAuth"));
  return signInWithMacWebOAuth(false, kAppleProviderId);
}

QCoro::Task<> AuthService::reauthenticateWithGoogle() {
  return reauthenticateWithWeb(kGoogleProviderId, QStringLiteral("reauthenticateWithGoogle"));
}

QCoro::Task<> AuthService::reauthenticateWithApple() {
  return reauthenticateWithWeb(kAppleProviderId, QStringLiteral("reauthenticateWithApple"));
}

QCoro::Task<> AuthService::reauthenticateWithWeb(QString providerId, QString label) {
  // Checked before the browser opens, so a signed-out user is refused at once. The check is
  // repeated after the browser run, which may take long enough for the session to change.
  if (!auth()->currentUser()) throw noCurrentUser();
  logLine(providerId == kGoogleProviderId
              ? QStringLiteral("Google Reauth: Developer ID build → using Web Google OAuth")
              : QStringLiteral("Apple Reauth: macOS Developer ID detected → using Web Apple OAuth"));
  QCoro::Task<> reauth = loggedUnexpected(label, [this, providerId]() -> QCoro::Task<> {
    // The credential is dropped: the call matters for the renewed session, and its failure is what
    // tells the caller that identity was not confirmed.
    QCoro::Task<UserCredential> web = signInWithMacWebOAuth(true, providerId);
    (void)co_await web;
  });
  co_await reauth;
}

// Runs the browser sign-in and exchanges the custom token it yields for a backend session. With
// reauthenticate set, the token must belong to the current user and no seeding follows; otherwise
// the store is prepared for the user who signed in.
QCoro::Task<UserCredential> AuthService::signInWithMacWebOAuth(bool reauthenticate, QString providerId) {
  const std::shared_ptr<const BackendConfig> config = ref_.read(backendConfigProvider);
  WebSignInOptions web;
  web.pageOrigin = config ? config->signInPageOrigin() : QString();
  web.providerId = providerId;
  web.urlOpener = ref_.read(urlOpenerProvider);
  web.timeout = options_.webSignInTimeout;
  // A browser that does not open leaves the address on screen for copying; it goes when the run ends.
  const std::shared_ptr<BrowserAddressNotice> notice = ref_.read(browserAddressNoticeProvider);
  // Shared by the callback and the guard below, so the address stays valid whichever of them lives
  // longer. An empty URL means that no notice was shown.
  auto shown = std::make_shared<QUrl>();
  web.browserNotOpened = [notice, shown](const QUrl& address) {
    *shown = address;
    notice->show(address);
  };
  // A destructor does the clearing, so the notice goes on success, on an exception and when the
  // coroutine is destroyed while suspended. It passes the address it showed, and does nothing if
  // the browser opened.
  struct ClearNotice {
    std::shared_ptr<BrowserAddressNotice> notice;
    std::shared_ptr<QUrl> shown;
    ~ClearNotice() {
      if (!shown->isEmpty()) notice->clear(*shown);
    }
  } clearNotice{notice, shown};
  QCoro::Task<WebSignInResult> run = runWebSignIn(std::move(web));
  const WebSignInResult result = co_await run;
  // Fetched after the browser run, so the token goes to the client that is current now.
  std::shared_ptr<AuthClient> client = auth();
  if (reauthenticate) {
    const std::optional<AuthUser> user = client->currentUser();
    if (!user) {
      throw FirebaseAuthException(QStringLiteral("no-current-user"),
                                  QStringLiteral("재인증 진행 중 현재 사용자 정보를 찾을 수 없습니다."));
    }
    // Must precede the token sign-in, which would otherwise switch the session to the other
    // account. With "a" signed in, a token for "b" is refused and "a" stays signed in; a token
    // that yields no uid is refused as well.
    if (getUidFromCustomToken(result.customToken) != std::optional<QString>(user->uid)) {
      throw FirebaseAuthException(QStringLiteral("user-mismatch"),
                                  QStringLiteral("재인증된 계정이 현재 로그인된 계정과 다릅니다."));
    }
  }
  QCoro::Task<UserCredential> signIn = client->signInWithCustomToken(result.customToken);
  const UserCredential credential = co_await signIn;
  if (!reauthenticate && credential.user) {
    QCoro::Task<> seed = ensureSeed(*credential.user, result.isNewUser);
    co_await seed;
  }
  co_return credential;
}

QCoro::Task<UserCredential> AuthService::linkGoogleAccount() {
  std::shared_ptr<AuthClient> client = auth();
  // Refused without a log line (a closed account chooser is logged like the backend's errors).
  if (!client->currentUser()) throw noCurrentUser();
  QCoro::Task<UserCredential> link =
      logged(QStringLiteral("Link Google account"), [this, client]() -> QCoro::Task<UserCredential> {
        std::shared_ptr<GoogleSignInClient> google = ref_.read(sharedGoogleSignInProvider);
        QCoro::Task<std::optional<GoogleAccount>> choose = google->signIn();
        const std::optional<GoogleAccount> account = co_await choose;
        const auto cancelled = [] {
          return FirebaseAuthException(QStringLiteral("user-cancelled"),
                                       QStringLiteral("사용자가 Google 계정 선택을 취소했습니다."));
        };
        // The account and the headers can each be absent, and both cases are reported with the
        // same user-cancelled code.
        if (!account) throw cancelled();
        QCoro::Task<std::optional<HttpHeaders>> headers = google->authHeaders();
        const std::optional<HttpHeaders> authHeaders = co_await headers;
        if (!authHeaders) throw cancelled();
        // Both proofs of the Google account: the ID token names the account, the access token is fresh.
        const AuthCredential googleCredential = AuthCredential::google(google->idToken(), bearerToken(*authHeaders));
        QCoro::Task<UserCredential> linking = client->linkWithCredential(googleCredential);
        const UserCredential credential = co_await linking;
        if (credential.user) {
          // Linking keeps the uid, so the store normally has the right owner already and is not
          // reset; the account is not treated as new.
          QCoro::Task<> seed = ensureSeed(*credential.user, false);
          co_await seed;
        }
        co_return credential;
      });
  co_return co_await link;
}

// The preconditions are checked outside the logging wrapper, from cheapest to most specific, so
// each gives its own error code without a request to the backend.
QCoro::Task<> AuthService::changePassword(QString currentPassword, QString newPassword) {
  std::shared_ptr<AuthClient> client = auth();
  const std::optional<AuthUser> user = client->currentUser();
  if (!user) throw noCurrentUser();
  if (!user->hasProvider(kPasswordProvider)) {
    throw FirebaseAuthException(QStringLiteral("password-provider-not-linked"),
                                QStringLiteral("이 계정은 이메일/비밀번호 로그인을 사용하지 않습니다."));
  }
  if (!hasEmail(*user)) {
    throw FirebaseAuthException(QStringLiteral("missing-email"),
                                QStringLiteral("현재 계정의 이메일 정보를 찾을 수 없습니다."));
  }
  QCoro::Task<> change = loggedUnexpected(
      QStringLiteral("Change password"), [client, user, currentPassword, newPassword]() -> QCoro::Task<> {
        // Comes first because the backend wants a recent sign-in for a password change, and
        // because a wrong current password throws here, before the update is tried.
        QCoro::Task<UserCredential> reauth =
            client->reauthenticateWithCredential(AuthCredential::emailPassword(*user->email, currentPassword));
        (void)co_await reauth;
        QCoro::Task<> update = client->updatePassword(newPassword);
        co_await update;
      });
  co_await change;
}

// Unlike changePassword, this does not check that a password provider is linked; it needs only an
// email and leaves the rest to the backend.
QCoro::Task<> AuthService::reauthenticateWithEmail(QString password) {
  std::shared_ptr<AuthClient> client = auth();
  const std::optional<AuthUser> user = client->currentUser();
  if (!user) throw noCurrentUser();
  if (!hasEmail(*user)) {
    throw FirebaseAuthException(QStringLiteral("missing-email"),
                                QStringLiteral("계정 이메일 정보를 찾을 수 없습니다."));
  }
  QCoro::Task<> reauth =
      loggedUnexpected(QStringLiteral("reauthenticateWithEmail"), [client, user, password]() -> QCoro::Task<> {
        QCoro::Task<UserCredential> call =
            client->reauthenticateWithCredential(AuthCredential::emailPassword(*user->email, password));
        (void)co_await call;
      });
  co_await reauth;
}

// Prepares the local store and the seed data after a sign-in. A failed reset or a failed
// local-first mark reaches the caller, while a failed seeding is only logged, so a user can get in
// without a reachable cloud.
QCoro::Task<> AuthService::ensureSeed(AuthUser user, bool isNewUser) {
  // Must run before any seeding, or one user's rows would mix with another's. With owner "a" and
  // user "b" the store is reset; with "a" and "a" it is kept. A store with no recorded owner
  // differs too and is reset.
  if (preferences_->getString(QStringLiteral("current_db_owner_uid")) != user.uid) {
    QCoro::Task<> reset =
        resetLocalPlannerStateForUser(*database_, *preferences_, user.uid, ref_.read(firestoreClientsProvider));
    co_await reset;
  }
  try {
    // Thrown inside the try so that a missing backend takes the same log-and-continue path as a
    // failed request.
    if (!cloudSeed_) throw std::runtime_error("the backend has not started");
    QCoro::Task<> seed = cloudSeed_->ensureInitialData(user);
    co_await seed;
  } catch (...) {
    logLine(QStringLiteral("Firestore ensureInitialData failed (non-blocking): ") +
            runtime::describeError(std::current_exception()));
  }
  if (isNewUser) {
    // Set before the local seeding and outside its try: the mark stays even if the seeding fails,
    // but a failure to write the mark stops the sign-in.
    QCoro::Task<> mark = setUserLocalFirst(preferences_, user.uid);
    co_await mark;
    try {
      QCoro::Task<> seed = localSeed_->ensureInitialData();
      co_await seed;
    } catch (...) {
      logLine(QStringLiteral("Local ensureInitialData failed (non-blocking): ") +
              runtime::describeError(std::current_exception()));
    }
  }
  // A user who left with the calendar export on gets its background flush back.
  ref_.read(integrationsControllerProvider)->afterSignIn(user.uid);
  // Not awaited, so the sign-in does not wait for the diagnostics.
  runDetached(logSyncDiagnostics(ref_.container(), QStringLiteral("auth_post_seed")),
              QStringLiteral("AuthService.postSeedDiagnostics"));
}

// Stops the sync and drops per-user state first, then ends the Google and backend sessions. If a
// step throws, the earlier ones are not undone: the gate flags stay false even when the backend
// sign-out fails.
QCoro::Task<> AuthService::signOut() {
  try {
    // Read up front, because after the backend sign-out there is no current user left to take the
    // uid from.
    const std::optional<AuthUser> leaving = currentAuthUser(ref_);
    ref_.read(syncServiceProvider)->stopRealtimeSync();
    // With both flags back to false, the next sign-in has to pass the migration gate again, and no
    // pending-deletion state carries over to another user.
    ref_.setState(migrationGateReadyProvider, false);
    ref_.setState(accountDeletionPendingProvider, false);
    ref_.invalidate(accountProfileProvider);
    ref_.invalidate(deletionRequestProvider);
    ref_.invalidate(plannerRepositoryProvider);
    QCoro::Task<> google = signOutOfGoogle();
    co_await google;
    // Without a client there is no backend session to end, and the rest of the sign-out still goes
    // on.
    if (const std::shared_ptr<AuthClient> client = ref_.read(firebaseAuthProvider)) {
      QCoro::Task<> backendSignOut = client->signOut();
      co_await backendSignOut;
    }
    // Reached only when the backend sign-out did not throw, so the integrations hear of a
    // departure that really took place.
    if (leaving) ref_.read(integrationsControllerProvider)->afterSignOut(leaving->uid);
  } catch (...) {
    logLine(QStringLiteral("Sign-Out failed: ") + runtime::describeError(std::current_exception()));
    throw;
  }
}

// Swallows every failure, including one from creating the Google client, so a Google problem
// cannot keep the user signed in to the backend.
QCoro::Task<> AuthService::signOutOfGoogle() {
  try {
    const std::shared_ptr<GoogleSignInClient> google = ref_.read(sharedGoogleSignInProvider);
    QCoro::Task<> googleSignOut = google->signOut();
    co_await googleSignOut;
  } catch (...) {
    logLine(QStringLiteral("Google Sign-Out failed (non-blocking): ") +
            runtime::describeError(std::current_exception()));
  }
}

// The dependencies are watched, not just read, so a change in one of them, such as the backend
// clients becoming available, leads to a new service built with them.
const Provider<std::shared_ptr<AuthService>> authServiceProvider(QStringLiteral("authServiceProvider"), [](Ref& ref) {
  std::shared_ptr<AppDatabase> database = ref.watch(appDatabaseProvider);
  std::shared_ptr<PreferencesStore> preferences = ref.watch(sharedPrefsProvider);
  std::shared_ptr<FirestoreClients> clients = ref.watch(firestoreClientsProvider);
  // Both seed repositories keep the clock by reference: the service keeps it alive.
  std::shared_ptr<const Clock> clock = ref.watch(clockProvider);
  // Without clients the cloud seed stays null; sign-in code then logs the missing backend in
  // ensureSeed instead of failing there.
  auto cloudSeed = clients ? std::make_shared<PlannerSeedRepository>(clients, *clock) : nullptr;
  auto localSeed = std::make_shared<LocalPlannerSeedRepository>(*database, *preferences, *clock);
  return std::make_shared<AuthService>(ref, database, preferences, clock, cloudSeed, localSeed,
                                       ref.watch(authServiceOptionsProvider));
});

// Supplies the default options. Because the service provider watches this one, overriding it
// changes settings such as the browser sign-in timeout.
const Provider<AuthService::Options> authServiceOptionsProvider(QStringLiteral("authServiceOptionsProvider"),
                                                                [](Ref&) { return AuthService::Options{}; });

}  // namespace tarvo
