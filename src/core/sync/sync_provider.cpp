/*
 * Turns the sign-in state, the migration gate and the deletion flag into a decision to run or stop
 * cloud sync, and publishes the progress as a SyncState. Provider listeners lead to
 * onAuthStateChanged, which launches startCloudSync detached; that awaits downloadOnce and only
 * then attaches the real-time listeners. The coroutines share startCounter_ with the stop paths: a
 * start remembers its number, and a later start, stop or disposal raises the counter, so the older
 * start finds itself stale after its next suspension. A manual download can take over from a start
 * that failed or is still waiting. The notifier must be owned by a shared_ptr before init runs.
 */
#include "core/sync/sync_provider.h"

#include "core/session/account_deletion_pending_provider.h"
#include "core/session/auth_providers.h"
#include "core/session/demo_persona_table_provider.h"
#include "core/sync/migration_gate_ready_provider.h"
#include "data/services/sync_service.h"
#include "data/services/sync_snapshots.h"
#include "platform/log.h"
#include "platform/run_detached.h"

#include <qcoro/qcorotimer.h>

#include <QGuiApplication>

#include <algorithm>

namespace tarvo {

namespace {

// Both texts report the same guard: this one when a start is blocked, the next one when a manual
// download is.
const QString kBlockedAtStart = QStringLiteral(
    "Cloud data exists but local planner rows are still empty after download. Retry sync repair before opening "
    "planner.");
const QString kBlockedManual =
    QStringLiteral("Cloud data exists but local planner rows are still empty after download.");

// The store could not be reached (or no token was to be had): worth another try.
bool isUnreachable(const firestore::FirestoreError& error) {
  return error.code() == firestore::ErrorCode::Unavailable || error.code() == firestore::ErrorCode::DeadlineExceeded;
}

}  // namespace

// With no tracked user the answer is true even if nobody is signed in. Sign-out resets
// trackedUid_, so the same user signing in again counts as a switch and gets a fresh start.
bool didUserSwitch(const std::optional<QString>& currentUid, const std::optional<QString>& trackedUid) {
  return !trackedUid || currentUid != trackedUid;
}

bool isSyncSessionCurrent(const std::optional<QString>& authUid, quint64 startCounter, bool disposed,
                          quint64 startNumber, const QString& startUid, const std::optional<QString>& trackedUid,
                          bool gateReady) {
  // The counter settles overlaps that user ids cannot: if start 3 is stopped and the same user
  // starts again, the counter has moved to 5, so start 3 is stale although the uid matches.
  if (disposed || startCounter != startNumber) return false;
  return trackedUid == startUid && authUid == startUid && gateReady;
}

SyncNotifier::SyncNotifier(Ref ref, Options options)
    : StateNotifier<SyncState>(SyncState{}), ref_(std::move(ref)), options_(options) {}

SyncNotifier::~SyncNotifier() { QObject::disconnect(lifecycle_); }

// Separate from the constructor because weak_from_this yields nothing until a shared_ptr owns the
// object. The callbacks hold only weak pointers, so a listener neither keeps the notifier alive
// nor touches it once it is gone.
void SyncNotifier::init() {
  std::weak_ptr<SyncNotifier> weak = weak_from_this();
  if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
    lifecycle_ =
        QObject::connect(app, &QGuiApplication::applicationStateChanged, app, [weak](Qt::ApplicationState state) {
          if (auto self = weak.lock()) self->didChangeAppLifecycleState(state);
        });
  }
  ProviderContainer& container = ref_.container();
  subscriptions_.push_back(container.listen(authStateProvider, [weak] {
    auto self = weak.lock();
    if (self && !self->disposed_ && self->ref_.read(authStateProvider).hasValue) self->onAuthStateChanged();
  }));
  subscriptions_.push_back(container.listen(migrationGateReadyProvider, [weak] {
    auto self = weak.lock();
    if (!self || self->disposed_) return;
    if (self->ref_.read(migrationGateReadyProvider) && self->ref_.read(authStateProvider).hasValue) {
      self->onAuthStateChanged();
    }
  }));
  auto onDeletionPending = [weak] {
    auto self = weak.lock();
    if (!self || self->disposed_ || !self->ref_.read(accountDeletionPendingProvider)) return;
    self->service()->stopRealtimeSync();
    self->setSyncState(SyncState{});
    logLine(QStringLiteral("[SyncNotifier] Sync stopped: account deletion pending."));
  };
  subscriptions_.push_back(container.listen(accountDeletionPendingProvider, onDeletionPending));
  // Handles values that are already present. If a deletion is pending as well, onAuthStateChanged
  // returns before starting anything, and the call after it resets the state.
  if (ref_.read(authStateProvider).hasValue) onAuthStateChanged();
  onDeletionPending();
}

