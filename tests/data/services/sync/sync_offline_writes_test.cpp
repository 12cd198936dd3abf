// What a device writes while the cloud cannot be reached, or just before its user leaves, reaches that
// user's cloud: a block deletion without network completes at once and goes out after a quit and a restart,
// and edits made before another user takes over the device (a session that started offline, pushes still
// waiting for their timer at sign-out, rows the queue never saw) go out when their owner signs in again,
// without overwriting a newer edit that another device made meanwhile.
// Each device is a whole provider stack over a real SQLite file, its own write-queue folder and a proxy of
// its own to the Firestore emulator; users sign in through the Authentication emulator.

#include "core/sync/sync_diagnostics.h"
#include "data/local/connection/app_database.h"
#include "data/services/cloud_document_layout.h"
#include "platform/run_detached.h"
#include "support/async.h"
#include "support/backend_fixtures.h"
#include "support/emulator_hosts.h"
#include "support/log_capture.h"
#include "support/qt_printers.h"
#include "support/sync_harness.h"
#include "support/sync_stack.h"
#include "support/tcp_proxy.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

namespace tarvo {
namespace {

using testing::await;
using testing::eventually;
using testing::spinUntil;

const QString kProject = testing::kLocalProjectId;
const QString kPassword = QStringLiteral("secret-pass-1");
// One generous deadline for what must happen without the network (a local write).
constexpr int kLocalDeadlineMs = 30000;

QDateTime at(QDate d, int h, int m = 0) { return QDateTime(d, QTime(h, m)); }

// Runs `task` on the event loop; true when it completed (without error) before the deadline.
bool completes(QCoro::Task<> task) {
  auto done = std::make_shared<bool>(false);
  auto wrap = [](QCoro::Task<> task, std::shared_ptr<bool> done) -> QCoro::Task<> {
    co_await task;
    *done = true;
  };
  runDetached(wrap(std::move(task), done), QStringLiteral("test write"));
  return spinUntil([&] { return *done; }, kLocalDeadlineMs);
}

class OfflineWritesTest : public ::testing::Test {
 protected:
  Json cloudDoc(const QString& uid, const QString& collection, const QString& id) {
    const firestore::DocumentSnapshot s =
        await(owner->getDocument(cloudlayout::userCollection(uid, collection).document(id)));
    return s.exists() ? s.data() : Json();
  }
  // The id of the device's live block with this title on `day`.
  QString blockId(testing::SyncStack& device, QDate day, const QString& title) {
    for (const PlannerTimeBlock& b : await(device.repository().getTimeBlocksForDay(day))) {
      if (b.title == title) return b.id;
    }
    return QString();
  }

