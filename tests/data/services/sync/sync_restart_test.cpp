// The connection cut, or the Firestore emulator restarted (its data exported and imported again), in the
// middle of a start's download and of a burst of pushes: nothing is lost and nothing arrives twice. The test
// runs an emulator of its own (tools/emulators/firestore-emulator), so that it can restart it.

#include "tarvo_test_paths.h"
#include "core/composition/planner_repository_provider.h"
#include "core/session/auth_providers.h"
#include "core/sync/migration_gate_ready_provider.h"
#include "core/sync/sync_provider.h"
#include "core/theme/theme_mode_provider.h"
#include "data/local/connection/app_database.h"
#include "data/local/connection/sql_session.h"
#include "data/services/cloud_document_layout.h"
#include "data/services/firestore_clients_provider.h"
#include "data/services/sync_service.h"
#include "support/emulator_clients.h"
#include "support/log_capture.h"
#include "support/qt_printers.h"
#include "support/sync_harness.h"
#include "support/sync_stack.h"
#include "support/tcp_proxy.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>

namespace tarvo {
namespace {

using testing::await;
using testing::eventually;
using testing::FakeAuthClient;
using testing::spinUntil;

// The emulator export, the owner client and the devices' clients all take this name, so it has to
// be the same in each for them to share one set of data.
const QString kProject = QStringLiteral("demo-tarvo-sync-restart");

QDateTime at(QDate d, int h, int m = 0) { return QDateTime(d, QTime(h, m)); }

// Runs each test against an emulator, folder and user of its own. A test must put its proxies into
// the list before it calls disturb(), which cuts and restores only those.
class SyncRestartTest : public ::testing::TestWithParam<const char*> {
 protected:
  SyncRestartTest() {
    QTcpServer probe;
    // Port 0 lets the system pick a free port. The probe is closed before the emulator starts,
    // since both cannot listen on it, and the number is kept so that a restarted emulator answers
    // where the proxies already point.
    probe.listen(QHostAddress::LocalHost, 0);
    port_ = QString::number(probe.serverPort());
    probe.close();
    emulator({"start", state(), port_});
    auth->signIn(FakeAuthClient::user(uid));
  }
  // The destructor body runs before the members are destroyed, so the emulator's state folder
  // still exists while the script stops it.
  ~SyncRestartTest() override { emulator({"stop", state()}); }

  QString host() const { return QStringLiteral("127.0.0.1:") + port_; }
  QString state() const { return dir.filePath("emulator"); }
  // Runs the emulator script on the event loop; its last output line.
  QString emulator(const QStringList& arguments) {
    QProcess process;
    process.start(QStringLiteral(TARVO_SOURCE_DIR "/tools/emulators/firestore-emulator"), arguments);
    // Waiting on the event loop, not in a blocking call, lets proxies, timers and clients in this
    // process go on working while the script runs.
    spinUntil([&] { return process.state() == QProcess::NotRunning; });
    const QString output = QString::fromUtf8(process.readAllStandardOutput()).trimmed();
    EXPECT_EQ(process.exitCode(), 0) << arguments.join(' ').toStdString() << ": "
                                     << process.readAllStandardError().toStdString();
    // Index -1 takes the text after the last newline: "a\nb" gives "b", and a single line comes
    // back whole. The export relies on this for its path.
    return output.section(QLatin1Char('\n'), -1);
  }
  // The disturbance of the test's parameter: the connections cut for a while, or the emulator restarted
  // with what it held (nothing can land between the export and the stop, as the devices are cut off).
  void disturb() {
    for (auto* proxy : proxies) proxy->cut();
    if (QString::fromLatin1(GetParam()) == "restart") {
      // The order matters: cut, export, stop, start. A write accepted after the export would be
      // missing from the imported data although its sender had been told it was stored.
      const QString exported = emulator({"export", state(), kProject, dir.filePath("exports")});
      ASSERT_TRUE(exported.endsWith(".overall_export_metadata")) << exported.toStdString();
      emulator({"stop", state()});
      emulator({"start", state(), port_, "--import", exported});
    } else {
      // The condition is never true, so this simply runs the event loop for 1.5 seconds with the
      // connections down.
      spinUntil([] { return false; }, 1500);
    }
    for (auto* proxy : proxies) proxy->restore();
  }

