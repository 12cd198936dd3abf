// The sync service and the synced repository against the Firestore emulator: debounced and immediate
// pushes, listeners that apply cloud changes to a real SQLite file, the full download, the start's push of
// local rows the cloud lacks, and what each write of the synced repository sends.

#include "data/services/sync_service.h"
#include "data/services/cloud_document_layout.h"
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

const QString kProject = QStringLiteral("demo-tarvo-sync");

QDateTime at(QDate d, int h, int m = 0) { return QDateTime(d, QTime(h, m)); }

class SyncServiceTest : public ::testing::Test {
 protected:
  SyncServiceTest() { auth->signIn(FakeAuthClient::user(uid)); }

  Json cloud(const DocumentReference& document) {
    const DocumentSnapshot s = await(owner->getDocument(document));
    return s.exists() ? s.data() : Json();
  }
  DocumentSnapshot cloudSnapshot(const DocumentReference& document) { return await(owner->getDocument(document)); }
  DocumentReference blockDoc(const QString& id) const { return cloudlayout::timeBlockDocument(uid, id); }
  // Pushes a marker document and waits until the store has it: every write issued before it is in by then.
  void barrier() {
    static int n = 0;
    const QString id = QStringLiteral("marker%1").arg(++n);
    device.service->pushToFirestore(uid, cloudlayout::kSleep, id, Json{{"hours", 1}});
    ASSERT_TRUE(eventually(
        [&] { return !cloud(cloudlayout::userCollection(uid, cloudlayout::kSleep).document(id)).is_null(); }));
  }
  qint64 localCount(TableId table) { return await(device.db->count(table)); }

  QString uid = QStringLiteral("u") + generateDocumentId();
  std::shared_ptr<FakeAuthClient> auth = std::make_shared<FakeAuthClient>();
  testing::SyncDevice device{kProject, auth};
  std::unique_ptr<FirestoreClient> owner = testing::ownerClient(kProject);
  const QDate monday{2026, 3, 30};
};

TEST_F(SyncServiceTest, PushesOfOneDocumentMergeIntoOneWriteAfterTheQuiet) {
  device.service->startRealtimeSync(uid);
  device.service->pushToFirestore(uid, cloudlayout::kTimeBlocks, "b1", Json{{"title", "first"}});
  device.service->pushToFirestore(
      uid, cloudlayout::kTimeBlocks, "b1",
      Json{{"title", "second"}, {"priority", 3}, {"updatedAt", "2026-03-30T09:00:00.000Z"}});
  device.service->pushToFirestore(uid, cloudlayout::kTimeBlocks, "b2", Json{{"title", "other"}});
  EXPECT_EQ(device.service->pendingPushCount(), 2);
  ASSERT_TRUE(eventually([&] { return !cloud(blockDoc("b1")).is_null(); }));
  const DocumentSnapshot b1 = cloudSnapshot(blockDoc("b1"));
  EXPECT_TRUE(
      sameJson(b1.data(), Json{{"title", "second"}, {"priority", 3}, {"updatedAt", "2026-03-30T09:00:00.000Z"}}));
  EXPECT_EQ(b1.createTime(), b1.updateTime()) << "one write";
  ASSERT_TRUE(eventually([&] { return !cloud(blockDoc("b2")).is_null(); }));

  // A whole write replaces what the document held; a merge keeps what it does not name.
  device.service->pushToFirestore(uid, cloudlayout::kTimeBlocks, "b1", Json{{"title", "whole"}},
                                  SyncService::WriteMode::Replace);
  device.service->pushToFirestore(uid, cloudlayout::kTimeBlocks, "b2", Json{{"category", "life"}});
  ASSERT_TRUE(eventually([&] { return cloud(blockDoc("b2")).contains("category"); }));
  EXPECT_TRUE(sameJson(cloud(blockDoc("b1")), Json{{"title", "whole"}}));
  EXPECT_EQ(cloud(blockDoc("b2"))["title"], "other");
}

TEST_F(SyncServiceTest, PushesWhileSyncDoesNotRunForTheUserAreDroppedForGood) {
  device.service->pushToFirestore(uid, cloudlayout::kTimeBlocks, "before", Json{{"title", "x"}});
  device.service->startRealtimeSync(uid);
  device.service->pushToFirestore(QStringLiteral("someone-else"), cloudlayout::kTimeBlocks, "other", Json{{"a", 1}});
  device.service->pushToFirestore(uid, cloudlayout::kTimeBlocks, "stopped", Json{{"title", "x"}});
  EXPECT_EQ(device.service->pendingPushCount(), 1);
  testing::LogCapture log;
  device.service->stopRealtimeSync();
  EXPECT_EQ(log.lines(), QStringList{"SyncService: realtime sync stopped"});
  EXPECT_EQ(device.service->pendingPushCount(), 0);
  device.service->startRealtimeSync(uid);
  barrier();  // pushed later than all of them: had any gone, it would be in the store by now
  for (const char* id : {"before", "stopped"}) EXPECT_TRUE(cloud(blockDoc(id)).is_null()) << id;
}