void SyncNotifier::setSyncState(SyncState next) {
  if (!disposed_) setState(std::move(next));
}

// Asked again after each suspension of a start, since the user, the gate or the counter may have
// changed meanwhile. Disposal is tested first so that the container is not read after it.
bool SyncNotifier::isCurrentSession(const QString& uid, quint64 number) const {
  if (disposed_) return false;
  Ref ref = ref_;
  const std::optional<AuthUser> user = currentAuthUser(ref);
  return isSyncSessionCurrent(user ? std::optional<QString>(user->uid) : std::nullopt, startCounter_, disposed_, number,
                              uid, trackedUid_, ref.read(migrationGateReadyProvider));
}

// Runs for authentication changes and for the gate opening, so it must tolerate repeated calls for
// the same user. started_ makes the start happen once per user; it stays true when a start fails,
// so a repeated event does not launch another.
void SyncNotifier::onAuthStateChanged() {
  if (disposed_) return;
  const std::optional<AuthUser> user = currentAuthUser(ref_);
  if (!user) {
    started_ = false;
    trackedUid_.reset();
    stopSync();
    return;
  }
  if (didUserSwitch(user->uid, trackedUid_)) {
    stopSync();
    started_ = false;
    trackedUid_ = user->uid;
  }
  if (ref_.read(demoPersonaTableProvider).isDemoAccount(user->email, user->uid)) {
    started_ = false;
    trackedUid_ = user->uid;
    stopSync();
    logLine(QStringLiteral("SyncProvider: sync disabled for demo account uid=") + user->uid);
    return;
  }
  // Returning here leaves started_ false, which lets the gate listener's later call get through to
  // the start.
  if (!ref_.read(migrationGateReadyProvider)) return;
  if (ref_.read(accountDeletionPendingProvider)) return;
  if (started_) return;
  // Set before the call because a QCoro task runs at once up to its first suspension, and the
  // state changes it makes there could lead back here.
  started_ = true;
  runDetached(startCloudSync(service(), user->uid), QStringLiteral("SyncProvider: start"));
}

// Raising the counter first makes a start in progress stale: one holding number 1 now sees 2 and
// will not attach listeners when its download returns.
void SyncNotifier::stopSync() {
  ++startCounter_;
  service()->stopRealtimeSync();
  setSyncState(SyncState{});
  logLine(QStringLiteral("SyncProvider: sync stopped"));
}

// A member coroutine that can outlive its notifier: `this` is used only before the first
// suspension, and afterwards everything goes through the weak pointer. The service and uid are
// taken by value so that they live in the coroutine's frame.
QCoro::Task<> SyncNotifier::startCloudSync(std::shared_ptr<SyncService> service, QString uid) {
  std::weak_ptr<SyncNotifier> weak = weak_from_this();
  const quint64 number = ++startCounter_;
  QCoro::Task<bool> download = downloadOnce(service, uid, number);
  const bool allowed = co_await download;
  auto self = weak.lock();
  if (!allowed || !self || !self->isCurrentSession(uid, number)) {
    logLine(QStringLiteral("SyncProvider: cloud sync start abandoned for uid=") + uid);
    co_return;
  }
  service->startRealtimeSync(uid);
  if (self->isCurrentSession(uid, number)) {
    self->setSyncState(self->state().copyWith(SyncStatus::syncing));
    logLine(QStringLiteral("SyncProvider: cloud sync active for uid=") + uid);
    co_return;
  }
  // Stops the service only if it still serves this uid. A newer start may have attached it for
  // another user, and those listeners must stay.
  if (service->isActiveForUid(uid)) service->stopRealtimeSync();
  logLine(QStringLiteral("SyncProvider: realtime sync stopped after stale start uid=") + uid);
}

