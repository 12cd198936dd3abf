/*
 * Builds the planner repository stack for the signed-in user and supplies the function that
 * refreshes the home-screen widget. The stack grows from the inside out: a cloud or local-first
 * repository is made first, then handed to a helper that wraps it in further layers. Which layers
 * apply is decided at build time from the user, the demo table and a stored flag. The callbacks
 * given to the layers look up the signed-in user again at each call. The refresh function resolves
 * the provider on every run, so it reads through the stack current at that moment.
 */
#include "core/composition/planner_repository_provider.h"

#include "core/composition/google_calendar_syncing_planner_repository.h"
#include "core/composition/widget_bridging_planner_repository.h"
#include "core/external_sync/google_calendar_providers.h"
#include "core/session/auth_providers.h"
#include "core/session/demo_persona_table_provider.h"
#include "core/theme/theme_mode_provider.h"
#include "core/widget_bridge/widget_bridge_service.h"
#include "data/local/connection/app_database.h"
#include "data/repositories/local_planner_repository.h"
#include "data/repositories/planner_repository.h"
#include "data/repositories/read_only_planner_repository.h"
#include "data/repositories/synced_planner_repository.h"
#include "data/services/firebase_bootstrap_provider.h"
#include "data/services/firestore_clients_provider.h"
#include "data/services/server_clock_provider.h"
#include "data/services/sync_service.h"
#include "platform/clock_provider.h"

