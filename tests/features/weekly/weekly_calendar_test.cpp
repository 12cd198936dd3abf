/*
 * Checks the weekly planner's date arithmetic and its reading of stored section lists against
 * fixed dates and hand-made JSON. A week is named by the Monday its 13-week cycle starts on and a
 * number from 1, so a cycle spans 91 days, and many cases sit where that number wraps, restarts or
 * is clamped. The functions are called directly, with no page, repository or clock.
 */
#include "features/weekly/domain/weekly_calendar.h"
#include "core/services/section_items.h"
#include "data/utils/planner_date_utils.h"
#include "support/qt_printers.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

namespace tarvo {
namespace {

struct TodayCase {
  QDate today;
  QDate cycleStart;
  int week;
};

TEST(WeeklyCalendar, WeekOfTodayCountsFromTheFirstOfJanuaryOfTodaysYear) {
  // Each expected week is the days from cycleStart to the Monday of today, divided by 7, plus 1.
  // For 29 March 2026 that Monday is 23 March, 77 days after 5 January, so 77 / 7 + 1 = 12.
  const TodayCase cases[] = {
      // 1 January 2026 is a Thursday: its week counts as week 1 until the first Monday.
      {QDate(2026, 1, 2), QDate(2025, 12, 29), 1},
      // The same Monday seen from December: week 13 of the cycle of 6 October 2025.
      {QDate(2025, 12, 30), QDate(2025, 10, 6), 13},
      {QDate(2026, 1, 5), QDate(2026, 1, 5), 1},
      {QDate(2026, 3, 29), QDate(2026, 1, 5), 12},  // Sunday of Berlin's spring change
      {QDate(2026, 4, 6), QDate(2026, 4, 6), 1},
      {QDate(2026, 10, 25), QDate(2026, 10, 5), 3},
  };
  for (const TodayCase& c : cases) {
    const WeekPosition p = weekOfToday(c.today);
    EXPECT_EQ(p.cycleStart, c.cycleStart) << c.today.toString(Qt::ISODate).toStdString();
    EXPECT_EQ(p.week, c.week) << c.today.toString(Qt::ISODate).toStdString();
    EXPECT_EQ(p.weekStart(), mondayOf(c.today));
  }
}

TEST(WeeklyCalendar, MovingPastTheCycleEndsShiftsTheCycleBy91Days) {
  const QDate start(2026, 1, 5);
  EXPECT_EQ(moveWeek({start, 1}, -1), (WeekPosition{start.addDays(-91), 13}));
  EXPECT_EQ(moveWeek({start, 13}, 1), (WeekPosition{start.addDays(91), 1}));
  EXPECT_EQ(moveWeek({start, 4}, 1), (WeekPosition{start, 5}));
}

TEST(WeeklyCalendar, TodayCountsTheRhythmFromTheWeekOneStartBackwardsToo) {
  // 8 April lies in the week of 6 April, 14 days before week one, which is week index -2. Rounding
  // down gives cycle -1 with remainder 11, so week 12; rounding toward zero would stay in cycle 0
  // with a negative week.
  const QDate weekOne(2026, 4, 20);
  // A Monday two weeks before the week-1 start is week 12 of the cycle before.
  EXPECT_EQ(todayPosition(weekOne, QDate(2026, 4, 8)), (WeekPosition{QDate(2026, 1, 19), 12}));
  EXPECT_EQ(todayPosition(weekOne, QDate(2026, 4, 26)), (WeekPosition{weekOne, 1}));
  EXPECT_EQ(todayPosition(weekOne, QDate(2026, 7, 20)), (WeekPosition{QDate(2026, 7, 20), 1}));
}

TEST(WeeklyCalendar, WeekInACycleCountsFromTheMondayOfItsStartWeekAndClamps) {
  const QDate wednesday(2026, 4, 8);
  // 8 April plus 90 days is 7 July, 92 days after Monday 6 April: 92 / 7 + 1 gives 14, which is
  // held at 13.
  EXPECT_EQ(weekInCycle(wednesday, wednesday.addDays(90)), (WeekPosition{QDate(2026, 4, 6), 13}));
  EXPECT_EQ(weekInCycle(wednesday, QDate(2026, 4, 6)), (WeekPosition{QDate(2026, 4, 6), 1}));
  EXPECT_EQ(weekInCycle(wednesday, QDate(2026, 4, 20)), (WeekPosition{QDate(2026, 4, 6), 3}));
}

TEST(WeeklyCalendar, ShownDaysAndTheirBlockRange) {
  const QDate monday(2026, 3, 23);
  struct Case {
    WeeklyMode mode;
    QDate first, last, rangeStart, rangeEnd;
  } cases[] = {
      {WeeklyMode::all, monday, monday.addDays(6), monday.addDays(-1), monday.addDays(8)},
      {WeeklyMode::first, monday, monday.addDays(2), monday.addDays(-1), monday.addDays(4)},
      {WeeklyMode::second, monday.addDays(3), monday.addDays(6), monday.addDays(2), monday.addDays(8)},
  };
  // The block range starts one day before the first shown day and ends two days after the last:
  // Thursday 26 to Sunday 29 March gives 25 to 31 March.
  for (const Case& c : cases) {
    const QList<QDate> days = shownDays(monday, c.mode);
    EXPECT_EQ(days.first(), c.first);
    EXPECT_EQ(days.last(), c.last);
    EXPECT_EQ(blockRangeDays(monday, c.mode), std::make_pair(c.rangeStart, c.rangeEnd));
  }
}

TEST(WeeklyCalendar, LabelsAndClampedHours) {
  EXPECT_EQ(weeklyDayLabel(QDate(2026, 1, 5)), QStringLiteral("Mon 1/5"));
  EXPECT_EQ(weeklyDayLabel(QDate(2025, 3, 16)), QStringLiteral("Sun 3/16"));
  // Slots are quarter hours from midnight: 37 * 15 = 555 minutes, which is 09:15.
  EXPECT_EQ(slotLabel(37), QStringLiteral("09:15"));
  EXPECT_EQ(slotLabel(0), QStringLiteral("00:00"));
  EXPECT_EQ(timeLabel(20), QStringLiteral("5"));
  EXPECT_EQ(timeLabel(21), QString());
  // The start is held to 0..23 first, then the end to start + 1..24, so at least one hour stays
  // visible. {30, 2} gets start 23, which lifts its end to 24.
  const std::pair<int, int> clamps[][2] = {{{5, 23}, {5, 23}},  {{-3, 30}, {0, 24}}, {{23, 23}, {23, 24}},
                                           {{30, 2}, {23, 24}}, {{8, 4}, {8, 9}},    {{0, 24}, {0, 24}}};
  for (const auto& c : clamps) EXPECT_EQ(clampVisibleHours(c[0].first, c[0].second), c[1]);
  EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\[#[0-9a-f]{5}\\]$")).match(newHabitId()).hasMatch());
}

TEST(SectionItems, ReadingCutsPadsAndNormalises) {
  Json meetings = Json::array();
  for (int i = 0; i < 12; ++i) meetings.push_back(Json{{"text", "m" + std::to_string(i)}, {"status", "done"}});
  const Json tpl = Json{{"weeklyMeeting", meetings},
                        {"two", Json::array({Json{{"text", "a"}}, Json{{"status", "important"}}})},
                        {"mixed", Json::array({1, "x", Json{{"text", 5}, {"d3", "x"}, {"note", nullptr}}})},
                        {"notList", "text"}};
  EXPECT_EQ(sectionItems(tpl, QStringLiteral("weeklyMeeting"), 9).size(), 9u);
  EXPECT_EQ(sectionItems(tpl, QStringLiteral("weeklyMeeting"), 9)[8]["text"], "m8");
  const Json two = sectionItems(tpl, QStringLiteral("two"), 9);
  ASSERT_EQ(two.size(), 9u);
  EXPECT_EQ(two[0], (Json{{"text", "a"}, {"status", "none"}}));
  EXPECT_EQ(two[1], (Json{{"status", "important"}, {"text", ""}}));
  EXPECT_EQ(two[8], emptySectionItem());
  const Json mixed = sectionItems(tpl, QStringLiteral("mixed"), 2);
  // The number and the string are dropped before rows are counted, so the map in third place
  // becomes row 0 and row 1 is padding.
  EXPECT_EQ(mixed[0], (Json{{"text", "5"}, {"d3", "x"}, {"note", ""}, {"status", "none"}}));
  EXPECT_EQ(mixed[1], emptySectionItem());
  EXPECT_EQ(sectionItems(tpl, QStringLiteral("notList"), 1)[0], emptySectionItem());
  EXPECT_EQ(sectionSaveKey(QDate(2026, 1, 5), QStringLiteral("studyBook")),
            QStringLiteral("2026-01-05T00:00:00.000_studyBook"));
}

}  // namespace
}  // namespace tarvo
