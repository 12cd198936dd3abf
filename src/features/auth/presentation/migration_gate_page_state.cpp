/*
 * Decides whether a signed-in user may open the planner, must see the pending deletion, or has to
 * repeat the download of cloud data. retry() queues run(), which guards against overlap and calls
 * runSteps(); that method ends in markDone() or blockForRepair(), and view() derives the screen
 * from the flags they set. The session-wide providers are not changed at that point but in
 * frameShown(), which also starts the late deletion check for a user let in at once. Steps that
 * wait test guardedSelf() before they touch the page again.
 */
#include "features/auth/presentation/migration_gate_page_state.h"

#include "core/composition/planner_repository_provider.h"
#include "core/locale/locale_provider.h"
#include "core/session/account_deletion_pending_provider.h"
#include "core/session/auth_providers.h"
#include "core/session/demo_persona_table_provider.h"
#include "core/sync/local_reset.h"
#include "core/sync/migration_gate_ready_provider.h"
#include "core/sync/sync_diagnostics.h"
#include "core/theme/theme_mode_provider.h"
#include "data/services/cloud_document_layout.h"
#include "data/services/firestore_clients_provider.h"
#include "platform/firebase/firestore/firestore_client.h"
#include "platform/firebase/firestore_clients.h"
#include "platform/log.h"

#include <utility>

