// The sync notifier on a provider container with a real SQLite file, the Firestore emulator and a fake
// authentication client: when sync starts and stops, the retry while the store cannot be reached, the
// lifecycle, the manual download, a change of user in the middle of a download, the diagnostics line and
// the count helpers.

#include "core/composition/planner_repository_provider.h"
#include "core/session/account_deletion_pending_provider.h"
#include "core/session/auth_providers.h"
#include "core/sync/local_reset.h"
#include "core/sync/migration_gate_ready_provider.h"
#include "core/sync/sync_diagnostics.h"
#include "core/sync/sync_provider.h"
#include "core/theme/theme_mode_provider.h"
#include "data/repositories/synced_planner_repository.h"
#include "data/services/cloud_document_layout.h"
#include "data/services/firestore_clients_provider.h"
#include "data/services/sync_service.h"
#include "support/emulator_clients.h"
#include "support/emulator_hosts.h"
#include "support/log_capture.h"
#include "support/qt_printers.h"
#include "support/sync_harness.h"
#include "support/tcp_proxy.h"

#include <gtest/gtest.h>

namespace tarvo {
namespace {

using namespace firestore;
using testing::await;
using testing::eventually;
using testing::FakeAuthClient;
using testing::spinUntil;

// The tokens, the application's clients and the owner client all have to use this same project, or
// they would not see each other's documents.
const QString kProject = QStringLiteral("demo-tarvo-sync-notifier");
// A uid that the notifier treats as a demo account, for which it does not sync.
const QString kDemoUid = QStringLiteral("tarvoDemo01Developer00000000");

// Each test calls make to build a container, then drives it from outside: sign-ins through auth,
// the gate and the deletion flag through setState, and cloud documents through the owner client.
// Preferences, database and authentication client belong to the fixture and not to the container,
// so a test can replace the container and keep the data.
class SyncNotifierTest : public ::testing::Test {
 protected:
  SyncNotifierTest() { auth->setTokenProject(kProject); }
  ~SyncNotifierTest() override {
    // The container goes first because its providers use the database; closing the database under
    // them could break work still in progress.
    container.reset();
    await(database->close());
  }

  // A host sends the application's clients through a proxy, which lets a test cut or stall the
  // connection; an empty one leaves the choice to emulatorClients. A second call replaces both the
  // clients and the container.
  ProviderContainer& make(const QString& host = QString()) {
    clients = testing::emulatorClients(auth, kProject, dir.filePath("queues"), host);
    container = std::make_unique<ProviderContainer>(std::vector<ProviderOverride>{
        sharedPrefsProvider.overrideWithValue(preferences),
        appDatabaseProvider.overrideWithValue(database),
        firebaseAuthProvider.overrideWithValue(auth),
        firestoreClientsProvider.overrideWithValue(clients),
        syncNotifierOptionsProvider.overrideWithValue(
            SyncNotifier::Options{std::chrono::milliseconds(50), std::chrono::milliseconds(400)}),
    });
    return *container;
  }
  // Reads the provider anew on each call, so the conditions passed to spinUntil see the current
  // state.
  SyncState state() { return container->read(syncProvider); }
  std::shared_ptr<SyncService> service() { return container->read(syncServiceProvider); }
  // Writes blocks b0, b1 and so on directly to the cloud, without the application's own clients.
  // Seeding the same user again overwrites the same ids, so the total is the larger count and not
  // the sum.
  void seedCloud(const QString& user, int blocks) {
    WriteBatch batch;
    for (int i = 0; i < blocks; ++i) {
      batch.set(cloudlayout::timeBlockDocument(user, QStringLiteral("b%1").arg(i)),
                Json{{"title", "cloud"}, {"updatedAt", "2026-03-30T00:00:00.000Z"}});
      // A full batch is committed at once, and std::exchange leaves an empty one to go on with. If
      // the count is an exact multiple of kMaxWrites, nothing remains for the commit after the
      // loop.
      if (batch.size() == WriteBatch::kMaxWrites) await(owner->commit(std::exchange(batch, {})));
    }
    if (!batch.isEmpty()) await(owner->commit(std::move(batch)));
  }

