#pragma once

#include "core/auth/google_sign_in_client.h"
#include "core/external_sync/external_sync_queue_store.h"
#include "core/external_sync/google_calendar_adapter.h"
#include "core/external_sync/google_calendar_sync_worker.h"
#include "platform/backend_config.h"
#include "platform/firebase/auth/auth_client.h"
#include "platform/providers/provider_container.h"
#include "platform/url_opener/url_opener.h"

#include <qcoro/qcorotask.h>

#include <QLockFile>

#include <functional>
#include <memory>

namespace tarvo {

class BrowserAddressNotice;

// One calendar writer per database file: a lock file beside it ("<database file>.calendar.lock"). The
// first flush that can take it holds it until this object ends (the application's end); one whose lock
// another process holds leaves the rows queued and tries again at the next flush.
class CalendarWriterLock {
 public:
  explicit CalendarWriterLock(const QString& databaseFile);
  // True when this process holds the lock now; tries to take it when not. The first refusal is logged.
  bool hold();
  QString path() const { return path_; }

 private:
  QString path_;
  QLockFile lock_;
  bool held_ = false;
  bool refusalLogged_ = false;
};

// The writer lock of the application's database file (watches appDatabaseProvider).
extern const Provider<std::shared_ptr<CalendarWriterLock>> calendarWriterLockProvider;

// A Google sign-in client of the deployment: the desktop browser sign-in (its account kept in the keyring,
// bound to the user of `firebaseAuth` who connected it) when a Google OAuth client id is configured or the
// local Google stand-in is set and a Firebase client is given, otherwise a client that never has an account.
// With an address notice, a consent page whose browser did not open is shown there for copying.
std::shared_ptr<GoogleSignInClient> makeGoogleSignIn(const BackendConfig& config, std::shared_ptr<UrlOpener> urlOpener,
                                                     std::shared_ptr<AuthClient> firebaseAuth,
                                                     std::shared_ptr<BrowserAddressNotice> addressNotice = nullptr);

// The application's one Google sign-in client (makeGoogleSignIn).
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
// signed-in user who is not a demo account is local-first and has the export switched on, and this process
// holds the calendar writer lock; then it waits for the worker's flush and takes the user's reconnect flag
// into googleCalendarNeedsReconnectProvider.
using CalendarQueueFlush = std::function<QCoro::Task<>()>;
extern const Provider<CalendarQueueFlush> googleCalendarQueueFlushProvider;

}  // namespace tarvo
