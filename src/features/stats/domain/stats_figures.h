#pragma once

#include "core/utils/minutes_by_category.h"
#include "data/repositories/planner_repository_interface.h"
#include "features/stats/domain/stats_period.h"

#include <QList>
#include <QString>

#include <utility>
#include <vector>

namespace tarvo {

// The key under which sleep minutes stand in the distribution of a period.
inline constexpr char kStatsSleepKey[] = "__sleep__";

using KeyedMinutes = std::vector<std::pair<QString, double>>;

// Every figure the statistics screen shows for one span, computed once per change of its data.
struct StatsFigures {
  double availableMinutes = 0;
  // Minutes per category inside the span (managed sleep left out, "sleep" included), in the order of each
  // category's first block.
  CategoryMinutes categoryMinutes;
  // Sleep of each day of the span: managed sleep, or the stored hours, plus blocks of category "sleep".
  double sleepMinutes = 0;
  // Category minutes without "sleep", plus the sleep minutes.
  double recordedMinutes = 0;
  // recorded / available as a percentage, limited to 0..100 (0 when nothing is available).
  double fillPercent = 0;
  // Category minutes without "sleep", then "__sleep__" when there was sleep.
  KeyedMinutes distribution;
  // Category minutes without "sleep", largest first (equal values keep their order).
  KeyedMinutes categoryRows;
  // Available minus recorded, not below 0.
  double unscheduledMinutes = 0;

  // Whether the span has anything to chart: a category row or sleep.
  bool hasContent() const { return !categoryRows.empty() || sleepMinutes != 0; }
  // minutes as a percentage of the available time (0 when nothing is available).
  double percentOfAvailable(double minutes) const;
  // "12.5h / 168h  (7.4%)".
  QString fillText() const;
};

// The figures of `range` from the blocks delivered for it (its day before included) and the stored sleep
// hours by day key. The blocks are grouped by their local start day in one pass.
StatsFigures computeStatsFigures(const QList<PlannerTimeBlock>& blocks, const SleepHours& sleepHours,
                                 const StatsRange& range, double availableHours);

// "12.5h".
QString statsHoursText(double minutes);
// "7.4%".
QString statsPercentText(double percent);

}  // namespace tarvo
