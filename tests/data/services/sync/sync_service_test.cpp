// The sync service and the synced repository against the Firestore emulator: debounced and immediate
// pushes, listeners that apply cloud changes to a real SQLite file, the full download, the start's push of
// local rows the cloud lacks, and what each write of the synced repository sends.

#include "data/services/sync_service.h"
#include "data/services/cloud_document_layout.h"
#include "data/services/sync_apply.h"
#include "platform/preferences.h"
#include "support/emulator_clients.h"
#include "support/log_capture.h"
#include "support/qt_printers.h"
#include "support/sync_harness.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

#include <algorithm>
#include <map>

namespace tarvo {
namespace {

using namespace firestore;
using testing::await;
using testing::eventually;
using testing::FakeAuthClient;
using testing::spinUntil;

// The device under test, the owner client and the raw document helpers all take this id, so each
// sees what the others write. Tests share the project and are kept apart by the user id alone.
const QString kProject = QStringLiteral("demo-tarvo-sync");

// No time zone is given, so Qt takes this as local time. Tests that put such a time into a cloud
// document convert it with cloudlayout::utcStamp or toMSecsSinceEpoch first.
QDateTime at(QDate d, int h, int m = 0) { return QDateTime(d, QTime(h, m)); }

// Shared setup for one signed-in user with one device and a second way into the same store.
// GoogleTest builds a new instance for each test, so the user id, the fake auth and the device are
// new each time, and documents left in the emulator by another test lie under another user.
class SyncServiceTest : public ::testing::Test {
 protected:
  // The body runs after every member is built, so the device already exists when the user signs
  // in. The tests therefore begin with a signed-in user but with realtime sync not yet started.
  SyncServiceTest() { auth->signIn(FakeAuthClient::user(uid)); }

  // A missing document comes back as a null Json, so one helper serves both the waits for a
  // document to appear and the checks that none was written. Each call is a new read through the
  // owner client, never a look at the device's own state.
  Json cloud(const DocumentReference& document) {
    const DocumentSnapshot s = await(owner->getDocument(document));
    return s.exists() ? s.data() : Json();
  }
  // For the tests that need the store's times as well as the fields. Equal create and update times
  // show that a document was written once, and an unchanged update time shows that no later write
  // altered it.
  DocumentSnapshot cloudSnapshot(const DocumentReference& document) { return await(owner->getDocument(document)); }
  DocumentReference blockDoc(const QString& id) const { return cloudlayout::timeBlockDocument(uid, id); }
  // Pushes a marker document and waits until the store has it: every write issued before it is in by then.
  void barrier() {
    // The counter is static, so a marker id is not used twice in one run of the program. With a
    // repeated id under the same user the document would already be there, and the wait would end
    // before the new write arrived.
    static int n = 0;
    const QString id = QStringLiteral("marker%1").arg(++n);
    // The marker takes the ordinary delayed path, so the wait also lasts through one quiet period,
    // long enough for an earlier waiting push to show itself.
    device.service->pushToFirestore(uid, cloudlayout::kSleep, id, Json{{"hours", 1}});
    // A failed ASSERT leaves only this helper, not the test that called it; the test is marked as
    // failed but runs on.
    ASSERT_TRUE(eventually(
        [&] { return !cloud(cloudlayout::userCollection(uid, cloudlayout::kSleep).document(id)).is_null(); }));
  }
  // Counts every row of the table, whichever user or test step put it there.
  qint64 localCount(TableId table) { return await(device.db->count(table)); }

