/*
 * Checks the rules that tell sleep blocks from ordinary ones, and what is worked out from them: a
 * day's sleep total, the block ids to clear for a night, the wake time to sync and the bedtime.
 * Managed blocks are known by their category alone, legacy ones by the category "sleep" together
 * with a default title. The tests on duplicates, totals and clearing rely on that split. Blocks
 * are built in local time around two neighbouring days.
 */
#include "core/utils/managed_sleep_rules.h"

#include "block_fixtures.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

#include <cmath>
#include <limits>

namespace tarvo {
namespace {

using testing::at;
using testing::makeBlock;

// Both days come after Europe's clock change of 29 March, so there a block from 00:00 to 08:00
// really lasts 480 minutes.
const QDate kDay(2026, 3, 30);
const QDate kNext = kDay.addDays(1);

// The title is also a default legacy title, so these blocks show that the category decides: they
// must not count as legacy.
PlannerTimeBlock managed(const QString& id, const QDateTime& s, const QDateTime& e) {
  return makeBlock(id, s, e, QStringLiteral("_managed_sleep_"), QStringLiteral("Sleep"));
}
// With the default title this is a legacy block; with another one, such as "nap", it is still in
// the sleep category but no longer legacy.
PlannerTimeBlock legacy(const QString& id, const QDateTime& s, const QDateTime& e,
                        const QString& title = QStringLiteral("Sleep")) {
  return makeBlock(id, s, e, QStringLiteral("sleep"), title);
}

TEST(SleepKinds, TitlesCategoriesAndBlocks) {
  // Titles are compared whole, without outer white space and without regard to case.
  for (const char* title : {"Sleep", "  Sleep  ", "SLEEP", "수면", " 수면 ", "\tsleep\n"}) {
    EXPECT_TRUE(isDefaultVoreSleepTitle(QString::fromUtf8(title))) << title;
  }
  for (const char* title : {"Sleep time", "", "nap", "수면 시간", "s leep"}) {
    EXPECT_FALSE(isDefaultVoreSleepTitle(QString::fromUtf8(title))) << title;
  }
  // Categories, unlike titles, must match in case. Plain "sleep" is neither managed nor a real
  // schedule block, while unknown and empty categories, and "Sleep" with a capital, count as real
  // schedule.
  for (const char* c : {"_managed_sleep_", "_auto_sleep_"}) EXPECT_TRUE(isManagedSleepCategory(c)) << c;
  for (const char* c : {"sleep", "impact_direct", "", "_MANAGED_SLEEP_"}) EXPECT_FALSE(isManagedSleepCategory(c)) << c;
  for (const char* c : {"sleep", "_managed_sleep_", "_auto_sleep_"}) EXPECT_FALSE(isRealScheduleBlock(c)) << c;
  for (const char* c : {"impact_direct", "growth", "brown_mocha", "unknown_key", "", "Sleep"}) {
    EXPECT_TRUE(isRealScheduleBlock(c)) << c;
  }

  const auto s = at(kDay, 1), e = at(kDay, 8);
  EXPECT_TRUE(isManagedSleepBlock(managed("m", s, e)));
  // The title plays no part for a managed category.
  EXPECT_TRUE(isManagedSleepBlock(makeBlock("a", s, e, "_auto_sleep_", "whatever")));
  EXPECT_TRUE(isLegacyVoreSleepBlock(legacy("l", s, e)));
  EXPECT_TRUE(isLegacyVoreSleepBlock(legacy("l", s, e, QStringLiteral("수면"))));
  EXPECT_FALSE(isLegacyVoreSleepBlock(legacy("l", s, e, QStringLiteral("nap"))));
  EXPECT_FALSE(isLegacyVoreSleepBlock(makeBlock("g", s, e, "growth", "Sleep")));
  EXPECT_FALSE(isLegacyVoreSleepBlock(managed("m", s, e)));
}

TEST(BlocksForLocalDay, KeepsOrderAndUsesTheLocalStartDate) {
  const auto late = makeBlock("late", at(kDay, 23, 30), at(kNext, 0, 30));
  const auto early = makeBlock("early", at(kDay, 0, 0), at(kDay, 1, 0));
  const auto next = makeBlock("next", at(kNext, 0, 0), at(kNext, 1, 0));
  // Held in UTC, the blocks still belong to their local day.
  const QList<PlannerTimeBlock> blocks = {makeBlock("late", late.startAt.toUTC(), late.endAt.toUTC()), next, early};
  const auto day = blocksForLocalDay(blocks, kDay);
  // The order of the input is kept, not sorted by time: "late" stands before "early" in the list
  // and in the result.
  ASSERT_EQ(day.size(), 2);
  EXPECT_EQ(day[0].id, "late");
  EXPECT_EQ(day[1].id, "early");
  // "late" runs until 00:30 of the next day but belongs only to the day it starts on, so the next
  // day has one block.
  EXPECT_EQ(blocksForLocalDay(blocks, kNext).size(), 1);
  EXPECT_TRUE(blocksForLocalDay(blocks, kDay.addDays(5)).isEmpty());
}

TEST(HasVoreManagedSleepOnDay, ManagedOrEarlyLegacy) {
  EXPECT_FALSE(hasVoreManagedSleepOnDay({}));
  EXPECT_TRUE(hasVoreManagedSleepOnDay({managed("m", at(kDay, 22), at(kNext, 6))}));
  // A legacy block counts when it starts before 05:00: 04:59 does, 05:00 does not. The managed
  // block above counts although it starts at 22:00.
  EXPECT_TRUE(hasVoreManagedSleepOnDay({legacy("l", at(kDay, 4, 59), at(kDay, 8))}));
  EXPECT_FALSE(hasVoreManagedSleepOnDay({legacy("l", at(kDay, 5, 0), at(kDay, 8))}));
  EXPECT_FALSE(hasVoreManagedSleepOnDay({legacy("n", at(kDay, 1), at(kDay, 3), QStringLiteral("nap"))}));
  EXPECT_FALSE(hasVoreManagedSleepOnDay({makeBlock("g", at(kDay, 1), at(kDay, 3))}));
}

TEST(ShouldHideDuplicateLegacyVoreBlock, OnlyLegacyOverlappingManagedOfTheSameDay) {
  const auto m = managed("m", at(kDay, 0), at(kDay, 7));
  const auto overlapping = legacy("l", at(kDay, 1), at(kDay, 8));
  const auto touching = legacy("t", at(kDay, 7), at(kDay, 8));
  const auto nap = legacy("n", at(kDay, 1), at(kDay, 2), QStringLiteral("nap"));
  // The list holds the block under test as well, as a day's list would; it must not count as its
  // own duplicate, which the case without a managed block checks.
  EXPECT_TRUE(shouldHideDuplicateLegacyVoreBlock(overlapping, {m, overlapping}));
  // Ends are exclusive: a block starting at 07:00 does not overlap one ending at 07:00.
  EXPECT_FALSE(shouldHideDuplicateLegacyVoreBlock(touching, {m, touching}));
  EXPECT_FALSE(shouldHideDuplicateLegacyVoreBlock(nap, {m, nap}));
  EXPECT_FALSE(shouldHideDuplicateLegacyVoreBlock(m, {m, overlapping}));
  EXPECT_FALSE(shouldHideDuplicateLegacyVoreBlock(overlapping, {overlapping}));
  // A managed block that starts the day before does not hide a legacy block of this day, even if they overlap.
  const auto eveningBefore = managed("e", at(kDay.addDays(-1), 23), at(kDay, 6));
  const auto earlyLegacy = legacy("x", at(kDay, 0, 30), at(kDay, 5));
  EXPECT_FALSE(shouldHideDuplicateLegacyVoreBlock(earlyLegacy, {eveningBefore, earlyLegacy}));
}

TEST(TotalSleepMinutesForDay, RecordedSleepWinsAndSleepBlocksAddOn) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    const char* label;
    QList<PlannerTimeBlock> blocks;
    std::optional<double> hours;
    double minutes;
  };
  // The stored hours are used unless the day has a managed block or a legacy one starting before
  // 05:00; remaining sleep blocks are added on top. So 6 h (360) plus legacy sleep from 22:00 to
  // 23:00 is 420, while legacy sleep from 01:00 to 08:00 gives 420 by itself. Legacy sleep
  // touching a managed block adds up as 240 + 60 = 300. Two blocks of 10 min 59 s give 10 each, 20
  // and not 21.
  const std::vector<Case> cases = {
      {"managed 480 beats stored 6 h", {managed("m", at(kDay, 0), at(kDay, 8))}, 6.0, 480},
      {"auto sleep counts as managed", {makeBlock("a", at(kDay, 0), at(kDay, 7), "_auto_sleep_")}, 6.0, 420},
      {"no blocks, 7.5 h", {}, 7.5, 450},
      {"no blocks, no hours", {}, std::nullopt, 0},
      {"hours that are not a number count as 0", {}, nan, 0},
      {"infinite hours count as 0", {}, inf, 0},
      {"early legacy block suppresses the hours and counts as sleep",
       {legacy("l", at(kDay, 1), at(kDay, 8))},
       6.0,
       420},
      {"evening legacy block adds to the hours", {legacy("l", at(kDay, 22), at(kDay, 23))}, 6.0, 420},
      {"legacy overlapping managed is dropped",
       {managed("m", at(kDay, 0), at(kDay, 7)), legacy("l", at(kDay, 1), at(kDay, 8))},
       6.0,
       420},
      {"legacy touching managed still counts",
       {managed("m", at(kDay, 2), at(kDay, 6)), legacy("l", at(kDay, 1), at(kDay, 2))},
       6.0,
       300},
      {"a sleep-category nap adds on top of the hours",
       {legacy("n", at(kDay, 13), at(kDay, 14), QStringLiteral("nap"))},
       6.0,
       420},
      {"ordinary blocks do not count", {makeBlock("g", at(kDay, 9), at(kDay, 10), "growth")}, 6.0, 360},
      {"partial minutes are dropped per block",
       {managed("m", at(kDay, 0, 0, 0), at(kDay, 0, 10, 59)), managed("n", at(kDay, 1, 0, 0), at(kDay, 1, 10, 59))},
       std::nullopt,
       20},
      {"fractional hours give fractional minutes", {}, 7.01, 7.01 * 60},
  };
  for (const auto& c : cases) {
    EXPECT_DOUBLE_EQ(totalSleepMinutesForDay(c.blocks, c.hours), c.minutes) << c.label;
  }
}

