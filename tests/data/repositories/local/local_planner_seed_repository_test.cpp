// The first-run seed: once per installation, a first cycle with one starter block.

#include "repository_harness.h"

#include "data/repositories/local_planner_seed_repository.h"
#include "data/services/cloud_document_layout.h"
#include "platform/preferences.h"

#include "support/log_capture.h"
#include "support/sqlite_file.h"

#include <gtest/gtest.h>

#include <QFile>

namespace tarvo {
namespace {

using testing::await;
using testing::FakeClock;
using testing::SqliteFile;

// Each test runs ensureInitialData against a temporary database path, in-memory preferences and a
// fixed clock, then checks the stored rows and the recorded seed version. That version is the
// gate: once it is 1, the database is not touched. It is recorded after the cycle and block are
// stored, or when the first cycle is found to exist already. A failed write leaves it unset, so
// the next call tries again.
class SeedTest : public ::testing::Test {
 protected:
  // Declared before path_, which is built from it. The directory and its database file are removed
  // when the fixture is destroyed.
  QTemporaryDir dir_;
  QString path_ = dir_.filePath(QStringLiteral("tarvo_planner.sqlite"));
  InMemoryPreferencesStore prefs_;
  // 08:00 on 30 March 2026 in Seoul: still 29 March in UTC.
  FakeClock clock_{QDateTime(QDate(2026, 3, 29), QTime(23, 0), Qt::UTC)};
};

TEST_F(SeedTest, AnEmptyStoreGetsTheFirstCycleAndOneStarterBlockOnTheUtcDate) {
  {
    // The inner scope closes and destroys the database before the raw file is read, so the checks
    // see what was really persisted.
    AppDatabase db(path_);
    LocalPlannerSeedRepository seed(db, prefs_, clock_);
    await(seed.ensureInitialData());
    await(db.close());
  }
  EXPECT_EQ(prefs_.getInt("local_seed_version"), 1);

  const QDate day(2026, 3, 29);  // the UTC date of the seeding moment, taken as a local date
  const QDateTime start(day, QTime(9, 0));
  const QString stamp = "2026-03-29T23:00:00.000Z";
  const QString startUtc = start.toUTC().toString("yyyy-MM-ddTHH:mm:ss.zzz") + "Z";
  // The starter block lasts 1800 seconds, 09:00 to 09:30 local time.
  const QString endUtc = start.addSecs(1800).toUTC().toString("yyyy-MM-ddTHH:mm:ss.zzz") + "Z";
  SqliteFile f(path_);
  // The cycle starts on the UTC date and ends 90 days later: 29 March to 27 June.
  EXPECT_EQ(f.rows("SELECT * FROM local_cycles"),
            (QList<QStringList>{{"cycle_1", "1", "Cycle 1", "2026-03-29T00:00:00.000", "2026-06-27T00:00:00.000",
                                 "active", "", "[]", "[]", stamp, stamp}}));
  // The block's id is the one the cloud seed of the same moment gives it, so that a new account's two
  // seeds meet as one block.
  const QString starterId = "starter_2026-03-29T09:00:00.000";
  // The check relies on the starter block being the last write in the cloud seed's list. The id
  // carries the local start time without a zone, so both seeds must derive the same day from the
  // same instant.
  const std::vector<cloudlayout::CloudWrite> cloudSeed = cloudlayout::seed("u", "", Json::object(), clock_.now());
  EXPECT_EQ(cloudSeed.back().document.id(), starterId);
  EXPECT_EQ(f.rows("SELECT * FROM local_time_blocks"),
            (QList<QStringList>{{starterId, "Plan your first focus block", "impact_direct", "1", startUtc, endUtc,
                                 QString::number(start.toMSecsSinceEpoch()),
                                 QString::number(start.addSecs(1800).toMSecsSinceEpoch()), "planned", stamp, stamp,
                                 "NULL", "NULL", "NULL"}}));
  if (qgetenv("TZ") == "Asia/Seoul") {
    EXPECT_EQ(startUtc, "2026-03-29T00:00:00.000Z") << "09:00 on 29 March in Seoul";
  }

  // The block is read back on its local day, 09:00 to 09:30.
  AppDatabase db(path_);
  // A new database object on the same path shows that the seeded text and milliseconds suit the
  // repository's own day query.
  LocalPlannerRepository repo(db, clock_);
  const auto blocks = await(repo.getTimeBlocksForDay(day));
  ASSERT_EQ(blocks.size(), 1);
  EXPECT_EQ(blocks[0].startAt.toLocalTime().time(), QTime(9, 0));
  EXPECT_EQ(blocks[0].endAt.toLocalTime().time(), QTime(9, 30));
  await(db.close());
}

TEST_F(SeedTest, ARecordedSeedVersionReadsAndWritesNothing) {
  prefs_.setInt("local_seed_version", 1);
  AppDatabase db(path_);
  LocalPlannerSeedRepository seed(db, prefs_, clock_);
  await(seed.ensureInitialData());
  await(db.close());
  // Constructing and closing an AppDatabase creates no file; the first query does. A missing file
  // therefore proves that the seed ran none.
  EXPECT_FALSE(QFile::exists(path_)) << "the database was never opened";
}

TEST_F(SeedTest, AnExistingFirstCycleOnlyRecordsTheSeed) {
  AppDatabase db(path_);
  // The start date differs from the one the seed would write, so the check on startDate below
  // would reveal an overwrite.
  await(db.insert(
      LocalCyclesCompanion::insert("cycle_1", 1, "2026-01-05T00:00:00.000", "2026-04-05T00:00:00.000", "c", "u")));
  LocalPlannerSeedRepository seed(db, prefs_, clock_);
  await(seed.ensureInitialData());
  EXPECT_EQ(prefs_.getInt("local_seed_version"), 1);
  EXPECT_EQ(await(db.count(TableId::LocalTimeBlocks)), 0);
  EXPECT_EQ(await(db.selectByKey<LocalCycle>("cycle_1"))->startDate, "2026-01-05T00:00:00.000");
  await(db.close());
}

TEST_F(SeedTest, AFailedWriteIsLoggedLeavesNothingHalfDoneAndIsTriedAgain) {
  AppDatabase db(path_);
  // A block already holding the starter's id makes the second insert fail.
  const QDateTime start(QDate(2026, 3, 29), QTime(9, 0));
  // The clock's 23:00 UTC falls on 29 March, so the seed will compute this same id,
  // starter_2026-03-29T09:00:00.000, and collide with it.
  const QString id = cloudlayout::starterBlockId(start);
  await(db.insert(LocalTimeBlocksCompanion::insert(id, "s", "e", 0, 0, "c", "u")));

  LocalPlannerSeedRepository seed(db, prefs_, clock_);
  {
    testing::LogCapture log;
    // The database error does not reach the caller: the await returns normally and the failure
    // shows up as one log line.
    await(seed.ensureInitialData());
    const QStringList lines = log.linesStartingWith("LocalPlannerSeedRepository.ensureInitialData failed: ");
    ASSERT_EQ(lines.size(), 1) << log.lines().join('\n').toStdString();
    EXPECT_TRUE(lines[0].contains("UNIQUE constraint failed: local_time_blocks.id")) << lines[0].toStdString();
  }
  EXPECT_FALSE(prefs_.contains("local_seed_version"));
  // The cycle is inserted before the block, so a count of 0 means that its insert was undone along
  // with the failed one.
  EXPECT_EQ(await(db.count(TableId::LocalCycles)), 0) << "the cycle is not left without its starter block";

  // Removing the clashing block clears the cause, and the same seed object then succeeds, so it
  // keeps no memory of the failure.
  await(db.deleteAll(TableId::LocalTimeBlocks));
  await(seed.ensureInitialData());
  EXPECT_EQ(prefs_.getInt("local_seed_version"), 1);
  EXPECT_EQ(await(db.count(TableId::LocalCycles)), 1);
  EXPECT_EQ(await(db.count(TableId::LocalTimeBlocks)), 1);
  await(db.close());
}

TEST_F(SeedTest, AStoredVersionOfAnotherTypeIsAnErrorForTheCaller) {
  prefs_.setString("local_seed_version", "1");
  AppDatabase db(path_);
  LocalPlannerSeedRepository seed(db, prefs_, clock_);
  // The version is stored as the string "1", not an integer. Unlike a failed database write, this
  // error is not caught and logged but passes through the await.
  EXPECT_THROW(await(seed.ensureInitialData()), PreferenceTypeError);
  await(db.close());
}

}  // namespace
}  // namespace tarvo