  // The random part keeps this user's documents apart from those of other tests and of earlier
  // runs against an emulator that is still up.
  QString uid = QStringLiteral("u") + generateDocumentId();
  std::shared_ptr<FakeAuthClient> auth = std::make_shared<FakeAuthClient>();
  // Must stay below auth: members are initialised in the order they are declared, and the device
  // takes the shared auth client here.
  testing::SyncDevice device{kProject, auth};
  // Writes through this client bypass the sync service, so the tests use it to play another device
  // and to look at the cloud independently of the code under test.
  std::unique_ptr<FirestoreClient> owner = testing::ownerClient(kProject);
  // A real Monday, which matters for the weekly template: its local row is looked up under this
  // very date.
  const QDate monday{2026, 3, 30};
};

// Checks the merging at both levels: what the service joins while a push is waiting, and what the
// store does with a merge or a whole write once it arrives.
TEST_F(SyncServiceTest, PushesOfOneDocumentMergeIntoOneWriteAfterTheQuiet) {
  device.service->startRealtimeSync(uid);
  device.service->pushToFirestore(uid, cloudlayout::kTimeBlocks, "b1", Json{{"title", "first"}});
  device.service->pushToFirestore(
      uid, cloudlayout::kTimeBlocks, "b1",
      Json{{"title", "second"}, {"priority", 3}, {"updatedAt", "2026-03-30T09:00:00.000Z"}});
  device.service->pushToFirestore(uid, cloudlayout::kTimeBlocks, "b2", Json{{"title", "other"}});
  // The count is by document, not by call: two pushes for b1 and one for b2 make 2. It is read
  // before anything waits, while the quiet period is still open.
  EXPECT_EQ(device.service->pendingPushCount(), 2);
  ASSERT_TRUE(eventually([&] { return !cloud(blockDoc("b1")).is_null(); }));
  const DocumentSnapshot b1 = cloudSnapshot(blockDoc("b1"));
  // The later title replaces the earlier one, and the keys that only the second push names are
  // added. The first title must not be seen at all, which the comparison of the two times
  // confirms.
  EXPECT_TRUE(
      sameJson(b1.data(), Json{{"title", "second"}, {"priority", 3}, {"updatedAt", "2026-03-30T09:00:00.000Z"}}));
  EXPECT_EQ(b1.createTime(), b1.updateTime()) << "one write";
  ASSERT_TRUE(eventually([&] { return !cloud(blockDoc("b2")).is_null(); }));

  // A whole write replaces what the document held; a merge keeps what it does not name.
  device.service->pushToFirestore(uid, cloudlayout::kTimeBlocks, "b1", Json{{"title", "whole"}},
                                  SyncService::WriteMode::Replace);
  device.service->pushToFirestore(uid, cloudlayout::kTimeBlocks, "b2", Json{{"category", "life"}});
  // Only b2 is polled. Its push was made after the one for b1, so once its category is visible the
  // whole write of b1 must be in as well, and b1 can be read just once.
  ASSERT_TRUE(eventually([&] { return cloud(blockDoc("b2")).contains("category"); }));
  EXPECT_TRUE(sameJson(cloud(blockDoc("b1")), Json{{"title", "whole"}}));
  EXPECT_EQ(cloud(blockDoc("b2"))["title"], "other");
}

TEST_F(SyncServiceTest, PushesGoToTheUsersQueueWhetherOrNotSyncRunsAndAStopHandsOverTheWaitingOnes) {
  // Not running: the push still goes, through the user's queue.
  device.service->pushToFirestore(uid, cloudlayout::kTimeBlocks, "before", Json{{"title", "x"}});
  device.service->startRealtimeSync(uid);
  // Another user's push waits in that user's queue (no token for them here), never sent as this user.
  const QString other = QStringLiteral("someone-else");
  // This id never signs in here, so its push shows whether the service keeps users apart instead
  // of sending everything with the current user's token.
  device.service->pushToFirestore(other, cloudlayout::kTimeBlocks, "other", Json{{"a", 1}});
  device.service->pushToFirestore(uid, cloudlayout::kTimeBlocks, "stopped", Json{{"title", "x"}});
  // The three are "before", "other" and "stopped". The start did not flush or drop the first one,
  // and nothing has waited since, so none has gone out yet.
  EXPECT_EQ(device.service->pendingPushCount(), 3);
  // Created after the start, so the line about the start is not captured and the stop's line can
  // be compared as the complete log.
  testing::LogCapture log;
  device.service->stopRealtimeSync();
  EXPECT_EQ(log.lines(), QStringList{"SyncService: realtime sync stopped"});
  // The stop hands every waiting push to its user's queue at once.
  EXPECT_EQ(device.service->pendingPushCount(), 0);
  // The write left the service's waiting list but not the device: it now sits in the other user's
  // client. The last check of the test confirms that it did not reach the cloud.
  EXPECT_EQ(device.clients->clientFor(other)->pendingWriteCount(), 1);
  for (const char* id : {"before", "stopped"}) {
    EXPECT_TRUE(eventually([&] { return !cloud(blockDoc(id)).is_null(); })) << id;
  }
  EXPECT_TRUE(cloud(cloudlayout::timeBlockDocument(other, "other")).is_null());
}

TEST_F(SyncServiceTest, AnImmediatePushTakesTheWaitingPayloadAlongWithoutWaitingForTheStore) {
  device.service->startRealtimeSync(uid);
  device.service->pushToFirestore(uid, cloudlayout::kTimeBlocks, "b1", Json{{"title", "t"}, {"status", "planned"}});
  // The new fields are laid over the waiting ones: the title "t" comes from the waiting push,
  // while "planned" gives way to "deleted". Sending only the new fields would lose the title, and
  // leaving the old push waiting could later bring "planned" back.
  device.service->pushToFirestoreNow(uid, "b1", Json{{"status", "deleted"}, {"updatedAt", "2026-03-30T09:00:00.000Z"}});
  EXPECT_EQ(device.service->pendingPushCount(), 0);
  ASSERT_TRUE(eventually([&] { return !cloud(blockDoc("b1")).is_null(); }));
  // This snapshot is taken before the barrier so that its update time can be compared afterwards.
  // A leftover push of "planned" would move that time during the barrier's wait.
  const DocumentSnapshot b1 = cloudSnapshot(blockDoc("b1"));
  EXPECT_TRUE(
      sameJson(b1.data(), Json{{"title", "t"}, {"status", "deleted"}, {"updatedAt", "2026-03-30T09:00:00.000Z"}}));
  barrier();
  EXPECT_EQ(cloudSnapshot(blockDoc("b1")).updateTime(), b1.updateTime()) << "the waiting push never went on its own";
  // Not running for the user: it goes all the same.
  device.service->stopRealtimeSync();
  device.service->pushToFirestoreNow(uid, "b9", Json{{"status", "deleted"}});
  EXPECT_TRUE(eventually([&] { return cloud(blockDoc("b9"))["status"] == "deleted"; }));
}

TEST_F(SyncServiceTest, SettingsPushesMergeIntoTheUserDocumentAndRefusalsAreLogged) {
  // The document starts with a setting and a field that the pushes do not name, so a push that
  // replaced the settings instead of merging them would lose "a".
  await(owner->set(cloudlayout::userDocument(uid), Json{{"settings", Json{{"a", 1}}}, {"uid", toStd(uid)}}));
  device.service->startRealtimeSync(uid);
  device.service->pushUserDocToFirestore(uid, Json{{"settings", Json{{"b", 2}}}});
  device.service->pushUserDocToFirestore(uid, Json{{"settings", Json{{"c", 3}}}});
  // The poll waits for "c", which only the second push carries. The comparison after it then shows
  // that "b" was dropped while waiting: the newer settings map took the place of the older one as
  // a whole.
  ASSERT_TRUE(eventually([&] { return cloud(cloudlayout::userDocument(uid))["settings"].contains("c"); }));
  EXPECT_TRUE(sameJson(cloud(cloudlayout::userDocument(uid))["settings"], Json{{"a", 1}, {"c", 3}}))
      << "the waiting value is the second map alone; the store merges it key by key";

  testing::LogCapture log;
  // Firestore reserves field names with two underscores at both ends, so it refuses this write for
  // good. The log line must name the full path and the store's error code, since the caller gets
  // no result to look at.
  device.service->pushToFirestore(uid, cloudlayout::kTimeBlocks, "bad", Json{{"__reserved__", 1}});
  ASSERT_TRUE(spinUntil([&] { return !log.linesStartingWith("SyncService: pushToFirestore failed for ").isEmpty(); }));
  EXPECT_TRUE(log.linesStartingWith("SyncService: pushToFirestore failed for ")[0].startsWith(
      QStringLiteral("SyncService: pushToFirestore failed for %1/timeBlocks/bad: [cloud_firestore/invalid-argument]")
          .arg(uid)));
}

TEST_F(SyncServiceTest, ListenersWriteCloudChangesIntoTheLocalTablesInOrder) {
  testing::LogCapture log;
  device.service->startRealtimeSync(uid);
  device.service->startRealtimeSync(uid);  // the same user again: nothing
  // The list must hold exactly one line although start was called twice; a second line would mean
  // that the listeners had been set up again for the same user.
  EXPECT_EQ(log.linesStartingWith("SyncService: realtime sync started for uid="),
            QStringList{QStringLiteral("SyncService: realtime sync started for uid=") + uid});
  EXPECT_FALSE(device.service->realtimeListenersReady()) << "no snapshot yet";
  // The cloud changes from the moment every listener has had its first snapshot (a change made while the
  // store is still setting a listener up may never reach it).
  ASSERT_TRUE(spinUntil([&] { return device.service->realtimeListenersReady(); }));
  // The watch opens before the cloud is changed and its first, empty result is taken off, so a
  // later result with a row in it can only come from the listener's write to the local table.
  Watch<QList<PlannerTimeBlock>> watch = device.local->watchTimeBlocksForRange(at(monday, 0), at(monday, 23));
  EXPECT_TRUE(await(watch.next()).isEmpty());

  // The start and end times are given both as UTC text and as milliseconds, derived from the same
  // local hours, so that the block falls inside the watched range.
  await(owner->set(blockDoc("b1"), Json{{"title", "from elsewhere"},
                                        {"startAt", toStd(cloudlayout::utcStamp(at(monday, 9)))},
                                        {"endAt", toStd(cloudlayout::utcStamp(at(monday, 10)))},
                                        {"startAtMs", at(monday, 9).toMSecsSinceEpoch()},
                                        {"endAtMs", at(monday, 10).toMSecsSinceEpoch()},
                                        {"updatedAt", "2026-03-30T01:00:00.000Z"}}));
  await(owner->set(cloudlayout::cycleDocument(uid, "cycle_1"),
                   Json{{"cycleIndex", 1}, {"goal", "g"}, {"updatedAt", "2026-03-30T01:00:00.000Z"}}));
  await(owner->set(cloudlayout::sleepDocument(uid, monday),
                   Json{{"date", "2026-03-30"}, {"hours", 7}, {"updatedAt", "2026-03-30T01:00:00.000Z"}}));
  // A document the records cannot read is skipped on its own.
  await(owner->set(blockDoc("bad"), Json{{"title", "x"}, {"updatedAt", 5}}));
  QList<PlannerTimeBlock> shown;
  // Results that are still empty are passed over, so the test does not depend on how often the
  // watch fires before the row for b1 is in.
  do {
    shown = await(watch.next());
  } while (shown.isEmpty());
  EXPECT_EQ(shown[0].title, "from elsewhere");
  ASSERT_TRUE(
      eventually([&] { return localCount(TableId::LocalCycles) == 1 && localCount(TableId::LocalSleep) == 1; }));
  // The reason is compared in full: it names the field, the type wanted and the type found. That
  // the other documents arrived shows that one unreadable document does not hold up its
  // neighbours.
  const QString skipped = QStringLiteral("SyncService: document skipped ") + blockDoc("bad").path() + ": ";
  ASSERT_TRUE(spinUntil([&] { return !log.linesStartingWith(skipped).isEmpty(); }));
  EXPECT_EQ(log.linesStartingWith(skipped),
            QStringList{skipped + "Field \"updatedAt\" must be text, found an integer"});

  // A document removed in the cloud takes its row along.
  testing::ownerDeleteDocument(kProject, cloudlayout::cycleDocument(uid, "cycle_1").path());
  // The row is really gone from the table here. This differs from a block with the status
  // "deleted", whose row stays.
  ASSERT_TRUE(eventually([&] { return localCount(TableId::LocalCycles) == 0; }));

  // Paused, changes wait; resumed, the listeners deliver everything again and the change is applied.
  device.service->pauseRealtimeListeners();
  // The second pause must change nothing; the log check at the end of the test expects a single
  // "paused" line.
  device.service->pauseRealtimeListeners();
  EXPECT_FALSE(device.service->realtimeListenersReady());
  // The merge leaves the block's times alone, so it stays on Monday, and its stamp of 02:00 is
  // later than the local row's 01:00. Without the later stamp, the resumed listener would have no
  // newer version to apply.
  await(owner->merge(blockDoc("b1"), Json{{"title", "while away"}, {"updatedAt", "2026-03-30T02:00:00.000Z"}}));
  // A check that something does not happen: the loop runs for the limited time given and no change
  // may queue up. The local title is then read to confirm that nothing was applied either.
  EXPECT_FALSE(spinUntil([&] { return device.service->pendingApplyCount() > 0; }, 1000));
  EXPECT_EQ(await(device.local->getTimeBlocksForDay(monday))[0].title, "from elsewhere");
  device.service->resumeRealtimeListeners();
  ASSERT_TRUE(eventually([&] { return await(device.local->getTimeBlocksForDay(monday))[0].title == "while away"; }));
  EXPECT_EQ(log.linesStartingWith("SyncService: realtime listeners "),
            (QStringList{"SyncService: realtime listeners paused",
                         QStringLiteral("SyncService: realtime listeners resumed for uid=") + uid}));
}

TEST_F(SyncServiceTest, ALocalRowNewerThanTheCloudGoesBackToTheCloud) {
  // The two stamps differ by 113 microseconds only: the cloud has 01:00:00.000 and the row
  // 01:00:00.000113. A comparison cut to milliseconds would call them equal and the local edit
  // would not be sent.
  await(owner->set(blockDoc("b1"), Json{{"title", "old cloud"}, {"updatedAt", "2026-03-30T01:00:00.000Z"}}));
  auto row = LocalTimeBlocksCompanion::insert("b1", "2026-03-30T09:00:00.000Z", "2026-03-30T10:00:00.000Z", 1, 2,
                                              "2026-03-30T00:00:00.000Z", "2026-03-30T01:00:00.000113Z");
  row.title = QStringLiteral("newer here");
  row.category = QStringLiteral("growth");
  row.priority = 4;
  row.status = QStringLiteral("planned");
  await(device.db->insert(row));
  device.downloadAndStart(uid);
  ASSERT_TRUE(eventually([&] { return cloud(blockDoc("b1"))["title"] == "newer here"; }));
  const Json doc = cloud(blockDoc("b1"));
  // The stamp must arrive with all six decimals. Rounded or replaced by the time of sending, it
  // would no longer match the local row, and the next comparison would find a difference where
  // there is none.
  EXPECT_EQ(doc["updatedAt"], "2026-03-30T01:00:00.000113Z") << "with the row's own stamp";
  EXPECT_EQ(doc["priority"], 4);
  EXPECT_EQ(await(device.db->selectByKey<LocalTimeBlock>("b1"))->title, "newer here");
}

TEST_F(SyncServiceTest, TheStartPushesLocalRowsTheCloudLacksCreateOnly) {
  // 1,200 blocks and a cycle only here; one block only in the cloud.
  await(device.db->runInTransaction([](SqlSession& s) {
    // The ids are padded to four digits so that their text order equals their number order. The
    // batch limits worked out below, such as local0499, depend on that.
    for (int i = 0; i < 1200; ++i) {
      auto row = LocalTimeBlocksCompanion::insert(QStringLiteral("local%1").arg(i, 4, 10, QLatin1Char('0')),
                                                  "2026-03-30T09:00:00.000Z", "2026-03-30T10:00:00.000Z", i, i + 1,
                                                  "2026-03-30T00:00:00.000Z", "2026-03-30T00:00:00.000Z");
      row.title = QStringLiteral("t");
      row.status = QStringLiteral("planned");
      s.insert(row);
    }
    auto cycle = LocalCyclesCompanion::insert("cycle_1", 1, "2026-03-30T00:00:00.000", "2026-06-28T00:00:00.000",
                                              "2026-03-30T00:00:00.000Z", "2026-03-30T00:00:00.000Z");
    cycle.goal = QStringLiteral("mine");
    s.insert(cycle);
  }));
  // This document has no local row before the download, and it adds one to the cloud's final
  // count. It also shows that the start's push leaves documents alone that it has no part in.
  await(owner->set(blockDoc("cloudonly"), Json{{"title", "c"}, {"updatedAt", "2026-03-30T00:00:00.000Z"}}));
  (void)await(device.service->downloadFirestoreToLocal(uid, {}));
  // Made in the cloud after the download: its batch is refused, then goes again without it.
  await(owner->set(blockDoc("local0007"), Json{{"title", "theirs"}, {"updatedAt", "2026-03-30T00:00:00.000Z"}}));
  // The order before this line matters: local0007 had to be absent from the cloud during the
  // download, or the start would not try to create it and no batch would be refused.
  device.service->startRealtimeSync(uid);
  device.settle(uid);
  const QuerySnapshot blocks = await(owner->getCollection(cloudlayout::userCollection(uid, cloudlayout::kTimeBlocks)));
  // The 1,200 local ids plus "cloudonly" make 1201. The id local0007 is among them once, with the
  // cloud's content.
  EXPECT_EQ(blocks.documents.size(), 1201u);
  EXPECT_EQ(cloud(blockDoc("local0007"))["title"], "theirs") << "create-only never overwrites";
  EXPECT_EQ(cloud(cloudlayout::cycleDocument(uid, "cycle_1"))["goal"], "mine");
  // The cycle and local0000..local0498 made the first batch; refused for local0007, it went again without
  // it (the cycle and 498 blocks); local0499..local0998 and local0999..local1199 went as two batches.
  std::map<Timestamp, int> perCommit;
  // Firestore gives all documents of one commit the same update time, so grouping by it recovers
  // the batches. The owner wrote local0007, so it is left out; the cycle lies in another
  // collection and is missing from these counts too.
  for (const auto& doc : blocks.documents) {
    if (doc.id().startsWith("local") && doc.id() != "local0007") perCommit[*doc.updateTime()] += 1;
  }
  std::vector<int> sizes;
  for (const auto& [time, count] : perCommit) sizes.push_back(count);
  // Sorting through reverse iterators puts the largest first, since the test does not care in
  // which order the batches arrived. The first batch counts 498: 500 less the cycle and local0007.
  std::sort(sizes.rbegin(), sizes.rend());
  EXPECT_EQ(sizes, (std::vector<int>{500, 498, 201}));
}

TEST_F(SyncServiceTest, AStartBatchTheStoreRefusesForNowGoesAgainInTheSameSession) {
  // The client gives up on a write at the store's first refusal, and the service waits a moment only.
  FirestoreClients::Options clientOptions;
  clientOptions.settings = testing::emulatorClientSettings(kProject);
  // With a single attempt the client reports the refusal instead of trying again by itself, so any
  // later success must come from the service's own retry.
  clientOptions.settings.maxWriteAttempts = 1;
  auto clients = std::make_shared<FirestoreClients>(clientOptions, auth);
  auto preferences = std::make_shared<InMemoryPreferencesStore>();
  SyncService::Options options;
  options.preferences = preferences;
  // The short first and longest waits let several retries pass quickly once the lock is gone.
  options.startPushRetryInitial = std::chrono::milliseconds(200);
  options.startPushRetryMax = std::chrono::milliseconds(400);
  // A second service over the fixture's database and sign-in, with its own clients. The fixture's
  // own service is not started in this test, so it cannot deliver the nights in place of this one.
  auto service = std::make_shared<SyncService>(device.db, clients, systemClock(), options);

  // Three nights only here, from long ago.
  const QString stamp = QStringLiteral("2026-03-01T07:00:00.000Z");
  const QStringList nights{"2026-03-01", "2026-03-02", "2026-03-03"};
  // All three nights carry the same old stamp. The later check on the stored mark compares against
  // it.
  await(device.db->run([&](SqlSession& s) {
    for (const QString& night : nights) {
      LocalSleepCompanion row = LocalSleepCompanion::insert(night, night, stamp);
      row.hours = 6;
      s.insert(row);
    }
  }));
  const auto nightDoc = [&](const QString& night) {
    return cloudlayout::userCollection(uid, cloudlayout::kSleep).document(night);
  };
  (void)await(service->downloadFirestoreToLocal(uid, {}));
  // Another client holds one of them locked: the start's batch waits for it in vain, and the store refuses it.
  testing::HeldDocuments held(kProject, {nightDoc(nights[1]).path()});
  // Only the second night is locked, but a commit takes effect as a whole or not at all, so none
  // of the three can get in while the lock is held.
  testing::LogCapture log;
  service->startRealtimeSync(uid);
  const QString refused =
      QStringLiteral("SyncService: pushToFirestore failed for ") + uid + ": [cloud_firestore/aborted]";
  ASSERT_TRUE(spinUntil([&] { return !log.linesStartingWith(refused).isEmpty(); }))
      << log.lines().join('\n').toStdString();
  // The refusal must not empty the count: writes put aside for a retry are still owed to the
  // cloud.
  EXPECT_GT(service->pendingPushCount(), 0) << "the refused writes wait to go again";

  // An edit accepted meanwhile does not mark the nights in step: a change of owner would leave them behind.
  service->pushToFirestore(uid, cloudlayout::kSleep, "2026-03-20",
                           Json{{"date", "2026-03-20"},
                                {"hours", 7},
                                {"updatedAt", toStd(cloudlayout::utcStamp(QDateTime::currentDateTimeUtc()))}});
  // This night is not in the refused batch and its document is not locked, so it gets through
  // while the other three are still waiting.
  ASSERT_TRUE(eventually([&] { return !cloud(nightDoc("2026-03-20")).is_null(); }));
  // The mark is read only after the client's queue has drained; read earlier, the check could pass
  // just because the edit had not yet had its effect.
  await(clients->clientFor(uid)->waitForPendingWrites());
  const std::optional<QString> inStep = preferences->getString(syncedThroughKeyForUid(uid));
  // Either no mark exists or it is not later than the nights' stamp of 1 March. The edit carries
  // the current time, so a mark moved up to it would compare as later and claim that the three
  // nights had been delivered.
  EXPECT_TRUE(!inStep || syncapply::compareStamps(*inStep, stamp) <= 0) << inStep.value_or(QString()).toStdString();

  // The lock goes: the nights reach the cloud in this session, without another start.
  held.release();
  for (const QString& night : nights) {
    EXPECT_TRUE(eventually([&] { return cloud(nightDoc(night))["hours"] == 6; })) << night.toStdString();
  }
  // The count reaches zero only when the retried writes are done, so nothing is left over to be
  // sent a second time.
  EXPECT_TRUE(spinUntil([&] { return service->pendingPushCount() == 0; }));
  service->stopRealtimeSync();
}

TEST_F(SyncServiceTest, AStartPushLeftForAUserWhoSignedOutIsNotTheNextUsersWaitingWrite) {
  // A signs out while the start push of a row the cloud lacks is still on its way: it waits in A's queue.
  auto preferences = std::make_shared<InMemoryPreferencesStore>();
  SyncService::Options options;
  options.preferences = preferences;
  // The device has its own preferences, which the test reads directly, but shares the fixture's
  // auth client, so signing in and out through auth acts on it.
  testing::SyncDevice shared{kProject, auth, nullptr, options};
  await(shared.db->run([](SqlSession& s) {
    LocalSleepCompanion row = LocalSleepCompanion::insert("2026-03-31", "2026-03-31", "2026-03-31T07:00:00.000Z");
    row.hours = 5.5;
    s.insert(row);
  }));
  // Started without waiting for anything, so that the start push is still on its way at the sign-out.
  (void)await(shared.service->downloadFirestoreToLocal(uid, {}));
  shared.service->startRealtimeSync(uid);
  // Nothing waits between the start and the sign-out, so the push cannot have been confirmed yet.
  // The sign-out comes before the stop, so the stop has to leave the write with a user who no
  // longer has a token.
  auth->signOutNow();
  shared.service->stopRealtimeSync();
  // Clears the first user's rows before the second takes over. From here on the night exists only
  // in the first user's queue, so its arrival at the end cannot come from a new comparison of
  // local rows.
  await(shared.db->run([](SqlSession& s) { s.deleteAll(TableId::LocalSleep); }));

  // B takes the device over; B's own edit is accepted, so B's rows are in step with B's cloud.
  const QString other = QStringLiteral("v") + generateDocumentId();
  auth->signIn(FakeAuthClient::user(other));
  shared.downloadAndStart(other);
  await(shared.synced(other)->setSleepHoursForDay(monday, 7.5));
  const DocumentReference bSleep =
      cloudlayout::userCollection(other, cloudlayout::kSleep).document(cloudlayout::dateKey(monday));
  ASSERT_TRUE(eventually([&] { return cloud(bSleep)["hours"] == 7.5; }));
  // The mark is stored under a key for each user. It may depend only on that user's own waiting
  // writes; counting all users' writes together would hold it back for as long as the first user
  // stays away.
  EXPECT_TRUE(spinUntil([&] { return preferences->getString(syncedThroughKeyForUid(other)).has_value(); }))
      << "B's rows are never marked in step while A's start push waits for A";

  // A signs in again: the row goes out.
  shared.service->stopRealtimeSync();
  // Sync is not started again for the first user: signing in alone must be enough to let the kept
  // queue go.
  auth->signIn(FakeAuthClient::user(uid));
  const DocumentReference aSleep = cloudlayout::userCollection(uid, cloudlayout::kSleep).document("2026-03-31");
  EXPECT_TRUE(eventually([&] { return cloud(aSleep)["hours"] == 5.5; }));
}

// Sets up two cycles, three blocks and a review in the cloud, six documents in all, against two
// local blocks with later stamps and some local settings.
TEST_F(SyncServiceTest, TheDownloadAppliesEveryDocumentReportsProgressAndTakesTheCloudSettings) {
  const QString t1 = QStringLiteral("2026-03-30T01:00:00.000Z");
  for (int i = 1; i <= 2; ++i) {
    await(owner->set(cloudlayout::cycleDocument(uid, QStringLiteral("cycle_%1").arg(i)),
                     Json{{"cycleIndex", i}, {"updatedAt", toStd(t1)}}));
  }
  await(owner->set(blockDoc("live"), Json{{"title", "a"}, {"updatedAt", toStd(t1)}}));
  await(owner->set(blockDoc("tomb"), Json{{"title", "b"}, {"status", "deleted"}, {"updatedAt", toStd(t1)}}));
  await(owner->set(blockDoc("older"), Json{{"title", "cloud"}, {"updatedAt", toStd(t1)}}));
  await(owner->set(cloudlayout::reviewDocument(uid, monday), Json{{"q", "r"}, {"updatedAt", toStd(t1)}}));
  await(owner->set(cloudlayout::userDocument(uid), Json{{"settings", Json{{"visibleStartHour", 6}}}}));
  await(device.db->run([](SqlSession& s) {
    // Both rows are stamped 05:00, four hours after their cloud versions, yet they end
    // differently: "older" keeps its local title, while "tomb" becomes deleted because a deletion
    // in the cloud beats a newer local row.
    for (const char* id : {"tomb", "older"}) {
      auto row = LocalTimeBlocksCompanion::insert(id, "2026-03-30T09:00:00.000Z", "2026-03-30T10:00:00.000Z", 1, 2,
                                                  "2026-03-30T00:00:00.000Z", "2026-03-30T05:00:00.000Z");
      row.title = QStringLiteral("local");
      row.status = QStringLiteral("planned");
      s.insert(row);
    }
  }));
  // The extra key "local" shows that the cloud settings replace the local ones as a whole; after a
  // merge it would still be there.
  await(device.local->saveUserSettings(Json{{"visibleStartHour", 9}, {"local", true}}));

  std::vector<std::pair<int, int>> progress;
  testing::LogCapture log;
  const FirestoreToLocalSyncResult result = await(device.service->downloadFirestoreToLocal(
      uid, [&](int handled, int total) { progress.emplace_back(handled, total); }));
  // The total grows as collections are read: 2 with the cycles, 5 once the three blocks are known,
  // 6 with the review. The handled number never starts over, and the empty collections report
  // nothing.
  EXPECT_EQ(progress, (std::vector<std::pair<int, int>>{{1, 2}, {2, 2}, {3, 5}, {4, 5}, {5, 5}, {6, 6}}));
  // The order is cycles, weekly templates, blocks, sleep, reviews, the same as in the log line
  // below. Index 2 in the collections is therefore the blocks.
  EXPECT_EQ(result.serverCounts(), (PlannerDataCounts{2, 0, 3, 0, 1}));
  EXPECT_EQ(result.collections[2].localWritten, 2) << "the newer local row is handled, not written";
  EXPECT_EQ(await(device.db->selectByKey<LocalTimeBlock>("tomb"))->status, "deleted");
  EXPECT_EQ(await(device.db->selectByKey<LocalTimeBlock>("older"))->title, "local");
  EXPECT_TRUE(sameJson(await(device.local->getUserSettings()), Json{{"visibleStartHour", 6}}));
  // One review came from the cloud, yet two are counted: the saved settings occupy a row that is
  // counted with the reviews. That is also why the log shows one review before the download.
  EXPECT_EQ(result.localAfter, (PlannerDataCounts{2, 0, 3, 0, 2}));
  const QStringList lines = log.linesStartingWith("[SyncDownload] ");
  ASSERT_EQ(lines.size(), 1);
  EXPECT_TRUE(lines[0].startsWith(QStringLiteral("[SyncDownload] operation=sync_download uid=%1 skipped=false "
                                                 "totalServer=6 totalLocalWritten=5 localBefore={cycles: 0, "
                                                 "weeklyTemplates: 0, timeBlocks: 2, sleep: 0, reviews: 1, total: 3} "
                                                 "localAfter={cycles: 2, weeklyTemplates: 0, timeBlocks: 3, sleep: 0, "
                                                 "reviews: 2, total: 7} durationMs=")
                                      .arg(uid)))
      << lines[0].toStdString();
  // The durations vary and are matched by pattern; everything else is fixed. Five rows were
  // written in all: two cycles, two blocks and one review.
  EXPECT_TRUE(lines[0].contains(QRegularExpression(
      QStringLiteral("collections=\\[cycles:server=2,localWritten=2,ms=\\d+,failures=0,skipped=0 \\| weeklyTemplates:"
                     "server=0,localWritten=0,ms=\\d+,failures=0,skipped=0 \\| timeBlocks:server=3,localWritten=2,"
                     "ms=\\d+,failures=0,skipped=0 \\| sleep:server=0,localWritten=0,ms=\\d+,failures=0,skipped=0 \\| "
                     "reviews:server=1,localWritten=1,ms=\\d+,failures=0,skipped=0\\]$"))))
      << lines[0].toStdString();
}

TEST_F(SyncServiceTest, DocumentsThatCannotBeAppliedAreSkippedLoggedOnceAndCountedWhileTheRestSyncs) {
  // In the store's own value form, as another client (or a hand in the console) could leave them.
  const auto text = [](const char* v) { return Json{{"stringValue", v}}; };
  // Each entry has one field that cannot be taken over: a wrong type, a number beyond 64 bits, or
  // a kind of value with no place in the records. The fields are given as typed store values so
  // that exactly these types reach the store.
  const std::vector<std::pair<QString, Json>> bad{
      {"b_title", Json{{"title", Json{{"integerValue", "5"}}}}},
      {"b_priority", Json{{"title", text("p")}, {"priority", text("high")}}},
      {"b_ms", Json{{"startAt", text("2026-03-30T09:00:00.000Z")}, {"startAtMs", Json{{"doubleValue", 1e300}}}}},
      {"b_bytes", Json{{"title", text("secret title")}, {"blob", Json{{"bytesValue", "AAE="}}}}},
      {"b_geo", Json{{"where", Json{{"geoPointValue", Json{{"latitude", 1}, {"longitude", 2}}}}}}},
      {"b_ref", Json{{"link", Json{{"referenceValue",
                                    toStd("projects/" + kProject + "/databases/(default)/documents/users/" + uid)}}}}},
  };
  for (const auto& [id, fields] : bad) testing::ownerPatchDocument(kProject, blockDoc(id).path(), fields);
  testing::ownerPatchDocument(kProject, cloudlayout::sleepDocument(uid, monday).path(),
                              Json{{"hours", Json{{"doubleValue", "NaN"}}}});
  // This document has nothing but a title and must still be applied: missing fields are accepted,
  // only unreadable ones cause a skip.
  await(owner->set(blockDoc("a"), Json{{"title", "a"}}));
  await(owner->set(blockDoc("c"), testing::fullBlockDocument("c", "c", 1774861200000LL)));

  testing::LogCapture log;
  const FirestoreToLocalSyncResult result = await(device.service->downloadFirestoreToLocal(uid, {}));
  // A skipped document is not a failure, so the download counts as successful; the total of 7 is
  // six blocks and one night.
  EXPECT_FALSE(result.hasFailures());
  EXPECT_EQ(result.totalSkippedCount(), 7);
  const QStringList skipped = result.collections[2].skipped;
  ASSERT_EQ(skipped.size(), 6) << skipped.join(" / ").toStdString();
  EXPECT_TRUE(skipped.contains("b_priority: Field \"priority\" must be a number, found text"));
  EXPECT_TRUE(skipped.contains("b_title: Field \"title\" must be text, found an integer"));
  EXPECT_TRUE(
      skipped.contains("b_ms: Field \"startAtMs\" must be a finite number in the 64-bit range, found a real number"));
  EXPECT_EQ(result.collections[3].skipped,
            QStringList{"2026-03-30: Field \"hours\" must be a finite number, found a real number"});
  EXPECT_EQ(localCount(TableId::LocalTimeBlocks), 2);
  EXPECT_EQ(localCount(TableId::LocalSleep), 0);
  ASSERT_EQ(log.linesStartingWith("[SyncDownload] ").size(), 1);
  // The server count includes what was skipped: six unreadable blocks and two good ones make 8, of
  // which 2 were written.
  EXPECT_TRUE(log.linesStartingWith("[SyncDownload] ")[0].contains(
      QRegularExpression("timeBlocks:server=8,localWritten=2,ms=\\d+,failures=0,skipped=6")));
  // One line per document, with its path and the field, never the value.
  const QStringList lines = log.linesStartingWith("SyncService: document skipped ");
  ASSERT_EQ(lines.size(), 7) << lines.join("\n").toStdString();
  for (const auto& [id, fields] : bad) {
    const QString prefix = QStringLiteral("SyncService: document skipped ") + blockDoc(id).path() + ": ";
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [&](const QString& l) { return l.startsWith(prefix); }), 1)
        << prefix.toStdString();
  }
  EXPECT_TRUE(lines.filter("users/" + uid + "/timeBlocks/b_geo: ").at(0).contains("field \"where\""));
  EXPECT_TRUE(lines.filter("users/" + uid + "/timeBlocks/b_bytes: ").at(0).contains("field \"blob\""));
  for (const QString& line : log.lines()) {
    // Covers every captured line, not just those about skips. Text and numbers from a user's
    // documents must not end up in the log, even when they are the reason for the skip.
    EXPECT_FALSE(line.contains("high") || line.contains("secret") || line.contains("1e+300")) << line.toStdString();
  }
  EXPECT_EQ(device.service->skippedDocumentCount(uid), 7);
  EXPECT_EQ(device.service->skippedDocumentCount(QStringLiteral("someone else")), 0);