TEST(ManagedSleepBlockIdsToClear, TheNightFromNoonToNoon) {
  // The night starts at 12:00 on this day, inclusive: "m-12" is in, "m-1159" is out though it runs
  // past noon, because the start decides. The ordinary block and the nap stay whatever their time.
  const QList<PlannerTimeBlock> day = {
      managed("m-1159", at(kDay, 11, 59), at(kDay, 12, 30)),
      managed("m-22", at(kDay, 22), at(kNext, 0)),
      makeBlock("work-20", at(kDay, 20), at(kDay, 21)),
      legacy("legacy-23", at(kDay, 23), at(kDay, 23, 30)),
      legacy("nap-13", at(kDay, 13), at(kDay, 14), QStringLiteral("nap")),
      managed("m-12", at(kDay, 12), at(kDay, 13)),
      legacy("legacy-03", at(kDay, 3), at(kDay, 6)),
  };
  // Here the limit is 12:00, exclusive: "n-1159" is taken and "n-12" is not. Only managed
  // categories are taken from this day, so "n-legacy-01" stays, while "legacy-23" of the evening
  // before goes.
  const QList<PlannerTimeBlock> next = {
      managed("n-00", at(kNext, 0), at(kNext, 6)),
      legacy("n-legacy-01", at(kNext, 1), at(kNext, 6)),
      managed("n-1159", at(kNext, 11, 59), at(kNext, 12, 15)),
      managed("n-12", at(kNext, 12), at(kNext, 13)),
      makeBlock("n-auto-06", at(kNext, 6), at(kNext, 7), "_auto_sleep_"),
  };
  // The ids come in input order, those of the first day before those of the next, not by time:
  // "m-22" precedes "m-12".
  EXPECT_EQ(managedSleepBlockIdsToClear(day, next),
            (QStringList{"m-22", "legacy-23", "m-12", "n-00", "n-1159", "n-auto-06"}));
  EXPECT_TRUE(managedSleepBlockIdsToClear({}, {}).isEmpty());
}

