/*
 * Turns a range of local days and its time blocks into the report's time figures. One list of
 * midnights, as UTC instants, bounds both the category totals and the weekly totals. Sleep is kept
 * out of those and counted separately, night by night, from the sleep blocks and the stored hours.
 * The range may be longer or shorter than 13 weeks: the weekly arrays ignore days beyond week 12,
 * while the totals include them.
 */
#include "features/cycle_report/domain/cycle_report_time_record.h"

#include "core/utils/managed_sleep_rules.h"
#include "core/utils/time_block_day_segments.h"
#include "data/utils/planner_date_utils.h"

#include <algorithm>
#include <limits>
#include <vector>

namespace tarvo {

namespace {

bool isSleepOrManaged(const QString& category) {
  return category == QLatin1String(kSleepCategory) || isManagedSleepCategory(category);
}

}  // namespace

double CycleReportTimeRecord::nonSleepScheduledMinutes() const {
  double sum = 0;
  for (const auto& [key, minutes] : categoryMinutes) sum += minutes;
  return sum;
}

CycleReportTimeRecord CycleReportTimeRecord::fromRange(const QList<PlannerTimeBlock>& blocks, const QDate& rangeStart,
                                                       const QDate& rangeEnd, const SleepHours& sleepHours) {
  CycleReportTimeRecord record;
  // A reversed range counts as empty. The loop below still adds one midnight then, so front() and
  // back() stay valid.
  const qint64 days = std::max<qint64>(0, rangeStart.daysTo(rangeEnd));
  record.wallClockMinutes = double(days) * 24 * 60;

  // Local midnights of every day of the range and of its end, as UTC instants: blocks are compared with
  // them without converting time zones again for every comparison.
  std::vector<QDateTime> midnights;
  midnights.reserve(size_t(days) + 1);
  // Holds days + 1 entries: entry i starts day i and the last one is the excluded end. Taking
  // startOfDay for each date, instead of adding 24 hours, keeps the bounds right across a clock
  // change.
  for (qint64 i = 0; i <= days; ++i) midnights.push_back(rangeStart.addDays(i).startOfDay().toUTC());
  const QDateTime s = midnights.front();
  const QDateTime e = midnights.back();

  record.categoryMinutes = minutesByCategory(blocks, s, e);
  record.categoryMinutes.remove(QLatin1String(kSleepCategory));

  for (int w = 0; w < kCycleWeeks; ++w) {
    const qint64 first = qint64(w) * 7;
    // Weeks after the end of the range keep their initial 0.
    if (first >= days) break;
    const QDateTime weekStart = midnights[size_t(first)];
    // The last week may be short: in a range of 10 days, week 1 runs from midnight 7 to midnight
    // 10.
    const QDateTime weekEnd = midnights[size_t(std::min(first + 7, days))];
    double minutes = 0;
    for (const auto& b : blocks) {
      if (isSleepOrManaged(b.category)) continue;
      // Only the part inside the week counts, so a block that crosses the boundary is split
      // between two weeks.
      minutes += double(overlapMinutes(b, weekStart, weekEnd));
    }
    record.weeklyLoggedMinutes[size_t(w)] = minutes;
  }

  // Each night counts once, on the day it ends (sleepBlocksByNight).
  const QHash<QDate, QList<PlannerTimeBlock>> byNight = sleepBlocksByNight(blocks);

  double shortest = std::numeric_limits<double>::infinity();
  double longest = 0;
  WeeklyValues weekHourSums{};
  std::array<int, kCycleWeeks> weekDayCounts{};
  for (qint64 i = 0; i < days; ++i) {
    const QDate day = rangeStart.addDays(i);
    const auto stored = sleepHours.constFind(weekKey(day));
    // Keeps a day without an entry (nullopt) apart from a day stored with 0 hours.
    const std::optional<double> hours =
        stored == sleepHours.constEnd() ? std::nullopt : std::optional<double>(stored.value());
    const double minutes = sleepMinutesOfNight(byNight, day, hours);
    // Nights without sleep are left out altogether, so they lower neither the averages nor the
    // minimum. The negated test also skips NaN.
    if (!(minutes > 0)) continue;
    const double h = minutes / 60.0;
    shortest = std::min(shortest, h);
    longest = std::max(longest, h);
    const qint64 week = i / 7;
    if (week < kCycleWeeks) {
      weekHourSums[size_t(week)] += h;
      weekDayCounts[size_t(week)] += 1;
    }
    record.sleepDayCount += 1;
    record.totalSleepMinutes += minutes;
  }
  for (int w = 0; w < kCycleWeeks; ++w) {
    // Divides by the nights counted, not by seven: two nights of 6 and 8 hours give 7.
    record.weeklySleepAverageHours[size_t(w)] =
        weekDayCounts[size_t(w)] > 0 ? weekHourSums[size_t(w)] / weekDayCounts[size_t(w)] : 0.0;
  }
  // Without a counted night, shortest is still infinity, so the figures keep their 0.
  if (record.sleepDayCount > 0) {
    record.averageSleepHours = record.totalSleepMinutes / 60.0 / record.sleepDayCount;
    record.minSleepHours = shortest;
    record.maxSleepHours = longest;
  }
  return record;
}

}  // namespace tarvo