  // Sync starts; the listeners bring the same documents again: nothing logged twice, the count stays.
  device.service->startRealtimeSync(uid);
  ASSERT_TRUE(spinUntil([&] { return device.service->realtimeListenersReady(); }));
  // A good document written after the listeners are ready. Once its row is there the listeners are
  // known to be applying changes, and the repeated download then brings the unreadable ones round
  // once more.
  await(owner->set(blockDoc("after"), Json{{"title", "after"}}));
  ASSERT_TRUE(eventually([&] { return await(device.db->selectByKey<LocalTimeBlock>("after")).has_value(); }));
  (void)await(device.service->downloadFirestoreToLocal(uid, {}));
  EXPECT_EQ(log.linesStartingWith("SyncService: document skipped ").size(), 7);
  EXPECT_EQ(device.service->skippedDocumentCount(uid), 7);

  // Mended in the cloud, one is applied and counted no more; removed, another one goes from the count.
  await(owner->set(blockDoc("b_priority"), Json{{"title", "p"}, {"priority", 3}}));
  ASSERT_TRUE(eventually([&] { return await(device.db->selectByKey<LocalTimeBlock>("b_priority")).has_value(); }));
  EXPECT_EQ(await(device.db->selectByKey<LocalTimeBlock>("b_priority"))->priority, 3);
  testing::ownerDeleteDocument(kProject, blockDoc("b_geo").path());
  // From 7, one went when b_priority was mended and one when b_geo was removed, which leaves 5.
  ASSERT_TRUE(eventually([&] { return device.service->skippedDocumentCount(uid) == 5; }));