TEST(ResolveVoreSyncWakeTime, FirstBlockThenStoredTextThenSeven) {
  // Builds a list with a single one-hour block; h must stay below 23 for the end to be a valid
  // time of the same day.
  const auto first = [](int h, int m) {
    return QList<PlannerTimeBlock>{makeBlock("f", at(kDay, h, m), at(kDay, h + 1, m))};
  };
  struct Case {
    const char* label;
    std::optional<QString> stored;
    QList<PlannerTimeBlock> blocks;
    const char* expected;
  };
  // A wake time is usable when its hour is 1 to 12, so 01:00 and 12:59 pass while 00:30 and 13:00
  // do not. If the first block fails, the stored text is tried next, not the second block. A
  // block's time is written with two digits, but stored text is returned as it is, even "6:30" or
  // "6:30:15". When neither is usable the answer is "07:00".
  const std::vector<Case> cases = {
      {"first block at 08:05", std::nullopt, first(8, 5), "08:05"},
      {"first block at 01:00", QStringLiteral("6:30"), first(1, 0), "01:00"},
      {"first block at 12:59", std::nullopt, first(12, 59), "12:59"},
      {"first block at 00:30 falls back to stored", QStringLiteral("6:30"), first(0, 30), "6:30"},
      {"first block at 13:00 without stored", std::nullopt, first(13, 0), "07:00"},
      {"only the first block is looked at",
       QStringLiteral("6:45"),
       {makeBlock("a", at(kDay, 13), at(kDay, 14)), makeBlock("b", at(kDay, 8), at(kDay, 9))},
       "6:45"},
      {"stored 6:30 is kept unchanged", QStringLiteral("6:30"), {}, "6:30"},
      {"stored 12:00", QStringLiteral("12:00"), {}, "12:00"},
      {"stored 13:00", QStringLiteral("13:00"), {}, "07:00"},
      {"stored 00:30", QStringLiteral("00:30"), {}, "07:00"},
      {"stored 7", QStringLiteral("7"), {}, "07:00"},
      {"stored x:30", QStringLiteral("x:30"), {}, "07:00"},
      {"stored 7:xx", QStringLiteral("7:xx"), {}, "07:00"},
      {"stored with seconds", QStringLiteral("6:30:15"), {}, "6:30:15"},
      {"stored empty", QString(), {}, "07:00"},
      {"nothing", std::nullopt, {}, "07:00"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(resolveVoreSyncWakeTime(c.stored, c.blocks), QString::fromUtf8(c.expected)) << c.label;
}

TEST(BedtimeFromWakeAndSleepHours, SubtractsRoundedMinutesOnTheClock) {
  struct Case {
    const char* wake;
    double hours;
    const char* expected;
  };
  // 06:45 is minute 405 and 8.25 h are 495 minutes; 405 - 495 = -90, which wraps by 1440 to 1350,
  // or 22:30. 7.02 h are 421.2 minutes, rounded to 421, one more than 07:00 has, hence 23:59. 36 h
  // wrap more than once, negative hours move the bedtime later, and hours that are not finite
  // count as 0. Seconds in the wake text are ignored.
  for (const auto& c : {Case{"07:00", 7.5, "23:30"}, Case{"06:45", 8.25, "22:30"}, Case{"07:00", 0, "07:00"},
                        Case{"07:00", 24, "07:00"}, Case{"07:00", 7.02, "23:59"}, Case{"07:00", 7.0083, "00:00"},
                        Case{"6:30", 6.5, "00:00"}, Case{"12:00", 36, "00:00"}, Case{"07:00", -1, "08:00"},
                        Case{"07:00", std::numeric_limits<double>::quiet_NaN(), "07:00"},
                        Case{"07:00", std::numeric_limits<double>::infinity(), "07:00"}, Case{"07:00", 0.125, "06:52"},
                        Case{"07:00", -0.125, "07:08"}, Case{"7:05:30", 1, "06:05"}}) {
    EXPECT_EQ(bedtimeFromWakeAndSleepHours(QString::fromUtf8(c.wake), c.hours), QString::fromUtf8(c.expected))
        << c.wake << " " << c.hours;
  }
  // 7.0083 h is 420.498 minutes (420); 0.125 h is 7.5 minutes, rounded away from zero to 8.
  // Huge finite hours and wake fields stay on the clock.
  for (const auto& [wake, hours] : {std::pair<const char*, double>{"07:00", 1e300},
                                    {"07:00", -1e300},
                                    {"9223372036854775807:9223372036854775807", 7.5}}) {
    // Only the shape is checked, an hour from 00 to 23 and a minute from 00 to 59. 1e300 minutes
    // do not fit an integer and the wake fields are the largest 64-bit number, so a plain
    // conversion or a multiplication by 60 would overflow.
    const QString bedtime = bedtimeFromWakeAndSleepHours(QString::fromUtf8(wake), hours);
    EXPECT_TRUE(QRegularExpression("^([01][0-9]|2[0-3]):[0-5][0-9]$").match(bedtime).hasMatch())
        << bedtime.toStdString();
  }
}

TEST(BedtimeFromWakeAndSleepHours, WakeTextWithoutTwoIntegersIsAnError) {
  // Hour and minute must both be present and be integers; their range is no ground for the error,
  // as the huge wake fields above show.
  for (const char* wake : {"7", "", "x:30", "07:yy", "07"}) {
    EXPECT_THROW(bedtimeFromWakeAndSleepHours(QString::fromUtf8(wake), 7), WakeTimeError) << wake;
  }
}

}  // namespace
}  // namespace tarvo
