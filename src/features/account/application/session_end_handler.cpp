/*
 * Winds the application down when the authentication service ends the session by itself. The
 * handler subscribes in its constructor, and each notice runs handle() from top to bottom: stop
 * sync, drop the session flags, refresh the account providers, go to "/". A notice of a gone
 * account also starts a detached coroutine that clears that user's write queue and flags. The
 * provider at the end builds the handler from the authentication client.
 */
#include "features/account/application/session_end_handler.h"

#include "core/pages/app_routes.h"
#include "core/session/account_deletion_pending_provider.h"
#include "core/session/auth_providers.h"
#include "core/session/user_flags.h"
#include "core/sync/migration_gate_ready_provider.h"
#include "data/services/firestore_clients_provider.h"
#include "data/services/sync_service.h"
#include "features/account/application/account_profile_providers.h"
#include "features/account/application/deletion_request_provider.h"
#include "platform/firebase/firestore_clients.h"
#include "platform/log.h"
#include "platform/preferences.h"
#include "platform/preferences_provider.h"
#include "platform/router/app_router.h"
#include "platform/run_detached.h"
#include "platform/runtime/error_hook.h"

namespace tarvo {

SessionEndHandler::SessionEndHandler(Ref ref, std::shared_ptr<AuthClient> auth) : ref_(std::move(ref)) {
  // Without a client the handler still exists but has no subscription, so handle() runs only if
  // called directly.
  if (!auth) return;
  // The callback holds a plain `this`, so the handler must stay at one address while it is
  // subscribed; the provider below builds it in place with make_shared.
  subscription_ = auth->sessionEndedByService([this](const SessionEndedByService& notice) { handle(notice); });
}

namespace {

// Removes what this device kept for an account the service no longer has: its write queue first (closed,
// then deleted), then its flags.
QCoro::Task<> removeGoneAccount(std::shared_ptr<FirestoreClients> clients,
                                std::shared_ptr<PreferencesStore> preferences, QString uid) {
  // The parameters are taken by value because this runs detached: the coroutine frame keeps the
  // clients, the store and the uid after handle() and its notice are gone. Null clients leave this
  // list empty, which is logged as "none".
  QStringList files;
  if (clients) {
    QCoro::Task<QStringList> discard = clients->discardQueueOf(uid);
    files = co_await discard;
  }
  // Runs only once the queue is discarded; if that throws, the flags stay and nothing is logged.
  const QStringList flags = preferences ? removeUserFlags(*preferences, uid) : QStringList();
  const auto named = [](const QStringList& list) {
    return list.isEmpty() ? QStringLiteral("none") : list.join(QStringLiteral(", "));
  };
  logLine(QStringLiteral("Account uid=%1 is gone: removed its write queue files (%2) and flags (%3)")
              .arg(uid, named(files), named(flags)));
}

}  // namespace

void SessionEndHandler::handle(const SessionEndedByService& notice) {
  logLine(QStringLiteral("Session ended by the service [%1] for uid=%2; local data kept").arg(notice.code, notice.uid));
  // A throw in any step skips the steps after it and goes to the error hook instead of out to the
  // client that delivered the notice.
  try {
    if (const std::shared_ptr<SyncService> sync = ref_.read(syncServiceProvider)) sync->stopRealtimeSync();
    ref_.setState(migrationGateReadyProvider, false);
    ref_.setState(accountDeletionPendingProvider, false);
    ref_.invalidate(accountProfileProvider);
    ref_.invalidate(deletionRequestProvider);
    ref_.read(appRouterProvider)->go(QStringLiteral("/"));
    if (notice.accountGone()) {
      runDetached(removeGoneAccount(ref_.read(firestoreClientsProvider), ref_.read(sharedPrefsProvider), notice.uid),
                  QStringLiteral("SessionEndHandler: the gone account's queue and flags"));
    }
  } catch (...) {
    runtime::reportUncaughtError(std::current_exception(), QStringLiteral("SessionEndHandler"));
  }
}

const Provider<std::shared_ptr<SessionEndHandler>> sessionEndHandlerProvider(
    QStringLiteral("sessionEndHandlerProvider"),
    [](Ref& ref) { return std::make_shared<SessionEndHandler>(ref, ref.watch(firebaseAuthProvider)); });

}  // namespace tarvo
