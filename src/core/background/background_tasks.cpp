/*
 * Runs one scheduled task from start to exit: the completed element starts the dispatcher, which
 * picks the calendar queue flush or the widget refresh by task name. Both find out who is signed
 * in before they open a database connection, and close it again before a failure goes to the log.
 * The production parts hold factories for the user, the preferences and the Google client, so
 * these are looked up only when a task reaches them, after the backend has started.
 */
#include "core/background/background_tasks.h"

#include "core/composition/planner_repository_provider.h"
#include "core/external_sync/google_calendar_providers.h"
#include "core/session/demo_personas.h"
#include "core/widget_bridge/widget_bridge_service.h"
#include "data/local/connection/schema_migrations.h"
#include "data/repositories/local_planner_repository.h"
#include "platform/firebase/firebase_app.h"
#include "platform/log.h"
#include "platform/run_detached.h"
#include "platform/runtime/error_hook.h"

#include <QCoreApplication>

namespace tarvo {

namespace {

// Call only from a catch block: the text comes from std::current_exception(), which is null
// elsewhere.
void logFailure(const QString& where) {
  logLine(where + QStringLiteral(" failed: ") + runtime::describeError(std::current_exception()) +
          QStringLiteral("\n") + where);
}

// The signed-in user who is not a demo account, once the backend has started; none otherwise.
QCoro::Task<std::optional<AuthUser>> signedInPlannerUser(BackgroundTaskParts& parts) {
  co_await parts.backend->ensureInitialized();
  // A failed start gives none just as a missing user does; refreshWidget asks isInitialized()
  // again to tell them apart.
  if (!parts.backend->isInitialized()) co_return std::nullopt;
  const std::optional<AuthUser> user = co_await parts.currentUser();
  if (!user || DemoPersonaTable::fromConfig(*parts.config).isDemoAccount(user->email, user->uid))
    co_return std::nullopt;
  co_return user;
}

// Holds the database and parts by reference, so the caller must await it to the end before closing
// either.
QCoro::Task<> flushQueueWith(AppDatabase& database, const BackgroundTaskParts& parts,
                             std::shared_ptr<PreferencesStore> preferences, QString uid) {
  auto local = std::make_shared<LocalPlannerRepository>(database, *parts.clock);
  auto adapter = std::make_shared<GoogleCalendarAdapter>(parts.googleSignIn(), parts.config->googleApisBase());
  AppDatabase* db = &database;
  std::shared_ptr<const Clock> clock = parts.clock;
  adapter->setBlockReader([db, clock](QString id) { return readStoredTimeBlock(*db, std::move(id), *clock); });
  GoogleCalendarSyncWorker::Parts worker;
  worker.queue = std::make_shared<ExternalSyncQueueStore>(database);
  // An aliasing pointer with an empty owner: it never deletes the database, which belongs to the
  // caller's scope.
  worker.database = std::shared_ptr<AppDatabase>(std::shared_ptr<void>(), db);
  worker.repository = local;
  worker.adapter = adapter;
  worker.reconnect = std::make_shared<GoogleCalendarReconnectStore>(std::move(preferences));
  worker.currentUid = [uid] { return std::optional<QString>(uid); };
  worker.clock = parts.clock;
  worker.sleep = parts.sleep;
  GoogleCalendarSyncWorker flusher(std::move(worker));
  co_await flusher.flushQueue();
}

QCoro::Task<> refreshWidget(BackgroundTaskParts parts) {
  WidgetBridgeService service(parts.widgetBridge, parts.config->widgetAppGroup);
  try {
    const std::optional<AuthUser> user = co_await signedInPlannerUser(parts);
    // Without this check a failed start would look like a sign-out and clear the snapshot.
    if (!parts.backend->isInitialized()) co_return;
    if (!user) {
      co_await service.clearSnapshot();
      co_return;
    }
    AppDatabase database(parts.databaseFile);
    // Read once, so the day queried and the snapshot's time agree: a run starting at 23:59:59 on
    // the 4th reads and writes the 4th, even if it ends on the 5th.
    const QDateTime now = parts.clock->now();
    std::exception_ptr error;
    QList<PlannerTimeBlock> blocks;
    try {
      LocalPlannerRepository local(database, *parts.clock);
      blocks = co_await local.getTimeBlocksForDay(now.date());
    } catch (...) {
      // A catch handler cannot co_await, so the error is kept until the connection is closed, then
      // rethrown to the outer catch. The snapshot is not rewritten after a failed read.
      error = std::current_exception();
    }
    co_await database.close();
    if (error) std::rethrow_exception(error);
    co_await service.writeTodaySnapshot(blocks, now);
  } catch (...) {
    logFailure(QStringLiteral("widgetRefreshCallbackDispatcher"));
  }
}

}  // namespace

BackgroundTaskParts BackgroundTaskParts::production() {
  BackgroundTaskParts parts;
  parts.backend = &FirebaseBootstrap::shared();
  parts.currentUser = []() -> QCoro::Task<std::optional<AuthUser>> {
    FirebaseApp* app = FirebaseApp::app();
    if (!app) co_return std::nullopt;
    co_await app->auth().authStateReady();
    co_return app->auth().currentUser();
  };
  parts.openPreferences = [] {
    return std::make_shared<QSettingsPreferencesStore>(QSettingsPreferencesStore::defaultFilePath());
  };
  parts.databaseFile = defaultDatabasePath();
  auto config = std::make_shared<const BackendConfig>(BackendConfig::load());
  parts.config = config;
  // The app is looked up at the call, not here, where the backend may not have started and the
  // session would not be bound to the planner user.
  parts.googleSignIn = [config] {
    FirebaseApp* app = FirebaseApp::app();
    // The app keeps its client for the rest of the process.
    std::shared_ptr<AuthClient> auth =
        app ? std::shared_ptr<AuthClient>(std::shared_ptr<void>(), &app->auth()) : nullptr;
    return makeGoogleSignIn(*config, std::make_shared<SystemUrlOpener>(), auth);
  };
  parts.widgetBridge = std::make_shared<HomeWidgetBridge>(QCoreApplication::arguments());
  parts.clock = std::shared_ptr<const Clock>(&systemClock(), [](const Clock*) {});
  return parts;
}

QCoro::Task<> runGoogleCalendarSyncBackgroundTask(BackgroundTaskParts parts) {
  try {
    const std::optional<AuthUser> user = co_await signedInPlannerUser(parts);
    if (!user) co_return;
    const std::shared_ptr<PreferencesStore> preferences = parts.openPreferences();
    if (!isUserLocalFirst(*preferences, user->uid)) co_return;
    // The running application writes this queue itself; the run leaves it alone.
    CalendarWriterLock lock(parts.databaseFile);
    // The lock is declared before the database, so it is released only after the connection object
    // is gone.
    if (!lock.hold()) co_return;
    AppDatabase database(parts.databaseFile);
    std::exception_ptr error;
    try {
      co_await flushQueueWith(database, parts, preferences, user->uid);
    } catch (...) {
      error = std::current_exception();
    }
    co_await database.close();
    if (error) std::rethrow_exception(error);
  } catch (...) {
    logLine(QStringLiteral("runGoogleCalendarSyncBackgroundTask failed: ") +
            runtime::describeError(std::current_exception()));
  }
}

QCoro::Task<> widgetRefreshCallbackDispatcher(QString taskName, BackgroundTaskParts parts) {
  if (taskName == parts.config->calendarSyncTaskName) {
    co_await runGoogleCalendarSyncBackgroundTask(std::move(parts));
  } else {
    co_await refreshWidget(std::move(parts));
  }
}

BackgroundTaskRun::~BackgroundTaskRun() = default;

void BackgroundTaskRun::componentComplete() {
  const QString task = taskName_;
  // The name is passed as a parameter, not captured: the lambda is a temporary, and its captures
  // would be gone once the coroutine resumed after a suspension.
  runDetached(
      [](QString name) -> QCoro::Task<> {
        logLine(QStringLiteral("Background task: ") + name);
        co_await widgetRefreshCallbackDispatcher(name, BackgroundTaskParts::production());
        QCoreApplication::exit(0);
      }(task),
      QStringLiteral("background task"));
}

}  // namespace tarvo