TEST_F(SyncServiceTest, AnImmediatePushTakesTheWaitingPayloadAlong) {
  device.service->startRealtimeSync(uid);
  device.service->pushToFirestore(uid, cloudlayout::kTimeBlocks, "b1", Json{{"title", "t"}, {"status", "planned"}});
  await(device.service->pushToFirestoreNow(uid, "b1",
                                           Json{{"status", "deleted"}, {"updatedAt", "2026-03-30T09:00:00.000Z"}}));
  EXPECT_EQ(device.service->pendingPushCount(), 0);
  const DocumentSnapshot b1 = cloudSnapshot(blockDoc("b1"));
  EXPECT_TRUE(
      sameJson(b1.data(), Json{{"title", "t"}, {"status", "deleted"}, {"updatedAt", "2026-03-30T09:00:00.000Z"}}));
  barrier();
  EXPECT_EQ(cloudSnapshot(blockDoc("b1")).updateTime(), b1.updateTime()) << "the waiting push never went on its own";
  // Not running for the user: nothing, at once.
  device.service->stopRealtimeSync();
  await(device.service->pushToFirestoreNow(uid, "b9", Json{{"status", "deleted"}}));
  EXPECT_TRUE(cloud(blockDoc("b9")).is_null());
}

TEST_F(SyncServiceTest, SettingsPushesMergeIntoTheUserDocumentAndRefusalsAreLogged) {
  await(owner->set(cloudlayout::userDocument(uid), Json{{"settings", Json{{"a", 1}}}, {"uid", toStd(uid)}}));
  device.service->startRealtimeSync(uid);
  device.service->pushUserDocToFirestore(uid, Json{{"settings", Json{{"b", 2}}}});
  device.service->pushUserDocToFirestore(uid, Json{{"settings", Json{{"c", 3}}}});
  ASSERT_TRUE(eventually([&] { return cloud(cloudlayout::userDocument(uid))["settings"].contains("c"); }));
  EXPECT_TRUE(sameJson(cloud(cloudlayout::userDocument(uid))["settings"], Json{{"a", 1}, {"c", 3}}))
      << "the waiting value is the second map alone; the store merges it key by key";

  testing::LogCapture log;
  device.service->pushToFirestore(uid, cloudlayout::kTimeBlocks, "bad", Json{{"__reserved__", 1}});
  ASSERT_TRUE(
      spinUntil([&] { return !log.linesStartingWith("SyncService: pushToFirestore failed for ").isEmpty(); }, 20000));
  EXPECT_TRUE(log.linesStartingWith("SyncService: pushToFirestore failed for ")[0].startsWith(
      QStringLiteral("SyncService: pushToFirestore failed for %1/timeBlocks/bad: [cloud_firestore/invalid-argument]")
          .arg(uid)));
}

