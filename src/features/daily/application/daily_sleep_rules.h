#pragma once

// What the day page derives from the stored sleep of the days around the shown one: the grid's sleep
// overlays, the monitor's bedtime, wake time, night, nap and total, the seven-day figures of the chart and
// ring, and their labels. Pure: the page state reads the store and hands the values in.
//
//   const auto [bed, wake] = dailyBedAndWake(templateMap, rangeBlocks, day, hoursToday);
//   const SleepMonitorFigures f = sleepMonitorFigures(bed, wake, rangeBlocks, day, hoursToday);
//   SleepHoursEditorModel::formatHours(f.night)  // "7.5h"

#include "core/widgets/time_grid_layout.h"
#include "data/models/planner_time_block.h"
#include "data/repositories/planner_repository_interface.h"
#include "platform/json.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

namespace tarvo {

// The stored hours of a day, when there are any (not finite counts as none).
std::optional<double> storedSleepHours(const SleepHours& hours, const QDate& day);

// The day grid's sleep overlays (column 0) between slots startSlot and endSlot:
// - the lead-in of the shown day: without managed sleep among the day's blocks and with hours above 0, the
//   hours (in whole slots) that end at the start of the first ordinary block of the day, whatever its hour;
// - the evening carry-over: with hours above 0 for the next day and its first ordinary block starting
//   between 01:00 and 12:59, the part of that night that lies before midnight.
QList<TimeGridOverlaySpan> dailySleepOverlays(const QList<PlannerTimeBlock>& dayBlocks,
                                              std::optional<double> hoursToday, std::optional<double> hoursNextDay,
                                              const std::optional<QDateTime>& nextDayFirstBlockStart, int startSlot,
                                              int endSlot);

// Labels of the seven days that end on `day`, oldest first ("3/9"); the last has a second line "Today".
QStringList sleepChartLabels(const QDate& day);

// Sleep of the seven nights that end on the days up to `day` (hours, oldest first; each night on the day
// it ends, sleepMinutesOfNight) from the blocks and stored hours, and their mean over seven. `blocks` reach
// back to the evening before the first day.
struct SevenDaySleep {
  QList<double> values;
  double average = 0;
};
SevenDaySleep sevenDaySleep(const QList<PlannerTimeBlock>& blocks, const SleepHours& hours, const QDate& day);

// "hh:mm" of a moment's local time.
QString sleepClockText(const QDateTime& moment);

// Bedtime and wake time shown for the night that ends on `day`: from the managed blocks of the day before
// (the last one from 18:00) and of the day, else from the template's two fields, else from the stored
// hours and the wake time of the first ordinary block, else each field or "23:00" / "07:00".
std::pair<QString, QString> dailyBedAndWake(const Json& templateMap, const QList<PlannerTimeBlock>& rangeBlocks,
                                            const QDate& day, std::optional<double> hoursToday);

// The monitor's figures in hours: the night (the stored hours, else bedtime to wake time on the wall
// clock), the naps (blocks of category "sleep" starting on the day) and their sum.
struct SleepMonitorFigures {
  double night = 0;
  double nap = 0;
  double total() const { return night + nap; }
};
SleepMonitorFigures sleepMonitorFigures(const QString& bedtime, const QString& wake,
                                        const QList<PlannerTimeBlock>& rangeBlocks, const QDate& day,
                                        std::optional<double> hoursToday);

}  // namespace tarvo