  testing::TcpProxy proxy{testing::firestoreEmulatorHost()};
  std::unique_ptr<firestore::FirestoreClient> owner = testing::ownerClient(kProject);
  QTemporaryDir folder;
  const QDate monday{2026, 3, 30};
};

TEST_F(OfflineWritesTest, ABlockDeletionWithoutNetworkCompletesAtOnceAndReachesTheCloudAfterAQuit) {
  const QString email = testing::uniqueEmail(QStringLiteral("offline-delete"));
  QString uid;
  QString doomed;
  QString kept;
  {
    testing::SyncStack device{kProject, folder.path(), proxy.address()};
    device.signUp(email, kPassword);
    uid = device.uid();
    device.enterPlanner();
    await(device.repository().createTimeBlock("doomed", "growth", at(monday, 8), at(monday, 9), 2));
    await(device.repository().createTimeBlock("kept", "life", at(monday, 10), at(monday, 11), 3));
    device.settle();
    doomed = blockId(device, monday, "doomed");
    kept = blockId(device, monday, "kept");
    ASSERT_FALSE(cloudDoc(uid, cloudlayout::kTimeBlocks, doomed).is_null());

    proxy.cut();
    ASSERT_TRUE(completes(device.repository().deleteTimeBlock(doomed))) << "the deletion waited for the cloud";
    EXPECT_TRUE(blockId(device, monday, "doomed").isEmpty());
    ASSERT_TRUE(completes(device.repository().updateTimeBlock(kept, "kept, edited offline", "life", at(monday, 10),
                                                              at(monday, 12), 3)));
    // The application quits at once, still without network.
  }
  EXPECT_EQ(cloudDoc(uid, cloudlayout::kTimeBlocks, doomed)["status"], "planned");

  proxy.restore();
  testing::SyncStack device{kProject, folder.path(), proxy.address()};
  device.signIn(email, kPassword);
  EXPECT_TRUE(eventually([&] {
    return cloudDoc(uid, cloudlayout::kTimeBlocks, doomed)["status"] == "deleted" &&
           cloudDoc(uid, cloudlayout::kTimeBlocks, kept)["title"] == "kept, edited offline";
  }, 60000)) << cloudDoc(uid, cloudlayout::kTimeBlocks, doomed).dump()
             << cloudDoc(uid, cloudlayout::kTimeBlocks, kept).dump();
}

TEST_F(OfflineWritesTest, EditsMadeBeforeAnotherUserTakesOverTheDeviceReachTheirOwnersCloud) {
  const QString emailA = testing::uniqueEmail(QStringLiteral("switch-a"));
  const QString emailB = testing::uniqueEmail(QStringLiteral("switch-b"));
  testing::SyncStack device{kProject, folder.path(), proxy.address()};

  // A's first session, online: the download completes. Then a row the queue never saw (written by an
  // earlier version of the application), and an edit still waiting for its push timer at sign-out.
  device.signUp(emailA, kPassword);
  const QString a = device.uid();
  device.enterPlanner();
  ASSERT_EQ(device.syncState().status, SyncStatus::syncing);
  device.settle();
  const QString unseenStamp = cloudlayout::utcStamp(QDateTime::currentDateTimeUtc());
  await(device.database().run([&](SqlSession& s) {
    LocalSleepCompanion row = LocalSleepCompanion::insert("2026-03-31", "2026-03-31", unseenStamp);
    row.hours = 5.5;
    s.insert(row);
  }));
  await(device.repository().createTimeBlock("waiting for its timer", "growth", at(monday, 7), at(monday, 8), 2));
  device.signOut();

  // A's second session starts offline: the download fails, and the edits stay on this device.
  proxy.cut();
  device.signIn(emailA, kPassword);
  device.enterPlanner();
  EXPECT_NE(device.syncState().status, SyncStatus::syncing);
  await(device.repository().createTimeBlock("made offline", "life", at(monday, 9), at(monday, 10), 3));
  await(device.repository().setSleepHoursForDay(monday, 6.5));
  device.signOut();

  // B takes the device over (still offline): the store is emptied for B, and the diagnostics count what
  // was kept for A.
  device.signUp(emailB, kPassword);
  testing::LogCapture log;
  device.enterPlanner();
  EXPECT_TRUE(await(device.repository().getTimeBlocksForDay(monday)).isEmpty());
  await(logSyncDiagnostics(device.container(), QStringLiteral("after_switch")));
  const QStringList lines = log.linesStartingWith(QStringLiteral("[SyncDiagnostics] reason=after_switch"));
  ASSERT_EQ(lines.size(), 1);
  const qint64 queued = lines[0]
                            .section(QStringLiteral("rowsQueuedForPreviousOwner="), 1)
                            .section(QLatin1Char('}'), 0, 0)
                            .toLongLong();
  EXPECT_GE(queued, 3) << lines[0].toStdString();
  device.signOut();

  // Back online, A signs in again on this device: everything A wrote goes out.
  proxy.restore();
  device.signIn(emailA, kPassword);
  auto blockTitled = [&](const QString& title) {
    const firestore::QuerySnapshot blocks =
        await(owner->getCollection(cloudlayout::userCollection(a, cloudlayout::kTimeBlocks)));
    for (const auto& doc : blocks.documents) {
      if (doc.data().value("title", "") == title.toStdString()) return true;
    }
    return false;
  };
  struct Expected {
    const char* what;
    std::function<bool()> inCloud;
  };
  const std::vector<Expected> expected{
      {"a push waiting for its timer at sign-out", [&] { return blockTitled("waiting for its timer"); }},
      {"a block made in a session that started offline", [&] { return blockTitled("made offline"); }},
      {"sleep set in a session that started offline",
       [&] { return cloudDoc(a, cloudlayout::kSleep, cloudlayout::dateKey(monday))["hours"] == 6.5; }},
      {"a row the queue never saw", [&] { return cloudDoc(a, cloudlayout::kSleep, "2026-03-31")["hours"] == 5.5; }},
  };
  EXPECT_TRUE(eventually([&] {
    return std::all_of(expected.begin(), expected.end(), [](const Expected& e) { return e.inCloud(); });
  }, 60000));
  for (const Expected& e : expected) EXPECT_TRUE(e.inCloud()) << e.what;
}

TEST_F(OfflineWritesTest, AnEditKeptForItsOwnerAtATakeoverDoesNotOverwriteANewerEditFromAnotherDevice) {
  const QString emailU = testing::uniqueEmail(QStringLiteral("older-edit-u"));
  const QString emailV = testing::uniqueEmail(QStringLiteral("older-edit-v"));
  testing::SyncStack deviceA{kProject, folder.path(), proxy.address()};
  deviceA.signUp(emailU, kPassword);
  const QString u = deviceA.uid();
  deviceA.enterPlanner();
  ASSERT_EQ(deviceA.syncState().status, SyncStatus::syncing);
  await(deviceA.repository().createTimeBlock("plan", "growth", at(monday, 8), at(monday, 9), 2));
  deviceA.settle();
  const QString id = blockId(deviceA, monday, "plan");
  ASSERT_FALSE(cloudDoc(u, cloudlayout::kTimeBlocks, id).is_null());

  // Without network, U edits the block on A; then V takes A over, and the edit is kept in U's queue.
  proxy.cut();
  await(deviceA.repository().updateTimeBlock(id, "edited on A", "growth", at(monday, 8), at(monday, 9), 2));
  deviceA.signOut();
  deviceA.signUp(emailV, kPassword);
  deviceA.enterPlanner();
  deviceA.signOut();
  ASSERT_GT(deviceA.clients().clientFor(u)->pendingWriteCount(), 0) << "nothing of U was kept on A";

  // Later, U edits the same block on B, B's write reaches the cloud, and B goes away.
  testing::SyncStack deviceB{kProject};
  deviceB.signIn(emailU, kPassword);
  deviceB.enterPlanner();
  ASSERT_EQ(deviceB.syncState().status, SyncStatus::syncing);
  ASSERT_EQ(blockId(deviceB, monday, "plan"), id);
  await(deviceB.repository().updateTimeBlock(id, "edited on B", "growth", at(monday, 8), at(monday, 10), 2));
  deviceB.settle();
  ASSERT_EQ(cloudDoc(u, cloudlayout::kTimeBlocks, id)["title"], "edited on B");
  deviceB.signOut();

  // U signs in on A again, online: A's queue drains, then U's planner opens on A.
  proxy.restore();
  deviceA.signIn(emailU, kPassword);
  await(deviceA.clients().clientFor(u)->waitForPendingWrites());
  deviceA.enterPlanner();
  deviceA.settle();

  const Json cloud = cloudDoc(u, cloudlayout::kTimeBlocks, id);
  EXPECT_EQ(cloud["title"], "edited on B") << cloud.dump();
  EXPECT_EQ(cloud["endAtMs"], at(monday, 10).toMSecsSinceEpoch()) << cloud.dump();
  const QString path = QStringLiteral("timeBlocks/") + id;
  EXPECT_EQ(testing::localPlannerData(deviceA.database())[path]["title"], "edited on B");
  EXPECT_EQ(testing::localPlannerData(deviceB.database())[path]["title"], "edited on B");
  EXPECT_EQ(testing::plannerDataDifference(testing::localPlannerData(deviceA.database()),
                                           testing::cloudPlannerData(*owner, u)),
            QString());
}

}  // namespace
}  // namespace tarvo