  // A download whose start is no longer current stops before its next batch.
  EXPECT_THROW(await(device.service->downloadFirestoreToLocal(uid, {}, [] { return false; })), SyncDownloadAbandoned);
}

TEST_F(SyncServiceTest, AStartCreateThatMeetsAnExistingDocumentFollowsTheNewerSide) {
  // Two rows only here when the download runs; then the cloud gets a document of each id, one older and one
  // newer than the row. The start's create meets them with the listeners paused, so nothing but the create's
  // own handling can settle them.
  const auto row = [](const char* id, const char* title, const char* updatedAt) {
    // Both rows share their times and differ in id, title and update stamp, so the stamp alone
    // decides which side wins.
    auto r = LocalTimeBlocksCompanion::insert(id, "2026-03-30T09:00:00.000Z", "2026-03-30T10:00:00.000Z",
                                              1774861200000LL, 1774864800000LL, "2026-03-30T00:00:00.000Z", updatedAt);
    r.title = QString::fromLatin1(title);
    r.status = QStringLiteral("planned");
    return r;
  };
  await(device.db->insert(row("mine_newer", "local edit", "2026-03-30T05:00:00.000Z")));
  await(device.db->insert(row("theirs_newer", "local edit", "2026-03-30T01:00:00.000Z")));
  (void)await(device.service->downloadFirestoreToLocal(uid, {}));
  Json older = testing::fullBlockDocument("mine_newer", "cloud", 1774861200000LL);
  older["updatedAt"] = "2026-03-30T02:00:00.000Z";
  Json newer = testing::fullBlockDocument("theirs_newer", "cloud", 1774861200000LL);
  newer["updatedAt"] = "2026-03-30T03:00:00.000Z";
  // Written after the download on purpose: the service still takes both ids as absent from the
  // cloud and tries to create them, and each create then meets a document.
  await(owner->set(blockDoc("mine_newer"), older));
  await(owner->set(blockDoc("theirs_newer"), newer));

  device.service->startRealtimeSync(uid);
  // Paused straight after the start, with no wait between, so no first snapshot can be applied and
  // settle the conflict in place of the create.
  device.service->pauseRealtimeListeners();
  // The row's 05:00 is later than the cloud's 02:00, so the refused create must turn into an
  // ordinary write that overwrites the document.
  ASSERT_TRUE(eventually([&] { return cloud(blockDoc("mine_newer"))["title"] == "local edit"; }));
  EXPECT_EQ(cloud(blockDoc("mine_newer"))["updatedAt"], "2026-03-30T05:00:00.000Z");
  // The other way round: the cloud's 03:00 is later than the row's 01:00, so the cloud's version
  // goes into the local table and the local edit is given up.
  ASSERT_TRUE(
      eventually([&] { return await(device.db->selectByKey<LocalTimeBlock>("theirs_newer"))->title == "cloud"; }));
  // The cloud is read again only after everything has settled, so a late push of the losing local
  // row would still be noticed.
  device.settle(uid);
  EXPECT_EQ(cloud(blockDoc("theirs_newer"))["title"], "cloud");
}

