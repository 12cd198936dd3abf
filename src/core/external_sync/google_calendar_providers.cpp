/*
 * Wires the calendar export together and decides when the queue may be flushed. The providers
 * build the sign-in client, queue store, reconnect flags, adapter and worker on top of the
 * application's database and preferences; a watched dependency rebuilds its dependant, a read one
 * is taken once. The flush function checks the user and settings, takes the lock beside the
 * database file, runs the worker and copies the stored reconnect flag into the state the screens
 * watch. Two state providers start from flags stored per user, and both count as false when nobody
 * is signed in.
 */
#include "core/external_sync/google_calendar_providers.h"

#include "core/auth/desktop_google_sign_in.h"
#include "core/composition/planner_repository_provider.h"
#include "core/session/auth_providers.h"
#include "core/session/demo_persona_table_provider.h"
#include "core/theme/theme_mode_provider.h"
#include "data/local/connection/app_database.h"
#include "data/services/firebase_bootstrap_provider.h"
#include "platform/backend_config_provider.h"
#include "platform/clock_provider.h"
#include "platform/log.h"
#include "platform/secrets/secret_store.h"
#include "platform/url_opener/browser_address_notice.h"
#include "platform/url_opener/url_opener.h"

namespace tarvo {

namespace {

// The uid signed in right now; the provider calling this is rebuilt at every sign-in and sign-out, so a
// state holder keyed by the user starts again from the stored flags of the next user.
std::optional<QString> watchedUid(Ref& ref) {
  // Watched for the dependency alone: its value is not used, but without it the caller would keep
  // the flags of the previous user.
  ref.watch(authStateProvider);
  const auto user = currentAuthUser(ref);
  return user ? std::optional<QString>(user->uid) : std::nullopt;
}

}  // namespace

// The lock name is the database path plus a suffix, so "planner.db" gives
// "planner.db.calendar.lock" and two databases never block each other. `path_` is declared before
// `lock_` and so is ready when the lock is built from it.
CalendarWriterLock::CalendarWriterLock(const QString& databaseFile)
    : path_(databaseFile + QStringLiteral(".calendar.lock")), lock_(path_) {
  // Held for the whole run: only a lock whose process has ended counts as stale, never an old one.
  lock_.setStaleLockTime(0);
}

// Once taken, the lock is not asked for again. A timeout of zero makes tryLock answer at once, so
// a flush never blocks the thread waiting for another process. Each later call tries again after a
// refusal, but the log gets one line per object.
bool CalendarWriterLock::hold() {
  if (held_) return true;
  held_ = lock_.tryLock(0);
  if (!held_ && !refusalLogged_) {
    refusalLogged_ = true;
    logLine(QStringLiteral("Calendar export: another process writes this calendar queue (") + path_ +
            QStringLiteral("); rows stay queued"));
  }
  return held_;
}

// Watching the database gives a new lock object when the database is replaced. The old lock is
// freed when its last holder lets go of it.
const Provider<std::shared_ptr<CalendarWriterLock>> calendarWriterLockProvider(
    QStringLiteral("calendarWriterLockProvider"),
    [](Ref& ref) { return std::make_shared<CalendarWriterLock>(ref.watch(appDatabaseProvider)->filePath()); });

std::shared_ptr<GoogleSignInClient> makeGoogleSignIn(const BackendConfig& config, std::shared_ptr<UrlOpener> urlOpener,
                                                     std::shared_ptr<AuthClient> firebaseAuth,
                                                     std::shared_ptr<BrowserAddressNotice> addressNotice) {
  if (config.googleOAuthClientId.isEmpty() && !config.googleStandinHost) return std::make_shared<NoGoogleSignIn>();
  // A Google session always belongs to a planner user.
  if (!firebaseAuth) return std::make_shared<NoGoogleSignIn>();
  DesktopGoogleSignIn::Options options =
      DesktopGoogleSignIn::optionsFor(config, makeKeychainSecretStore(), std::move(urlOpener));
  options.addressNotice = std::move(addressNotice);
  options.firebaseAuth = std::move(firebaseAuth);
  return std::make_shared<DesktopGoogleSignIn>(std::move(options));
}

// The dependencies are read, not watched, so a change in one of them does not replace the client,
// and with it the session, that the adapter already holds.
const Provider<std::shared_ptr<GoogleSignInClient>> sharedGoogleSignInProvider(
    QStringLiteral("sharedGoogleSignInProvider"), [](Ref& ref) -> std::shared_ptr<GoogleSignInClient> {
      return makeGoogleSignIn(*ref.read(backendConfigProvider), ref.read(urlOpenerProvider),
                              ref.read(firebaseAuthProvider), ref.read(browserAddressNoticeProvider));
    });

const Provider<std::shared_ptr<ExternalSyncQueueStore>> externalSyncQueueStoreProvider(
    QStringLiteral("externalSyncQueueStoreProvider"), [](Ref& ref) {
      std::shared_ptr<AppDatabase> db = ref.watch(appDatabaseProvider);
      // The store keeps a plain reference to the database. The deleter captures the shared
      // pointer, so the database stays alive as long as anyone holds the store.
      return std::shared_ptr<ExternalSyncQueueStore>(new ExternalSyncQueueStore(*db),
                                                     [db](ExternalSyncQueueStore* store) { delete store; });
    });

const Provider<std::shared_ptr<GoogleCalendarReconnectStore>> googleCalendarReconnectStoreProvider(
    QStringLiteral("googleCalendarReconnectStoreProvider"),
    [](Ref& ref) { return std::make_shared<GoogleCalendarReconnectStore>(ref.watch(sharedPrefsProvider)); });

const Provider<std::shared_ptr<GoogleCalendarAdapter>> googleCalendarAdapterProvider(
    QStringLiteral("googleCalendarAdapterProvider"), [](Ref& ref) {
      auto adapter = std::make_shared<GoogleCalendarAdapter>(ref.read(sharedGoogleSignInProvider),
                                                             ref.read(backendConfigProvider)->googleApisBase());
      // A write that waited for another of the same block rereads the block from the local store.
      std::weak_ptr<AppDatabase> db = ref.read(appDatabaseProvider);
      std::shared_ptr<const Clock> clock = ref.read(clockProvider);
      adapter->setBlockReader([db, clock](QString id) -> QCoro::Task<std::optional<PlannerTimeBlock>> {
        std::shared_ptr<AppDatabase> database = db.lock();
        if (!database) co_return std::nullopt;
        co_return co_await readStoredTimeBlock(*database, std::move(id), *clock);
      });
      return adapter;
    });

const Provider<std::shared_ptr<GoogleCalendarSyncWorker>> googleCalendarSyncWorkerProvider(
    QStringLiteral("googleCalendarSyncWorkerProvider"), [](Ref& ref) {
      GoogleCalendarSyncWorker::Parts parts;
      // The watched parts rebuild the worker when they are replaced, so it does not go on with an
      // old database or queue. The parts read below are taken as they are at that moment.
      parts.database = ref.watch(appDatabaseProvider);
      parts.queue = ref.watch(externalSyncQueueStoreProvider);
      parts.reconnect = ref.watch(googleCalendarReconnectStoreProvider);
      parts.repository = ref.read(localPlannerRepositoryProvider);
      parts.adapter = ref.read(googleCalendarAdapterProvider);
      parts.clock = ref.read(clockProvider);
      const std::shared_ptr<AuthClient> auth = ref.read(firebaseAuthProvider);
      // Asked at each call and not stored, so a sign-out or a change of user during a flush is
      // seen by the worker. Without an auth client there is no user.
      parts.currentUid = [auth]() -> std::optional<QString> {
        const auto user = auth ? auth->currentUser() : std::nullopt;
        return user ? std::optional<QString>(user->uid) : std::nullopt;
      };
      return std::make_shared<GoogleCalendarSyncWorker>(std::move(parts));
    });

const StateProvider<bool> googleCalendarConnectedProvider(
    QStringLiteral("googleCalendarConnectedProvider"), [](Ref& ref) {
      const auto preferences = ref.watch(sharedPrefsProvider);
      const auto uid = watchedUid(ref);
      // A user who has never set the flag has no stored value, which counts as switched off.
      return uid && preferences->getFlag(googleCalendarConnectedKeyForUid(*uid)).value_or(false);
    });

const StateProvider<bool> googleCalendarNeedsReconnectProvider(QStringLiteral("googleCalendarNeedsReconnectProvider"),
                                                               [](Ref& ref) {
                                                                 const auto store =
                                                                     ref.watch(googleCalendarReconnectStoreProvider);
                                                                 const auto uid = watchedUid(ref);
                                                                 return uid && store->needsReconnect(*uid);
                                                               });

namespace {

// The Ref is taken by value because the coroutine still uses it after suspending. The checks run
// before the lock is tried, so a process with nothing to export does not take the lock and hold it
// for the rest of its run.
QCoro::Task<> flushCalendarQueue(Ref ref) {
  if (!ref.read(firebaseBootstrapProvider)->isInitialized()) co_return;
  const auto user = currentAuthUser(ref);
  if (!user || ref.read(demoPersonaTableProvider).isDemoAccount(user->email, user->uid)) co_return;
  const auto preferences = ref.read(sharedPrefsProvider);
  if (!isUserLocalFirst(*preferences, user->uid)) co_return;
  if (!ref.read(googleCalendarConnectedProvider)) co_return;
  if (!ref.read(calendarWriterLockProvider)->hold()) co_return;
  // Both are held as shared pointers for the length of the flush, because the providers may be
  // rebuilt while it is suspended.
  const std::shared_ptr<GoogleCalendarSyncWorker> worker = ref.read(googleCalendarSyncWorkerProvider);
  const std::shared_ptr<GoogleCalendarReconnectStore> reconnect = ref.read(googleCalendarReconnectStoreProvider);
  co_await worker->flushQueue();
  // Read after the flush, since the worker records a refusal in the store and not in the provider.
  // If the flush throws, the state is left as it was.
  const bool needsReconnect = reconnect->needsReconnect(user->uid);
  try {
    ref.setState(googleCalendarNeedsReconnectProvider, needsReconnect);
  } catch (const ProviderRefDisposed&) {
    // The providers were rebuilt or closed during the flush; the next ones read the stored flag afresh.
  }
}

}  // namespace

const Provider<CalendarQueueFlush> googleCalendarQueueFlushProvider(QStringLiteral("googleCalendarQueueFlushProvider"),
                                                                    [](Ref& ref) -> CalendarQueueFlush {
                                                                      // The closure keeps its own copy of the Ref and
                                                                      // hands a fresh one to each flush.
                                                                      return [ref] { return flushCalendarQueue(ref); };
                                                                    });

}  // namespace tarvo