namespace tarvo {

namespace {

QString exceptionText(const std::exception& e) { return QString::fromUtf8(e.what()); }

// Reads whether the user's deletion request is pending (10 s limit); failures go to the caller.
QCoro::Task<bool> cloudDeletionPending(std::shared_ptr<FirestoreClients> clients, QString uid) {
  if (!clients) throw std::runtime_error("the backend has not started");
  std::shared_ptr<firestore::FirestoreClient> client = clients->clientFor(uid);
  firestore::ReadOptions options;
  options.timeout = std::chrono::seconds(10);
  QCoro::Task<firestore::DocumentSnapshot> read =
      client->getDocument(cloudlayout::deletionRequestDocument(uid), options);
  const firestore::DocumentSnapshot request = co_await read;
  // A missing document means that no deletion was requested; a document that exists must still say
  // that it is pending.
  co_return request.exists() && cloudlayout::isDeletionPending(request.data());
}

// The first check of a user without the stored flag: a failure is logged and counts as not pending.
QCoro::Task<bool> firstCheckDeletionPending(std::shared_ptr<FirestoreClients> clients, QString uid) {
  try {
    QCoro::Task<bool> read = cloudDeletionPending(clients, uid);
    co_return co_await read;
  } catch (const std::exception& e) {
    logLine(QStringLiteral("[MigrationGate] Pending deletion check failed (non-blocking): ") + exceptionText(e));
  }
  co_return false;
}

}  // namespace

MigrationGatePageState::MigrationGatePageState(QObject* parent) : PageState(parent) {}

QString MigrationGatePageState::blankLocalMessage() {
  return QStringLiteral(
      "Cloud data exists for this account, but this device has no local planner data yet. Retry the repair so "
      "that the cloud data is downloaded before the planner opens.");
}

QString MigrationGatePageState::downloadFailedMessage(const QString& error) {
  return QStringLiteral("Downloading the cloud data of this account failed. Please retry before opening the planner.") +
         QStringLiteral(" (") + error + QLatin1Char(')');
}

// The first run goes the same way as the retry button, so both share the queueing and the overlap
// guard.
void MigrationGatePageState::onReady() {
  follow(
      localeProvider, [this] { emit changed(); }, QStringLiteral("MigrationGatePage.locale"));
  retry();
}

void MigrationGatePageState::retry() {
  if (running_) return;
  // The progress view returns at once.
  if (repairNeeded_) {
    repairNeeded_ = false;
    emit changed();
  }
  // Started from the event loop, as the button's press and the page's creation both expect.
  QPointer<PageState> self = guardedSelf();
  // Two quick calls can both be queued before a run starts. running_ is therefore tested again
  // inside the call: the first sets it, and the second finds it true and does nothing.
  QMetaObject::invokeMethod(
      this,
      [this, self] {
        if (self && !running_) runGuarded(run(), QStringLiteral("MigrationGatePage.run"));
      },
      Qt::QueuedConnection);
}

// Wraps runSteps() so that running_ is reset on success and on failure alike; otherwise an
// exception would leave retry() blocked for good. The exception is then passed on to runGuarded().
QCoro::Task<> MigrationGatePageState::run() {
  if (running_) co_return;
  running_ = true;
  emit changed();
  QPointer<PageState> self = guardedSelf();
  std::exception_ptr failure;
  try {
    QCoro::Task<> steps = runSteps();
    co_await steps;
  } catch (...) {
    failure = std::current_exception();
  }
  if (self) {
    running_ = false;
    emit changed();
  }
  if (failure) std::rethrow_exception(failure);
}

// Works through the cases from the cheapest to the dearest: nobody signed in, demo account,
// returning user, pending deletion, change of owner, then the copy or the blank-store check. The
// order matters: a pending deletion ends the run before the local store is reset or filled.
QCoro::Task<> MigrationGatePageState::runSteps() {
  QPointer<PageState> self = guardedSelf();
  repairNeeded_ = false;
  repairMessage_.clear();
  emit changed();

  ProviderContainer& container = this->container();
  std::shared_ptr<MigrationService> migration = container.read(migrationServiceProvider);
  std::shared_ptr<PreferencesStore> preferences = container.read(sharedPrefsProvider);
  std::shared_ptr<AppDatabase> database = container.read(appDatabaseProvider);
  // The client's own user: the authentication state that the screens follow arrives a turn later.
  const std::shared_ptr<AuthClient> auth = container.read(firebaseAuthProvider);
  const std::optional<AuthUser> user = auth ? auth->currentUser() : std::nullopt;
  if (!user) {
    // With no user there is no uid to check or copy for, so the gate simply opens.
    markDone();
    co_return;
  }
  const QString uid = user->uid;
  if (container.read(demoPersonaTableProvider).isDemoAccount(user->email, uid)) {
    markDone();
    co_return;
  }

  // A returning user: this device's store is already the user's copy. Only a deletion requested
  // elsewhere could still keep the planner closed, and that check never blocks, so the planner opens now
  // and the cloud is asked once home is on screen.
  QCoro::Task<bool> returning = passedOnThisDevice(uid);
  const bool passed = co_await returning;
  if (!self) co_return;
  if (passed) {
    markDone();
    // Remembers whom to check; frameShown() picks the uid up and starts the cloud read.
    checkAfterFrameFor_ = uid;
    co_return;
  }

  QCoro::Task<> diagnostics = logSyncDiagnostics(container, QStringLiteral("migration_gate_start"));
  co_await diagnostics;
  if (!self) co_return;

  // A deletion pending in the cloud leads to its own screen.
  const QString deletionKey = deletionPendingKeyForUid(uid);
  std::shared_ptr<FirestoreClients> clients = container.read(firestoreClientsProvider);
  if (preferences->getFlag(deletionKey).value_or(false)) {
    // Starts as true, so a failed read keeps the deletion screen for a user already marked on this
    // device. The first check in the other branch does the reverse and lets a failure count as not
    // pending.
    bool pending = true;
    try {
      QCoro::Task<bool> read = cloudDeletionPending(clients, uid);
      pending = co_await read;
    } catch (const std::exception& e) {
      logLine(QStringLiteral("[MigrationGate] Pending deletion verify failed (non-blocking): ") + exceptionText(e));
    }
    if (!self) co_return;
    if (pending) {
      markDone(true);
      co_return;
    }
    // The cloud has answered that nothing is pending, so the stored mark is outdated; left in
    // place, it would close the quick path in passedOnThisDevice() at the next start.
    preferences->remove(deletionKey);
  } else {
    QCoro::Task<bool> check = firstCheckDeletionPending(clients, uid);
    const bool pending = co_await check;
    if (!self) co_return;
    if (pending) {
      // Stored so that a later start without a connection still leads to the deletion screen.
      preferences->setBool(deletionKey, true);
      markDone(true);
      co_return;
    }
  }

  // The store changes owner.
  if (preferences->getString(QStringLiteral("current_db_owner_uid")) != uid) {
    QCoro::Task<> reset = resetLocalPlannerStateForUser(*database, *preferences, uid, clients);
    co_await reset;
    if (!self) co_return;
  }

  // Both flags are read after the reset, since that call is handed the same preferences and may
  // change them.
  const bool localFirst = isUserLocalFirst(*preferences, uid);
  const bool complete = migration->isMigrationCompleteForUser(uid);
  if (!complete) {
    bool blocked = false;
    QString failure;
    try {
      // Progress can be reported after the page has closed, so the callback holds a guarded
      // pointer and drops such reports.
      QPointer<MigrationGatePageState> page(this);
      QCoro::Task<FirestoreToLocalSyncResult> copy =
          migration->migrateIfNeededWithResult(uid, [page](const MigrationProgress& progress) {
            if (!page) return;
            page->progress_ = progress;
            emit page->changed();
          });
      const FirestoreToLocalSyncResult result = co_await copy;
      // Runs without testing the page: the preferences are held by a shared pointer, so a finished
      // copy is recorded even if the page closed meanwhile.
      QCoro::Task<> mark = setUserLocalFirst(preferences, uid);
      co_await mark;
      blocked = decideStartupRepair(result.localAfter, result.applicableServerCounts()) ==
                SyncRepairDecision::blockBlankLocal;
    } catch (const std::exception& e) {
      // Only the text is kept here, because C++ does not allow co_await inside a handler and
      // blockForRepair() has to be awaited.
      failure = exceptionText(e);
    }
    if (!self) co_return;
    if (!failure.isEmpty()) {
      QCoro::Task<> block = blockForRepair(downloadFailedMessage(failure));
      co_await block;
      co_return;
    }
    // The copy itself succeeded, but the counts after it call for the blank-store block, so the
    // planner stays closed.
    if (blocked) {
      QCoro::Task<> block = blockForRepair(blankLocalMessage());
      co_await block;
      co_return;
    }
    QCoro::Task<> completeLine = logSyncDiagnostics(container, QStringLiteral("migration_gate_complete"));
    co_await completeLine;
    if (!self) co_return;
    markDone();
    co_return;
  }

  // A migration recorded as complete does not prove that the store still holds rows, so that is
  // checked before opening.
  QCoro::Task<bool> check = blockIfBlankLocal(uid);
  const bool blocked = co_await check;
  // When blocked, the repair state is already set; calling markDone() after it would open the
  // planner over it.
  if (!self || blocked) co_return;
  if (!localFirst) {
    QCoro::Task<> mark = setUserLocalFirst(preferences, uid);
    co_await mark;
    if (!self) co_return;
  }
  markDone();
}

// Says whether the planner may open without asking the cloud: no stored deletion mark, this user
// as owner of the store, the local-first mark, a completed migration and at least one local row.
// If one is missing, runSteps() goes on with the full checks.
QCoro::Task<bool> MigrationGatePageState::passedOnThisDevice(QString uid) {
  ProviderContainer& container = this->container();
  std::shared_ptr<PreferencesStore> preferences = container.read(sharedPrefsProvider);
  // The stored flags are tested first, so the database is not counted when one of them already
  // rules the quick path out.
  if (preferences->getFlag(deletionPendingKeyForUid(uid)).value_or(false) ||
      preferences->getString(QStringLiteral("current_db_owner_uid")) != uid || !isUserLocalFirst(*preferences, uid) ||
      !container.read(migrationServiceProvider)->isMigrationCompleteForUser(uid)) {
    co_return false;
  }
  // With any local row the blank-local check cannot block.
  QCoro::Task<PlannerDataCounts> readLocal = readLocalPlannerCounts(container.read(appDatabaseProvider));
  const PlannerDataCounts local = co_await readLocal;
  co_return local.total() > 0;
}

// Makes up for the check that the quick path skipped. A failed read counts as not pending and
// leaves home open.
QCoro::Task<> MigrationGatePageState::checkDeletionAfterOpening(QString uid) {
  QPointer<PageState> self = guardedSelf();
  ProviderContainer& container = this->container();
  std::shared_ptr<PreferencesStore> preferences = container.read(sharedPrefsProvider);
  std::shared_ptr<FirestoreClients> clients = container.read(firestoreClientsProvider);
  QCoro::Task<> diagnostics = logSyncDiagnostics(container, QStringLiteral("migration_gate_start"));
  co_await diagnostics;
  if (!self) co_return;
  QCoro::Task<bool> check = firstCheckDeletionPending(clients, uid);
  const bool pending = co_await check;
  if (!self || !pending) co_return;
  preferences->setBool(deletionPendingKeyForUid(uid), true);
  // done_ is already true here, so this flag alone turns view() from "home" to "pendingDeletion".
  // flagsPending_ is raised again so that the next frameShown() publishes the new value.
  deletionPending_ = true;
  flagsPending_ = true;
  emit changed();
}

// Returns true when the caller must stop, which covers a page that has closed as well as a real
// block. It blocks if the store is empty and the cloud either has data to fetch or could not be
// counted.
QCoro::Task<bool> MigrationGatePageState::blockIfBlankLocal(QString uid) {
  QPointer<PageState> self = guardedSelf();
  ProviderContainer& container = this->container();
  std::shared_ptr<PreferencesStore> preferences = container.read(sharedPrefsProvider);
  // With any local row the check cannot block, so the cloud is not counted (the planner opens offline).
  QCoro::Task<PlannerDataCounts> readLocal = readLocalPlannerCounts(container.read(appDatabaseProvider));
  const PlannerDataCounts local = co_await readLocal;
  if (!self) co_return true;
  if (local.total() > 0) co_return false;

  std::shared_ptr<FirestoreClients> clients = container.read(firestoreClientsProvider);
  QString failure;
  bool blocked = false;
  try {
    if (!clients) throw std::runtime_error("the backend has not started");
    QCoro::Task<PlannerDataCounts> readCloud = readFirestorePlannerCounts(clients->clientFor(uid), uid);
    const PlannerDataCounts cloud = co_await readCloud;
    blocked = decideStartupRepair(local, cloud) == SyncRepairDecision::blockBlankLocal;
  } catch (const std::exception& e) {
    failure = exceptionText(e);
  }
  if (!self) co_return true;
  // With an empty store, a failed count cannot rule out data in the cloud, so it blocks just like
  // a confirmed gap.
  if (!blocked && failure.isEmpty()) co_return false;
  // The retry copies again.
  preferences->remove(migrationCompleteKeyForUid(uid));
  QCoro::Task<> block = blockForRepair(failure.isEmpty() ? blankLocalMessage() : downloadFailedMessage(failure));
  co_await block;
  co_return true;
}

QCoro::Task<> MigrationGatePageState::blockForRepair(QString message) {
  QPointer<PageState> self = guardedSelf();
  QCoro::Task<> diagnostics = logSyncDiagnostics(container(), QStringLiteral("migration_gate_blocked_repair"));
  co_await diagnostics;
  if (!self) co_return;
  repairNeeded_ = true;
  // view() tests done_ first, so it has to be false for the repair screen to appear.
  done_ = false;
  repairMessage_ = message;
  // Clears the old step, so a retry starts its progress from 0.
  progress_.reset();
  emit changed();
}

void MigrationGatePageState::markDone(bool deletionPending) {
  // Drops the cached repository, so the next read builds one after the steps above have finished
  // with the store.
  container().invalidate(plannerRepositoryProvider);
  done_ = true;
  deletionPending_ = deletionPending;
  flagsPending_ = true;
  emit changed();
}

void MigrationGatePageState::frameShown() {
  // The flags are published once per decision; further frames return here until markDone() or the
  // late check raises the mark again.
  if (!flagsPending_) return;
  flagsPending_ = false;
  runSafely(QStringLiteral("MigrationGatePage.flags"), [&] {
    // The deletion flag is set before the ready flag, so whoever reacts to readiness already reads
    // the right deletion state.
    container().setState(accountDeletionPendingProvider, deletionPending_);
    container().setState(migrationGateReadyProvider, true);
  });
  // The checks behind an at-once home start once home is on screen, not while its first frame is made.
  if (!checkAfterFrameFor_.isEmpty()) {
    // std::exchange empties the member as it hands over the uid, so a later frame does not start
    // the check again.
    runGuarded(checkDeletionAfterOpening(std::exchange(checkAfterFrameFor_, QString())),
               QStringLiteral("MigrationGatePage.deletionCheck"));
  }
}

bool MigrationGatePageState::korean() const {
  return isReady() && container().read(localeProvider) == QStringLiteral("ko");
}

QString MigrationGatePageState::view() const {
  // A finished gate wins over the other states, and a pending deletion wins over home.
  if (done_) return deletionPending_ ? QStringLiteral("pendingDeletion") : QStringLiteral("home");
  if (repairNeeded_) return QStringLiteral("repair");
  return QStringLiteral("progress");
}

double MigrationGatePageState::progressValue() const {
  // The cast makes this a floating-point division: step 1 of 4 gives 0.25.
  return progress_ ? static_cast<double>(progress_->step) / progress_->total : 0.0;
}

QString MigrationGatePageState::progressCaption() const {
  if (!progress_) return QString();
  // The label stays outside the pattern, so a "%1" within it would not be replaced. Step 2 of 5
  // with the label "Tasks" reads "Tasks (2/5)".
  return progress_->label + QStringLiteral(" (%1/%2)").arg(progress_->step).arg(progress_->total);
}

QString MigrationGatePageState::title() const {
  return korean() ? QStringLiteral("데이터 이전 중...") : QStringLiteral("Migrating data...");
}

QString MigrationGatePageState::subtitle() const {
  return korean() ? QStringLiteral("기존 데이터를 로컬 저장소로 안전하게 옮기고 있습니다.")
                  : QStringLiteral("Safely transferring your data to local storage.");
}

QString MigrationGatePageState::repairTitle() const {
  return korean() ? QStringLiteral("클라우드 데이터 복구 필요") : QStringLiteral("Cloud Data Repair Needed");
}

QString MigrationGatePageState::repairBody() const {
  // The Korean text is fixed, while the English one shows the stored message, including the error
  // of a failed download.
  if (korean()) {
    return QStringLiteral(
        "서버에 데이터가 있지만 이 기기 로컬 저장소가 아직 비어 있습니다. 빈 플래너를 열기 전에 다시 동기화해야 "
        "합니다.");
  }
  return repairMessage_.isEmpty() ? QStringLiteral("Cloud data could not be safely downloaded. Please retry.")
                                  : repairMessage_;
}

QString MigrationGatePageState::retryText() const {
  return korean() ? QStringLiteral("다시 동기화") : QStringLiteral("Retry Sync");
}

}  // namespace tarvo
