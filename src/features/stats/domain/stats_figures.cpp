/*
 * Turns a span's time blocks and stored sleep hours into the minutes and percentages that the
 * statistics screen shows. Category minutes and sleep minutes are gathered separately and then
 * summed to the recorded time, from which the fill percentage and the unscheduled time follow. The
 * text helpers take raw minutes or percentages and round them for display.
 */
#include "features/stats/domain/stats_figures.h"

#include "core/utils/managed_sleep_rules.h"
#include "core/utils/number_format.h"
#include "data/utils/planner_date_utils.h"

#include <QHash>

#include <algorithm>

namespace tarvo {

// Not limited to 100: 750 of 10080 minutes give about 7.4, and minutes beyond the available time
// give more than 100.
double StatsFigures::percentOfAvailable(double minutes) const {
  return availableMinutes > 0 ? minutes / availableMinutes * 100 : 0;
}

QString StatsFigures::fillText() const {
  return formatFixed(recordedMinutes / 60, 1) + QStringLiteral("h / ") + formatFixed(availableMinutes / 60, 0) +
         QStringLiteral("h  (") + formatFixed(fillPercent, 1) + QStringLiteral("%)");
}

StatsFigures computeStatsFigures(const QList<PlannerTimeBlock>& blocks, const SleepHours& sleepHours,
                                 const StatsRange& range, double availableHours) {
  StatsFigures f;
  f.availableMinutes = availableHours * 60;
  f.categoryMinutes = minutesByCategory(blocks, range.startTime(), range.endTime());

  // The nights ending on the range's days, each once.
  const QHash<QDate, QList<PlannerTimeBlock>> byNight = sleepBlocksByNight(blocks);
  const int days = range.dayCount();
  for (int i = 0; i < days; ++i) {
    const QDate day = range.start.addDays(i);
    const auto stored = sleepHours.constFind(weekKey(day));
    f.sleepMinutes += sleepMinutesOfNight(byNight, day,
                                          stored == sleepHours.cend() ? std::nullopt : std::optional<double>(*stored));
  }

  const QString sleep = QLatin1String(kSleepCategory);
  double categoryTotal = 0;
  for (const auto& [key, minutes] : f.categoryMinutes) {
    // Blocks of category "sleep" are already part of sleepMinutes, so adding them here would count
    // them twice.
    if (key == sleep) continue;
    categoryTotal += minutes;
    f.distribution.emplace_back(key, minutes);
  }
  f.recordedMinutes = categoryTotal + f.sleepMinutes;
  f.fillPercent = availableHours > 0 ? std::clamp(f.recordedMinutes / 60 / availableHours * 100, 0.0, 100.0) : 0.0;
  // Copied before sleep is appended to distribution below, so the ranked rows hold categories
  // alone.
  f.categoryRows = f.distribution;
  std::stable_sort(f.categoryRows.begin(), f.categoryRows.end(),
                   [](const auto& a, const auto& b) { return a.second > b.second; });
  if (f.sleepMinutes > 0) f.distribution.emplace_back(QLatin1String(kStatsSleepKey), f.sleepMinutes);
  f.unscheduledMinutes = std::max(0.0, f.availableMinutes - f.recordedMinutes);
  return f;
}

QString statsHoursText(double minutes) { return formatFixed(minutes / 60, 1) + QLatin1Char('h'); }

QString statsPercentText(double percent) { return formatFixed(percent, 1) + QLatin1Char('%'); }

}  // namespace tarvo