  // Declared first so that it is destroyed last, because the database file and the queue folder
  // lie inside it.
  QTemporaryDir dir;
  // A new uid for each test keeps documents left in the emulator by other tests out of the counts.
  QString uid = QStringLiteral("u") + generateDocumentId();
  std::shared_ptr<FakeAuthClient> auth = std::make_shared<FakeAuthClient>();
  std::shared_ptr<InMemoryPreferencesStore> preferences = std::make_shared<InMemoryPreferencesStore>();
  std::shared_ptr<AppDatabase> database = std::make_shared<AppDatabase>(dir.filePath("tarvo_planner.sqlite"));
  std::shared_ptr<FirestoreClients> clients;
  std::unique_ptr<ProviderContainer> container;
  std::unique_ptr<FirestoreClient> owner = testing::ownerClient(kProject);
};

TEST_F(SyncNotifierTest, SyncStartsOnceAUserPassedTheGateAndStopsOnSignOut) {
  ProviderContainer& providers = make();
  seedCloud(uid, 2);
  testing::LogCapture log;
  auth->signIn(FakeAuthClient::user(uid));
  (void)state();  // created on first read
  ASSERT_TRUE(spinUntil([&] { return log.lines().contains("SyncProvider: sync stopped"); }));
  EXPECT_EQ(log.lines(), (QStringList{"SyncService: realtime sync stopped", "SyncProvider: sync stopped"}))
      << "the first value of a user stops first";
  // Here the wait is meant to run out: spinUntil returns false if the state stays idle for the
  // whole 300 ms.
  EXPECT_FALSE(spinUntil([&] { return state().status != SyncStatus::idle; }, 300)) << "the gate is closed";

  std::vector<SyncStatus> seen;
  ProviderSubscription watch = providers.listen(syncProvider, [&] { seen.push_back(state().status); });
  log.clear();
  // The user is already signed in, so opening the gate is what starts the download.
  providers.setState(migrationGateReadyProvider, true);
  ASSERT_TRUE(spinUntil([&] { return state().status == SyncStatus::syncing; }));
  EXPECT_EQ(seen.front(), SyncStatus::downloading);
  // Both seeded blocks are counted, and the progress stays in the state after the change to
  // syncing.
  EXPECT_EQ(state().progress, 2);
  EXPECT_EQ(state().total, 2);
  EXPECT_TRUE(service()->isActiveForUid(uid));
  EXPECT_EQ(await(database->count(TableId::LocalTimeBlocks)), 2);
  // The lines are grouped by prefix, so the check covers the order within each source but not how
  // the two interleave.
  const QStringList provider = log.linesStartingWith("SyncProvider: ") + log.linesStartingWith("SyncService: ");
  EXPECT_EQ(provider, (QStringList{QStringLiteral("SyncProvider: download completed for uid=") + uid,
                                   QStringLiteral("SyncProvider: cloud sync active for uid=") + uid,
                                   QStringLiteral("SyncService: realtime sync started for uid=") + uid}));

  // The gate again for the same user starts nothing.
  providers.setState(migrationGateReadyProvider, false);
  providers.setState(migrationGateReadyProvider, true);
  // Neither closing the gate nor opening it again may move the state away from syncing, since this
  // user's session is already running.
  EXPECT_FALSE(spinUntil([&] { return state().status != SyncStatus::syncing; }, 300));

  log.clear();
  auth->signOutNow();
  ASSERT_TRUE(spinUntil([&] { return state().status == SyncStatus::idle; }));
  EXPECT_FALSE(service()->activeUid());
  EXPECT_EQ(log.lines(), (QStringList{"SyncService: realtime sync stopped", "SyncProvider: sync stopped"}));
}

TEST_F(SyncNotifierTest, NoSyncForDemoAccountsOrWhileADeletionIsPending) {
  ProviderContainer& providers = make();
  testing::LogCapture log;
  providers.setState(migrationGateReadyProvider, true);
  auth->signIn(FakeAuthClient::user(kDemoUid));
  (void)state();
  const QString line = QStringLiteral("SyncProvider: sync disabled for demo account uid=") + kDemoUid;
  ASSERT_TRUE(spinUntil([&] { return log.lines().contains(line); }));
  // The same user is sent again to show that the demo check runs for each value from the
  // authentication client, not just for a change of user.
  auth->signIn(FakeAuthClient::user(kDemoUid));
  ASSERT_TRUE(spinUntil([&] { return log.linesStartingWith(line).size() == 2; })) << "one line per value";
  EXPECT_TRUE(log.linesStartingWith("SyncProvider: download").isEmpty());
  // A manual download does not depend on the automatic start, so it needs its own refusal for demo
  // accounts.
  await(container->notifier(syncProvider)->downloadFromCloud());
  EXPECT_TRUE(
      log.lines().contains(QStringLiteral("SyncProvider: manual download skipped for demo account uid=") + kDemoUid));

  // A pending deletion: the gate opening starts nothing; becoming pending while syncing stops.
  providers.setState(accountDeletionPendingProvider, true);
  auth->signIn(FakeAuthClient::user(uid));
  EXPECT_FALSE(spinUntil([&] { return state().status != SyncStatus::idle; }, 500));
  // The flag has to be cleared before the gate moves, because an opening gate starts nothing while
  // a deletion is pending. Closing and reopening the gate then gives the notifier the change that
  // starts the sync.
  providers.setState(accountDeletionPendingProvider, false);
  providers.setState(migrationGateReadyProvider, false);
  providers.setState(migrationGateReadyProvider, true);
  ASSERT_TRUE(spinUntil([&] { return state().status == SyncStatus::syncing; }));
  log.clear();
  providers.setState(accountDeletionPendingProvider, true);
  // Checked without spinning the event loop: the stop has to take effect at once and not after
  // some later event, so that syncing does not go on during a deletion.
  EXPECT_EQ(state(), SyncState{});
  EXPECT_FALSE(service()->activeUid());
  EXPECT_EQ(log.lines(), (QStringList{"SyncService: realtime sync stopped",
                                      "[SyncNotifier] Sync stopped: account deletion pending."}));
}

TEST_F(SyncNotifierTest, TheLifecyclePausesAndResumesTheListenersAndTheRetryDownloadsAgain) {
  ProviderContainer& providers = make();
  auth->signIn(FakeAuthClient::user(uid));
  providers.setState(migrationGateReadyProvider, true);
  ASSERT_TRUE(spinUntil([&] { return state().status == SyncStatus::syncing; }));
  auto notifier = providers.notifier(syncProvider);
  testing::LogCapture log;
  // Each step gives the application state and the start of the expected log line; a null pointer
  // means that nothing may be logged. Being suspended while already hidden is silent, and so is
  // becoming inactive, which does not pause the listeners.
  const std::vector<std::pair<Qt::ApplicationState, const char*>> steps = {
      {Qt::ApplicationHidden, "SyncService: realtime listeners paused"},
      {Qt::ApplicationSuspended, nullptr},  // already paused
      {Qt::ApplicationActive, "SyncService: realtime listeners resumed for uid="},
      {Qt::ApplicationInactive, nullptr},
      {Qt::ApplicationSuspended, "SyncService: realtime listeners paused"},
      {Qt::ApplicationActive, "SyncService: realtime listeners resumed for uid="},
  };
  for (const auto& [appState, line] : steps) {
    log.clear();
    notifier->didChangeAppLifecycleState(appState);
    EXPECT_EQ(log.lines().size(), line ? 1 : 0) << int(appState);
    if (line) EXPECT_TRUE(log.lines()[0].startsWith(QString::fromLatin1(line))) << int(appState);
    // Pausing touches only the listeners, so the visible status stays syncing throughout.
    EXPECT_EQ(state().status, SyncStatus::syncing);
  }

  // The home screen's retry: a download with fresh progress that leaves the running listeners as they are.
  seedCloud(uid, 3);
  std::vector<SyncState> seen;
  ProviderSubscription watch = providers.listen(syncProvider, [&] { seen.push_back(state()); });
  await(notifier->downloadFromCloud());
  ASSERT_FALSE(seen.empty());
  // Progress and total start again from zero and do not carry over from the first download; they
  // end at 3 of 3 for the three seeded blocks.
  EXPECT_EQ(seen.front(), (SyncState{SyncStatus::downloading, 0, 0, std::nullopt}));
  EXPECT_EQ(state(), (SyncState{SyncStatus::syncing, 3, 3, std::nullopt}));
  EXPECT_TRUE(service()->isActiveForUid(uid));
}

TEST_F(SyncNotifierTest, AStartThatCannotReachTheStoreTriesAgainUntilItCan) {
  testing::TcpProxy proxy(testing::firestoreEmulatorHost());
  ProviderContainer& providers = make(proxy.address());
  seedCloud(uid, 1);
  // Cut after the seeding but before the sign-in, so the first start already meets a dead
  // connection.
  proxy.cut();
  auth->signIn(FakeAuthClient::user(uid));
  providers.setState(migrationGateReadyProvider, true);
  testing::LogCapture log;
  (void)state();
  // A single failure would not show a retry. The second line proves that the notifier tried again
  // without being asked.
  ASSERT_TRUE(spinUntil([&] { return log.linesStartingWith("SyncProvider: download failed: ").size() >= 2; }));
  // Attempts alternate with waiting, so either status may be seen at this moment.
  EXPECT_EQ(state().status == SyncStatus::error || state().status == SyncStatus::downloading, true);
  EXPECT_TRUE(log.linesStartingWith("SyncProvider: download failed: ")[0].contains("[cloud_firestore/unavailable]"));
  proxy.restore();
  ASSERT_TRUE(spinUntil([&] { return state().status == SyncStatus::syncing; }));
  // The block arrives without a new sign-in or gate change once the connection is back.
  EXPECT_EQ(await(database->count(TableId::LocalTimeBlocks)), 1);
}

TEST_F(SyncNotifierTest, BadDocumentsAreSkippedAndCountedAndARetryAfterAFailedStartStartsSync) {
  ProviderContainer& providers = make();
  seedCloud(uid, 2);
  // The patch writes a raw typed value, giving title an integer where the other blocks hold a
  // string. The sleep document below gets NaN as its hours. Neither can be applied locally.
  testing::ownerPatchDocument(kProject, cloudlayout::timeBlockDocument(uid, "odd").path(),
                              Json{{"title", Json{{"integerValue", "5"}}}});
  testing::ownerPatchDocument(kProject, cloudlayout::sleepDocument(uid, QDate(2026, 3, 30)).path(),
                              Json{{"hours", Json{{"doubleValue", "NaN"}}}});
  // A local store that refuses the first download's writes: the start fails for good (no retry of its own).
  await(database->run([](SqlSession& s) {
    // The trigger aborts each insert into local_time_blocks, so the download reaches the cloud but
    // cannot store its rows. Unlike an unreachable store, this ends in a lasting error.
    s.execute(
        QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON local_time_blocks BEGIN "
                       "SELECT RAISE(ABORT, 'refused'); END"));
  }));
  testing::LogCapture log;
  auth->signIn(FakeAuthClient::user(uid));
  providers.setState(migrationGateReadyProvider, true);
  (void)state();
  ASSERT_TRUE(spinUntil([&] { return state().status == SyncStatus::error; }));
  EXPECT_FALSE(service()->activeUid());

