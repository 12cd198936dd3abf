#pragma once

#include "core/auth/google_sign_in_client.h"
#include "core/external_sync/external_sync_queue_store.h"
#include "core/external_sync/google_calendar_adapter.h"
#include "core/external_sync/google_calendar_sync_worker.h"
#include "platform/providers/provider_container.h"

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>

namespace tarvo {

// The application's one Google sign-in client. Until a desktop client is configured it never has an
// account.
extern const Provider<std::shared_ptr<GoogleSignInClient>> sharedGoogleSignInProvider;

// The outbound calendar queue over the application's database (watches appDatabaseProvider).
extern const Provider<std::shared_ptr<ExternalSyncQueueStore>> externalSyncQueueStoreProvider;
// The per-user reconnect flags (watches sharedPrefsProvider).
extern const Provider<std::shared_ptr<GoogleCalendarReconnectStore>> googleCalendarReconnectStoreProvider;
// The one calendar adapter: every path that writes the calendar goes through it, so writes of one block
// never overlap.
extern const Provider<std::shared_ptr<GoogleCalendarAdapter>> googleCalendarAdapterProvider;
// The queue worker; records links through the plain local repository.
extern const Provider<std::shared_ptr<GoogleCalendarSyncWorker>> googleCalendarSyncWorkerProvider;

// Whether the signed-in user switched the export on: the stored flag of the user signed in, recomputed at
// every sign-in and sign-out and when the preferences store is rebuilt, otherwise set by the integrations
// screen.
extern const StateProvider<bool> googleCalendarConnectedProvider;
// True while the current user's calendar export needs a reconnect; the home screen watches it.
// The stored flag of the user signed in, recomputed at every sign-in and sign-out and when the reconnect
// store is rebuilt; set by the flush and the integrations screen.
extern const StateProvider<bool> googleCalendarNeedsReconnectProvider;

// A function that flushes the outbound calendar queue: it does nothing unless the backend is ready and a
// signed-in user who is not a demo account is local-first and has the export switched on; then it waits
// for the worker's flush and takes the user's reconnect flag into googleCalendarNeedsReconnectProvider.
using CalendarQueueFlush = std::function<QCoro::Task<>()>;
extern const Provider<CalendarQueueFlush> googleCalendarQueueFlushProvider;

}  // namespace tarvo