  QTemporaryDir dir;
  QString port_;
  QString uid = QStringLiteral("s") + firestore::generateDocumentId();
  std::shared_ptr<FakeAuthClient> auth = std::make_shared<FakeAuthClient>();
  // Not owned: these point at proxies that live in the test body.
  std::vector<testing::TcpProxy*> proxies;
};

TEST_P(SyncRestartTest, DuringTheDownloadOfAStart) {
  auto owner = testing::ownerClient(kProject, host());
  firestore::WriteBatch batch;
  auto flush = [&] {
    // The exchange hands the full batch to the commit and leaves an empty one to fill next. The
    // check spares an empty commit when the last document happened to complete a batch.
    if (!batch.isEmpty()) await(owner->commit(std::exchange(batch, {})));
  };
  // Blocks start 15 minutes apart, so the last, b1499, starts about 15.6 days after the first.
  // What is left in the batch is carried into the sleep loop below and goes out with the final
  // flush.
  for (int i = 0; i < 1500; ++i) {
    const QString id = QStringLiteral("b%1").arg(i);
    batch.set(cloudlayout::timeBlockDocument(uid, id),
              testing::fullBlockDocument(id, "t", 1774828800000LL + i * 900000LL));
    if (batch.size() == firestore::WriteBatch::kMaxWrites) flush();
  }
  // Sleep is keyed by day, so 700 different days, 1 January 2024 to 30 November 2025, give 700
  // separate documents.
  for (int i = 0; i < 700; ++i) {
    const QDate day = QDate(2024, 1, 1).addDays(i);
    batch.set(cloudlayout::sleepDocument(uid, day), testing::fullSleepDocument(day, 7));
    if (batch.size() == firestore::WriteBatch::kMaxWrites) flush();
  }
  flush();

  testing::TcpProxy proxy(host());
  proxies = {&proxy};
  auth->setTokenProject(kProject);
  auto database = std::make_shared<AppDatabase>(dir.filePath("tarvo_planner.sqlite"));
  ProviderContainer providers(std::vector<ProviderOverride>{
      sharedPrefsProvider.overrideWithValue(
          std::static_pointer_cast<PreferencesStore>(std::make_shared<InMemoryPreferencesStore>())),
      appDatabaseProvider.overrideWithValue(database),
      firebaseAuthProvider.overrideWithValue(std::static_pointer_cast<AuthClient>(auth)),
      firestoreClientsProvider.overrideWithValue(
          testing::emulatorClients(auth, kProject, dir.filePath("queues"), proxy.address())),
      syncNotifierOptionsProvider.overrideWithValue(
          SyncNotifier::Options{std::chrono::milliseconds(100), std::chrono::milliseconds(800)}),
  });
  // The gate is opened before the first read of the sync provider.
  providers.setState(migrationGateReadyProvider, true);
  (void)providers.read(syncProvider);
  // Progress above zero shows that the download has begun, so the disturbance does not come before
  // it.
  ASSERT_TRUE(spinUntil([&] { return providers.read(syncProvider).progress > 0; }));
  disturb();
  ASSERT_TRUE(spinUntil([&] { return providers.read(syncProvider).status == SyncStatus::syncing; }));
  // Exact counts catch both a lost row and an extra one; the comparison after them catches rows
  // whose contents differ from the cloud's.
  EXPECT_EQ(await(database->count(TableId::LocalTimeBlocks)), 1500);
  EXPECT_EQ(await(database->count(TableId::LocalSleep)), 700);
  const QString difference =
      testing::plannerDataDifference(testing::localPlannerData(*database), testing::cloudPlannerData(*owner, uid));
  EXPECT_TRUE(difference.isEmpty()) << difference.toStdString();
  await(database->close());
}

TEST_P(SyncRestartTest, DuringABurstOfPushes) {
  testing::TcpProxy proxyA(host());
  testing::TcpProxy proxyB(host());
  proxies = {&proxyA, &proxyB};
  testing::SyncDevice a(kProject, auth, nullptr, {}, proxyA.address());
  testing::SyncDevice b(kProject, auth, nullptr, {}, proxyB.address());
  a.downloadAndStart(uid);
  b.downloadAndStart(uid);
  auto repo = a.synced(uid);
  const QDate monday(2026, 3, 30);
  // Covers from up to, not including, to. Blocks last 30 seconds and start a minute apart, so they
  // never overlap. Each seventh edit also sets sleep hours to i, on a day no other edit uses: i =
  // 196 writes 196 hours on day 16, 15 April.
  auto burst = [&](int from, int to) {
    for (int i = from; i < to; ++i) {
      await(repo->createTimeBlock(QStringLiteral("n%1").arg(i), "growth", at(monday, 0).addSecs(i * 60),
                                  at(monday, 0).addSecs(i * 60 + 30), 2));
      if (i % 7 == 0) await(repo->setSleepHoursForDay(monday.addDays(i % 30), i));
    }
  };
  burst(0, 80);
  spinUntil([] { return false; }, 600);  // some of them on their way
  disturb();
  // Follows the restore at once, so these edits are made while the connections are still coming
  // back. Together the bursts create n0 to n199.
  burst(80, 200);
  auto owner = testing::ownerClient(kProject, host());
  QString difference;
  ASSERT_TRUE(eventually([&] {
    difference = testing::differenceFromCloud(*owner, uid, {&a, &b});
    return difference.isEmpty();
  })) << difference.toStdString();
  // Devices and cloud could also agree after losing the same block, so the total is checked too.
  EXPECT_EQ(await(owner->getCollection(cloudlayout::userCollection(uid, cloudlayout::kTimeBlocks))).documents.size(),
            200u);
  EXPECT_EQ(await(b.db->count(TableId::LocalTimeBlocks)), 200);
}

// The listeners keep trying for as long as sync runs: cut off for many reconnects, or refused by a store that
// comes back without its rules for a while (every listener ends with "permission denied"), a device still
// receives what another writes once the store is whole again.
TEST_P(SyncRestartTest, ListenersCatchUpAfterManyReconnectsOrARefusingStore) {
  testing::TcpProxy proxy(host());
  proxies = {&proxy};
  SyncService::Options options;
  // Short retry waits let many attempts fit into the time limits below.
  options.listenerRetryInitial = std::chrono::milliseconds(200);
  options.listenerRetryMax = std::chrono::milliseconds(2000);
  testing::SyncDevice device(kProject, auth, nullptr, options, proxy.address());
  device.downloadAndStart(uid);
  testing::LogCapture log;
  // The waits below match the start of log messages, so rewording those messages makes this test
  // time out.
  const auto count = [&log](const QString& prefix) { return log.linesStartingWith(prefix).size(); };

  proxy.cut();
  if (QString::fromLatin1(GetParam()) == "restart") {
    QTemporaryDir rules;
    QFile denyAll(rules.filePath("deny.rules"));
    ASSERT_TRUE(denyAll.open(QIODevice::WriteOnly));
    denyAll.write(
        "rules_version = '2';\nservice cloud.firestore {\n  match /databases/{database}/documents {\n"
        "    match /{document=**} { allow read, write: if false; }\n  }\n}\n");
    denyAll.close();
    emulator({"stop", state()});
    // The script inherits this process's environment, so the variable must be set before the start
    // and removed afterwards; otherwise the second start would refuse everything as well.
    qputenv("TARVO_FIRESTORE_RULES", rules.filePath("deny.rules").toUtf8());
    emulator({"start", state(), port_});
    qunsetenv("TARVO_FIRESTORE_RULES");
    proxy.restore();
    // Every listener is refused.
    ASSERT_TRUE(spinUntil([&] { return count(QStringLiteral("SyncService: listener error on ")) >= 5; }, 120000))
        << log.lines().join('\n').toStdString();
    // Cut again before the swap, so the device next reaches a store that already has its usual
    // rules.
    proxy.cut();
    emulator({"stop", state()});
    emulator({"start", state(), port_});
  } else {
    ASSERT_TRUE(spinUntil([&] { return count(QStringLiteral("Firestore: listen stream interrupted")) >= 30; }, 180000));
  }
  proxy.restore();

  // Another device's block arrives.
  auto owner = testing::ownerClient(kProject, host());
  // The owner connects directly, not through the proxy, so the block can reach the device's
  // database only through the device's own recovered sync.
  await(owner->set(cloudlayout::timeBlockDocument(uid, QStringLiteral("elsewhere")),
                   testing::fullBlockDocument(QStringLiteral("elsewhere"), "made elsewhere", 1774828800000LL)));
  ASSERT_TRUE(eventually(
      [&] {
        return await(device.db->run(
            [](SqlSession& s) { return s.selectByKey<LocalTimeBlock>(QStringLiteral("elsewhere")).has_value(); }));
      },
      120000))
      << log.lines().join('\n').toStdString();
}

// Each test runs once per value. Only "restart" is compared for, so "cut" takes the other branch.
INSTANTIATE_TEST_SUITE_P(Disturbances, SyncRestartTest, ::testing::Values("cut", "restart"));

}  // namespace
}  // namespace tarvo