TEST_F(SyncServiceTest, ListenersWriteCloudChangesIntoTheLocalTablesInOrder) {
  testing::LogCapture log;
  device.service->startRealtimeSync(uid);
  device.service->startRealtimeSync(uid);  // the same user again: nothing
  EXPECT_EQ(log.linesStartingWith("SyncService: realtime sync started for uid="),
            QStringList{QStringLiteral("SyncService: realtime sync started for uid=") + uid});
  Watch<QList<PlannerTimeBlock>> watch = device.local->watchTimeBlocksForRange(at(monday, 0), at(monday, 23));
  EXPECT_TRUE(await(watch.next()).isEmpty());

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
  // A document the records cannot read fails only its own apply.
  await(owner->set(blockDoc("bad"), Json{{"title", "x"}, {"updatedAt", 5}}));
  QList<PlannerTimeBlock> shown;
  do {
    shown = await(watch.next());
  } while (shown.isEmpty());
  EXPECT_EQ(shown[0].title, "from elsewhere");
  ASSERT_TRUE(
      eventually([&] { return localCount(TableId::LocalCycles) == 1 && localCount(TableId::LocalSleep) == 1; }));
  ASSERT_TRUE(spinUntil(
      [&] { return !log.linesStartingWith("SyncService: realtime upsert failed for bad: ").isEmpty(); }, 20000));
  EXPECT_EQ(
      log.linesStartingWith("SyncService: realtime upsert failed for bad: "),
      QStringList{"SyncService: realtime upsert failed for bad: Field \"updatedAt\" must be text, found an integer"});

  // A document removed in the cloud takes its row along.
  testing::ownerDeleteDocument(kProject, cloudlayout::cycleDocument(uid, "cycle_1").path());
  ASSERT_TRUE(eventually([&] { return localCount(TableId::LocalCycles) == 0; }));

  // Paused, changes wait; resumed, the listeners deliver everything again and the change is applied.
  device.service->pauseRealtimeListeners();
  device.service->pauseRealtimeListeners();
  await(owner->merge(blockDoc("b1"), Json{{"title", "while away"}, {"updatedAt", "2026-03-30T02:00:00.000Z"}}));
  EXPECT_FALSE(spinUntil([&] { return device.service->pendingApplyCount() > 0; }, 1000));
  EXPECT_EQ(await(device.local->getTimeBlocksForDay(monday))[0].title, "from elsewhere");
  device.service->resumeRealtimeListeners();
  ASSERT_TRUE(eventually([&] { return await(device.local->getTimeBlocksForDay(monday))[0].title == "while away"; }));
  EXPECT_EQ(log.linesStartingWith("SyncService: realtime listeners "),
            (QStringList{"SyncService: realtime listeners paused",
                         QStringLiteral("SyncService: realtime listeners resumed for uid=") + uid}));
}

TEST_F(SyncServiceTest, ALocalRowNewerThanTheCloudGoesBackToTheCloud) {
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
  EXPECT_EQ(doc["updatedAt"], "2026-03-30T01:00:00.000113Z") << "with the row's own stamp";
  EXPECT_EQ(doc["priority"], 4);
  EXPECT_EQ(await(device.db->selectByKey<LocalTimeBlock>("b1"))->title, "newer here");
}

TEST_F(SyncServiceTest, TheStartPushesLocalRowsTheCloudLacksCreateOnly) {
  // 1,200 blocks and a cycle only here; one block only in the cloud.
  await(device.db->runInTransaction([](SqlSession& s) {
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
  await(owner->set(blockDoc("cloudonly"), Json{{"title", "c"}, {"updatedAt", "2026-03-30T00:00:00.000Z"}}));
  (void)await(device.service->downloadFirestoreToLocal(uid, {}));
  // Made in the cloud after the download: its batch is refused, then goes again without it.
  await(owner->set(blockDoc("local0007"), Json{{"title", "theirs"}, {"updatedAt", "2026-03-30T00:00:00.000Z"}}));
  device.service->startRealtimeSync(uid);
  device.settle(uid);
  const QuerySnapshot blocks = await(owner->getCollection(cloudlayout::userCollection(uid, cloudlayout::kTimeBlocks)));
  EXPECT_EQ(blocks.documents.size(), 1201u);
  EXPECT_EQ(cloud(blockDoc("local0007"))["title"], "theirs") << "create-only never overwrites";
  EXPECT_EQ(cloud(cloudlayout::cycleDocument(uid, "cycle_1"))["goal"], "mine");
  // The cycle and local0000..local0498 made the first batch; refused for local0007, it went again without
  // it (the cycle and 498 blocks); local0499..local0998 and local0999..local1199 went as two batches.
  std::map<Timestamp, int> perCommit;
  for (const auto& doc : blocks.documents) {
    if (doc.id().startsWith("local") && doc.id() != "local0007") perCommit[*doc.updateTime()] += 1;
  }
  std::vector<int> sizes;
  for (const auto& [time, count] : perCommit) sizes.push_back(count);
  std::sort(sizes.rbegin(), sizes.rend());
  EXPECT_EQ(sizes, (std::vector<int>{500, 498, 201}));
}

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
    for (const char* id : {"tomb", "older"}) {
      auto row = LocalTimeBlocksCompanion::insert(id, "2026-03-30T09:00:00.000Z", "2026-03-30T10:00:00.000Z", 1, 2,
                                                  "2026-03-30T00:00:00.000Z", "2026-03-30T05:00:00.000Z");
      row.title = QStringLiteral("local");
      row.status = QStringLiteral("planned");
      s.insert(row);
    }
  }));
  await(device.local->saveUserSettings(Json{{"visibleStartHour", 9}, {"local", true}}));

  std::vector<std::pair<int, int>> progress;
  testing::LogCapture log;
  const FirestoreToLocalSyncResult result = await(device.service->downloadFirestoreToLocal(
      uid, [&](int handled, int total) { progress.emplace_back(handled, total); }));
  EXPECT_EQ(progress, (std::vector<std::pair<int, int>>{{1, 2}, {2, 2}, {3, 5}, {4, 5}, {5, 5}, {6, 6}}));
  EXPECT_EQ(result.serverCounts(), (PlannerDataCounts{2, 0, 3, 0, 1}));
  EXPECT_EQ(result.collections[2].localWritten, 2) << "the newer local row is handled, not written";
  EXPECT_EQ(await(device.db->selectByKey<LocalTimeBlock>("tomb"))->status, "deleted");
  EXPECT_EQ(await(device.db->selectByKey<LocalTimeBlock>("older"))->title, "local");
  EXPECT_TRUE(sameJson(await(device.local->getUserSettings()), Json{{"visibleStartHour", 6}}));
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
  EXPECT_TRUE(lines[0].contains(QRegularExpression(
      QStringLiteral("collections=\\[cycles:server=2,localWritten=2,ms=\\d+,failures=0 \\| weeklyTemplates:server=0,"
                     "localWritten=0,ms=\\d+,failures=0 \\| timeBlocks:server=3,localWritten=2,ms=\\d+,failures=0 \\| "
                     "sleep:server=0,localWritten=0,ms=\\d+,failures=0 \\| reviews:server=1,localWritten=1,ms=\\d+,"
                     "failures=0\\]$"))))
      << lines[0].toStdString();
}

