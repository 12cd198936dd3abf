/*
 * Pins down the calendar rules of the planner: cycle numbers, route dates, week keys, Mondays and
 * quarter-hour slots. Most tests are tables of inputs and results. Where a result depends on the
 * local zone, the expected date is worked out from the zone's offset at that instant, so the tests
 * do not need one fixed zone. Week keys are also written by one function and read back by another,
 * which ties the two formats together.
 */
#include "data/utils/planner_date_utils.h"

#include "core/utils/template_keys.h"

#include <gtest/gtest.h>

namespace tarvo {
namespace {

// True when the local zone is at least half an hour ahead of UTC at that instant.
bool eastOfUtc(const QDateTime& instant) { return instant.toLocalTime().offsetFromUtc() >= 30 * 60; }

TEST(CycleIndexForStart, NumbersCyclesAsTheCalendarRuleSays) {
  struct Case {
    QDate date;
    int expected;
  };
  // The date's own year picks the anchor, the Monday of the week that holds 1 January, and a cycle
  // lasts 91 days. For 2026 the anchor is 29 December 2025, so 29 March is day 90 and still cycle
  // 1, while 30 March is day 91 and opens cycle 2.
  for (const auto& c : {
           Case{QDate(2026, 3, 30), 2},  Case{QDate(2026, 6, 29), 3},   Case{QDate(2026, 12, 28), 5},
           Case{QDate(2026, 1, 1), 1},   Case{QDate(2025, 12, 29), 5},  // year 2025, anchor 30 Dec 2024
           Case{QDate(2025, 12, 28), 4}, Case{QDate(2027, 3, 29), 6},   Case{QDate(2028, 1, 3), 9},
           Case{QDate(2029, 1, 1), 13},  Case{QDate(2029, 12, 31), 17}, Case{QDate(2026, 3, 29), 1},
           Case{QDate(2026, 12, 27), 4}, Case{QDate(2027, 1, 1), 5},    Case{QDate(2026, 12, 31), 5},
           Case{QDate(2024, 12, 30), 5}, Case{QDate(2025, 1, 1), 1},    Case{QDate(2020, 6, 1), 2},
           Case{QDate(1999, 10, 4), 4},  Case{QDate(2030, 1, 1), 17},
       }) {
    EXPECT_EQ(PlannerDateUtils::cycleIndexForStart(c.date), c.expected) << c.date.toString(Qt::ISODate).toStdString();
  }
}

TEST(CycleIndexForStart, EveryCycleStartAndItsLastDayShareTheNumber) {
  // Across the daylight-saving changes of each year the steps stay calendar days.
  for (int year = 2023; year <= 2030; ++year) {
    const QDate jan1(year, 1, 1);
    // dayOfWeek() is 1 on a Monday, so this steps back 0 to 6 days. 1 January 2026 is a Thursday
    // and goes back 3 days to 29 December 2025.
    const QDate anchor = jan1.addDays(-(jan1.dayOfWeek() - 1));
    // Up to 2026 the numbers start again at 1 each year. Later years add four for each year since
    // 2026, so 2027 starts at 5 and 2028 at 9.
    const int offset = year > 2026 ? 4 * (year - 2026) : 0;
    for (int k = 0; k < 4; ++k) {
      const QDate start = anchor.addDays(91 * k);
      // An anchor in late December belongs to the year before, where it is that year's fifth number.
      const int previousYearFifth = 5 + (year - 1 > 2026 ? 4 * (year - 1 - 2026) : 0);
      EXPECT_EQ(PlannerDateUtils::cycleIndexForStart(start), start.year() == year ? k + 1 + offset : previousYearFifth)
          << year << " cycle " << k;
      // The last day of a cycle lies in the year itself even when its first day is in late
      // December, so this needs no special case for the year before.
      EXPECT_EQ(PlannerDateUtils::cycleIndexForStart(start.addDays(90)), k + 1 + offset) << year << " cycle " << k;
    }
    // The days from anchor + 364 to 31 December get 5 (plus the offset).
    for (QDate d = anchor.addDays(364); d.year() == year; d = d.addDays(1)) {
      // Four cycles cover 364 days, which leaves a few days at the end of the year. In 2026 these
      // are 28 to 31 December.
      EXPECT_EQ(PlannerDateUtils::cycleIndexForStart(d), 5 + offset) << d.toString(Qt::ISODate).toStdString();
    }
  }
}

TEST(ParseRouteDate, StrictFormRollsOverAndOtherTextGoesThroughTheIsoReader) {
  struct Case {
    std::optional<QString> text;
    std::optional<QDate> expected;
  };
  // 30 February is two days past the end of February 2026 and becomes 2 March; month 13 becomes
  // January of the next year. A month of one digit fits neither the strict form nor the ISO
  // reader, so it gives no date.
  for (const auto& c : {
           Case{std::nullopt, std::nullopt},
           Case{QString(), std::nullopt},
           Case{QStringLiteral("2026-3-30"), std::nullopt},
           Case{QStringLiteral("not a date"), std::nullopt},
           Case{QStringLiteral("2026-03-30"), QDate(2026, 3, 30)},
           Case{QStringLiteral("2026-02-30"), QDate(2026, 3, 2)},
           Case{QStringLiteral("2026-13-01"), QDate(2027, 1, 1)},
           Case{QStringLiteral("2026-03-29"), QDate(2026, 3, 29)},  // the spring-forward day in Berlin
           Case{QStringLiteral("20260330"), QDate(2026, 3, 30)},
           Case{QStringLiteral("2026-03-30T10:00"), QDate(2026, 3, 30)},
       }) {
    EXPECT_EQ(PlannerDateUtils::parseRouteDate(c.text), c.expected) << c.text.value_or("<none>").toStdString();
  }
}

TEST(ParseRouteDate, InstantGivesItsLocalDate) {
  // Midnight is 30 minutes away at this instant, which is why the expected date turns on an offset
  // of at least half an hour.
  const QDateTime instant(QDate(2026, 3, 30), QTime(23, 30), Qt::UTC);
  const QDate expected = eastOfUtc(instant) ? QDate(2026, 3, 31) : QDate(2026, 3, 30);
  EXPECT_EQ(PlannerDateUtils::parseRouteDate(QStringLiteral("2026-03-30T23:30:00Z")), expected);
}

TEST(FormatRouteDate, UsesTheLocalDate) {
  // From 20:00 UTC it takes four hours to reach midnight, hence the limit of 4 * 3600 seconds
  // below.
  const QDateTime instant(QDate(2026, 3, 29), QTime(20, 0), Qt::UTC);
  // UTC+9 is past midnight already; Berlin (UTC+2 that evening) and UTC are not.
  const bool nextDay = instant.toLocalTime().offsetFromUtc() >= 4 * 3600;
  EXPECT_EQ(PlannerDateUtils::formatRouteDate(instant), nextDay ? "2026-03-30" : "2026-03-29");
  EXPECT_EQ(PlannerDateUtils::formatRouteDate(QDate(2026, 3, 30)), "2026-03-30");
  // A QDateTime built without a zone is local time, so this result is the same in every zone.
  EXPECT_EQ(PlannerDateUtils::formatRouteDate(QDateTime(QDate(2026, 1, 5), QTime(23, 59))), "2026-01-05");
}

TEST(ToLocalCalendarDate, ConvertsToLocalTimeFirst) {
  const QDateTime instant(QDate(2026, 3, 29), QTime(23, 30), Qt::UTC);
  EXPECT_EQ(PlannerDateUtils::toLocalCalendarDate(instant),
            eastOfUtc(instant) ? QDate(2026, 3, 30) : QDate(2026, 3, 29));
  // 29 March and 25 October are clock-change days in Berlin. startOfDay() and endOfDay() give the
  // first and last moments that exist on a day, even in a zone that skips midnight.
  for (const QDate d : {QDate(2026, 3, 29), QDate(2026, 10, 25), QDate(2026, 1, 1)}) {
    EXPECT_EQ(PlannerDateUtils::toLocalCalendarDate(d.startOfDay()), d);
    EXPECT_EQ(PlannerDateUtils::toLocalCalendarDate(d.endOfDay()), d);
  }
}

TEST(WeekKey, YearUnpaddedMonthAndDayTwoDigits) {
  EXPECT_EQ(weekKey(QDate(2026, 1, 5)), "2026-01-05");
  EXPECT_EQ(weekKey(QDate(2026, 12, 31)), "2026-12-31");
  // Only month and day have a fixed width. A year of three or five digits shifts the dashes, so a
  // reader of keys has to split at them instead of counting characters.
  EXPECT_EQ(weekKey(QDate(999, 1, 5)), "999-01-05");
  EXPECT_EQ(weekKey(QDate(10000, 11, 9)), "10000-11-09");
  // The key is the date's own; it is not moved to a Monday.
  EXPECT_EQ(weekKey(QDate(2026, 4, 2)), "2026-04-02");
}

TEST(MondayOf, StepsBackToMonday) {
  // A Monday maps to itself and Sunday 5 April goes back the full six days. 1 January shows that
  // the step may cross into the year before.
  EXPECT_EQ(mondayOf(QDate(2026, 3, 30)), QDate(2026, 3, 30));
  EXPECT_EQ(mondayOf(QDate(2026, 4, 5)), QDate(2026, 3, 30));
  EXPECT_EQ(mondayOf(QDate(2026, 1, 1)), QDate(2025, 12, 29));
  EXPECT_EQ(mondayOf(QDate(2026, 11, 1)), QDate(2026, 10, 26));  // Sunday after the autumn change
}

TEST(LocalSlotOf, TakesTheLocalWallClockAcrossClockChanges) {
  struct Case {
    QDate day;
    QTime time;
    int slot;
  };
  // 03:00 right after Berlin's spring gap, 02:59 in the repeated autumn hour, the day's first and last slots.
  for (const Case& c : {Case{QDate(2026, 3, 29), QTime(3, 0), 12}, Case{QDate(2026, 10, 25), QTime(2, 59), 11},
                        Case{QDate(2026, 3, 25), QTime(0, 0), 0}, Case{QDate(2026, 3, 25), QTime(23, 59), 95},
                        Case{QDate(2026, 3, 25), QTime(9, 14), 36}}) {
    // The slot is hour * 4 + minute / 15, rounded down: 02:59 gives 8 + 3 = 11. Passing the
    // instant in UTC makes the test fail if the function reads the clock time without converting
    // it first.
    EXPECT_EQ(localSlotOf(QDateTime(c.day, c.time).toUTC()), c.slot) << c.time.toString().toStdString();
  }
}

TEST(ParseWeekKey, ReadsThreeIntegersAndRollsOver) {
  struct Case {
    const char* key;
    QDate expected;
  };
  // Unlike a route date, a week key may have a month or day of one digit, and text after the third
  // number is ignored.
  for (const auto& c : {Case{"2026-03-30", QDate(2026, 3, 30)}, Case{"999-01-05", QDate(999, 1, 5)},
                        Case{"2026-3-5", QDate(2026, 3, 5)}, Case{"2026-02-30", QDate(2026, 3, 2)},
                        Case{"2026-13-01", QDate(2027, 1, 1)}, Case{"2026-03-30-extra", QDate(2026, 3, 30)}}) {
    EXPECT_EQ(TemplateKeys::parseWeekKey(QString::fromUtf8(c.key)), c.expected) << c.key;
  }
  // The key of a date reads back as that date.
  for (QDate d(2026, 1, 1); d.year() == 2026; d = d.addDays(17)) EXPECT_EQ(TemplateKeys::parseWeekKey(weekKey(d)), d);
}

TEST(ParseWeekKey, TextThatIsNotThreeIntegersFails) {
  // Each of the three parts has to be a whole number: a trailing letter or an empty part fails,
  // and a leading dash is not taken as a minus sign.
  for (const char* key : {"", "abc", "20260330", "2026-03", "2026-xx-01", "2026-03-3o", "2026--30", "-2026-03-30"}) {
    EXPECT_THROW(TemplateKeys::parseWeekKey(QString::fromUtf8(key)), WeekKeyError) << key;
  }
  // EXPECT_THROW cannot look at the message, so the exception is caught by hand here. FAIL()
  // covers the path where nothing is thrown.
  try {
    TemplateKeys::parseWeekKey(QStringLiteral("abc"));
    FAIL();
  } catch (const WeekKeyError& e) {
    EXPECT_STREQ(e.what(), "Invalid week key \"abc\": expected year-month-day");
  }
}

}  // namespace
}  // namespace tarvo
