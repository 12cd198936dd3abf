/*
 * Pins the arithmetic that turns a day into a thirteen-week cycle starting on a Monday, with its
 * title, range, week and index. A navigation is built from today and then moved; today is passed
 * again on each move because the week label tells where today lies, not which cycle is shown. The
 * title's number and the index are separate results: the cycle from 2027-01-04 is titled 1 but has
 * index 5. The plan cursor holds such a navigation and an index of its own, which it steps with
 * the move instead of deriving it from the new start.
 */
#include "features/cycle/domain/cycle_navigation.h"

#include "data/utils/planner_date_utils.h"
#include "features/plan/domain/plan_cycle_cursor.h"

#include <gtest/gtest.h>

#include <QTimeZone>

namespace tarvo {
namespace {

// As ISO text, a failed comparison or trace names the date readably.
std::string iso(const QDate& d) { return d.toString(Qt::ISODate).toStdString(); }

// The expected week is the count of whole weeks since the start, plus one: 2025-12-31 lies 86 days
// after 2025-10-06, and 86 / 7 = 12 gives W13.
TEST(CycleNavigation, CycleOfTodayWithTitleRangeWeekAndIndex) {
  struct Case {
    QDate today;
    QDate start;
    const char* title;
    const char* range;
    const char* week;
    int index;
  };
  // Cycles may overlap at a year's end: the one from 2025-10-06 runs to 2026-01-04, yet 2026-01-02
  // already opens the one from 2025-12-29. January 11 and 12 are the Sunday and Monday on either
  // side of the step from W1 to W2.
  const Case cases[] = {
      {QDate(2025, 12, 31), QDate(2025, 10, 6), "2025 Cycle 4", "10/6 \u2013 1/4", "W13 / 13", 4},
      {QDate(2026, 1, 2), QDate(2025, 12, 29), "2025 Cycle 5", "12/29 \u2013 3/29", "W1 / 13", 5},
      {QDate(2026, 1, 5), QDate(2026, 1, 5), "2026 Cycle 1", "1/5 \u2013 4/5", "W1 / 13", 1},
      {QDate(2026, 1, 11), QDate(2026, 1, 5), "2026 Cycle 1", "1/5 \u2013 4/5", "W1 / 13", 1},
      {QDate(2026, 1, 12), QDate(2026, 1, 5), "2026 Cycle 1", "1/5 \u2013 4/5", "W2 / 13", 1},
      {QDate(2026, 4, 6), QDate(2026, 4, 6), "2026 Cycle 2", "4/6 \u2013 7/5", "W1 / 13", 2},
      {QDate(2027, 1, 1), QDate(2026, 12, 28), "2026 Cycle 5", "12/28 \u2013 3/28", "W1 / 13", 5},
      {QDate(2027, 1, 4), QDate(2027, 1, 4), "2027 Cycle 1", "1/4 \u2013 4/4", "W1 / 13", 5},
      {QDate(2024, 1, 1), QDate(2024, 1, 1), "2024 Cycle 1", "1/1 \u2013 3/31", "W1 / 13", 1},
      {QDate(2024, 3, 31), QDate(2024, 1, 1), "2024 Cycle 1", "1/1 \u2013 3/31", "W13 / 13", 1},
      {QDate(2024, 12, 30), QDate(2024, 12, 30), "2024 Cycle 5", "12/30 \u2013 3/30", "W1 / 13", 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(iso(c.today));
    const CycleNavigation nav = CycleNavigation::ofToday(c.today);
    EXPECT_EQ(iso(nav.start()), iso(c.start));
    EXPECT_EQ(nav.title().toStdString(), c.title);
    EXPECT_EQ(nav.rangeLabel().toStdString(), c.range);
    EXPECT_EQ(nav.weekLabel().toStdString(), c.week);
    EXPECT_EQ(nav.cycleIndex(), c.index);
    EXPECT_EQ(nav.start().dayOfWeek(), 1);
    // The end is the last day inside the cycle: 13 weeks are 91 days, so start + 90 is a Sunday.
    EXPECT_EQ(iso(nav.end()), iso(c.start.addDays(90)));
  }
}

TEST(CycleNavigation, TheSameCalendarWeekSeenBeforeAndAfterNewYear) {
  const CycleNavigation wednesday = CycleNavigation::ofToday(QDate(2025, 12, 31));
  const CycleNavigation friday = CycleNavigation::ofToday(QDate(2026, 1, 2));
  EXPECT_EQ(wednesday.currentWeekNum(), 13);
  EXPECT_EQ(friday.currentWeekNum(), 1);
  EXPECT_NE(wednesday.start(), friday.start());
  EXPECT_EQ(wednesday.weekStart(13), friday.weekStart(1));  // both hold Monday 2025-12-29
}

// The title comes from the new start, not from adding one to the old number: a step forward from
// 2025 Cycle 5 lands on 2026-03-30, which is 2026 Cycle 2.
TEST(CycleNavigation, MovesAcrossYearEnds) {
  struct Step {
    int delta;
    QDate start;
    const char* title;
    const char* week;
    int index;
  };
  struct Case {
    QDate today;
    QDate opened;
    std::vector<Step> steps;
  };
  const Case cases[] = {
      // This Monday (2026-01-05) lies 91 days after 2025-10-06: outside that cycle, so no week label.
      {QDate(2026, 1, 7),
       QDate(2026, 1, 5),
       {{-1, QDate(2025, 10, 6), "2025 Cycle 4", "", 4}, {+1, QDate(2026, 1, 5), "2026 Cycle 1", "W1 / 13", 1}}},
      // Back from 2025-12-29 gives 2025-09-29, titled and numbered like the cycle from 2025-10-06.
      {QDate(2026, 1, 2),
       QDate(2025, 12, 29),
       {{-1, QDate(2025, 9, 29), "2025 Cycle 4", "", 4},
        {+1, QDate(2025, 12, 29), "2025 Cycle 5", "W1 / 13", 5},
        {+1, QDate(2026, 3, 30), "2026 Cycle 2", "", 2}}},
      // Forward over the end of 2026 into the numbers that run on from 2027, and back.
      {QDate(2026, 12, 30),
       QDate(2026, 10, 5),
       {{+1, QDate(2027, 1, 4), "2027 Cycle 1", "", 5},
        {+1, QDate(2027, 4, 5), "2027 Cycle 2", "", 6},
        {-1, QDate(2027, 1, 4), "2027 Cycle 1", "", 5},
        {-1, QDate(2026, 10, 5), "2026 Cycle 4", "W13 / 13", 4}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(iso(c.today));
    // One navigation goes through all steps of a case, so each expected start lies 91 days from
    // the one before it.
    CycleNavigation nav = CycleNavigation::ofToday(c.today);
    ASSERT_EQ(iso(nav.start()), iso(c.opened));
    for (const Step& s : c.steps) {
      nav.move(s.delta, c.today);
      SCOPED_TRACE(iso(s.start));
      EXPECT_EQ(iso(nav.start()), iso(s.start));
      EXPECT_EQ(nav.title().toStdString(), s.title);
      EXPECT_EQ(nav.weekLabel().toStdString(), s.week);
      EXPECT_EQ(nav.cycleIndex(), s.index);
      // An empty label and week number -1 must go together.
      if (nav.weekLabel().isEmpty()) EXPECT_EQ(nav.currentWeekNum(), -1);
    }
  }
}

TEST(CycleNavigation, EveryDayOfEightYearsLiesInTheWeekItsLabelNames) {
  // The assertions stop the sweep at the first bad day, so one broken rule does not report
  // thousands of days.
  for (QDate today(2023, 1, 1); today.year() < 2031; today = today.addDays(1)) {
    const CycleNavigation nav = CycleNavigation::ofToday(today);
    ASSERT_GE(nav.currentWeekNum(), 1) << iso(today);
    ASSERT_LE(nav.currentWeekNum(), 13) << iso(today);
    ASSERT_EQ(nav.weekStart(nav.currentWeekNum()), mondayOf(today)) << iso(today);
    // A neighbour never holds the current week.
    for (int delta : {-1, +1}) {
      // Moving a copy keeps nav as the reference: a step away and back must give an equal value,
      // also across a year's end.
      CycleNavigation moved = nav;
      moved.move(delta, today);
      ASSERT_EQ(moved.currentWeekNum(), -1) << iso(today) << " " << delta;
      ASSERT_TRUE(moved.weekLabel().isEmpty());
      moved.move(-delta, today);
      ASSERT_EQ(moved, nav) << iso(today);
    }
  }
}

TEST(CycleNavigation, LabelsOfDates) {
  EXPECT_EQ(CycleNavigation::dateLabel(QDate(2026, 1, 5)), QStringLiteral("1/5"));
  EXPECT_EQ(CycleNavigation::dateLabel(QDate(2026, 12, 29)), QStringLiteral("12/29"));
  // The compact form has no spaces around the dash, unlike rangeLabel.
  EXPECT_EQ(CycleNavigation::ofToday(QDate(2025, 12, 31)).compactRangeLabel(), QStringLiteral("10/6\u20131/4"));
}

TEST(CycleNavigation, TodayIsTheLocalDateOfTheClock) {
  // Sunday 23:30 in UTC is Monday morning in Seoul and Monday 00:30 in Berlin: a new cycle starts there.
  const QDateTime instant(QDate(2026, 1, 4), QTime(23, 30), QTimeZone::utc());
  const CycleNavigation nav = CycleNavigation::ofNow(instant);
  // The expectation follows the zone of the machine: this instant falls on January 4 or 5, and
  // both branches are valid outcomes.
  const QDate local = instant.toLocalTime().date();
  EXPECT_EQ(nav, CycleNavigation::ofToday(local));
  if (local == QDate(2026, 1, 5)) {
    EXPECT_EQ(nav.title(), QStringLiteral("2026 Cycle 1"));
  } else {
    EXPECT_EQ(nav.title(), QStringLiteral("2025 Cycle 5"));
    EXPECT_EQ(nav.weekLabel(), QStringLiteral("W1 / 13"));
  }
}

TEST(PlanCycleCursor, StepsItsIndexInsteadOfNumberingTheNewStart) {
  PlanCycleCursor cursor = PlanCycleCursor::ofToday(QDate(2026, 1, 1));
  EXPECT_EQ(cursor.navigation().start(), QDate(2025, 12, 29));
  EXPECT_EQ(cursor.navigation().currentWeekNum(), 1);
  EXPECT_EQ(cursor.cycleIndex(), 5);

  cursor.move(+1, QDate(2026, 1, 1));
  EXPECT_EQ(cursor.navigation().start(), QDate(2026, 3, 30));
  EXPECT_EQ(cursor.cycleIndex(), 6);
  EXPECT_EQ(cursor.navigation().cycleIndex(), 2);  // the date rule's number for the same start

  cursor.move(-1, QDate(2026, 1, 1));
  EXPECT_EQ(cursor.cycleIndex(), 5);
}

TEST(PlanCycleCursor, StepsBelowOneIntoZeroAndNegativeIndexes) {
  PlanCycleCursor cursor = PlanCycleCursor::ofToday(QDate(2026, 2, 10));
  ASSERT_EQ(cursor.cycleIndex(), 1);
  const int expected[] = {0, -1, -2};
  // The expected start is walked back apart from the cursor, 91 days a step: 2025-10-06,
  // 2025-07-07, 2025-04-07. The index is not held at 1 on the way.
  QDate start = cursor.navigation().start();
  for (int want : expected) {
    cursor.move(-1, QDate(2026, 2, 10));
    start = start.addDays(-91);
    EXPECT_EQ(cursor.cycleIndex(), want);
    EXPECT_EQ(cursor.navigation().start(), start);
  }
}

}  // namespace
}  // namespace tarvo
