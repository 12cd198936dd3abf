// What the local repository stores, read straight from the file, and how it reads what it finds there.

#include "repository_harness.h"

#include "data/models/map_fields.h"
#include "data/utils/iso8601.h"

#include "support/sqlite_file.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

namespace tarvo {
namespace {

using testing::await;
using testing::FakeClock;
using testing::spinUntil;
using testing::SqliteFile;

// These tests call the repository through its interface and then compare what it stored with rows
// read straight from the same SQLite file. The direction also reverses: rows of odd shape are
// inserted by raw SQL and read back through the repository. The clock stands still unless a test
// advances it, so timestamps can be compared exactly. Writes finish with await before the file is
// inspected, and watches are polled until the expected delivery count is reached.
class LocalRepositoryTest : public ::testing::Test {
 protected:
  // Declaration order matters here: the harness takes the clock, and the two references below are
  // taken from the harness, so each must be built after what it depends on.
  FakeClock clock_{QDateTime(QDate(2026, 3, 30), QTime(12, 0))};
  testing::LocalHarness harness_{clock_};
  PlannerRepositoryInterface& repo_ = harness_.repo();
  AppDatabase& db_ = harness_.db();
  const QDate monday_{2026, 3, 30};

  // Computed anew on each call, so after clock_.advance it gives the later stamp. A test that
  // needs the earlier one must have kept it.
  QString now() const { return toIsoUtc(clock_.now()); }
  SqliteFile file() { return SqliteFile(harness_.path()); }
};

TEST_F(LocalRepositoryTest, ABlockIsStoredWithUtcTextEpochMillisecondsAndANewUuid) {
  const QDateTime start(monday_, QTime(9, 0));
  const QDateTime end(monday_, QTime(9, 30));
  await(repo_.createTimeBlock("Focus", "impact_direct", start, end, 3));

  // The column order fixes the indexes used below: r[0] is the id, r[4] and r[5] the start and end
  // text, r[9] created_at.
  const auto rows = file().rows(
      "SELECT id, title, category, priority, start_at, end_at, start_at_ms, end_at_ms, "
      "status, created_at, updated_at, notes, external_event_id, sync_hash FROM local_time_blocks");
  ASSERT_EQ(rows.size(), 1);
  const QStringList& r = rows[0];
  // A version 4 UUID in lowercase without braces: the third group starts with 4 and the fourth
  // with 8, 9, a or b.
  EXPECT_TRUE(QRegularExpression("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$")
                  .match(r[0])
                  .hasMatch())
      << r[0].toStdString();
  // The expected instants, computed without the code under test.
  const QString startUtc = start.toUTC().toString("yyyy-MM-ddTHH:mm:ss.zzz") + "Z";
  const QString endUtc = end.toUTC().toString("yyyy-MM-ddTHH:mm:ss.zzz") + "Z";
  // The id is random, so mid(1) leaves it out of the comparison. SQL nulls come back from the file
  // helper as the text "NULL".
  EXPECT_EQ(r.mid(1),
            (QStringList{"Focus", "impact_direct", "3", startUtc, endUtc, QString::number(start.toMSecsSinceEpoch()),
                         QString::number(end.toMSecsSinceEpoch()), "planned", now(), now(), "NULL", "NULL", "NULL"}));
  // Seoul is nine hours ahead of UTC, so 09:00 there is 00:00Z on the same date. The literals
  // apply under that TZ setting alone; elsewhere the computed strings above do the checking.
  if (qgetenv("TZ") == "Asia/Seoul") {
    EXPECT_EQ(r[4], "2026-03-30T00:00:00.000Z");
    EXPECT_EQ(r[5], "2026-03-30T00:30:00.000Z");
  }

  // Soft delete keeps the row and stamps it.
  clock_.advance(5000);
  // The five seconds make the two stamps differ: created_at must still equal r[9], while
  // updated_at must equal the new now().
  await(repo_.deleteTimeBlock(r[0]));
  EXPECT_EQ(file().rows("SELECT status, created_at, updated_at FROM local_time_blocks"),
            (QList<QStringList>{{"deleted", r[9], now()}}));
}

TEST_F(LocalRepositoryTest, CycleTemplateReviewSleepAndSettingsRowsHaveTheirStoredForms) {
  await(repo_.ensureCycleExists(3, QDate(2026, 6, 29)));
  await(repo_.saveCycleHabitItems("cycle_3", Json::array({Json{{"id", "h1"}, {"text", "물 마시기"}}})));
  await(repo_.saveWeeklyTemplateField(monday_, "dontForget", "passport"));
  await(repo_.saveWeeklyTemplateSection(monday_, "day_1_todo", Json::array({Json{{"text", "a"}, {"status", "done"}}})));
  await(repo_.saveReviewData(monday_, Json{{"q1", "ok"}}));
  await(repo_.setSleepHoursForDay(monday_, 7.5));
  await(repo_.saveUserSettings(Json{{"visibleStartHour", 6}}));

  SqliteFile f = file();
  // The end date is 90 days after the start, 29 June to 27 September, so both ends included a
  // cycle spans 91 days or 13 weeks. Cycle dates are stored as local text without a Z, unlike the
  // instants of blocks.
  EXPECT_EQ(f.rows("SELECT * FROM local_cycles"),
            (QList<QStringList>{{"cycle_3", "3", "Cycle 3", "2026-06-29T00:00:00.000", "2026-09-27T00:00:00.000",
                                 "planned", "", "[]", R"([{"id":"h1","text":"물 마시기"}])", now(), now()}}));
  // The data column is compared as text, so key order counts. The first save writes its field
  // followed by the week key and stamps; the second save appends day_1_todo behind them and keeps
  // what was there.
  EXPECT_EQ(f.rows("SELECT * FROM local_weekly_templates"),
            (QList<QStringList>{{"2026-03-30", "2026-03-30",
                                 R"({"dontForget":"passport","weekKey":"2026-03-30","updatedAt":")" + now() +
                                     R"(","createdAt":")" + now() + R"(","day_1_todo":[{"text":"a","status":"done"}]})",
                                 now(), now()}}));
  // Reviews and settings share this table, with settings under the fixed id __settings__ and
  // wrapped in a "settings" key. Digits sort before the underscore, so ORDER BY puts the review
  // first.
  EXPECT_EQ(f.rows("SELECT * FROM local_reviews ORDER BY id"),
            (QList<QStringList>{{"2026-03-30", "2026-03-30",
                                 R"({"q1":"ok","cycleKey":"2026-03-30","updatedAt":")" + now() + R"("})", now()},
                                {"__settings__", "__settings__", R"({"settings":{"visibleStartHour":6}})", now()}}));
  EXPECT_EQ(f.rows("SELECT * FROM local_sleep"), (QList<QStringList>{{"2026-03-30", "2026-03-30", "7.5", now()}}));
}

