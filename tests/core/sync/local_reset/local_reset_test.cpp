// The local data reset on a change of owner, on a real SQLite file.

#include "core/sync/local_reset.h"
#include "data/local/connection/app_database.h"
#include "data/local/tables/local_tables.h"
#include "platform/preferences.h"
#include "support/async.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

namespace tarvo {
namespace {

using testing::await;

const QString kStamp = QStringLiteral("2026-03-02T01:15:07.250Z");

class LocalResetTest : public ::testing::Test {
 protected:
  LocalResetTest() : db_(dir_.filePath(QStringLiteral("tarvo_planner.sqlite"))) {}
  // Closing is asynchronous, so it is awaited while the database object and its folder still
  // exist.
  ~LocalResetTest() override { await(db_.close()); }

  // One row in each of the six tables, as user A left them.
  void fillAllTables() {
    // insert takes the required columns; the optional ones are set on the companion afterwards.
    auto block = LocalTimeBlocksCompanion::insert(QStringLiteral("b1"), kStamp, kStamp, 1, 2, kStamp, kStamp);
    block.title = QStringLiteral("Deep work");
    block.category = QStringLiteral("growth");
    block.priority = 2;
    block.status = QStringLiteral("planned");
    await(db_.insert(block));
    await(
        db_.insert(LocalCyclesCompanion::insert(QStringLiteral("cycle_1"), 1, QStringLiteral("2026-03-02T00:00:00.000"),
                                                QStringLiteral("2026-05-31T00:00:00.000"), kStamp, kStamp)));
    await(db_.insert(LocalWeeklyTemplatesCompanion::insert(QStringLiteral("2026-03-02"), QStringLiteral("2026-03-02"),
                                                           kStamp, kStamp)));
    await(db_.insert(LocalSleepCompanion::insert(QStringLiteral("2026-03-02"), QStringLiteral("2026-03-02"), kStamp)));
    await(db_.insert(
        LocalReviewsCompanion::insert(QStringLiteral("__settings__"), QStringLiteral("__settings__"), kStamp)));
    // A dated row beside the __settings__ row shows that clearing the reviews takes both kinds.
    await(
        db_.insert(LocalReviewsCompanion::insert(QStringLiteral("2026-03-02"), QStringLiteral("2026-03-02"), kStamp)));
    // The queue entry refers to block b1 and must stay even after the reset has deleted that
    // block.
    await(db_.insert(LocalExternalSyncQueueCompanion::insert(QStringLiteral("b1"), QStringLiteral("upsert"), kStamp)));
  }

  qint64 rows(TableId table) { return await(db_.count(table)); }

  // Declared before db_ because the database path is built from it. Members are destroyed in
  // reverse order, so the folder outlasts the database.
  QTemporaryDir dir_;
  AppDatabase db_;
  InMemoryPreferencesStore prefs_;
};

TEST_F(LocalResetTest, ResetForANewOwnerEmptiesThePlannerTablesAndOnlyTheirFlags) {
  fillAllTables();
  // Both users get both flags, so a reset that removed too much or the wrong user's flags would
  // show.
  for (const QString& uid : {QStringLiteral("userA"), QStringLiteral("userB")}) {
    prefs_.setBool(migrationCompleteKeyForUid(uid), true);
    prefs_.setBool(QStringLiteral("is_local_first_user_") + uid, true);
  }
  prefs_.setString(QStringLiteral("current_db_owner_uid"), QStringLiteral("userA"));
  // A key that belongs to no user, set to show that the reset does not wipe the whole preference
  // store.
  prefs_.setInt(QStringLiteral("local_seed_version"), 1);

  // The database still holds userA's rows, and userB takes over.
  await(resetLocalPlannerStateForUser(db_, prefs_, QStringLiteral("userB")));

  for (TableId table : {TableId::LocalTimeBlocks, TableId::LocalCycles, TableId::LocalWeeklyTemplates,
                        TableId::LocalSleep, TableId::LocalReviews}) {
    EXPECT_EQ(rows(table), 0) << tableInfo(table).name.toStdString();
  }
  EXPECT_EQ(rows(TableId::LocalExternalSyncQueue), 1) << "the calendar queue is left alone";

  // The keys are spelled out here, though one was written through migrationCompleteKeyForUid, so a
  // change to the stored spelling fails the test. Existing installations depend on that spelling
  // to find their flags.
  EXPECT_FALSE(prefs_.contains(QStringLiteral("firestore_to_local_migration_complete_userB")));
  EXPECT_FALSE(prefs_.contains(QStringLiteral("is_local_first_user_userB")));
  // The former owner's flags stay as they were; only those of the incoming user are removed.
  EXPECT_EQ(prefs_.getBool(QStringLiteral("firestore_to_local_migration_complete_userA")), true);
  EXPECT_EQ(prefs_.getBool(QStringLiteral("is_local_first_user_userA")), true);
  EXPECT_EQ(prefs_.getString(QStringLiteral("current_db_owner_uid")), QStringLiteral("userB"));
  EXPECT_EQ(prefs_.getInt(QStringLiteral("local_seed_version")), 1);
}

TEST_F(LocalResetTest, ClearingKeepsTheQueueAndWorksOnAnEmptyStore) {
  await(clearLocalPlannerDb(db_));  // nothing there yet
  fillAllTables();
  await(clearLocalPlannerDb(db_));
  // Counts cannot be negative, so a sum of zero means that each of the five tables is empty.
  EXPECT_EQ(rows(TableId::LocalTimeBlocks) + rows(TableId::LocalCycles) + rows(TableId::LocalWeeklyTemplates) +
                rows(TableId::LocalSleep) + rows(TableId::LocalReviews),
            0);
  EXPECT_EQ(rows(TableId::LocalExternalSyncQueue), 1);
}

TEST(LocalResetFailureTest, AFailedClearRecordsNoOwnerAndKeepsTheFlags) {
  QTemporaryDir dir;
  // A database whose "file" is a folder: it cannot be opened, so every statement fails.
  const QString path = dir.filePath(QStringLiteral("tarvo_planner.sqlite"));
  ASSERT_TRUE(QDir().mkpath(path));
  AppDatabase broken(path);
  InMemoryPreferencesStore prefs;
  // The state before the reset: userA owns the data and userB has a completed migration from
  // earlier.
  prefs.setString(QStringLiteral("current_db_owner_uid"), QStringLiteral("userA"));
  prefs.setBool(QStringLiteral("firestore_to_local_migration_complete_userB"), true);

  // The tables have to be cleared before any preference changes. If the owner were recorded first,
  // a failure here would leave userB named as owner of a database that still holds userA's rows,
  // and a later start would see no change of owner.
  EXPECT_ANY_THROW(await(resetLocalPlannerStateForUser(broken, prefs, QStringLiteral("userB"))));
  EXPECT_EQ(prefs.getString(QStringLiteral("current_db_owner_uid")), QStringLiteral("userA"));
  EXPECT_EQ(prefs.getBool(QStringLiteral("firestore_to_local_migration_complete_userB")), true);
  // Closing has to complete even though this database could never be opened.
  await(broken.close());
}

TEST(LocalResetKeysTest, MigrationFlagKeyIsPerUser) {
  // The uid is appended unchanged to a fixed prefix, which lets several users on one device keep
  // separate flags.
  EXPECT_EQ(migrationCompleteKeyForUid(QStringLiteral("abc")),
            QStringLiteral("firestore_to_local_migration_complete_abc"));
}

}  // namespace
}  // namespace tarvo