TEST_F(SyncServiceTest, ABadDocumentFailsTheDownloadAfterEveryOtherOneIsApplied) {
  await(owner->set(blockDoc("a"), Json{{"title", "a"}}));
  await(owner->set(blockDoc("b"), Json{{"title", "b"}, {"priority", "high"}}));
  await(owner->set(blockDoc("c"), Json{{"title", "c"}}));
  testing::LogCapture log;
  try {
    (void)await(device.service->downloadFirestoreToLocal(uid, {}));
    ADD_FAILURE() << "no failure";
  } catch (const SyncDownloadException& e) {
    EXPECT_EQ(e.result().collections[2].failures, QStringList{"b: Field \"priority\" must be a number, found text"});
    EXPECT_TRUE(QString::fromUtf8(e.what()).startsWith("SyncDownloadException(operation=sync_download"));
  }
  EXPECT_EQ(localCount(TableId::LocalTimeBlocks), 2);
  ASSERT_EQ(log.linesStartingWith("[SyncDownload] ").size(), 1);
  EXPECT_TRUE(log.linesStartingWith("[SyncDownload] ")[0].contains("timeBlocks:server=3,localWritten=2,"));

  // A download whose start is no longer current stops before its next batch.
  EXPECT_THROW(await(device.service->downloadFirestoreToLocal(uid, {}, [] { return false; })), SyncDownloadAbandoned);
}

TEST_F(SyncServiceTest, EveryWriteOfTheSyncedRepositorySendsTheRowAsTheStoreHoldsIt) {
  auto repo = device.synced(uid);
  device.service->startRealtimeSync(uid);
  await(repo->ensureCycleExists(1, monday));
  await(repo->saveCycleGoal("cycle_1", "Ship"));
  await(repo->saveCycleGoalTodos("cycle_1", Json::parse(R"([{"id":"t","text":"Draft","done":false}])")));
  await(repo->saveCycleHabitItems("cycle_1", Json::parse(R"([{"id":"h","text":"Run"}])")));
  await(repo->saveWeeklyTemplateField(monday, "dontForget", "keys"));
  await(repo->saveWeeklyTemplateFields(monday, Json{{"day_1_wake", "07:00"}, {"createdAt", "1999-01-01"}}));
  await(repo->saveWeeklyTemplateSection(monday, "weeklyMeeting", Json::parse(R"([{"text":"Plan","status":"none"}])")));
  await(repo->createTimeBlock("Deep work", "growth", at(monday, 9), at(monday, 10), 0));
  const QString blockId = await(device.local->getTimeBlocksForDay(monday))[0].id;
  await(repo->updateTimeBlock(blockId, "Deep work", "life", at(monday, 9), at(monday, 11), 11));
  await(repo->updateTimeBlockExternalSync(blockId, QStringLiteral("evt"), std::nullopt));
  await(repo->setSleepHoursForDay(monday, 7.5));
  await(repo->saveReviewData(monday, Json{{"q1", "a"}}));
  await(repo->saveUserSettings(Json{{"visibleStartHour", 7}}));
  device.settle(uid);

  const LocalCycle cycle = *await(device.db->selectByKey<LocalCycle>("cycle_1"));
  EXPECT_TRUE(sameJson(cloud(cloudlayout::cycleDocument(uid, "cycle_1")), cloudlayout::cycleFromRow(uid, cycle).data));
  const LocalWeeklyTemplate week = *await(device.db->selectByKey<LocalWeeklyTemplate>("2026-03-30"));
  EXPECT_TRUE(sameJson(cloud(cloudlayout::weeklyTemplateDocument(uid, monday)), Json::parse(week.data.toStdString())));
  EXPECT_EQ(cloud(cloudlayout::weeklyTemplateDocument(uid, monday))["createdAt"],
            Json::parse(week.data.toStdString())["createdAt"]);
  EXPECT_NE(cloud(cloudlayout::weeklyTemplateDocument(uid, monday))["createdAt"], "1999-01-01")
      << "a given createdAt never rewrites when the week was made";
  const LocalTimeBlock block = *await(device.db->selectByKey<LocalTimeBlock>(blockId));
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

  // Deleting: the tombstone goes at once, with the row's own stamp for both times.
  await(repo->deleteTimeBlock(blockId));
  const Json tombstone = cloud(blockDoc(blockId));
  const LocalTimeBlock deleted = *await(device.db->selectByKey<LocalTimeBlock>(blockId));
  EXPECT_EQ(tombstone["status"], "deleted");
  EXPECT_EQ(tombstone["deletedAt"], toStd(deleted.updatedAt));
  EXPECT_EQ(tombstone["updatedAt"], toStd(deleted.updatedAt));
  await(repo->deleteTimeBlock("no-such-block"));
  EXPECT_TRUE(cloud(blockDoc("no-such-block")).is_null());
}

