#pragma once

#include "core/utils/minutes_by_category.h"
#include "data/models/planner_time_block.h"
#include "data/repositories/planner_repository_interface.h"

#include <QDate>
#include <QList>

#include <array>

namespace tarvo {

// A cycle has 13 weeks, counted from its first day (week 0 holds days 0..6).
inline constexpr int kCycleWeeks = 13;
using WeeklyValues = std::array<double, kCycleWeeks>;

// The time figures of a range of days: minutes per category, per week and per night.
struct CycleReportTimeRecord {
  // Days of the range × 1,440 (also across a clock change).
  double wallClockMinutes = 0;
  // Minutes of the blocks inside the range per category key, without "sleep" and managed sleep; only
  // categories with at least one minute, in the order of their first contributing block.
  CategoryMinutes categoryMinutes;
  double totalSleepMinutes = 0;
  // Minutes of blocks other than sleep inside each week of the range (0 beyond its end).
  WeeklyValues weeklyLoggedMinutes{};
  double averageSleepHours = 0;
  double minSleepHours = 0;
  double maxSleepHours = 0;
  // Nights with more than 0 minutes of sleep. A night counts once, on the day it ends: its sleep blocks are
  // those ending on that day (the evening part before midnight included), its stored hours those of that day.
  int sleepDayCount = 0;
  // Per week, the mean sleep hours of the nights ending in it (0 for a week without one).
  WeeklyValues weeklySleepAverageHours{};

  // The sum of categoryMinutes.
  double nonSleepScheduledMinutes() const;

  // Figures of the local days rangeStart (included) .. rangeEnd (excluded). `sleepHours` maps a day key to
  // the stored sleep hours of that day; a day without an entry counts 0 hours for its fallback.
  static CycleReportTimeRecord fromRange(const QList<PlannerTimeBlock>& blocks, const QDate& rangeStart,
                                         const QDate& rangeEnd, const SleepHours& sleepHours);
};

}  // namespace tarvo
