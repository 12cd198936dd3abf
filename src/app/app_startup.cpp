/*
 * Brings the application up in a fixed order and hands back the preferences store, the database
 * and the container built over both. StartupEnvironment supplies the replaceable steps as
 * functions, which production() fills with the helpers above it and short lambdas. runAppStartup
 * awaits the preferences and then the backend before it goes on. The block-time conversion then
 * runs detached beside the remaining steps and shares the preferences store with them, where it
 * keeps its per-user flag.
 */
#include "app/app_startup.h"

#include "app/error_hooks.h"
#include "core/composition/planner_repository_provider.h"
#include "core/session/user_flags.h"
#include "core/theme/app_fonts.h"
#include "core/theme/theme_mode_provider.h"
#include "data/local/connection/app_database.h"
#include "data/repositories/planner_repository.h"
#include "data/services/firebase_bootstrap.h"
#include "platform/firebase/auth/auth_client.h"
#include "platform/firebase/firebase_app.h"
#include "platform/firebase/firestore_clients.h"
#include "platform/log.h"
#include "platform/run_detached.h"
#include "platform/runtime/error_hook.h"

namespace tarvo {
namespace {

// Without an app object there is nobody signed in, which makes the conversion end before it
// touches the cloud.
std::optional<AuthUser> defaultAppUser() {
  FirebaseApp* app = FirebaseApp::app();
  return app ? app->auth().currentUser() : std::nullopt;
}

QCoro::Task<> migrateWithCloudRepository() {
  FirebaseApp* app = FirebaseApp::app();
  // A normal return counts as success for runStartAtMsMigrationOnce, which then sets the flag. In
  // production defaultAppUser has already reported no user when there is no app.
  if (!app) co_return;
  // The app keeps its clients for the rest of the process.
  PlannerRepository repository(std::shared_ptr<AuthClient>(std::shared_ptr<void>(), &app->auth()),
                               std::shared_ptr<FirestoreClients>(std::shared_ptr<void>(), &app->firestore()));
  // The repository is a local of this coroutine, so the conversion is awaited here: handing its
  // task to the caller would destroy the repository while the work still runs.
  QCoro::Task<> conversion = repository.migrateTimeBlocksStartAtMs();
  co_await conversion;
}

QCoro::Task<std::shared_ptr<PreferencesStore>> openUserPreferences() {
  co_return std::make_shared<QSettingsPreferencesStore>(QSettingsPreferencesStore::defaultFilePath());
}

}  // namespace

StartupEnvironment StartupEnvironment::production(QQmlEngine* engine) {
  StartupEnvironment env;
  env.engine = engine;
  env.openPreferences = openUserPreferences;
  env.preferencesName = QStringLiteral("QSettingsPreferencesStore");
  env.backend = &FirebaseBootstrap::shared();
  env.createDatabase = [] { return std::make_shared<AppDatabase>(); };
  env.currentUser = defaultAppUser;
  env.migrateTimeBlocks = migrateWithCloudRepository;
  env.loadFonts = [] { loadBundledFonts(); };
  return env;
}

// The parameters are taken by value because the task runs detached: they live in the coroutine's
// frame, while references could outlive what runAppStartup passed.
QCoro::Task<> runStartAtMsMigrationOnce(std::shared_ptr<PreferencesStore> preferences,
                                        std::function<std::optional<AuthUser>()> currentUser,
                                        std::function<QCoro::Task<>()> migrateTimeBlocks) {
  try {
    const std::optional<AuthUser> user = currentUser();
    if (!user) co_return;
    // The key is made before the wait, so the flag goes to the user the conversion began with,
    // even if another signs in meanwhile.
    const QString key = startAtMsMigrationKey(user->uid);
    if (preferences->getFlag(key).value_or(false)) co_return;
    co_await migrateTimeBlocks();
    // Reached only when the conversion did not throw; setting the flag earlier would keep a failed
    // one from being tried again.
    preferences->setBool(key, true);
  } catch (...) {
    logLine(QStringLiteral("timeBlock migration skipped: ") + runtime::describeError(std::current_exception()));
  }
}

// openPreferences, backend and createDatabase must be set, as they are used unchecked; engine and
// loadFonts may be left empty.
QCoro::Task<StartupResult> runAppStartup(StartupEnvironment env) {
  logLine(QStringLiteral("App bootstrap: begin"));

  // The hooks go in first, so that errors in the later steps already reach the log.
  installUiErrorHook(env.engine);
  installPlatformErrorHook();

  StartupResult result;
  result.preferences = co_await env.openPreferences();
  logLine(QStringLiteral("App bootstrap: %1 ready").arg(env.preferencesName));

  co_await env.backend->ensureInitialized();
  logLine(QStringLiteral("App bootstrap: Firebase ready=") +
          (env.backend->isInitialized() ? QStringLiteral("true") : QStringLiteral("false")));

  result.database = env.createDatabase();
  logLine(QStringLiteral("App bootstrap: AppDatabase ready"));

  // Started after the backend is up, since the user is asked from it.
  runDetached(runStartAtMsMigrationOnce(result.preferences, env.currentUser, env.migrateTimeBlocks),
              QStringLiteral("runStartAtMsMigrationOnce"));

  // Fonts come only from the application's own files; nothing is fetched at run time.
  if (env.loadFonts) env.loadFonts();

  std::vector<ProviderOverride> overrides{
      sharedPrefsProvider.overrideWithValue(result.preferences),
      appDatabaseProvider.overrideWithValue(result.database),
  };
  overrides.insert(overrides.end(), env.testOverrides.begin(), env.testOverrides.end());
  result.container = std::make_shared<ProviderContainer>(std::move(overrides));
  co_return result;
}

}  // namespace tarvo
