/*
 * Checks how planner records are read from JSON maps, how seed documents are written to them, and
 * how a navigation source is read from query text. On the reading side a missing or null field
 * takes a default, a time text that cannot be parsed becomes the current time, and a value of the
 * wrong type throws MapTypeError. On the writing side the order of the keys is checked along with
 * the values. Where the current time matters, a FakeClock is passed in, so the expected times are
 * exact. The tests share only constants and small helpers, and can run in any order.
 */
#include "data/models/app_user_profile.h"
#include "data/models/cycle_document.h"
#include "data/models/daily_navigation_source.h"
#include "data/models/map_fields.h"
#include "data/models/planner_cycle.h"
#include "data/models/planner_time_block.h"
#include "data/models/time_block_document.h"

#include "support/fake_clock.h"

#include <gtest/gtest.h>

namespace tarvo {
namespace {

// A local time, as no time zone is given. The odd seconds and 250 milliseconds make sure that a
// default rounded to seconds or minutes would not compare equal.
const QDateTime kNow(QDate(2026, 3, 30), QTime(9, 41, 7, 250));

// A negative length puts the end before the start, which the duration test uses on purpose.
PlannerTimeBlock blockSpanning(qint64 seconds) {
  PlannerTimeBlock b;
  b.startAt = QDateTime(QDate(2026, 3, 30), QTime(10, 0));
  b.endAt = b.startAt.addSecs(seconds);
  return b;
}

TEST(PlannerTimeBlockDuration, MinutesTruncateAndSlotsRoundHalfAwayWithMinimumOne) {
  struct Case {
    qint64 seconds;
    qint64 minutes;
    int slotCount;
  };
  // The cases of -59 and -61 seconds fix the direction of the cut: minutes go towards zero, to 0
  // and -1, where rounding down would give -1 and -2.
  for (const auto& c : {Case{7 * 60, 7, 1}, Case{22 * 60, 22, 1}, Case{23 * 60, 23, 2}, Case{52 * 60, 52, 3},
                        Case{53 * 60, 53, 4}, Case{15 * 60, 15, 1}, Case{30 * 60, 30, 2}, Case{0, 0, 1},
                        Case{-30 * 60, -30, 1}, Case{14 * 60 + 59, 14, 1}, Case{59, 0, 1}, Case{-59, 0, 1},
                        Case{-61, -1, 1}, Case{24 * 3600, 1440, 96}, Case{48 * 3600 + 7 * 60, 2887, 192}}) {
    const PlannerTimeBlock b = blockSpanning(c.seconds);
    EXPECT_EQ(b.durationMinutes(), c.minutes) << c.seconds << " s";
    EXPECT_EQ(b.durationSlots(), c.slotCount) << c.seconds << " s";
  }
}

TEST(PlannerTimeBlockDuration, CountsElapsedTimeAcrossClockChanges) {
  // Local midnight to local midnight around the spring change: 23 hours in Berlin, 24 elsewhere.
  PlannerTimeBlock b;
  // Uses startOfDay and not a time of 00:00, because in some time zones a day can begin later than
  // that when the clocks change.
  b.startAt = QDate(2026, 3, 29).startOfDay();
  b.endAt = QDate(2026, 3, 30).startOfDay();
  EXPECT_EQ(b.durationMinutes(), b.startAt.secsTo(b.endAt) / 60);
  // The check above follows a formula, so this one fixes the actual numbers: 24 hours are 1440
  // minutes and 23 hours are 1380. Both are allowed because the result depends on the time zone of
  // the machine.
  EXPECT_TRUE(b.durationMinutes() == 1440 || b.durationMinutes() == 1380);
}

TEST(PlannerTimeBlockFromMap, EmptyMapTakesEveryDefaultAndTheClockTime) {
  const testing::FakeClock clock(kNow);
  // An empty map, a JSON null in place of the map, and a map whose fields are all null have to
  // give the same record.
  for (const Json& map : {Json::object(), Json(nullptr),
                          Json{{"title", nullptr},
                               {"category", nullptr},
                               {"priority", nullptr},
                               {"startAt", nullptr},
                               {"endAt", nullptr},
                               {"status", nullptr},
                               {"notes", nullptr},
                               {"externalEventId", nullptr},
                               {"syncHash", nullptr}}}) {
    const auto b = PlannerTimeBlock::fromMap("doc1", map, clock);
    EXPECT_EQ(b.id, "doc1");
    EXPECT_EQ(b.title, "Untitled");
    EXPECT_EQ(b.category, "impact_direct");
    EXPECT_EQ(b.priority, 2);
    EXPECT_EQ(b.status, "planned");
    // Both times come from the same clock, so a block without times has a length of zero.
    EXPECT_EQ(b.startAt, kNow);
    EXPECT_EQ(b.endAt, kNow);
    EXPECT_EQ(b.notes, std::nullopt);
    EXPECT_EQ(b.externalEventId, std::nullopt);
    EXPECT_EQ(b.syncHash, std::nullopt);
  }
}

TEST(PlannerTimeBlockFromMap, ReadsEveryField) {
  const testing::FakeClock clock(kNow);
  // The id comes from the first argument, so the "blockId" in the map must not replace it.
  // Priority 7 and status "deleted" show that such values are taken over as they are.
  const Json map = {{"blockId", "ignored"},
                    {"title", "Deep work"},
                    {"category", "growth"},
                    {"priority", 7},
                    {"startAt", "2026-03-30T00:15:00.000Z"},
                    {"endAt", "2026-03-30T01:45:00.000Z"},
                    {"startAtMs", 1},  // time fields other than the texts are not read
                    {"status", "deleted"},
                    {"notes", "chapter 3"},
                    {"externalEventId", "evt-1"},
                    {"syncHash", "abc"}};
  const auto b = PlannerTimeBlock::fromMap("b1", map, clock);
  EXPECT_EQ(b.id, "b1");
  EXPECT_EQ(b.title, "Deep work");
  EXPECT_EQ(b.category, "growth");
  EXPECT_EQ(b.priority, 7);
  EXPECT_EQ(b.startAt, QDateTime(QDate(2026, 3, 30), QTime(0, 15), Qt::UTC));
  // QDateTime compares moments, so the line above would also accept the same moment in local time.
  // That the value stays in UTC needs this separate check.
  EXPECT_EQ(b.startAt.timeSpec(), Qt::UTC);
  EXPECT_EQ(b.endAt, QDateTime(QDate(2026, 3, 30), QTime(1, 45), Qt::UTC));
  EXPECT_EQ(b.durationMinutes(), 90);
  EXPECT_EQ(b.status, "deleted");
  EXPECT_EQ(b.notes, QString("chapter 3"));
  EXPECT_EQ(b.externalEventId, QString("evt-1"));
  EXPECT_EQ(b.syncHash, QString("abc"));
  // Empty texts are values, not absences.
  const auto e = PlannerTimeBlock::fromMap("b2", Json{{"title", ""}, {"notes", ""}}, clock);
  EXPECT_EQ(e.title, "");
  EXPECT_EQ(e.notes, QString(""));
}

TEST(PlannerTimeBlockFromMap, UnparsableTimeTextBecomesTheCurrentTime) {
  const testing::FakeClock clock(kNow);
  // The first text has a month of one digit and cannot be parsed; the second is valid and has no
  // zone, so it is read as local time. Each field falls back by itself, and here the end keeps its
  // own value.
  const auto b =
      PlannerTimeBlock::fromMap("b", Json{{"startAt", "2026-3-30"}, {"endAt", "2026-03-30T10:00:00"}}, clock);
  EXPECT_EQ(b.startAt, kNow);
  EXPECT_EQ(b.endAt, QDateTime(QDate(2026, 3, 30), QTime(10, 0)));
}

TEST(PlannerTimeBlockFromMap, WrongTypesAreTypeErrors) {
  const testing::FakeClock clock(kNow);
  // Unlike null or an unreadable time text, a wrong type is never replaced by a default. 1LL << 40
  // is an integer but far above the 32-bit limit of 2147483647, and the last two entries are not
  // maps at all.
  for (const Json& map :
       {Json{{"title", 5}}, Json{{"category", true}}, Json{{"priority", 2.5}}, Json{{"priority", "2"}},
        Json{{"priority", 1LL << 40}}, Json{{"startAt", 1774828800000LL}},
        Json{{"endAt", {{"_seconds", 1774828800}, {"_nanoseconds", 0}}}}, Json{{"status", Json::array()}},
        Json{{"notes", 1}}, Json{{"externalEventId", Json::object()}}, Json{{"syncHash", 1.0}}, Json::array({1, 2}),
        Json("text")}) {
    EXPECT_THROW(PlannerTimeBlock::fromMap("b", map, clock), MapTypeError) << map.dump();
  }
  try {
    PlannerTimeBlock::fromMap("b", Json{{"priority", 2.5}}, clock);
    FAIL();
  } catch (const MapTypeError& e) {
    // The error names the field, so a caller can tell which part of a document was wrong.
    EXPECT_EQ(e.key(), "priority");
    EXPECT_STREQ(e.what(), "Field \"priority\" must be an integer in the 32-bit range, found a real number");
  }
}

TEST(PlannerCycleFromMap, DefaultsAndFields) {
  const testing::FakeClock clock(kNow);
  // An empty map gives a complete cycle. The goal is an empty text and the two lists are empty
  // arrays, so readers have no missing values to handle.
  const auto d = PlannerCycle::fromMap("cycle_1", Json::object(), clock);
  EXPECT_EQ(d.id, "cycle_1");
  EXPECT_EQ(d.title, "Cycle");
  EXPECT_EQ(d.cycleIndex, 1);
  EXPECT_EQ(d.startDate, kNow);
  EXPECT_EQ(d.endDate, kNow);
  EXPECT_EQ(d.status, "planned");
  EXPECT_EQ(d.goal, "");
  EXPECT_EQ(d.goalTodos, Json::array());
  EXPECT_EQ(d.habitItems, Json::array());

  const Json map = {{"title", "Cycle 2"},
                    {"cycleIndex", 2},
                    {"startDate", "2026-03-30T00:00:00.000"},
                    {"endDate", "2026-06-28T00:00:00.000"},
                    {"status", "active"},
                    {"goal", "Ship it"},
                    {"goalTodos", {{{"id", "t1"}, {"text", "Draft"}, {"done", false}}}},
                    {"habitItems", {{{"id", "h1"}, {"text", "Run"}}}}};
  const auto c = PlannerCycle::fromMap("cycle_2", map, clock);
  EXPECT_EQ(c.title, "Cycle 2");
  EXPECT_EQ(c.cycleIndex, 2);
  // The text has no zone, so it means midnight in local time and has to match the local start of
  // that day.
  EXPECT_EQ(c.startDate, QDate(2026, 3, 30).startOfDay());
  EXPECT_EQ(c.endDate, QDate(2026, 6, 28).startOfDay());
  EXPECT_EQ(c.status, "active");
  EXPECT_EQ(c.goal, "Ship it");
  // The lists are compared with the JSON that went in, since the record keeps them as JSON and
  // does not turn the entries into types of its own.
  EXPECT_EQ(c.goalTodos, map["goalTodos"]);
  EXPECT_EQ(c.habitItems, map["habitItems"]);
}

TEST(PlannerCycleFromMap, ListsPassThroughWhateverTheyHold) {
  const Json odd = Json::array({1, "two", nullptr, Json::array({3}), {{"text", 4}}, {{"other", true}}});
  // Called without a clock, which is optional here. The unreadable start date must not throw, and
  // as its value would then be the real current time, it is not checked.
  const auto c = PlannerCycle::fromMap("c", Json{{"goalTodos", odd}, {"habitItems", odd}, {"startDate", "junk"}});
  EXPECT_EQ(c.goalTodos, odd);
  EXPECT_EQ(c.habitItems, odd);
  EXPECT_EQ(c.goalTodos.dump(), odd.dump());  // order kept
}

TEST(PlannerCycleFromMap, WrongTypesAreTypeErrors) {
  // The two lists have to be real JSON arrays: an object fails, and so does the text "[]". An
  // empty array in place of the whole map is not taken for an empty map either.
  for (const Json& map :
       {Json{{"title", 3}}, Json{{"cycleIndex", 1.5}}, Json{{"cycleIndex", "2"}}, Json{{"startDate", 0}},
        Json{{"endDate", Json::object()}}, Json{{"status", false}}, Json{{"goal", false}},
        Json{{"goalTodos", Json::object()}}, Json{{"habitItems", "[]"}}, Json::array()}) {
    EXPECT_THROW(PlannerCycle::fromMap("c", map), MapTypeError) << map.dump();
  }
}

// Returns the keys in the order in which the object yields them. Comparing the result with a list
// therefore fails on a changed order too, which comparing single fields would not notice.
std::vector<std::string> keysOf(const Json& m) {
  std::vector<std::string> keys;
  for (const auto& [k, v] : m.items()) keys.push_back(k);
  return keys;
}

TEST(SeedDocuments, MapsCarryTheirKeysInOrder) {
  const QDateTime created(QDate(2026, 3, 30), QTime(0, 5), Qt::UTC);
  // Filled by position, so the order of the fields in CycleDocument matters here. The two dates
  // are local and the two time stamps are UTC, to show both text forms.
  const CycleDocument cycle{
      "cycle_2", "Cycle 2",          2, QDate(2026, 3, 30).startOfDay(), QDate(2026, 6, 28).startOfDay(), "planned",
      created,   created.addSecs(60)};
  const Json cm = cycle.toMap();
  EXPECT_EQ(keysOf(cm), (std::vector<std::string>{"cycleId", "title", "cycleIndex", "startDate", "endDate", "status",
                                                  "createdAt", "updatedAt"}));
  EXPECT_EQ(cm["cycleIndex"], 2);
  // A local time is written without a zone, while the UTC time stamps below end in Z. Reading the
  // text back as local gives the same calendar day.
  EXPECT_EQ(cm["startDate"], "2026-03-30T00:00:00.000");
  EXPECT_EQ(cm["endDate"], "2026-06-28T00:00:00.000");
  EXPECT_EQ(cm["createdAt"], "2026-03-30T00:05:00.000Z");
  EXPECT_EQ(cm["updatedAt"], "2026-03-30T00:06:00.000Z");

  const TimeBlockDocument block{"b1",      "Plan",  "impact_direct", 3, created, created.addSecs(3600),
                                "planned", created, created};
  const Json bm = block.toMap();
  EXPECT_EQ(keysOf(bm), (std::vector<std::string>{"blockId", "title", "category", "priority", "startAt", "endAt",
                                                  "status", "createdAt", "updatedAt"}));
  EXPECT_EQ(bm["priority"], 3);
  // 3600 seconds after 00:05 is 01:05.
  EXPECT_EQ(bm["endAt"], "2026-03-30T01:05:00.000Z");
}

TEST(SeedDocuments, UserProfileAlwaysCarriesSeedVersionOneAndNoCycles) {
  const testing::FakeClock clock(QDateTime(QDate(2026, 3, 30), QTime(0, 0), Qt::UTC));
  // Without a stored creation time, both time stamps come from the clock. The empty email is
  // written as an empty text and its key is not dropped.
  const Json fresh = AppUserProfile{"u1", "", std::nullopt}.toMap(clock);
  EXPECT_EQ(keysOf(fresh),
            (std::vector<std::string>{"uid", "email", "createdAt", "updatedAt", "seedVersion", "totalCyclesCreated"}));
  EXPECT_EQ(fresh["uid"], "u1");
  EXPECT_EQ(fresh["email"], "");
  EXPECT_EQ(fresh["createdAt"], "2026-03-30T00:00:00.000Z");
  EXPECT_EQ(fresh["updatedAt"], "2026-03-30T00:00:00.000Z");
  EXPECT_EQ(fresh["seedVersion"], 1);
  EXPECT_EQ(fresh["totalCyclesCreated"], 0);

  // A creation time that is already known is passed through unchanged, and only updatedAt takes
  // the time of the clock.
  const Json kept = AppUserProfile{"u1", "a@b.c", QStringLiteral("2025-01-01T00:00:00.000Z")}.toMap(clock);
  EXPECT_EQ(kept["createdAt"], "2025-01-01T00:00:00.000Z");
  EXPECT_EQ(kept["updatedAt"], "2026-03-30T00:00:00.000Z");
  EXPECT_EQ(kept["seedVersion"], 1);
  EXPECT_EQ(kept["totalCyclesCreated"], 0);
}

TEST(DailyNavigationSourceQuery, OnlyWeeklyAndSearchAreSources) {
  struct Case {
    const char* value;
    DailyNavigationSource source;
  };
  // The match is exact and depends on case, so "Weekly" is not a source. Unknown text gives none
  // and is not an error.
  for (const auto& c : {Case{"weekly", DailyNavigationSource::weekly}, Case{"search", DailyNavigationSource::search},
                        Case{"", DailyNavigationSource::none}, Case{"none", DailyNavigationSource::none},
                        Case{"Weekly", DailyNavigationSource::none}, Case{"home", DailyNavigationSource::none}}) {
    EXPECT_EQ(dailyNavigationSourceFromQuery(QString::fromUtf8(c.value)), c.source) << c.value;
  }
  // Each value has to survive the way to query text and back. For none it is enough that its text
  // is not read as one of the two sources.
  for (auto s : {DailyNavigationSource::none, DailyNavigationSource::weekly, DailyNavigationSource::search}) {
    EXPECT_EQ(dailyNavigationSourceFromQuery(dailyNavigationSourceQueryValue(s)), s);
  }
}

}  // namespace
}  // namespace tarvo