  // The store takes writes again; the home screen's retry downloads and starts real-time sync, with the two
  // bad documents skipped.
  await(database->run([](SqlSession& s) { s.execute(QStringLiteral("DROP TRIGGER refuse")); }));
  await(providers.notifier(syncProvider)->downloadFromCloud());
  // Progress counts skipped documents too: two good blocks and two bad documents make 4 of 4,
  // while the next check finds only two block rows.
  EXPECT_EQ(state(), (SyncState{SyncStatus::syncing, 4, 4, std::nullopt}));
  EXPECT_TRUE(service()->isActiveForUid(uid));
  EXPECT_EQ(await(database->count(TableId::LocalTimeBlocks)), 2);
  // The listeners have to be ready before the next document is written, so that its arrival tests
  // real-time sync and not the download.
  ASSERT_TRUE(spinUntil([&] { return service()->realtimeListenersReady(); }));
  await(owner->set(cloudlayout::timeBlockDocument(uid, "later"), Json{{"title", "from elsewhere"}}));
  ASSERT_TRUE(eventually([&] { return await(database->count(TableId::LocalTimeBlocks)) == 3; }));

  log.clear();
  await(logSyncDiagnostics(providers, QStringLiteral("after_retry")));
  ASSERT_EQ(log.linesStartingWith("[SyncDiagnostics]").size(), 1);
  // One block and one sleep document were skipped. The count is still 2 although the download ran
  // twice, so repeated skips of the same document do not add up.
  EXPECT_TRUE(log.linesStartingWith("[SyncDiagnostics]")[0].contains(" skippedDocuments=2 sync={status=syncing,"))
      << log.linesStartingWith("[SyncDiagnostics]")[0].toStdString();
}

TEST_F(SyncNotifierTest, ACloudHoldingOnlyDocumentsThatCannotBeAppliedDoesNotBlockTheStartOrADownload) {
  // The local store stays empty after the download, as it should: the cloud has nothing this device can
  // apply, so there is no blank store to repair.
  ProviderContainer& providers = make();
  testing::ownerPatchDocument(kProject, cloudlayout::timeBlockDocument(uid, "odd").path(),
                              Json{{"title", Json{{"integerValue", "5"}}}});
  auth->signIn(FakeAuthClient::user(uid));
  providers.setState(migrationGateReadyProvider, true);
  (void)state();
  // Waits for an outcome of either kind, so a wrong error fails at the next check with its message
  // instead of running into a time-out.
  ASSERT_TRUE(
      spinUntil([&] { return state().status != SyncStatus::idle && state().status != SyncStatus::downloading; }));
  EXPECT_EQ(state().status, SyncStatus::syncing) << state().errorMessage.value_or(QString()).toStdString();
  // The skipped document is what explains the empty tables. Without that count, this case would
  // look like a download that lost its rows.
  EXPECT_EQ(service()->skippedDocumentCount(uid), 1);

  await(providers.notifier(syncProvider)->downloadFromCloud());
  EXPECT_EQ(state().status, SyncStatus::syncing) << state().errorMessage.value_or(QString()).toStdString();
  EXPECT_TRUE(service()->isActiveForUid(uid));
  EXPECT_EQ(await(database->count(TableId::LocalTimeBlocks)), 0);
}

TEST_F(SyncNotifierTest, ADownloadBlockedByTheRepairCheckLeavesAnErrorAndNoListeners) {
  ProviderContainer& providers = make();
  seedCloud(uid, 2);
  // A store that loses what the download writes: the cloud has data, the local tables stay empty.
  await(database->run([](SqlSession& s) {
    // The insert itself succeeds and the trigger then deletes the row, so no write reports an
    // error. Only comparing the cloud with the local tables afterwards can reveal the loss.
    s.execute(
        QStringLiteral("CREATE TRIGGER lose AFTER INSERT ON local_time_blocks BEGIN "
                       "DELETE FROM local_time_blocks WHERE id = NEW.id; END"));
  }));
  testing::LogCapture log;
  auth->signIn(FakeAuthClient::user(uid));
  providers.setState(migrationGateReadyProvider, true);
  (void)state();
  ASSERT_TRUE(spinUntil([&] { return state().status == SyncStatus::error; }));
  // The automatic start adds advice about repair before opening the planner; the manual download
  // at the end of the test gives the shorter message.
  EXPECT_EQ(state().errorMessage,
            "Cloud data exists but local planner rows are still empty after download. Retry sync repair before "
            "opening planner.");
  // No listeners may run over a local store that has failed the check.
  EXPECT_FALSE(service()->activeUid());
  EXPECT_TRUE(log.lines().contains(QStringLiteral("SyncProvider: blank-local guard blocked uid=") + uid));
  EXPECT_TRUE(log.lines().contains(QStringLiteral("SyncProvider: cloud sync start abandoned for uid=") + uid));
  await(providers.notifier(syncProvider)->downloadFromCloud());
  EXPECT_EQ(state().errorMessage, "Cloud data exists but local planner rows are still empty after download.");
}

TEST_F(SyncNotifierTest, ASignOutAndLocalResetDuringADownloadLeaveNoRowOfTheFirstUser) {
  ProviderContainer& providers = make();
  // Enough blocks for the download to be still running when the user changes.
  seedCloud(uid, 1500);
  testing::LogCapture log;
  auth->signIn(FakeAuthClient::user(uid));
  providers.setState(migrationGateReadyProvider, true);
  (void)state();
  // Some progress means that documents of the first user are already being handled, so the
  // sign-out falls in the middle of the work.
  ASSERT_TRUE(spinUntil([&] { return state().progress > 0; }));
  // The sign-out of the application, then the next user's sign-in with its local reset.
  auth->signOutNow();
  providers.setState(migrationGateReadyProvider, false);
  const QString next = QStringLiteral("v") + generateDocumentId();
  auth->signIn(FakeAuthClient::user(next));
  // The tables are cleared while the first user's download may still have rows on the way. Those
  // rows must be dropped and not written into the emptied tables.
  await(resetLocalPlannerStateForUser(*database, *preferences, next));
  ASSERT_TRUE(spinUntil(
      [&] { return log.lines().contains(QStringLiteral("SyncProvider: cloud sync start abandoned for uid=") + uid); }));
  // Counting rows before the pending work has drained could pass by luck, with a late write still
  // to come.
  ASSERT_TRUE(spinUntil([&] { return service()->pendingApplyCount() == 0; }));
  EXPECT_EQ(await(database->count(TableId::LocalTimeBlocks)), 0);
  // The gate stayed closed after the switch, so the next user has no active sync either.
  EXPECT_FALSE(service()->activeUid());
}

TEST_F(SyncNotifierTest, AUsersQueuedWritesWaitForThatUserWhileAnotherOneWorks) {
  testing::TcpProxy proxy(testing::firestoreEmulatorHost());
  ProviderContainer& providers = make(proxy.address());
  auth->signIn(FakeAuthClient::user(uid));
  providers.setState(migrationGateReadyProvider, true);
  ASSERT_TRUE(spinUntil([&] { return state().status == SyncStatus::syncing; }));

  // A works offline: the write waits in A's queue file.
  proxy.cut();
  // The repository is built by hand with a fixed uid, so its cloud writes belong to that user
  // whoever is signed in later.
  auto mine = std::make_shared<SyncedPlannerRepository>(
      std::dynamic_pointer_cast<LocalPlannerRepository>(providers.read(localPlannerRepositoryProvider)), service(),
      uid);
  // The call completes without a connection; the cloud part stays behind as one pending write.
  await(mine->setSleepHoursForDay(QDate(2026, 3, 30), 6.5));
  ASSERT_TRUE(spinUntil([&] { return clients->clientFor(uid)->pendingWriteCount() == 1; }));

  // B signs in and works, online.
  auth->signOutNow();
  providers.setState(migrationGateReadyProvider, false);
  const QString other = QStringLiteral("v") + generateDocumentId();
  auth->signIn(FakeAuthClient::user(other));
  // Clears the local tables for the new owner. The first user's queued write is kept apart from
  // them and has to survive this.
  await(resetLocalPlannerStateForUser(*database, *preferences, other));
  // The connection comes back before the gate opens, because the second user's first download
  // needs it.
  proxy.restore();
  providers.setState(migrationGateReadyProvider, true);
  ASSERT_TRUE(spinUntil([&] { return service()->isActiveForUid(other) && state().status == SyncStatus::syncing; }));
  auto theirs = std::make_shared<SyncedPlannerRepository>(
      std::dynamic_pointer_cast<LocalPlannerRepository>(providers.read(localPlannerRepositoryProvider)), service(),
      other);
  await(theirs->setSleepHoursForDay(QDate(2026, 3, 31), 8));
  // Read through the owner client, so the check sees what the cloud holds and not a local copy.
  // Once this write has arrived, the connection is proven to work, and the first user's write is
  // waiting for its user and not for the network.
  ASSERT_TRUE(eventually(
      [&] { return await(owner->getDocument(cloudlayout::sleepDocument(other, QDate(2026, 3, 31)))).exists(); }));
  // A's write is neither sent (with B's credentials it would be refused and dropped) nor dropped.
  EXPECT_EQ(clients->clientFor(uid)->pendingWriteCount(), 1);
  EXPECT_FALSE(await(owner->getDocument(cloudlayout::sleepDocument(uid, QDate(2026, 3, 30)))).exists());

  // A signs in again: it goes at once.
  auth->signOutNow();
  // The gate is still open from the second user, so signing in is all that is needed for the queue
  // to be sent.
  auth->signIn(FakeAuthClient::user(uid));
  ASSERT_TRUE(eventually([&] {
    const DocumentSnapshot doc = await(owner->getDocument(cloudlayout::sleepDocument(uid, QDate(2026, 3, 30))));
    // exists is tested first, so the data is read only once the document has arrived.
    return doc.exists() && doc.data()["hours"] == 6.5;
  }));
}

TEST_F(SyncNotifierTest, TheDiagnosticsLineWithNobodySignedInAndWithAStoreThatNeverAnswers) {
  ProviderContainer& providers = make();
  preferences->setString(QStringLiteral("current_db_owner_uid"), QStringLiteral("previous"));
  testing::LogCapture log;
  await(logSyncDiagnostics(providers, QStringLiteral("auth_post_seed")));
  ASSERT_EQ(log.linesStartingWith("[SyncDiagnostics]").size(), 1);
  // The whole line is compared, so field names, order and spacing are all fixed. With nobody
  // signed in, the migration key ends in its underscore because there is no uid to append, and the
  // server counts are zero with no error.
  EXPECT_EQ(log.linesStartingWith("[SyncDiagnostics]")[0],
            "[SyncDiagnostics] reason=auth_post_seed uid=null email=null prefs={current_db_owner_uid=previous,"
            "is_local_first_user=false,firestore_to_local_migration_complete_=false,migrationGateReady=false,"
            "rowsQueuedForPreviousOwner=0} "
            "localCounts={cycles: 0, weeklyTemplates: 0, timeBlocks: 0, sleep: 0, reviews: 0, total: 0} "
            "serverCounts={cycles: 0, weeklyTemplates: 0, timeBlocks: 0, sleep: 0, reviews: 0, total: 0} "
            "serverCountError=null skippedDocuments=0 sync={status=idle,progress=0,total=0,error=null,"
            "realtimeActiveUid=null} web={platform: native}");

  // Signed in, with a store that accepts connections and never answers: the line still comes, after the
  // first collection's 10 s, with zero counts and the time-out.
  testing::TcpProxy silent(testing::firestoreEmulatorHost());
  silent.stall();
  // The first container is destroyed before the next is built, so that two never work on the same
  // database and authentication client at once.
  container.reset();
  ProviderContainer& stalled = make(silent.address());
  auth->signIn(FakeAuthClient::user(uid, QStringLiteral("kim@example.com")));
  preferences->setBool(localFirstKeyForUid(uid), true);
  await(database->run([](SqlSession& s) {
    // One local row makes the expected local counts sleep 1 and total 1, which shows that they are
    // still reported when the server counts time out.
    s.insert(LocalSleepCompanion::insert("2026-03-30", "2026-03-30", "2026-03-30T00:00:00.000Z"));
  }));
  log.clear();
  await(logSyncDiagnostics(stalled, QStringLiteral("migration_gate_start")));
  ASSERT_EQ(log.linesStartingWith("[SyncDiagnostics]").size(), 1);
  const QString line = log.linesStartingWith("[SyncDiagnostics]")[0];
  // QString::arg replaces both places marked %1 with the uid. The check ends after the error code,
  // since the text that follows it is not fixed by this test; the end of the line is checked on
  // its own below.
  EXPECT_TRUE(
      line.startsWith(QStringLiteral("[SyncDiagnostics] reason=migration_gate_start uid=%1 email=kim@example.com "
                                     "prefs={current_db_owner_uid=previous,is_local_first_user=true,"
                                     "firestore_to_local_migration_complete_%1=false,migrationGateReady=false,"
                                     "rowsQueuedForPreviousOwner=0} "
                                     "localCounts={cycles: 0, weeklyTemplates: 0, timeBlocks: 0, sleep: 1, "
                                     "reviews: 0, total: 1} serverCounts={cycles: 0, weeklyTemplates: 0, "
                                     "timeBlocks: 0, sleep: 0, reviews: 0, total: 0} "
                                     "serverCountError=[cloud_firestore/deadline-exceeded] ")
                          .arg(uid)))
      << line.toStdString();
  EXPECT_TRUE(
      line.endsWith("sync={status=idle,progress=0,total=0,error=null,realtimeActiveUid=null} web={platform: native}"))
      << line.toStdString();
}

// Covers the plain calculations behind the startup check and the result log, without a container
// or an emulator.
TEST(SyncSnapshots, TheRepairDecisionAndTheResultLine) {
  struct Case {
    qint64 local;
    qint64 server;
    SyncRepairDecision decision;
  };
  for (const Case& c : std::vector<Case>{{0, 5, SyncRepairDecision::blockBlankLocal},
                                         {0, 0, SyncRepairDecision::allow},
                                         {1, 5, SyncRepairDecision::allow}}) {
    // The local count is placed under reviews and the server count under cycles, so the decision
    // has to compare totals and not matching tables. Local 0 against server 5 blocks; local 1
    // against server 5 is allowed, because a partly filled store is not blank.
    EXPECT_EQ(decideStartupRepair(PlannerDataCounts{0, 0, 0, 0, c.local}, PlannerDataCounts{c.server, 0, 0, 0, 0}),
              c.decision);
  }
  FirestoreToLocalSyncResult r;
  // A chain of QString::arg calls would fill this marker with a later value, so the uid has to
  // come out of the log line unchanged.
  r.uid = QStringLiteral("u%1");  // never read as a placeholder
  r.operation = QStringLiteral("sync_download");
  // Each entry gives the name, documents on the server, rows written locally, duration, failures
  // and skipped documents.
  r.collections = {{"cycles", 2, 1, std::chrono::milliseconds(5), {"a: x"}, {}},
                   {"timeBlocks", 3, 3, std::chrono::milliseconds(7), {"b: y", "c: z"}, {"d: w"}}};
  r.localAfter = PlannerDataCounts{1, 0, 3, 0, 0};
  r.duration = std::chrono::milliseconds(12);
  EXPECT_TRUE(r.hasFailures());
  // Server counts are gathered from the collections by name: 2 cycles and 3 timeBlocks, with zero
  // for collections that are not listed.
  EXPECT_EQ(r.serverCounts(), (PlannerDataCounts{2, 0, 3, 0, 0}));
  // The totals are sums over the collections: 2 + 3 = 5 on the server and 1 + 3 = 4 written.
  // localBefore was not set, so it prints as zeros.
  EXPECT_EQ(r.toLogLine(),
            "operation=sync_download uid=u%1 skipped=false totalServer=5 totalLocalWritten=4 localBefore={cycles: 0, "
            "weeklyTemplates: 0, timeBlocks: 0, sleep: 0, reviews: 0, total: 0} localAfter={cycles: 1, "
            "weeklyTemplates: 0, timeBlocks: 3, sleep: 0, reviews: 0, total: 4} durationMs=12 "
            "collections=[cycles:server=2,localWritten=1,ms=5,failures=1,skipped=0 | timeBlocks:server=3,"
            "localWritten=3,ms=7,failures=2,skipped=1]");
  EXPECT_EQ(r.totalSkippedCount(), 1);
}

TEST(SyncNotifierRules, SessionsAreCurrentOnlyForTheTrackedSignedInUserBehindAnOpenGate) {
  // Having no second uid counts as a switch, just as a different one does.
  EXPECT_TRUE(didUserSwitch(QStringLiteral("a"), std::nullopt));
  EXPECT_TRUE(didUserSwitch(QStringLiteral("a"), QStringLiteral("b")));
  EXPECT_FALSE(didUserSwitch(QStringLiteral("a"), QStringLiteral("a")));
  const QString a = QStringLiteral("a");
  struct Case {
    std::optional<QString> auth;
    quint64 counter;
    bool disposed;
    std::optional<QString> tracked;
    bool gate;
    bool current;
  };
  // The first row meets every condition. Each later row changes a single input, namely the
  // counter, disposal, the signed-in user, the tracked user or the gate, and any one of them is
  // enough to end the session.
  for (const Case& c : std::vector<Case>{{a, 3, false, a, true, true},
                                         {a, 4, false, a, true, false},
                                         {a, 3, true, a, true, false},
                                         {std::nullopt, 3, false, a, true, false},
                                         {a, 3, false, QStringLiteral("b"), true, false},
                                         {a, 3, false, a, false, false}}) {
    // The session being tested was started with counter 3 for user a, so a counter of 4 means that
    // a newer session has replaced it.
    EXPECT_EQ(isSyncSessionCurrent(c.auth, c.counter, c.disposed, 3, a, c.tracked, c.gate), c.current);
  }
}

}  // namespace
}  // namespace tarvo
