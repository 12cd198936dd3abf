// A device whose clock runs ahead of the store's: its stamps follow the store's time once it has heard
// from the store, and a row it stamped ahead before that never goes back over a later edit made elsewhere.
// Two devices that stamp their edits of one block with the same instant end on the same content. A device
// whose stamps lag behind makes an edit older than the cloud's copy it has already received: its write is
// left out, and its own row takes the cloud's copy again. An edit made offline by a device whose clock was
// wrong and not yet set right by the store's time is judged by when it was really made, also when the clock
// was set right (or went wrong) between the edit and its push.

#include "data/local/connection/app_database.h"
#include "data/local/connection/sql_session.h"
#include "data/services/cloud_document_layout.h"
#include "data/services/sync_apply.h"
#include "support/emulator_hosts.h"
#include "support/fake_clock.h"
#include "support/log_capture.h"
#include "support/qt_printers.h"
#include "support/sqlite_file.h"
#include "support/sync_harness.h"
#include "support/sync_stack.h"
#include "support/tcp_proxy.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include <cstdlib>
#include <memory>

namespace tarvo {
namespace {

using testing::await;
using testing::eventually;
using testing::FakeAuthClient;

const QString kProject = QStringLiteral("demo-tarvo-sync-clock");

std::optional<LocalTimeBlock> blockIn(AppDatabase& db, const QString& id) {
  return await(db.run([id](SqlSession& s) { return s.selectByKey<LocalTimeBlock>(id); }));
}

QString titleIn(AppDatabase& db, const QString& id) {
  const std::optional<LocalTimeBlock> row = blockIn(db, id);
  return row ? row->title : QStringLiteral("<none>");
}

struct Case {
  const char* what;
  // The device ahead hears from the store (its start's download) before it makes the block; else it makes
  // the block while it has never reached the store, and its start pushes it.
  bool heardFromStoreFirst;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.what; }

class SyncClockTest : public ::testing::TestWithParam<Case> {
 protected:
  QString uid = QStringLiteral("k") + firestore::generateDocumentId();
  std::shared_ptr<FakeAuthClient> auth = std::make_shared<FakeAuthClient>();
  std::unique_ptr<firestore::FirestoreClient> owner = testing::ownerClient(kProject);
};

TEST_P(SyncClockTest, ADeviceTenMinutesAheadNeverOverwritesALaterEditMadeElsewhere) {
  auth->signIn(FakeAuthClient::user(uid));
  testing::FakeClock aheadClock(QDateTime::currentDateTimeUtc().addSecs(600));
  testing::SyncDevice ahead(kProject, auth, &aheadClock, {}, {}, {}, true);
  testing::SyncDevice onTime(kProject, auth, nullptr, {}, {}, {}, true);
  const QDateTime start(QDate(2026, 3, 30), QTime(9, 0));

  if (GetParam().heardFromStoreFirst) ahead.downloadAndStart(uid);
  const QString id = await(ahead.synced(uid)->insertTimeBlock(QStringLiteral("from the device ahead"),
                                                              QStringLiteral("growth"), start, start.addSecs(3600), 2));
  const LocalTimeBlock made = *blockIn(*ahead.db, id);
  const qint64 lead = QDateTime::currentDateTimeUtc().msecsTo(QDateTime::fromString(made.updatedAt, Qt::ISODateWithMs));
  if (GetParam().heardFromStoreFirst) {
    // Stamped by the store's time, not by the clock ten minutes ahead (a generous margin for a busy machine).
    EXPECT_LT(std::llabs(lead), 60000) << made.updatedAt.toStdString();
  } else {
    EXPECT_GT(lead, syncapply::kFutureStampLimitMs) << made.updatedAt.toStdString();
    ahead.downloadAndStart(uid);
  }
  ahead.settle(uid);

  // The other device, its clock right, edits the block later in real time.
  onTime.downloadAndStart(uid);
  ASSERT_EQ(titleIn(*onTime.db, id), QStringLiteral("from the device ahead"));
  await(onTime.synced(uid)->updateTimeBlock(id, QStringLiteral("later, elsewhere"), QStringLiteral("life"), start,
                                            start.addSecs(1800), 3));

  // Both devices and the cloud end with the later edit.
  QString difference;
  ASSERT_TRUE(eventually(
      [&] {
        difference = testing::differenceFromCloud(*owner, uid, {&ahead, &onTime});
        return difference.isEmpty();
      },
      60000))
      << difference.toStdString();
  const firestore::DocumentSnapshot cloud = await(owner->getDocument(cloudlayout::timeBlockDocument(uid, id)));
  EXPECT_EQ(cloud.data()["title"], "later, elsewhere");
  EXPECT_EQ(titleIn(*ahead.db, id), QStringLiteral("later, elsewhere"));
}

// The stamps cannot choose between two edits of the same instant: whichever reaches the cloud last is what
// both devices end with. The device that was cut off edits first and is in last.
TEST(SyncTieTest, TwoDevicesThatStampTheSameInstantEndOnTheSameContent) {
  const QString uid = QStringLiteral("t") + firestore::generateDocumentId();
  auto auth = std::make_shared<FakeAuthClient>();
  auth->signIn(FakeAuthClient::user(uid));
  std::unique_ptr<firestore::FirestoreClient> owner = testing::ownerClient(kProject);
  testing::FakeClock clock(QDateTime::currentDateTimeUtc());
  testing::TcpProxy proxyA(testing::firestoreEmulatorHost());
  testing::SyncDevice a(kProject, auth, &clock, {}, proxyA.address());
  testing::SyncDevice b(kProject, auth, &clock);
  a.downloadAndStart(uid);
  b.downloadAndStart(uid);
  const QDateTime start(QDate(2026, 3, 30), QTime(9, 0));
  const QString id = await(a.synced(uid)->insertTimeBlock(QStringLiteral("made on a"), QStringLiteral("growth"), start,
                                                          start.addSecs(3600), 2));
  a.settle(uid);
  ASSERT_TRUE(eventually([&] {
    b.settle(uid);
    return titleIn(*b.db, id) == QStringLiteral("made on a");
  }));

  clock.advance(1000);
  proxyA.cut();
  await(a.synced(uid)->updateTimeBlock(id, QStringLiteral("from a"), QStringLiteral("growth"), start,
                                       start.addSecs(3600), 2));
  await(b.synced(uid)->updateTimeBlock(id, QStringLiteral("from b"), QStringLiteral("growth"), start,
                                       start.addSecs(3600), 2));
  b.settle(uid);
  ASSERT_EQ(blockIn(*a.db, id)->updatedAt, blockIn(*b.db, id)->updatedAt) << "one instant on both devices";
  proxyA.restore();

  QString difference;
  EXPECT_TRUE(eventually([&] {
    difference = testing::differenceFromCloud(*owner, uid, {&a, &b});
    return difference.isEmpty();
  })) << difference.toStdString();
  EXPECT_EQ(titleIn(*a.db, id), titleIn(*b.db, id));
}

TEST(SyncBehindTest, AnEditStampedBeforeTheCloudsCopyIsLeftOutAndTheRowTakesTheCloudsCopy) {
  const QString uid = QStringLiteral("b") + firestore::generateDocumentId();
  auto auth = std::make_shared<FakeAuthClient>();
  auth->signIn(FakeAuthClient::user(uid));
  std::unique_ptr<firestore::FirestoreClient> owner = testing::ownerClient(kProject);
  testing::SkewedClock behindClock;
  behindClock.setSkew(-30000);
  testing::SyncDevice behind(kProject, auth, &behindClock);
  testing::SyncDevice onTime(kProject, auth);
  behind.downloadAndStart(uid);
  onTime.downloadAndStart(uid);
  const QDateTime start(QDate(2026, 3, 30), QTime(9, 0));
  const QString id = await(onTime.synced(uid)->insertTimeBlock(QStringLiteral("made on time"), QStringLiteral("growth"),
                                                               start, start.addSecs(3600), 2));
  onTime.settle(uid);
  ASSERT_TRUE(eventually([&] { return titleIn(*behind.db, id) == QStringLiteral("made on time"); }));

  testing::LogCapture log;
  await(behind.synced(uid)->updateTimeBlock(id, QStringLiteral("stamped behind"), QStringLiteral("life"), start,
                                            start.addSecs(1800), 3));
  behind.settle(uid);
  EXPECT_EQ(log.linesStartingWith(QStringLiteral("Firestore: write left out, the stored document wins: ") +
                                  cloudlayout::timeBlockDocument(uid, id).path())
                .size(),
            1);
  QString difference;
  EXPECT_TRUE(eventually([&] {
    difference = testing::differenceFromCloud(*owner, uid, {&behind, &onTime});
    return difference.isEmpty();
  })) << difference.toStdString();
  EXPECT_EQ(titleIn(*behind.db, id), QStringLiteral("made on time"));
}

// A device that edits a block while it cannot reach the store, with its clock wrong and not yet set right by
// the store's time, and reaches the store later. Its edit is judged by when it was really made: the store's
// time learnt at the push puts its stamp right, in the cloud and in its own row. An edit made after the cloud's
// copy ends everywhere; one made before it gives way to it; and a later edit elsewhere wins over it. The
// device's clock may be set between the edit and the push (as the system's time service sets a clock that
// was a day ahead): the edit is still judged by the clock as it was when the edit was made.
struct OfflineEditCase {
  const char* what;
  qint64 skewMs;           // the device's clock against the store's when the edit is made
  qint64 skewAtPushMs;     // ... and from then on, until the push and after it
  bool cloudCopyIsLater;   // the other device edits the block after this device's offline edit
  bool restartBeforePush;  // the application restarts between the edit and its push (the queue file is read)
  // The machine restarted too: the queue file's row tells of another boot, so the time since boot it keeps
  // says nothing, and the stamp is set right by the offset learnt at the push, as for a row that has none.
  bool otherBoot = false;
  // The device heard the store's time (a download, its clock right) before the network went and its clock
  // went wrong: its stamps follow the offset it learnt then, which the clock's change made wrong.
  bool heardStoreTimeFirst = false;
};

void PrintTo(const OfflineEditCase& c, std::ostream* os) { *os << c.what; }

class SyncOfflineClockTest : public ::testing::TestWithParam<OfflineEditCase> {
 protected:
  QString uid = QStringLiteral("o") + firestore::generateDocumentId();
  std::shared_ptr<FakeAuthClient> auth = std::make_shared<FakeAuthClient>();
  std::unique_ptr<firestore::FirestoreClient> owner = testing::ownerClient(kProject);
};

constexpr qint64 kDayMs = 24LL * 3600 * 1000;

TEST_P(SyncOfflineClockTest, AnOfflineEditIsJudgedByWhenItWasReallyMade) {
  const OfflineEditCase& c = GetParam();
  auth->signIn(FakeAuthClient::user(uid));
  testing::TcpProxy proxy(testing::firestoreEmulatorHost());
  QTemporaryDir folder;
  testing::SkewedClock deviceClock;
  const QDateTime start(QDate(2026, 3, 30), QTime(9, 0));
  auto makeDevice = [&] {
    return std::make_unique<testing::SyncDevice>(kProject, auth, &deviceClock, SyncService::Options{},
                                                 proxy.address(), folder.path(), true);
  };

  // The block exists in the cloud, made on the other device; this device has it from an earlier session.
  testing::SyncDevice other(kProject, auth, nullptr, {}, {}, {}, true);
  other.downloadAndStart(uid);
  const QString id = await(other.synced(uid)->insertTimeBlock(QStringLiteral("made elsewhere"),
                                                              QStringLiteral("growth"), start, start.addSecs(3600), 2));
  other.settle(uid);
  {
    std::unique_ptr<testing::SyncDevice> earlier = makeDevice();
    earlier->downloadAndStart(uid);
    ASSERT_EQ(titleIn(*earlier->db, id), QStringLiteral("made elsewhere"));
  }

  // The device starts again with its clock wrong and without network (or first hears the store's time with
  // its clock right, then loses the network and its clock goes wrong), and edits the block.
  std::unique_ptr<testing::SyncDevice> device;
  if (c.heardStoreTimeFirst) {
    device = makeDevice();
    (void)await(device->service->downloadFirestoreToLocal(uid, {}));
    ASSERT_TRUE(device->serverClock->offsetMs().has_value());
  }
  deviceClock.setSkew(c.skewMs);
  proxy.cut();
  if (!device) device = makeDevice();
  await(device->synced(uid)->updateTimeBlock(id, QStringLiteral("edited offline"), QStringLiteral("life"), start,
                                             start.addSecs(1800), 3));
  ASSERT_TRUE(testing::spinUntil([&] { return device->service->pendingPushCount() == 0; }));
  await(device->clients->clientFor(uid)->waitUntilStored());
  if (c.cloudCopyIsLater) {
    await(other.synced(uid)->updateTimeBlock(id, QStringLiteral("edited elsewhere later"), QStringLiteral("growth"),
                                             start, start.addSecs(2700), 1));
    other.settle(uid);
  }
  // The clock is set (or not) while the edit waits in the queue.
  deviceClock.setSkew(c.skewAtPushMs);
  if (c.restartBeforePush) {
    device.reset();
    if (c.otherBoot) {
      testing::SqliteFile queue(
          QDir(folder.path()).filePath(QStringLiteral("queues/") + FirestoreClients::queueFileName(uid)));
      queue.exec(
          QStringLiteral("UPDATE pending_commits SET stamp_boot_id = 'another boot', stamp_clock_less_boot_ms = 0"));
    }
    device = makeDevice();
  }

  // Back online.
  proxy.restore();
  device->downloadAndStart(uid);
  const QString winner = c.cloudCopyIsLater ? QStringLiteral("edited elsewhere later") : QStringLiteral("edited offline");
  QString difference;
  ASSERT_TRUE(eventually(
      [&] {
        difference = testing::differenceFromCloud(*owner, uid, {device.get(), &other});
        return difference.isEmpty() && titleIn(*other.db, id) == winner;
      }))
      << difference.toStdString() << " cloud: "
      << await(owner->getDocument(cloudlayout::timeBlockDocument(uid, id))).data().dump();
  // Whichever won, its stamp lies no further ahead of the store's time than the rule allows.
  const QString stamp = blockIn(*device->db, id)->updatedAt;
  EXPECT_FALSE(syncapply::isAheadOf(stamp, cloudlayout::utcStamp(QDateTime::currentDateTimeUtc())))
      << stamp.toStdString();

  // An edit made later on the other device wins everywhere.
  await(other.synced(uid)->updateTimeBlock(id, QStringLiteral("last word elsewhere"), QStringLiteral("growth"),
                                           start, start.addSecs(900), 2));
  ASSERT_TRUE(eventually(
      [&] {
        difference = testing::differenceFromCloud(*owner, uid, {device.get(), &other});
        return difference.isEmpty();
      }))
      << difference.toStdString();
  EXPECT_EQ(titleIn(*device->db, id), QStringLiteral("last word elsewhere"));
  EXPECT_EQ(titleIn(*other.db, id), QStringLiteral("last word elsewhere"));
}

constexpr qint64 kHourMs = 3600LL * 1000;

INSTANTIATE_TEST_SUITE_P(
    Cases, SyncOfflineClockTest,
    ::testing::Values(
        OfflineEditCase{"a day ahead, edited after the cloud's copy", kDayMs, kDayMs, false, false},
        OfflineEditCase{"a day ahead, edited after the cloud's copy, restarted", kDayMs, kDayMs, false, true},
        OfflineEditCase{"a day ahead, edited before the cloud's copy", kDayMs, kDayMs, true, false},
        OfflineEditCase{"a day ahead, edited before the cloud's copy, restarted", kDayMs, kDayMs, true, true},
        OfflineEditCase{"an hour behind, edited after the cloud's copy", -kHourMs, -kHourMs, false, false},
        OfflineEditCase{"an hour behind, edited after the cloud's copy, restarted", -kHourMs, -kHourMs, false, true},
        OfflineEditCase{"an hour behind, edited before the cloud's copy", -kHourMs, -kHourMs, true, false},
        OfflineEditCase{"right, edited after the cloud's copy, restarted", 0, 0, false, true},
        OfflineEditCase{"right, edited before the cloud's copy", 0, 0, true, false},
        // The clock is set right between the edit and the push.
        OfflineEditCase{"a day ahead set right, edited after the cloud's copy", kDayMs, 0, false, false},
        OfflineEditCase{"a day ahead set right, edited after the cloud's copy, restarted", kDayMs, 0, false, true},
        OfflineEditCase{"a day ahead set right, edited before the cloud's copy", kDayMs, 0, true, false},
        OfflineEditCase{"a day ahead set right, edited before the cloud's copy, restarted", kDayMs, 0, true, true},
        OfflineEditCase{"an hour behind set right, edited after the cloud's copy", -kHourMs, 0, false, false},
        OfflineEditCase{"an hour behind set right, edited after the cloud's copy, restarted", -kHourMs, 0, false, true},
        OfflineEditCase{"an hour behind set right, edited before the cloud's copy", -kHourMs, 0, true, false},
        // The clock goes wrong between the edit and the push.
        OfflineEditCase{"right set a day ahead, edited after the cloud's copy", 0, kDayMs, false, false},
        OfflineEditCase{"right set a day ahead, edited after the cloud's copy, restarted", 0, kDayMs, false, true},
        OfflineEditCase{"right set an hour behind, edited before the cloud's copy", 0, -kHourMs, true, false},
        OfflineEditCase{.what = "a day ahead after hearing the store's time, set right, edited after the cloud's copy",
                        .skewMs = kDayMs,
                        .skewAtPushMs = 0,
                        .cloudCopyIsLater = false,
                        .restartBeforePush = false,
                        .heardStoreTimeFirst = true},
        // A row of another boot is set right by the offset learnt at the push.
        OfflineEditCase{"a day ahead, edited after the cloud's copy, restarted on another boot", kDayMs, kDayMs, false,
                        true, true},
        OfflineEditCase{"an hour behind, edited after the cloud's copy, restarted on another boot", -kHourMs, -kHourMs,
                        false, true, true}));

INSTANTIATE_TEST_SUITE_P(Cases, SyncClockTest,
                         ::testing::Values(Case{"after hearing from the store", true},
                                           Case{"before ever reaching the store", false}));

}  // namespace
}  // namespace tarvo
