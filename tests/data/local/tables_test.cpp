// Row records, change sets and the checks every write passes.

#include "data/local/connection/app_database.h"

#include "support/async.h"
#include "support/sqlite_file.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTemporaryDir>

#include <sqlite3.h>

namespace tarvo {
namespace {

using testing::await;
using testing::SqliteFile;

// Each test gets its own empty database, because googletest builds the fixture anew for each one.
class TablesTest : public ::testing::Test {
 protected:
  // Runs before the members are destroyed, so the database is closed while its directory still
  // exists.
  void TearDown() override { await(db_.close()); }

  // The order of these three members matters: each initializer uses the one before it, and
  // destruction in reverse order removes the directory last.
  QTemporaryDir dir_;
  QString path_ = dir_.filePath(QStringLiteral("tables.sqlite"));
  AppDatabase db_{path_};
};

// The static insert functions take just the columns without a default. Short texts such as "s" and
// "c" stand in for times; they come back as given, since nothing here requires a text column to
// hold a date.
TEST_F(TablesTest, AnInsertOfOnlyTheRequiredColumnsGetsEveryDefault) {
  await(db_.insert(LocalTimeBlocksCompanion::insert("b1", "s", "e", 1, 2, "c", "u")));
  await(db_.insert(LocalCyclesCompanion::insert("cycle_1", 1, "sd", "ed", "c", "u")));
  await(db_.insert(LocalWeeklyTemplatesCompanion::insert("2026-03-30", "2026-03-30", "c", "u")));
  await(db_.insert(LocalSleepCompanion::insert("2026-03-30", "2026-03-30", "u")));
  await(db_.insert(LocalReviewsCompanion::insert("2026-03-30", "2026-03-30", "u")));
  await(db_.insert(LocalExternalSyncQueueCompanion::insert("b1", "upsert", "q")));

  // Compares the whole record, so a default in the wrong column would show. The numbers 1 and 2
  // after "e" are the start and end in milliseconds; the 2 before "s" is the default priority.
  EXPECT_EQ(await(db_.selectByKey<LocalTimeBlock>("b1")),
            (LocalTimeBlock{"b1", "Untitled", "impact_direct", 2, "s", "e", 1, 2, "planned", "c", "u", std::nullopt,
                            std::nullopt, std::nullopt}));
  EXPECT_EQ(await(db_.selectByKey<LocalCycle>("cycle_1")),
            (LocalCycle{"cycle_1", 1, "", "sd", "ed", "planned", "", "[]", "[]", "c", "u"}));
  EXPECT_EQ(await(db_.selectByKey<LocalWeeklyTemplate>("2026-03-30"))->data, "{}");
  EXPECT_EQ(await(db_.selectByKey<LocalSleepData>("2026-03-30"))->hours, 0.0);
  EXPECT_EQ(await(db_.selectByKey<LocalReview>("2026-03-30"))->data, "{}");
  EXPECT_EQ(await(db_.selectByKey<LocalExternalSyncQueueData>("b1")),
            (LocalExternalSyncQueueData{"b1", "upsert", "q", 0, std::nullopt}));
}

TEST_F(TablesTest, AnInsertMissingRequiredColumnsFailsWithTheExactMessageAndWritesNothing) {
  // Leaves out startAt and endAt, which are required, and also columns such as title and priority,
  // which have defaults. Only the first two may be reported.
  LocalTimeBlocksCompanion c;
  c.id = "b1";
  c.startAtMs = 1;
  c.endAtMs = 2;
  c.createdAt = "c";
  c.updatedAt = "u";
  try {
    await(db_.insert(c));
    ADD_FAILURE() << "the insert should fail";
  } catch (const InvalidDataError& e) {
    // The text first prints the change set with every column, present or absent, and then one line
    // for each problem. Both problems are listed, so the check does not stop at the first.
    EXPECT_EQ(e.message(),
              "Sorry, LocalTimeBlocksCompanion(id: Value(b1), title: Value.absent(), category: Value.absent(), "
              "priority: Value.absent(), startAt: Value.absent(), endAt: Value.absent(), startAtMs: Value(1), "
              "endAtMs: Value(2), status: Value.absent(), createdAt: Value(c), updatedAt: Value(u), "
              "notes: Value.absent(), externalEventId: Value.absent(), syncHash: Value.absent(), "
              "rowid: Value.absent()) cannot be used for that because: \n"
              "• startAt: This value was required, but isn't present\n"
              "• endAt: This value was required, but isn't present\n");
  }
  EXPECT_EQ(await(db_.count(TableId::LocalTimeBlocks)), 0);
}

TEST_F(TablesTest, ANullForAColumnThatMayNotHoldOneFailsTheCheck) {
  const TableInfo& sleep = tableInfo(TableId::LocalSleep);
  try {
    // The keys are column positions: 1 is the date, given as NULL, and 2, the hours, is left out.
    // Even with the insert flag set, the missing hours are no problem because that column has a
    // default.
    checkIntegrity(sleep, {{0, QString("d")}, {1, SqlValue()}, {3, QString("u")}}, true, "LocalSleepCompanion(...)");
    ADD_FAILURE() << "the check should fail";
  } catch (const InvalidDataError& e) {
    EXPECT_EQ(e.message(),
              "Sorry, LocalSleepCompanion(...) cannot be used for that because: \n"
              "• date: This column is not nullable and doesn't have a default value. Null fields thus can't be "
              "inserted.\n");
  }
  // A NULL in a nullable column, and absent required columns on an update, pass.
  EXPECT_NO_THROW(checkIntegrity(tableInfo(TableId::LocalTimeBlocks), {{11, SqlValue()}}, false, "x"));
}

TEST_F(TablesTest, UpdatesChangeOnlyThePresentColumns) {
  await(db_.insert(LocalCyclesCompanion::insert("cycle_1", 1, "sd", "ed", "c", "u")));
  // Created after the insert, so the notice of that write is not counted.
  QSignalSpy notices(&db_, &AppDatabase::tablesChanged);

  LocalCyclesCompanion goal;
  goal.goal = "Ship it";
  EXPECT_EQ(await(db_.updateByKey("cycle_1", goal)), 1);
  EXPECT_EQ(await(db_.selectByKey<LocalCycle>("cycle_1")),
            (LocalCycle{"cycle_1", 1, "", "sd", "ed", "planned", "Ship it", "[]", "[]", "c", "u"}));

  // An UPDATE with no column to set is not valid SQL, so an empty change set has to end early with
  // 0 rows.
  EXPECT_EQ(await(db_.updateByKey("cycle_1", LocalCyclesCompanion())), 0) << "nothing present: no statement";
  // This one has a column to set but finds no such key. It gives the same 0 and must not send a
  // notice either.
  EXPECT_EQ(await(db_.updateByKey("cycle_9", goal)), 0);
  EXPECT_EQ(notices.count(), 1) << "only the write that changed a row sends a notice";
}

TEST_F(TablesTest, InsertOrUpdateKeepsTheColumnsItLeavesOut) {
  auto first = LocalExternalSyncQueueCompanion::insert("b1", "upsert", "t1");
  await(db_.upsert(first));
  LocalExternalSyncQueueCompanion failure;
  failure.attempts = 3;
  failure.lastError = std::optional<QString>("HTTP 500");
  // Moves both columns away from their defaults of 0 and NULL, so that keeping them can be told
  // apart from resetting them.
  await(db_.updateByKey("b1", failure));

  // The key exists, so this becomes an update of the columns that are present. Attempts stays 3
  // and the error stays "HTTP 500"; replacing the whole row would have brought back 0 and NULL.
  await(db_.upsert(LocalExternalSyncQueueCompanion::insert("b1", "delete", "t2")));
  EXPECT_EQ(await(db_.selectByKey<LocalExternalSyncQueueData>("b1")),
            (LocalExternalSyncQueueData{"b1", "delete", "t2", 3, QString("HTTP 500")}));
}

TEST_F(TablesTest, APlainInsertOfAnExistingKeyFailsWithThePrimaryKeyError) {
  await(db_.insert(LocalSleepCompanion::insert("d", "d", "u")));
  try {
    await(db_.insert(LocalSleepCompanion::insert("d", "d", "u2")));
    ADD_FAILURE() << "the insert should fail";
  } catch (const DatabaseError& e) {
    // This is SQLite's extended code. The plain SQLITE_CONSTRAINT would not tell a duplicate key
    // from a NULL in a required column, and the message speaks of UNIQUE even for a primary key.
    EXPECT_EQ(e.code(), SQLITE_CONSTRAINT_PRIMARYKEY);
    EXPECT_TRUE(e.message().contains("UNIQUE constraint failed: local_sleep.id")) << e.what();
  }
}

TEST_F(TablesTest, RecordsHaveTextAndJsonForms) {
  const LocalSleepData sleep{"2026-03-30", "2026-03-30", 7.5, "2026-03-30T21:00:00.000Z"};
  EXPECT_EQ(sleep.toString(),
            "LocalSleepData(id: 2026-03-30, date: 2026-03-30, hours: 7.5, updatedAt: 2026-03-30T21:00:00.000Z)");
  // The JSON keys are the field names, such as updatedAt, and not the column names. Comparing the
  // dumped text also fixes their order.
  EXPECT_EQ(sleep.toJson().dump(),
            R"({"id":"2026-03-30","date":"2026-03-30","hours":7.5,"updatedAt":"2026-03-30T21:00:00.000Z"})");

  // One of the three nullable fields is set, to show both forms side by side: a missing value
  // prints as null, a present one without quotes.
  const LocalTimeBlock block{"b", "T",       "growth", 3,   "s",          "e",           10,
                             20,  "planned", "c",      "u", std::nullopt, QString("ev"), std::nullopt};
  EXPECT_EQ(block.toString(),
            "LocalTimeBlock(id: b, title: T, category: growth, priority: 3, startAt: s, endAt: e, startAtMs: 10, "
            "endAtMs: 20, status: planned, createdAt: c, updatedAt: u, notes: null, externalEventId: ev, "
            "syncHash: null)");

  LocalSleepCompanion c = LocalSleepCompanion::insert("d", "d", "u");
  // A column left out by insert can be set afterwards and then counts as present. It prints as
  // 8.0, so a whole number of hours still reads as a real number.
  c.hours = 8.0;
  EXPECT_EQ(c.toString(),
            "LocalSleepCompanion(id: Value(d), date: Value(d), hours: Value(8.0), updatedAt: Value(u), "
            "rowid: Value.absent())");
}

TEST_F(TablesTest, AStoredNullInAColumnThatMayNotHoldOneFailsTheRead) {
  // Only a file changed outside the app can hold such a row: here its sleep table lost NOT NULL.
  await(db_.count(TableId::LocalSleep));
  SqliteFile f(path_);
  f.exec(R"(DROP TABLE "local_sleep";
            CREATE TABLE "local_sleep" ("id" TEXT, "date" TEXT, "hours" REAL, "updated_at" TEXT, PRIMARY KEY ("id"));
            INSERT INTO local_sleep VALUES ('d', NULL, 7.0, 'u');)");
  // The row has a NULL date. The read has to throw instead of passing an empty text off as stored
  // data.
  EXPECT_THROW(await(db_.selectByKey<LocalSleepData>("d")), NullValueError);
}

}  // namespace
}  // namespace tarvo