TEST_F(SyncServiceTest, EveryWriteOfTheSyncedRepositorySendsTheRowAsTheStoreHoldsIt) {
  // Each call below writes the local row and sends it on. Several calls touch the same document
  // within one quiet period, so the comparisons hold only if the final state of each row is what
  // arrives.
  auto repo = device.synced(uid);
  device.service->startRealtimeSync(uid);
  await(repo->ensureCycleExists(1, monday));
  await(repo->saveCycleGoal("cycle_1", "Ship"));
  await(repo->saveCycleGoalTodos("cycle_1", Json::parse(R"([{"id":"t","text":"Draft","done":false}])")));
  await(repo->saveCycleHabitItems("cycle_1", Json::parse(R"([{"id":"h","text":"Run"}])")));
  await(repo->saveWeeklyTemplateField(monday, "dontForget", "keys"));
  // A createdAt from the caller is given along with a real field, to see that it is ignored while
  // the other field is saved.
  await(repo->saveWeeklyTemplateFields(monday, Json{{"day_1_wake", "07:00"}, {"createdAt", "1999-01-01"}}));
  await(repo->saveWeeklyTemplateSection(monday, "weeklyMeeting", Json::parse(R"([{"text":"Plan","status":"none"}])")));
  await(repo->createTimeBlock("Deep work", "growth", at(monday, 9), at(monday, 10), 0));
  // The new block's id is taken from the local table; it is the only block on that day, so index 0
  // is enough.
  const QString blockId = await(device.local->getTimeBlocksForDay(monday))[0].id;
  // The priority 11 is above the range and is stored as 10, as the cloud check below shows. The
  // cloud must get the stored value, not the one passed in.
  await(repo->updateTimeBlock(blockId, "Deep work", "life", at(monday, 9), at(monday, 11), 11));
  await(repo->updateTimeBlockExternalSync(blockId, QStringLiteral("evt"), std::nullopt));
  await(repo->setSleepHoursForDay(monday, 7.5));
  await(repo->saveReviewData(monday, Json{{"q1", "a"}}));
  await(repo->saveUserSettings(Json{{"visibleStartHour", 7}}));
  device.settle(uid);

  const LocalCycle cycle = *await(device.db->selectByKey<LocalCycle>("cycle_1"));
  EXPECT_TRUE(sameJson(cloud(cloudlayout::cycleDocument(uid, "cycle_1")), cloudlayout::cycleFromRow(uid, cycle).data));
  const LocalWeeklyTemplate week = *await(device.db->selectByKey<LocalWeeklyTemplate>("2026-03-30"));
  // A template row keeps its fields as JSON text, so the cloud document is compared with that text
  // once parsed.
  EXPECT_TRUE(sameJson(cloud(cloudlayout::weeklyTemplateDocument(uid, monday)), Json::parse(week.data.toStdString())));
  EXPECT_EQ(cloud(cloudlayout::weeklyTemplateDocument(uid, monday))["createdAt"],
            Json::parse(week.data.toStdString())["createdAt"]);
  EXPECT_NE(cloud(cloudlayout::weeklyTemplateDocument(uid, monday))["createdAt"], "1999-01-01")
      << "a given createdAt never rewrites when the week was made";
  const LocalTimeBlock block = *await(device.db->selectByKey<LocalTimeBlock>(blockId));
  // The two external sync fields are set on top of what the row mapping gives. The hash was passed
  // as empty and must arrive as an explicit null, which clears an older value where a left-out key
  // would keep it in a merge.
  Json expectedBlock = cloudlayout::timeBlockFromRow(uid, block).data;
  expectedBlock["externalEventId"] = "evt";
  expectedBlock["syncHash"] = nullptr;
  EXPECT_TRUE(sameJson(cloud(blockDoc(blockId)), expectedBlock)) << cloud(blockDoc(blockId)).dump();
  EXPECT_EQ(cloud(blockDoc(blockId))["priority"], 10);
  const Json sleep = cloud(cloudlayout::sleepDocument(uid, monday));
  EXPECT_EQ(sleep["date"], "2026-03-30");
  EXPECT_EQ(sleep["hours"], 7.5);
  EXPECT_EQ(cloud(cloudlayout::reviewDocument(uid, monday))["q1"], "a");
  EXPECT_TRUE(sameJson(cloud(cloudlayout::userDocument(uid))["settings"], Json{{"visibleStartHour", 7}}));

  // Deleting: the tombstone goes to the queue at once, with the row's own stamp for both times.
  await(repo->deleteTimeBlock(blockId));
  ASSERT_TRUE(eventually([&] { return cloud(blockDoc(blockId))["status"] == "deleted"; }));
  const Json tombstone = cloud(blockDoc(blockId));
  // The row is still there after the deletion, marked instead of removed. Both times in the cloud
  // must equal its stamp, so that the two sides compare as the same version.
  const LocalTimeBlock deleted = *await(device.db->selectByKey<LocalTimeBlock>(blockId));
  EXPECT_EQ(tombstone["status"], "deleted");
  EXPECT_EQ(tombstone["deletedAt"], toStd(deleted.updatedAt));
  EXPECT_EQ(tombstone["updatedAt"], toStd(deleted.updatedAt));
  // Deleting an unknown id must end without an error and must not create a tombstone for a block
  // that never existed.
  await(repo->deleteTimeBlock("no-such-block"));
  EXPECT_TRUE(cloud(blockDoc("no-such-block")).is_null());
}

