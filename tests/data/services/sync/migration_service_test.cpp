// The one-time copy of a user's cloud planner data into the local store, against the Firestore emulator:
// the rows it builds (defaults for missing fields, tombstones, "dayKey"), the progress steps, the flags, and
// a copy that fails half-way (a bad document, a connection cut during the third collection) leaving the
// local store exactly as it was.

#include "core/sync/migration_service.h"

#include "core/sync/local_reset.h"
#include "data/services/cloud_document_layout.h"
#include "platform/preferences.h"
#include "support/emulator_hosts.h"
#include "support/log_capture.h"
#include "support/qt_printers.h"
#include "support/sync_harness.h"
#include "support/sync_stack.h"
#include "support/tcp_proxy.h"

#include <gtest/gtest.h>

namespace tarvo {
namespace {

using namespace firestore;
using testing::await;
using testing::FakeAuthClient;

const QString kProject = QStringLiteral("demo-tarvo-migration");
const QString kStamp = QStringLiteral("2026-03-30T00:00:00.000Z");

// The device under test reaches the emulator through a proxy that a test can cut, while the cloud
// data is written by a separate owner client that is not given the proxy's address. Preparing the
// data therefore does not depend on the proxy.
class MigrationServiceTest : public ::testing::Test {
 protected:
  MigrationServiceTest() {
    auth->signIn(FakeAuthClient::user(uid));
    // A row of another collection already in the store: a failed copy must leave it as it is.
    await(device.db->upsert(LocalSleepCompanion::insert("2026-01-01", "2026-01-01", kStamp)));
  }

  // Each call builds a new service over the same database and preferences, so what one call
  // remembers for the next has to be stored in those two. The cut test passes a shorter limit so
  // that a dead read ends sooner.
  MigrationService service(std::chrono::milliseconds readLimit = std::chrono::seconds(15)) {
    return MigrationService(device.db, preferences, device.clients, systemClock(), {readLimit});
  }
  void put(const QString& collection, const QString& id, Json data) {
    await(owner->set(cloudlayout::userCollection(uid, collection).document(id), std::move(data)));
  }
  // The cloud data of every collection: a cycle and a block with fields missing, a tombstone, a sleep day
  // whose "dayKey" and "date" differ, a template and a review.
  void putPlannerData() {
    // The parent document has to exist: without it the copy ends as "migration_no_user_doc", even
    // when the collections below it hold data.
    await(owner->set(cloudlayout::userDocument(uid), Json{{"uid", toStd(uid)}}));
    // The index 1.9 shows that a fraction is cut off, giving 1. The missing status and goalTodos
    // must come out as "active" and "[]".
    put(cloudlayout::kCycles, "cycle_1", Json{{"cycleIndex", 1.9}, {"goal", "run"}, {"updatedAt", toStd(kStamp)}});
    // The row's weekKey has to come from the document id, while the field "ignored" survives only
    // inside the stored JSON.
    put(cloudlayout::kWeeklyTemplates, "2026-03-30",
        Json{{"weekKey", "ignored"}, {"note", "calm"}, {"createdAt", toStd(kStamp)}});
    // The start has a Z and is read as UTC; the end has no zone and is read as local time.
    put(cloudlayout::kTimeBlocks, "b1",
        Json{{"title", "deep work"}, {"startAt", "2026-03-30T09:00:00.000Z"}, {"endAt", "2026-03-30T10:00:00"}});
    put(cloudlayout::kTimeBlocks, "gone", testing::fullBlockDocument("gone", "old", 1774861200000LL));
    // Merging changes the status alone, so the tombstone keeps the other fields of a full block.
    await(owner->merge(cloudlayout::timeBlockDocument(uid, "gone"), Json{{"status", "deleted"}}));
    put(cloudlayout::kSleep, "2026-03-31", Json{{"dayKey", "2026-03-31"}, {"date", "2026-04-01"}, {"hours", 6.5}});
    put(cloudlayout::kReviews, "2026-03-30", Json{{"answers", {{"q1", "fine"}}}});
  }