TEST_F(LocalRepositoryTest, StoredTextOfAnUnexpectedShapeReadsAsEmpty) {
  // Rows as another program (or an older build) might have left them.
  SqliteFile f = file();
  await(db_.count(TableId::LocalCycles));  // creates the file
  // The five Mondays hold JSON null, an array, broken text, a JSON string and empty text. The
  // block's start_at cannot be parsed, but its start_at_ms is 10:00 local on 30 March. Its title
  // is left to the column default.
  f.exec(R"(INSERT INTO local_weekly_templates (id, week_key, data, created_at, updated_at) VALUES
              ('2026-03-30', '2026-03-30', 'null', 'c', 'u'), ('2026-04-06', '2026-04-06', '[1,2]', 'c', 'u'),
              ('2026-04-13', '2026-04-13', 'not json', 'c', 'u'), ('2026-04-20', '2026-04-20', '"text"', 'c', 'u'),
              ('2026-04-27', '2026-04-27', '', 'c', 'u');
            INSERT INTO local_cycles (id, cycle_index, start_date, end_date, goal_todos, habit_items, created_at, updated_at)
              VALUES ('cycle_1', 1, 'someday', '2026-06-28T00:00:00.000', '{"a":1}', 'oops', 'c', 'u');
            INSERT INTO local_reviews (id, cycle_key, data, updated_at) VALUES ('2026-03-30', '2026-03-30', '[]', 'u');
            INSERT INTO local_time_blocks (id, start_at, end_at, start_at_ms, end_at_ms, created_at, updated_at)
              VALUES ('b', 'garbage', '2026-03-30T01:00:00.000Z', )" +
         QString::number(QDateTime(monday_, QTime(10, 0)).toMSecsSinceEpoch()) + R"(, 0, 'c', 'u');)");

  for (int week = 0; week < 5; ++week) {
    EXPECT_EQ(await(repo_.getWeeklyTemplate(monday_.addDays(7 * week))), Json::object()) << week;
  }
  // Unreadable templates still count as entries; none of the five weeks is dropped.
  EXPECT_EQ(await(repo_.getAllWeeklyTemplates()).size(), 5);
  EXPECT_EQ(await(repo_.getReviewData(monday_)), Json::object());

  const auto cycles = await(repo_.getAllCycles());
  ASSERT_EQ(cycles.size(), 1);
  // goal_todos held valid JSON of the wrong kind, an object, and habit_items held text that is no
  // JSON. Both fall back to an empty array.
  EXPECT_EQ(cycles[0].goalTodos, Json::array());
  EXPECT_EQ(cycles[0].habitItems, Json::array());
  EXPECT_EQ(cycles[0].startDate, clock_.now()) << "a date that does not parse reads as the current time";
  // 1 April lies between the clock's 30 March and the stored end of 28 June. Had the watch used
  // the current-time fallback for the start, this cycle would match.
  Watch<std::optional<PlannerCycle>> w = repo_.watchCycleForDate(QDate(2026, 4, 1));
  EXPECT_EQ(await(w.next()), std::nullopt) << "a cycle whose dates do not parse contains no date";

  const auto blocks = await(repo_.getTimeBlocksForDay(monday_));
  ASSERT_EQ(blocks.size(), 1);
  // The fallback is the clock's noon, not the 10:00 that start_at_ms still holds.
  EXPECT_EQ(blocks[0].startAt, clock_.now());
  EXPECT_EQ(blocks[0].title, "Untitled");

  // A merge writes its new map over data it cannot read.
  await(repo_.saveWeeklyTemplateField(monday_.addDays(7), "dontForget", "x"));
  EXPECT_EQ(await(repo_.getWeeklyTemplate(monday_.addDays(7)))["dontForget"], "x");
}