// Gives true only when a download finished, the start is still current and the repair check allows
// it. Only an unreachable store leads to another round; with the default options the waits are 1,
// 2, 4, 8, 16 and 32 s, then 60 s each, because 64 is cut to the maximum.
QCoro::Task<bool> SyncNotifier::downloadOnce(std::shared_ptr<SyncService> service, QString uid, quint64 number) {
  std::weak_ptr<SyncNotifier> weak = weak_from_this();
  std::chrono::milliseconds delay = options_.firstRetry;
  const std::chrono::milliseconds maxDelay = options_.maxRetry;
  for (;;) {
    // Naming no error message clears the one left by the previous round.
    if (auto self = weak.lock()) self->setSyncState(self->state().copyWith(SyncStatus::downloading, 0, 0));
    QString failure;
    bool unreachable = false;
    bool abandoned = false;
    try {
      auto progress = [weak](int handled, int total) {
        if (auto self = weak.lock()) self->setSyncState(self->state().copyWith(std::nullopt, handled, total));
      };
      // Lets the running download ask whether its start is still wanted. SyncDownloadAbandoned
      // ends the start without publishing an error.
      auto current = [weak, uid, number] {
        auto self = weak.lock();
        return self && self->isCurrentSession(uid, number);
      };
      QCoro::Task<FirestoreToLocalSyncResult> run = service->downloadFirestoreToLocal(uid, progress, current);
      const FirestoreToLocalSyncResult result = co_await run;
      auto self = weak.lock();
      // A start overtaken meanwhile (by a stop or by the retry's own start) leaves the state alone.
      if (!self || !self->isCurrentSession(uid, number)) co_return false;
      if (decideStartupRepair(result.localAfter, result.applicableServerCounts()) == SyncRepairDecision::allow) {
        self->setSyncState(self->state().copyWith(SyncStatus::idle));
        logLine(QStringLiteral("SyncProvider: download completed for uid=") + uid);
        co_return true;
      }
      self->setSyncState(self->state().copyWith(SyncStatus::error, std::nullopt, std::nullopt, kBlockedAtStart));
      logLine(QStringLiteral("SyncProvider: blank-local guard blocked uid=") + uid);
      co_return false;
    } catch (const SyncDownloadAbandoned&) {
      abandoned = true;
    } catch (const firestore::FirestoreError& e) {
      failure = QString::fromUtf8(e.what());
      unreachable = isUnreachable(e);
    } catch (const std::exception& e) {
      failure = QString::fromUtf8(e.what());
    }
    // The retry sits after the handlers, which only record what happened, because C++ does not
    // allow co_await inside a catch block.
    auto self = weak.lock();
    if (!self || abandoned) co_return false;
    self->setSyncState(self->state().copyWith(SyncStatus::error, std::nullopt, std::nullopt, failure));
    logLine(QStringLiteral("SyncProvider: download failed: ") + failure);
    if (!unreachable || !self->isCurrentSession(uid, number)) co_return false;
    // Drops the strong reference before the wait; otherwise a pending retry would keep the
    // notifier alive for up to a minute.
    self.reset();
    // The store cannot be reached: the same start tries again while it is current.
    QCoro::Task<> wait = QCoro::sleepFor(delay);
    co_await wait;
    delay = std::min(delay * 2, maxDelay);
    self = weak.lock();
    if (!self || !self->isCurrentSession(uid, number)) co_return false;
  }
}