  // A fresh id for each test, because the emulator keeps documents from one test to the next.
  QString uid = QStringLiteral("m") + generateDocumentId();
  std::shared_ptr<FakeAuthClient> auth = std::make_shared<FakeAuthClient>();
  std::shared_ptr<testing::TcpProxy> proxy = std::make_shared<testing::TcpProxy>(testing::firestoreEmulatorHost());
  // Members are initialised in the order they are declared. auth and proxy must stay above this
  // line, since the device is built from them.
  testing::SyncDevice device{kProject, auth, nullptr, {}, proxy->address()};
  std::shared_ptr<InMemoryPreferencesStore> preferences = std::make_shared<InMemoryPreferencesStore>();
  std::unique_ptr<FirestoreClient> owner = testing::ownerClient(kProject);
};

TEST_F(MigrationServiceTest, CopiesTheFiveCollectionsWithTheirDefaultsAndReportsFiveSteps) {
  putPlannerData();
  // A local block with the same id and a later stamp gives way to the cloud's.
  await(device.db->upsert(LocalTimeBlocksCompanion::insert("b1", "2026-03-30T11:00:00.000Z", "2026-03-30T12:00:00.000Z",
                                                           0, 0, kStamp, QStringLiteral("2030-01-01T00:00:00.000Z"))));
  std::vector<MigrationProgress> steps;
  testing::LogCapture log;
  const FirestoreToLocalSyncResult result =
      await(service().migrateIfNeededWithResult(uid, [&](const MigrationProgress& p) { steps.push_back(p); }));

  EXPECT_EQ(
      steps,
      (std::vector<MigrationProgress>{
          {1, 5, "Cycles"}, {2, 5, "Weekly Templates"}, {3, 5, "Time Blocks"}, {4, 5, "Sleep"}, {5, 5, "Reviews"}}));
  EXPECT_EQ(result.operation, "migration");
  EXPECT_FALSE(result.skipped);
  // One cycle, one template, two blocks (the tombstone counts), one sleep day and one review.
  EXPECT_EQ(result.totalServerCount(), 6);
  EXPECT_EQ(result.totalLocalWrittenCount(), 6);
  // The six copied rows and the sleep row put in by the fixture. The local b1 is replaced, so it
  // adds nothing.
  EXPECT_EQ(result.localAfter.total(), 7);
  EXPECT_EQ(preferences->getBool(migrationCompleteKeyForUid(uid)), true);
  ASSERT_EQ(log.linesStartingWith("[MigrationResult] ").size(), 1);
  EXPECT_TRUE(log.lines().last().startsWith("[MigrationResult] operation=migration uid=" + uid));

  const auto cycle = await(device.db->selectByKey<LocalCycle>("cycle_1"));
  ASSERT_TRUE(cycle);
  EXPECT_EQ(cycle->cycleIndex, 1);
  EXPECT_EQ(cycle->status, "active");
  EXPECT_EQ(cycle->goal, "run");
  EXPECT_EQ(cycle->goalTodos, "[]");
  EXPECT_EQ(cycle->updatedAt, kStamp);
  const auto block = await(device.db->selectByKey<LocalTimeBlock>("b1"));
  ASSERT_TRUE(block);
  // These defaults belong to the one-time copy. Applying a live cloud document without these
  // fields gives priority 5 and an empty category instead.
  EXPECT_EQ(block->priority, 2);
  EXPECT_EQ(block->category, "impact_direct");
  EXPECT_EQ(block->status, "planned");
  EXPECT_EQ(block->startAtMs, QDateTime(QDate(2026, 3, 30), QTime(9, 0), Qt::UTC).toMSecsSinceEpoch());
  // Built without a time specification, so the expected value follows the zone of the machine,
  // like the text without a zone that it checks.
  EXPECT_EQ(block->endAtMs, QDateTime(QDate(2026, 3, 30), QTime(10, 0)).toMSecsSinceEpoch()) << "local time";
  EXPECT_NE(block->updatedAt, "2030-01-01T00:00:00.000Z") << "the cloud's copy wins whatever the stamps";
  EXPECT_EQ(await(device.db->selectByKey<LocalTimeBlock>("gone"))->status, "deleted");
  // "dayKey" takes precedence over "date", which said 2026-04-01.
  EXPECT_EQ(await(device.db->selectByKey<LocalSleepData>("2026-03-31"))->date, "2026-03-31");
  const auto week = await(device.db->selectByKey<LocalWeeklyTemplate>("2026-03-30"));
  EXPECT_EQ(week->weekKey, "2026-03-30");
  // The whole document is kept as JSON, including the weekKey that the column did not take.
  // Comparing it as JSON leaves the order of the keys out of the check.
  EXPECT_TRUE(sameJson(Json::parse(week->data.toStdString()),
                       Json{{"weekKey", "ignored"}, {"note", "calm"}, {"createdAt", toStd(kStamp)}}));
  EXPECT_EQ(await(device.db->selectByKey<LocalReview>("2026-03-30"))->cycleKey, "2026-03-30");

  // Done once: the next call reads nothing.
  const FirestoreToLocalSyncResult again = await(service().migrateIfNeededWithResult(uid));
  EXPECT_EQ(again.operation, "migration_skipped_complete");
  EXPECT_TRUE(again.skipped);
}

TEST_F(MigrationServiceTest, AUserWithoutACloudDocumentOrWithTheOldGlobalFlagIsNotCopied) {
  // Firestore lets a subcollection hold documents while its parent does not exist, which gives a
  // user with a block but no user document.
  put(cloudlayout::kTimeBlocks, "b1", testing::fullBlockDocument("b1", "t", 1774861200000LL));
  const FirestoreToLocalSyncResult none = await(service().migrateIfNeededWithResult(uid));
  EXPECT_EQ(none.operation, "migration_no_user_doc");
  EXPECT_TRUE(none.skipped);
  EXPECT_TRUE(none.collections.empty());
  // A user with nothing to copy is marked as done too, so the next call ends at the flag.
  EXPECT_EQ(preferences->getBool(migrationCompleteKeyForUid(uid)), true);
  EXPECT_EQ(await(device.db->count(TableId::LocalTimeBlocks)), 0);
  EXPECT_EQ(await(service().migrateIfNeededWithResult(uid)).operation, "migration_skipped_complete");

  const QString other = QStringLiteral("m") + generateDocumentId();
  EXPECT_FALSE(service().isMigrationCompleteForUser(other));
  // The old flag names no user and counts for a user without a flag of their own. An own flag set
  // to false still overrides it, so unset and false must stay distinct.
  preferences->setBool("firestore_to_local_migration_complete", true);
  EXPECT_TRUE(service().isMigrationCompleteForUser(other));
  preferences->setBool(migrationCompleteKeyForUid(other), false);
  EXPECT_FALSE(service().isMigrationCompleteForUser(other)) << "the user's own flag comes first";
}

// A document that cannot be copied is left out, logged once and listed; the copy of everything else goes on
// and completes.
TEST_F(MigrationServiceTest, ADocumentThatCannotBeCopiedIsSkippedAndTheCopyGoesOn) {
  struct Case {
    const char* name;
    QString collection;
    QString id;
    Json fields;  // the store's own value form
    QString message;
  };
  const auto text = [](const char* v) { return Json{{"stringValue", v}}; };
  const std::vector<Case> cases{
      {"start that does not parse", cloudlayout::kTimeBlocks, "bad", Json{{"startAt", text("next tuesday")}},
       "Field \"startAt\" is not an ISO-8601 date-time"},
      {"priority as text", cloudlayout::kTimeBlocks, "bad", Json{{"priority", text("high")}},
       "Field \"priority\" must be a number, found text"},
      {"priority beyond the records' range", cloudlayout::kTimeBlocks, "bad",
       Json{{"priority", Json{{"doubleValue", 1e300}}}},
       "Field \"priority\" must be a finite number in the 64-bit range, found a real number"},
      {"hours that are no number", cloudlayout::kSleep, "2026-04-01", Json{{"hours", Json{{"doubleValue", "NaN"}}}},
       "Field \"hours\" must be a finite number, found a real number"},
      {"template holding a store timestamp", cloudlayout::kWeeklyTemplates, "2026-04-06",
       Json{{"note", text("x")}, {"dueAt", Json{{"timestampValue", "2026-03-30T00:00:00Z"}}}},
       "Field \"dueAt\" holds a store timestamp, which cannot be kept as JSON text"},
      {"cycle goal of the wrong type", cloudlayout::kCycles, "cycle_2", Json{{"goal", Json{{"integerValue", "3"}}}},
       "Field \"goal\" must be text, found an integer"},
      {"a geographical point", cloudlayout::kReviews, "2026-04-06",
       Json{{"where", Json{{"geoPointValue", Json{{"latitude", 1}, {"longitude", 2}}}}}},
       "[cloud_firestore/unsupported-value] field \"where\": a stored value of type geographical point is not read "
       "by this client"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new user for each case: the previous one is already flagged as complete, and its cloud
    // data would spoil the counts.
    uid = QStringLiteral("m") + generateDocumentId();
    auth->signIn(FakeAuthClient::user(uid));
    putPlannerData();
    // The ids in the table differ from those of putPlannerData, so the unusable document comes on
    // top of the six and makes seven on the server.
    testing::ownerPatchDocument(kProject, cloudlayout::userCollection(uid, c.collection).document(c.id).path(),
                                c.fields);
    testing::LogCapture log;
    const FirestoreToLocalSyncResult result = await(service().migrateIfNeededWithResult(uid));
    // A skipped document is not a failure. A failure would end the copy with an exception and
    // leave the flag unset.
    EXPECT_FALSE(result.hasFailures());
    EXPECT_EQ(result.totalSkippedCount(), 1);
    EXPECT_EQ(result.totalServerCount(), 7);
    EXPECT_EQ(result.totalLocalWrittenCount(), 6);
    for (const auto& collection : result.collections) {
      EXPECT_EQ(collection.skipped,
                collection.collection == c.collection ? QStringList{c.id + ": " + c.message} : QStringList{});
    }
    EXPECT_EQ(preferences->getBool(migrationCompleteKeyForUid(uid)), true);
    EXPECT_TRUE(await(device.db->selectByKey<LocalTimeBlock>("b1")).has_value()) << "the rest is copied";
    EXPECT_EQ(
        log.linesStartingWith("Migration: document skipped "),
        QStringList{"Migration: document skipped users/" + uid + "/" + c.collection + "/" + c.id + ": " + c.message});
    EXPECT_TRUE(log.linesStartingWith("Migration failed").isEmpty());
    // Empties the table of b1 among others, so in the next round b1 can be found only if that
    // round copied it. The condition 1 is true for each row.
    await(device.db->run([](SqlSession& s) {
      for (TableId t :
           {TableId::LocalTimeBlocks, TableId::LocalCycles, TableId::LocalWeeklyTemplates, TableId::LocalReviews}) {
        s.deleteWhere(t, QStringLiteral("1"), {});
      }
    }));
  }
}

// A document the local store refuses fails the whole copy: nothing of any collection is written, the flag
// stays unset.
TEST_F(MigrationServiceTest, ADocumentTheLocalStoreRefusesLeavesTheLocalStoreAsItWas) {
  putPlannerData();
  await(device.db->run([](SqlSession& s) {
    // ABORT undoes just the refused statement and leaves an open transaction open, so removing the
    // rows of the other collections is up to the copy itself. Reviews are the fifth step, so four
    // collections come before the refusal.
    s.execute(
        QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON local_reviews BEGIN "
                       "SELECT RAISE(ABORT, 'refused'); END"));
  }));
  const auto before = testing::localPlannerData(*device.db);
  testing::LogCapture log;
  try {
    (void)await(service().migrateIfNeededWithResult(uid));
    ADD_FAILURE() << "no exception";
  } catch (const MigrationException& e) {
    ASSERT_EQ(e.failures().size(), 1u);
    EXPECT_EQ(e.failures()[0].collection, cloudlayout::kReviews);
    EXPECT_EQ(e.failures()[0].docId, "2026-03-30");
  }
  // An empty text means no difference; the fixture's sleep row is part of the comparison.
  EXPECT_EQ(testing::plannerDataDifference(testing::localPlannerData(*device.db), before), QString());
  EXPECT_FALSE(preferences->getBool(migrationCompleteKeyForUid(uid)).has_value());
  EXPECT_EQ(log.linesStartingWith("Failed to migrate review 2026-03-30: ").size(), 1);
  EXPECT_EQ(log.linesStartingWith("Migration failed: MigrationException(1 failures): ").size(), 1);
}

TEST_F(MigrationServiceTest, ACutDuringTheThirdCollectionUndoesEverythingAndTheRetryCopiesAll) {
  putPlannerData();
  const auto before = testing::localPlannerData(*device.db);
  std::vector<MigrationProgress> steps;
  testing::LogCapture log;
  MigrationService cut = service(std::chrono::seconds(3));
  EXPECT_THROW((void)await(cut.migrateIfNeededWithResult(uid,
                                                         [&](const MigrationProgress& p) {
                                                           steps.push_back(p);
                                                           // Cutting inside the callback for step 2 fixes the
                                                           // moment: the next reads meet a dead connection and
                                                           // end with a FirestoreError after the three-second
                                                           // limit.
                                                           if (p.step == 2) proxy->cut();
                                                         })),
               FirestoreError);
  EXPECT_EQ(steps.size(), 2u);
  EXPECT_EQ(testing::plannerDataDifference(testing::localPlannerData(*device.db), before), QString());
  EXPECT_FALSE(preferences->getBool(migrationCompleteKeyForUid(uid)).has_value());
  EXPECT_EQ(log.linesStartingWith("Migration failed: ").size(), 1);

  proxy->restore();
  FirestoreToLocalSyncResult result;
  ASSERT_TRUE(testing::eventually([&] {
    try {
      // Tried again until one attempt gets through. Failed attempts must leave the flag unset, or
      // a later one would be skipped and the operation below would not be "migration".
      result = await(cut.migrateIfNeededWithResult(uid));
      return true;
    } catch (const FirestoreError&) {
      return false;  // the connection is still coming back
    }
  }));
  EXPECT_EQ(result.operation, "migration");
  EXPECT_EQ(result.totalLocalWrittenCount(), 6);
  EXPECT_EQ(preferences->getBool(migrationCompleteKeyForUid(uid)), true);
}

TEST(MigrationFailures, SplitAtTheFirstColonWithTheMessageTrimmed) {
  std::vector<SyncCollectionResult> results(2);
  results[0].collection = "timeBlocks";
  // Just the first colon splits: "b2:  a: b  " gives the id "b2" and, once trimmed, the message
  // "a: b".
  results[0].failures = {"b1: bad start", "b2:  a: b  "};
  results[1].collection = "sleep";
  // Without a colon the whole text serves as both the id and the message.
  results[1].failures = {"no colon"};
  EXPECT_EQ(migrationFailures(results),
            (std::vector<MigrationFailure>{
                {"timeBlocks", "b1", "bad start"}, {"timeBlocks", "b2", "a: b"}, {"sleep", "no colon", "no colon"}}));
  EXPECT_EQ(MigrationFailure({"sleep", "d", "m"}).toText(), "sleep/d: m");
}

}  // namespace
}  // namespace tarvo