TEST_F(LocalRepositoryTest, SettingsThatAreNotAMapAreATypeErrorForTheCaller) {
  // The query makes the database create its file and tables, which the raw INSERT below needs.
  await(db_.count(TableId::LocalReviews));
  SqliteFile f = file();
  f.exec(R"(INSERT INTO local_reviews VALUES ('__settings__', '__settings__', '{"settings":[1]}', 'u'))");
  // The stored document is readable but its "settings" value is an array, and that alone throws. A
  // missing "settings" key or unparsable text, tried next, gives an empty map.
  EXPECT_THROW(await(repo_.getUserSettings()), MapTypeError);
  f.exec(R"(UPDATE local_reviews SET data = '{"other":1}')");
  EXPECT_EQ(await(repo_.getUserSettings()), Json::object());
  f.exec(R"(UPDATE local_reviews SET data = 'not json')");
  EXPECT_EQ(await(repo_.getUserSettings()), Json::object());
}

TEST_F(LocalRepositoryTest, ManySavesIssuedWithoutWaitingAllLandInOrder) {
  // QCoro tasks start running when called, so all 360 operations are under way before the first
  // await. Many of them merge into the same row, where an overlapping read and write would lose a
  // key.
  std::vector<QCoro::Task<>> pending;
  for (int i = 0; i < 60; ++i) {
    const std::string k = "k" + std::to_string(i);
    pending.push_back(repo_.saveWeeklyTemplateField(monday_, QString::fromStdString(k), QString::number(i)));
    pending.push_back(repo_.saveWeeklyTemplateFields(monday_, Json{{"f" + std::to_string(i), "v"}}));
    pending.push_back(repo_.saveReviewData(monday_, Json{{"r" + std::to_string(i), i}}));
    pending.push_back(repo_.saveUserSettings(Json{{"visibleStartHour", i}}));
    // Starts are one minute apart, from 00:00 for b0 to 00:59 for b59, so sorting by start gives
    // the order of issue.
    pending.push_back(repo_.createTimeBlock(QStringLiteral("b%1").arg(i), "growth",
                                            QDateTime(monday_, QTime(0, 0)).addSecs(60 * i),
                                            QDateTime(monday_, QTime(0, 0)).addSecs(60 * i + 900), 2));
    // The index cycles through 1, 2 and 3, so each cycle is requested 20 times and must still end
    // up as one row.
    pending.push_back(repo_.ensureCycleExists(1 + i % 3, monday_));
  }
  for (auto& t : pending) await(std::move(t));

  // Keys keep the order in which they were first written. The k0 save creates the row and adds the
  // week key and stamps, then f0 follows, then k1, f1 and so on. A lost or overtaken save would
  // change this list.
  QStringList expectedTemplateKeys{"k0", "weekKey", "updatedAt", "createdAt", "f0"};
  for (int i = 1; i < 60; ++i) expectedTemplateKeys << QStringLiteral("k%1").arg(i) << QStringLiteral("f%1").arg(i);
  const Json tmpl = await(repo_.getWeeklyTemplate(monday_));
  QStringList keys;
  for (auto it = tmpl.begin(); it != tmpl.end(); ++it) keys << QString::fromStdString(it.key());
  EXPECT_EQ(keys, expectedTemplateKeys);

  const Json review = await(repo_.getReviewData(monday_));
  // The default of -1 turns a missing key into a failed comparison, since no stored value is
  // negative.
  for (int i = 0; i < 60; ++i) EXPECT_EQ(review.value("r" + std::to_string(i), -1), i);
  EXPECT_EQ(await(repo_.getUserSettings()), (Json{{"visibleStartHour", 59}})) << "the last settings issued win";
  const auto blocks = await(repo_.getTimeBlocksForDay(monday_));
  ASSERT_EQ(blocks.size(), 60);
  for (int i = 0; i < 60; ++i) EXPECT_EQ(blocks[i].title, QStringLiteral("b%1").arg(i));
  EXPECT_EQ(await(repo_.getAllCycles()).size(), 3);
}

