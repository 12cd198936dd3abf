/*
 * Checks the date arithmetic behind the statistics periods and the rounding of a fixed-decimal
 * number formatter. A position is built from a given clock time, then stepped, given another week
 * or switched to another period; these calls return new positions, so one start serves many
 * checks. Week, month and twelve-week starts live side by side in the position, and the selected
 * period decides which of them a step changes and which one the range, hours and labels are read
 * from.
 */
#include "features/stats/domain/stats_period.h"
#include "core/utils/number_format.h"

#include "support/qt_printers.h"

#include <gtest/gtest.h>

namespace tarvo {
namespace {

QDateTime noonOn(int y, int m, int d) { return QDateTime(QDate(y, m, d), QTime(12, 0)); }

// A block holds 13 weeks, numbered from 1. 30 March 2026 is 84 days after the block start on 5
// January, so 84 / 7 + 1 gives week 13; 6 April is 91 days after it and opens the next block.
TEST(StatsPosition, OpensOnTheWeekCountedFromTheFirstOfJanuary) {
  struct Case {
    const char* label;
    QDateTime now;
    int week;
    QDate cycleStart;
  };
  // 1 January 2026 is a Thursday; 2025 has 365 days.
  const std::vector<Case> cases = {
      {"2 January: the Monday in December is week 1", noonOn(2026, 1, 2), 1, QDate(2025, 12, 29)},
      {"Sunday 4 January: still that week", noonOn(2026, 1, 4), 1, QDate(2025, 12, 29)},
      {"7 January: the first January Monday is week 1 as well", noonOn(2026, 1, 7), 1, QDate(2026, 1, 5)},
      {"12 January: week 2", noonOn(2026, 1, 12), 2, QDate(2026, 1, 5)},
      {"30 December of the year before: week 13 of the old count", noonOn(2025, 12, 30), 13, QDate(2025, 10, 6)},
      {"the 14th week starts a new block", noonOn(2026, 4, 6), 1, QDate(2026, 4, 6)},
      // From 5 January on, the 2026 blocks start on 5 January (its week counts as week 0 from 1 January).
      {"late at night on a Monday", QDateTime(QDate(2026, 3, 30), QTime(23, 59, 59)), 13, QDate(2026, 1, 5)},
      {"just after midnight on a Monday", QDateTime(QDate(2026, 3, 30), QTime(0, 0)), 13, QDate(2026, 1, 5)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const StatsPosition p = StatsPosition::initial(c.now);
    EXPECT_EQ(p.period, StatsPeriod::week);
    EXPECT_EQ(p.weekNumber, c.week);
    EXPECT_EQ(p.cycleStart, c.cycleStart);
    // The twelve-week span opens on the same Monday as the week block, although the two are
    // stepped separately afterwards.
    EXPECT_EQ(p.twelveWeekStart, c.cycleStart);
    // The month follows the calendar date, not the block: 2 January 2026 gives 1 January while its
    // block starts in December.
    EXPECT_EQ(p.monthStart, QDate(c.now.date().year(), c.now.date().month(), 1));
    // Week 1 starts on the block's own first day, hence the minus one; week 13 starts 7 * 12 = 84
    // days later.
    EXPECT_EQ(p.range().start, c.cycleStart.addDays(7 * (c.week - 1)));
  }
}

TEST(StatsPosition, MovesOnlyTheSelectedPeriod) {
  const StatsPosition start = StatsPosition::initial(noonOn(2026, 3, 30));  // week 13 of the block from 5 Jan
  ASSERT_EQ(start.weekNumber, 13);

  // A step past week 13 has to change two fields together, the number back to 1 and the block
  // start 91 days on, or the range would jump.
  const StatsPosition next = start.moved(+1);
  EXPECT_EQ(next.weekNumber, 1);
  EXPECT_EQ(next.cycleStart, QDate(2026, 4, 6));
  EXPECT_EQ(next.range().start, QDate(2026, 3, 30).addDays(7));
  EXPECT_EQ(next.monthStart, start.monthStart);
  EXPECT_EQ(next.twelveWeekStart, start.twelveWeekStart);
  // Compares the whole position, so stepping back must also restore the block start that the step
  // forward replaced.
  EXPECT_EQ(next.moved(-1), start);

  // Week 1 of the block from 5 January steps back into the block that starts 91 days earlier, on 6
  // October 2025.
  const StatsPosition back = start.withWeek(1).moved(-1);
  EXPECT_EQ(back.weekNumber, 13);
  EXPECT_EQ(back.cycleStart, QDate(2025, 10, 6));

  // The week picker keeps the block.
  EXPECT_EQ(start.withWeek(4).cycleStart, start.cycleStart);

  // Switching the period leaves the week number and block in place, so a later return to the week
  // view finds the same week.
  const StatsPosition month = start.withPeriod(StatsPeriod::month);
  EXPECT_EQ(month.moved(+1).monthStart, QDate(2026, 4, 1));
  EXPECT_EQ(month.moved(+1).weekNumber, 13);
  // The month start is overwritten directly to test the turn of the year in both directions,
  // including a step of twelve months at once.
  StatsPosition december = month;
  december.monthStart = QDate(2025, 12, 1);
  EXPECT_EQ(december.moved(+1).monthStart, QDate(2026, 1, 1));
  EXPECT_EQ(december.moved(-12).monthStart, QDate(2024, 12, 1));

  // A twelve-week step is 91 days, the length of a 13-week block, and not 84: 5 January leads to 6
  // April.
  const StatsPosition twelve = start.withPeriod(StatsPeriod::twelveWeeks).moved(+1);
  EXPECT_EQ(twelve.twelveWeekStart, QDate(2026, 4, 6));
  EXPECT_EQ(twelve.cycleStart, start.cycleStart);
  EXPECT_EQ(twelve.weekNumber, 13);
}

TEST(StatsPosition, RangesHoursAndLabels) {
  struct Case {
    const char* label;
    StatsPosition position;
    // The end is exclusive: a range ending on 6 April is labelled as running to 5 April.
    StatsRange range;
    // Hours are days times 24, whatever the clock does: 29 days give 696, 84 days give 2016.
    double hours;
    QString nav;
    QString period;
    QString total;
  };
  StatsPosition week = StatsPosition::initial(noonOn(2026, 3, 30));
  StatsPosition leapFebruary = week.withPeriod(StatsPeriod::month);
  leapFebruary.monthStart = QDate(2024, 2, 1);
  StatsPosition march = week.withPeriod(StatsPeriod::month);
  StatsPosition twelve = week.withPeriod(StatsPeriod::twelveWeeks);
  const std::vector<Case> cases = {
      {"week 13",
       week,
       {QDate(2026, 3, 30), QDate(2026, 4, 6)},
       168,
       "Week 13",
       QStringLiteral("Week 13  \u20022026.03.30 ~ 2026.04.05"),
       "Total 168h (1 week)"},
      // The clocks go forward in Europe on 29 March 2026; the week still offers 168 hours.
      {"week over a clock change",
       week.withWeek(12),
       {QDate(2026, 3, 23), QDate(2026, 3, 30)},
       168,
       "Week 12",
       QStringLiteral("Week 12  \u20022026.03.23 ~ 2026.03.29"),
       "Total 168h (1 week)"},
      {"February of a leap year",
       leapFebruary,
       {QDate(2024, 2, 1), QDate(2024, 3, 1)},
       696,
       "2024.02",
       "2024 Feb",
       "Total 696h (29 days)"},
      {"a 31-day month",
       march,
       {QDate(2026, 3, 1), QDate(2026, 4, 1)},
       744,
       "2026.03",
       "2026 Mar",
       "Total 744h (31 days)"},
      {"twelve weeks from a Monday end on the Sunday 83 days later",
       twelve,
       {QDate(2026, 1, 5), QDate(2026, 3, 30)},
       2016,
       "01.05 ~ 03.29",
       "2026.01.05 ~ 2026.03.29 (12-week cycle)",
       "Total 2016h (12 weeks)"},
      {"the next span starts 91 days later",
       twelve.moved(+1),
       {QDate(2026, 4, 6), QDate(2026, 6, 29)},
       2016,
       "04.06 ~ 06.28",
       "2026.04.06 ~ 2026.06.28 (12-week cycle)",
       "Total 2016h (12 weeks)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(c.position.range(), c.range);
    EXPECT_EQ(c.position.availableHours(), c.hours);
    EXPECT_EQ(c.position.navigationLabel(), c.nav);
    EXPECT_EQ(c.position.periodLabel(), c.period);
    EXPECT_EQ(c.position.totalLabel(), c.total);
  }
}

// Rounding looks at the exact binary value. 0.25 is a true half and goes away from zero to 0.3,
// 0.05 is stored slightly above its half and gives 0.1, and -0.04 loses its sign when it rounds to
// 0.0.
TEST(FormatFixed, NearestDecimalOfTheExactValueWithHalvesAwayFromZero) {
  struct Case {
    double value;
    int decimals;
    const char* text;
  };
  const std::vector<Case> cases = {
      {7, 1, "7.0"},
      {0, 1, "0.0"},
      {0.25, 1, "0.3"},
      {0.75, 1, "0.8"},
      {-0.25, 1, "-0.3"},
      {-0.04, 1, "0.0"},
      {2.5, 0, "3"},
      {696, 0, "696"},
      {99.95, 1, "100.0"},
      {100, 1, "100.0"},
      // 0.35 and 12.45 lie just below the half in binary, 1.005 too: they round down.
      {0.35, 1, "0.3"},
      {12.45, 1, "12.4"},
      {1.005, 2, "1.00"},
      {1.125, 2, "1.13"},
      {0.05, 1, "0.1"},
      {2016, 0, "2016"},
      {1234.5678, 3, "1234.568"},
  };
  for (const auto& c : cases) EXPECT_EQ(formatFixed(c.value, c.decimals), QString::fromLatin1(c.text)) << c.value;
}

}  // namespace
}  // namespace tarvo