TEST_F(SyncServiceTest, WritesWhileSyncIsOffGoOutThroughTheQueue) {
  // Sync is never started in this test. The user is signed in, so the repository's write has to
  // find its own way to the cloud.
  auto repo = device.synced(uid);
  await(repo->createTimeBlock("offline", "growth", at(monday, 9), at(monday, 10), 2));
  const QString id = await(device.local->getTimeBlocksForDay(monday))[0].id;
  ASSERT_TRUE(eventually([&] { return cloud(blockDoc(id))["title"] == "offline"; }));
}

TEST_F(SyncServiceTest, ADefaultCycleGivesWayToTheCycleAnotherDeviceMade) {
  auto repo = device.synced(uid);
  // The stamp is months older than the default row the repository is about to make. The cloud's
  // cycle must win all the same, so a default cannot be settled by comparing stamps: it yields to
  // anything already there.
  await(owner->set(cloudlayout::cycleDocument(uid, "cycle_3"), Json{{"cycleId", "cycle_3"},
                                                                    {"cycleIndex", 3},
                                                                    {"goal", "Theirs"},
                                                                    {"title", "Cycle 3"},
                                                                    {"updatedAt", "2026-01-01T00:00:00.000Z"}}));
  device.service->startRealtimeSync(uid);
  device.service->pauseRealtimeListeners();  // so that only the create finds out
  await(repo->ensureCycleExists(3, monday));
  // The create is refused because the document exists, and its content is then taken into the
  // local row. The goal changes only through that path, as the listeners are paused.
  ASSERT_TRUE(eventually([&] { return await(device.db->selectByKey<LocalCycle>("cycle_3"))->goal == "Theirs"; }));
  EXPECT_EQ(cloud(cloudlayout::cycleDocument(uid, "cycle_3"))["goal"], "Theirs");
  // With the listeners on, the same: the cloud's cycle replaces the default, nothing overwrites the cloud.
  device.service->resumeRealtimeListeners();
  ASSERT_TRUE(spinUntil([&] { return device.service->realtimeListenersReady(); }));
  await(owner->set(cloudlayout::cycleDocument(uid, "cycle_4"), Json{{"cycleId", "cycle_4"},
                                                                    {"cycleIndex", 4},
                                                                    {"goal", "Also theirs"},
                                                                    {"updatedAt", "2026-01-01T00:00:00.000Z"}}));
  // Cycles follow each other every 91 days, so the fourth starts 91 days after the third and the
  // fifth 182 days after it.
  await(repo->ensureCycleExists(4, monday.addDays(91)));
  // With listeners on, the cycle may come in by listener or by refused create. After settling,
  // neither order may have put the default's empty goal into the cloud.
  device.settle(uid);
  ASSERT_TRUE(eventually([&] { return await(device.db->selectByKey<LocalCycle>("cycle_4"))->goal == "Also theirs"; }));
  EXPECT_EQ(cloud(cloudlayout::cycleDocument(uid, "cycle_4"))["goal"], "Also theirs");
  // A cycle nobody made yet is created from the default row.
  await(repo->ensureCycleExists(5, monday.addDays(182)));
  // The counterpart of the two cases above: with no document in the way, the create goes through
  // and the default row with its generated title reaches the cloud.
  ASSERT_TRUE(eventually([&] { return cloud(cloudlayout::cycleDocument(uid, "cycle_5"))["title"] == "Cycle 5"; }));
}

}  // namespace
}  // namespace tarvo