TEST_F(LocalRepositoryTest, BlockAndCycleWatchesDeliverAgainAfterAnyWriteToTheirTable) {
  Watch<QList<PlannerTimeBlock>> blocks =
      repo_.watchTimeBlocksForRange(monday_.startOfDay(), monday_.addDays(1).startOfDay());
  int deliveries = 0;
  blocks.listen([&](const QList<PlannerTimeBlock>&) { ++deliveries; });
  // The first delivery comes without any write. Waiting for it here keeps it from being confused
  // with the one the next write causes.
  ASSERT_TRUE(spinUntil([&] { return deliveries == 1; }));

  // A block in another week: the result is unchanged but delivered again; listeners tolerate repeats.
  await(repo_.createTimeBlock("elsewhere", "life", QDateTime(monday_.addDays(14), QTime(9, 0)),
                              QDateTime(monday_.addDays(14), QTime(10, 0)), 2));
  ASSERT_TRUE(spinUntil([&] { return deliveries == 2; }));

  // Writes made straight into the table through the same database (as sync does) wake it too.
  await(db_.insert(LocalTimeBlocksCompanion::insert("cloud-1", "2026-03-30T03:00:00.000Z", "2026-03-30T04:00:00.000Z",
                                                    QDateTime(monday_, QTime(12, 0)).toMSecsSinceEpoch(),
                                                    QDateTime(monday_, QTime(13, 0)).toMSecsSinceEpoch(), "c", "u")));
  ASSERT_TRUE(spinUntil([&] { return deliveries == 3; }));
}

}  // namespace
}  // namespace tarvo