namespace tarvo {

QString localFirstKeyForUid(const QString& uid) { return QStringLiteral("is_local_first_user_") + uid; }

bool isUserLocalFirst(PreferencesStore& preferences, const QString& uid) {
  return preferences.getFlag(localFirstKeyForUid(uid)).value_or(false);
}

// The parameters are taken by value so that the coroutine owns them. Storing the flag does not by
// itself switch the stack: plannerRepositoryProvider reads it only while building, so the change
// shows at the next rebuild.
QCoro::Task<> setUserLocalFirst(std::shared_ptr<PreferencesStore> preferences, QString uid) {
  preferences->setBool(localFirstKeyForUid(uid), true);
  co_return;
}

namespace {

// PlannerRepository is handed the clock as a plain reference, not as a shared pointer. The custom
// deleter therefore holds a share of the clock, which keeps it alive until the repository has been
// deleted.
std::shared_ptr<PlannerRepositoryInterface> newCloudRepository(Ref& ref) {
  std::shared_ptr<const Clock> clock = ref.read(serverClockProvider);
  return std::shared_ptr<PlannerRepository>(
      new PlannerRepository(ref.read(firebaseAuthProvider), ref.read(firestoreClientsProvider), *clock),
      [clock](PlannerRepository* repo) { delete repo; });
}

bool isDemoUser(const DemoPersonaTable& personas, const std::optional<AuthUser>& user) {
  return user && personas.isDemoAccount(user->email, user->uid);
}

// Wraps `repository` for a signed-in user. A non-null `localDb` is what marks the local-first case
// and adds the calendar layer; with null the widget layer goes directly around the repository.
// Calendar goes on before widget, so a write enters through the widget layer and passes the
// calendar layer on its way down.
std::shared_ptr<PlannerRepositoryInterface> protectIfDemo(Ref& ref, const std::optional<AuthUser>& user,
                                                          std::shared_ptr<PlannerRepositoryInterface> repository,
                                                          std::shared_ptr<AppDatabase> localDb) {
  const DemoPersonaTable personas = ref.read(demoPersonaTableProvider);
  if (isDemoUser(personas, user)) return std::make_shared<ReadOnlyPlannerRepository>(std::move(repository));
  if (localDb) {
    const std::shared_ptr<AuthClient> calendarAuth = ref.read(firebaseAuthProvider);
    const std::shared_ptr<PreferencesStore> preferences = ref.read(sharedPrefsProvider);
    // The callbacks below capture the auth client and preferences themselves, not `ref`, so they
    // can still be called once this stack has been replaced. A null auth client counts as nobody
    // signed in.
    auto currentUser = [calendarAuth]() { return calendarAuth ? calendarAuth->currentUser() : std::nullopt; };
    GoogleCalendarSyncingPlannerRepository::Context context;
    context.currentUid = [currentUser]() -> std::optional<QString> {
      const auto u = currentUser();
      return u ? std::optional<QString>(u->uid) : std::nullopt;
    };
    // Unlike the `user` tested above, which is fixed at build time, this asks about whoever is
    // signed in when it is called. The persona table is a copy held by the callback.
    context.isDemoAccount = [currentUser, personas] { return isDemoUser(personas, currentUser()); };
    // The key is formed from the current user's id and the flag is read on each call, so
    // connecting or disconnecting the calendar takes effect without a rebuild. Nobody signed in,
    // or no stored flag, gives false.
    context.isCalendarConnected = [currentUser, preferences] {
      const auto u = currentUser();
      return u && preferences->getFlag(googleCalendarConnectedKeyForUid(u->uid)).value_or(false);
    };
    context.database = localDb;
    context.queue = ref.read(externalSyncQueueStoreProvider);
    context.adapter = ref.read(googleCalendarAdapterProvider);
    context.reconnect = ref.read(googleCalendarReconnectStoreProvider);
    context.clock = ref.read(clockProvider);
    // The callback keeps its own copy of the ref because `ref` is only a reference parameter;
    // `mutable` lets setState be called on that copy.
    context.reconnectNeeded = [stateRef = ref]() mutable {
      try {
        stateRef.setState(googleCalendarNeedsReconnectProvider, true);
      } catch (const ProviderRefDisposed&) {
        // This stack has been replaced; the next one reads the stored flag afresh.
      }
    };
    repository = std::make_shared<GoogleCalendarSyncingPlannerRepository>(std::move(repository), std::move(context));
  }
  const std::shared_ptr<AuthClient> auth = ref.read(firebaseAuthProvider);
  WidgetBridgingPlannerRepository::Options widgetOptions;
  widgetOptions.currentUid = [auth]() -> std::optional<QString> {
    const auto u = auth ? auth->currentUser() : std::nullopt;
    return u ? std::optional<QString>(u->uid) : std::nullopt;
  };
  widgetOptions.clock = ref.read(clockProvider);
  return std::make_shared<WidgetBridgingPlannerRepository>(std::move(repository), ref.read(widgetBridgeServiceProvider),
                                                           std::move(widgetOptions));
}

// `ref` is taken by value because the coroutine can suspend and must not depend on the caller's
// copy. The backend check comes before any look at the user: while the backend is not ready,
// "nobody signed in" would otherwise clear a snapshot that may still be wanted.
QCoro::Task<> refreshWidgetSnapshot(Ref ref) {
  if (!ref.read(firebaseBootstrapProvider)->isInitialized()) co_return;
  const std::shared_ptr<WidgetBridgeService> service = ref.read(widgetBridgeServiceProvider);
  const auto user = currentAuthUser(ref);
  if (!user || isDemoUser(ref.read(demoPersonaTableProvider), user)) {
    co_await service->clearSnapshot();
    co_return;
  }
  const std::shared_ptr<PlannerRepositoryInterface> repository = ref.read(plannerRepositoryProvider);
  // One instant serves both the query and the snapshot. If the read starts at 23:59:59 and ends
  // after midnight, the blocks and the time written with them still belong to the same day.
  const QDateTime now = ref.read(clockProvider)->now();
  const QList<PlannerTimeBlock> blocks = co_await repository->getTimeBlocksForDay(now.date());
  co_await service->writeTodaySnapshot(blocks, now);
}

}  // namespace

const Provider<std::shared_ptr<PlannerRepositoryInterface>> plannerRepositoryProvider(
    QStringLiteral("plannerRepositoryProvider"), [](Ref& ref) -> std::shared_ptr<PlannerRepositoryInterface> {
      // Dependencies taken with watch rebuild the stack when they change; those taken with read
      // are sampled once per build.
      const std::shared_ptr<PreferencesStore> preferences = ref.watch(sharedPrefsProvider);
      ref.watch(authStateProvider);  // only to be rebuilt on every authentication event
      const std::optional<AuthUser> user = currentAuthUser(ref);
      if (!user) return newCloudRepository(ref);
      // The demo test comes first: a demo account never gets the local store, whatever its flag says.
      if (isDemoUser(ref.read(demoPersonaTableProvider), user)) {
        // Returned directly, without protectIfDemo, so a demo account gets neither the calendar
        // nor the widget layer.
        return std::make_shared<ReadOnlyPlannerRepository>(newCloudRepository(ref));
      }
      if (isUserLocalFirst(*preferences, user->uid)) {
        // The database is watched, so replacing it also rebuilds the stack. The pointer is passed
        // on below, where being non-null turns on the calendar layer.
        std::shared_ptr<AppDatabase> db = ref.watch(appDatabaseProvider);
        auto local = std::dynamic_pointer_cast<LocalPlannerRepository>(ref.read(localPlannerRepositoryProvider));
        auto synced =
            std::make_shared<SyncedPlannerRepository>(std::move(local), ref.read(syncServiceProvider), user->uid);
        return protectIfDemo(ref, user, std::move(synced), std::move(db));
      }
      // The null database keeps the calendar layer out for users whose data is in the cloud.
      return protectIfDemo(ref, user, newCloudRepository(ref), nullptr);
    });

const Provider<WidgetBridgeRefresh> widgetBridgeRefreshProvider(QStringLiteral("widgetBridgeRefreshProvider"),
                                                                [](Ref& ref) -> WidgetBridgeRefresh {
                                                                  // The returned function holds a copy of the ref, and
                                                                  // each call copies it again into the coroutine, so a
                                                                  // running refresh does not depend on the function
                                                                  // object staying alive.
                                                                  return [ref] { return refreshWidgetSnapshot(ref); };
                                                                });

}  // namespace tarvo