TEST_F(SyncServiceTest, WritesWhileSyncIsOffStayLocalUntilTheNextStart) {
  auto repo = device.synced(uid);
  await(repo->createTimeBlock("offline", "growth", at(monday, 9), at(monday, 10), 2));
  const QString id = await(device.local->getTimeBlocksForDay(monday))[0].id;
  EXPECT_EQ(device.service->pendingPushCount(), 0);
  device.service->startRealtimeSync(uid);
  barrier();
  EXPECT_TRUE(cloud(blockDoc(id)).is_null()) << "dropped while sync was off";
  device.service->stopRealtimeSync();
  device.downloadAndStart(uid);
  ASSERT_TRUE(eventually([&] { return cloud(blockDoc(id))["title"] == "offline"; })) << "the next start sends it";
}

TEST_F(SyncServiceTest, ADefaultCycleGivesWayToTheCycleAnotherDeviceMade) {
  auto repo = device.synced(uid);
  await(owner->set(cloudlayout::cycleDocument(uid, "cycle_3"), Json{{"cycleId", "cycle_3"},
                                                                    {"cycleIndex", 3},
                                                                    {"goal", "Theirs"},
                                                                    {"title", "Cycle 3"},
                                                                    {"updatedAt", "2026-01-01T00:00:00.000Z"}}));
  device.service->startRealtimeSync(uid);
  device.service->pauseRealtimeListeners();  // so that only the create finds out
  await(repo->ensureCycleExists(3, monday));
  ASSERT_TRUE(eventually([&] { return await(device.db->selectByKey<LocalCycle>("cycle_3"))->goal == "Theirs"; }));
  EXPECT_EQ(cloud(cloudlayout::cycleDocument(uid, "cycle_3"))["goal"], "Theirs");
  // With the listeners on, the same: the cloud's cycle replaces the default, nothing overwrites the cloud.
  device.service->resumeRealtimeListeners();
  await(owner->set(cloudlayout::cycleDocument(uid, "cycle_4"), Json{{"cycleId", "cycle_4"},
                                                                    {"cycleIndex", 4},
                                                                    {"goal", "Also theirs"},
                                                                    {"updatedAt", "2026-01-01T00:00:00.000Z"}}));
  await(repo->ensureCycleExists(4, monday.addDays(91)));
  device.settle(uid);
  ASSERT_TRUE(eventually([&] { return await(device.db->selectByKey<LocalCycle>("cycle_4"))->goal == "Also theirs"; }));
  EXPECT_EQ(cloud(cloudlayout::cycleDocument(uid, "cycle_4"))["goal"], "Also theirs");
  // A cycle nobody made yet is created from the default row.
  await(repo->ensureCycleExists(5, monday.addDays(182)));
  ASSERT_TRUE(eventually([&] { return cloud(cloudlayout::cycleDocument(uid, "cycle_5"))["title"] == "Cycle 5"; }));
}

}  // namespace
}  // namespace tarvo