// Works without a start number and passes no currency check to the service, so a stop does not
// abandon it through that route. It does not raise startCounter_ while downloading: a start
// waiting to retry is displaced only after success, in startAfterRetry.
QCoro::Task<> SyncNotifier::downloadFromCloud() {
  if (disposed_) co_return;
  std::weak_ptr<SyncNotifier> weak = weak_from_this();
  const std::optional<AuthUser> user = currentAuthUser(ref_);
  if (!user) co_return;
  if (ref_.read(demoPersonaTableProvider).isDemoAccount(user->email, user->uid)) {
    logLine(QStringLiteral("SyncProvider: manual download skipped for demo account uid=") + user->uid);
    co_return;
  }
  std::shared_ptr<SyncService> service = this->service();
  setSyncState(state().copyWith(SyncStatus::downloading, 0, 0));
  QString failure;
  try {
    auto progress = [weak](int handled, int total) {
      if (auto self = weak.lock()) self->setSyncState(self->state().copyWith(std::nullopt, handled, total));
    };
    QCoro::Task<FirestoreToLocalSyncResult> run = service->downloadFirestoreToLocal(user->uid, progress);
    const FirestoreToLocalSyncResult result = co_await run;
    auto self = weak.lock();
    if (!self) co_return;
    if (decideStartupRepair(result.localAfter, result.applicableServerCounts()) ==
        SyncRepairDecision::blockBlankLocal) {
      self->setSyncState(self->state().copyWith(SyncStatus::error, std::nullopt, std::nullopt, kBlockedManual));
      co_return;
    }
    // The status stays idle if startAfterRetry declines, for instance because the gate is closed;
    // otherwise it moves on to syncing.
    self->setSyncState(self->state().copyWith(SyncStatus::idle));
    self->startAfterRetry(service, user->uid);
    co_return;
  } catch (const std::exception& e) {
    failure = QString::fromUtf8(e.what());
  }
  if (auto self = weak.lock())
    self->setSyncState(self->state().copyWith(SyncStatus::error, std::nullopt, std::nullopt, failure));
}

void SyncNotifier::startAfterRetry(const std::shared_ptr<SyncService>& service, const QString& uid) {
  if (disposed_) return;
  const std::optional<AuthUser> user = currentAuthUser(ref_);
  // Only for the user the download was for, past the gate, without a pending deletion.
  if (!user || user->uid != uid || trackedUid_ != uid || !ref_.read(migrationGateReadyProvider) ||
      ref_.read(accountDeletionPendingProvider)) {
    return;
  }
  // This download stands for the start: a start still waiting to try again gives way.
  ++startCounter_;
  // Keeps later authentication or gate events for this user from launching a second start beside
  // the listeners attached here.
  started_ = true;
  service->startRealtimeSync(uid);
  setSyncState(state().copyWith(SyncStatus::syncing));
  logLine(QStringLiteral("SyncProvider: cloud sync active for uid=") + uid);
}

// Inactive leaves the listeners running, as a window that merely lost the focus may still be
// visible.
void SyncNotifier::didChangeAppLifecycleState(Qt::ApplicationState state) {
  if (disposed_) return;
  switch (state) {
    case Qt::ApplicationHidden:
    case Qt::ApplicationSuspended: service()->pauseRealtimeListeners(); break;
    case Qt::ApplicationActive: service()->resumeRealtimeListeners(); break;
    case Qt::ApplicationInactive: break;
  }
}

// Safe to repeat, as the flag ends a second call. The counter is raised so that a suspended start
// finds itself stale when it resumes.
void SyncNotifier::dispose() {
  if (disposed_) return;
  QObject::disconnect(lifecycle_);
  subscriptions_.clear();
  disposed_ = true;
  ++startCounter_;
  // Not read from the container, which may be going away itself.
  if (auto service = service_.lock()) service->stopRealtimeSync();
}

// Keeps only a weak reference to the service, so remembering it for dispose does not prolong its
// life.
std::shared_ptr<SyncService> SyncNotifier::service() {
  std::shared_ptr<SyncService> service = ref_.read(syncServiceProvider);
  service_ = service;
  return service;
}

const Provider<SyncNotifier::Options> syncNotifierOptionsProvider(QStringLiteral("syncNotifierOptionsProvider"),
                                                                  [](Ref&) { return SyncNotifier::Options{}; });

// Uses read rather than a watching access, so a change of the options does not rebuild the
// notifier. The disposal callback holds a shared_ptr, which keeps the notifier alive until it has
// been disposed.
const NotifierProvider<SyncNotifier> syncProvider(QStringLiteral("syncProvider"), [](Ref& ref) {
  auto notifier = std::make_shared<SyncNotifier>(ref, ref.read(syncNotifierOptionsProvider));
  notifier->init();
  ref.onDispose([notifier] { notifier->dispose(); });
  return notifier;
});

}  // namespace tarvo
