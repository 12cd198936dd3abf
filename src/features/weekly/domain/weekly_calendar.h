#pragma once

// The weekly page's calendar: which cycle and week a date opens, moving by weeks, the shown days of a
// mode and the block range they need, and the texts of days and slots.
//
//   WeekPosition p = weekOfToday(today);            // {cycleStart, week}
//   p = moveWeek(p, +1);
//   QList<QDate> days = shownDays(p.weekStart(), WeeklyMode::first);

#include <QDate>
#include <QList>
#include <QString>

#include <optional>
#include <utility>

namespace tarvo {

inline constexpr int kWeeksPerCycle = 13;
// A window narrower than this shows the narrow layout.
inline constexpr double kWeeklyNarrowWidth = 740;

struct WeekPosition {
  QDate cycleStart;  // Monday of week 1 of the shown cycle
  int week = 1;      // 1..13 (a route's number is taken as it is)

  QDate weekStart() const { return cycleStart.addDays(7 * qint64(week - 1)); }
  bool operator==(const WeekPosition&) const = default;
};

// Whole weeks from `from` to `to`, truncated toward zero.
qint64 wholeWeeksBetween(const QDate& from, const QDate& to);

// The week of a day: weeks counted from the first of January of its own year (the week holding that day
// counts as week 1 until the year's first Monday), 13 to a cycle.
WeekPosition weekOfToday(const QDate& today);

// Today's place in the 13-week rhythm that counts from `weekOneStart` (backwards too).
WeekPosition todayPosition(const QDate& weekOneStart, const QDate& today);

// One week on or back; past week 13 or before week 1 the cycle moves by 91 days.
WeekPosition moveWeek(const WeekPosition& position, int delta);

// The week of `date` in the cycle starting on `cycleStartDate`: counted from the Monday of the cycle's
// first week, clamped to 1..13.
WeekPosition weekInCycle(const QDate& cycleStartDate, const QDate& date);

enum class WeeklyMode { all, first, second };
std::optional<WeeklyMode> weeklyModeFromText(const QString& text);
QString weeklyModeText(WeeklyMode mode);

// Monday to Sunday, Monday to Wednesday, or Thursday to Sunday of the week.
QList<QDate> shownDays(const QDate& weekStart, WeeklyMode mode);
// The local dates [start, end) whose blocks the shown days need: from the day before the first shown day to
// the day after the day after the last one.
std::pair<QDate, QDate> blockRangeDays(const QDate& weekStart, WeeklyMode mode);

// "Mon 3/17".
QString weeklyDayLabel(const QDate& day);
// "09:15" for slot 37.
QString slotLabel(int slot);
// "5" for slot 20, "" unless the slot starts an hour.
QString timeLabel(int slot);

// Stored visible hours, limited so the grid always has a row: start 0..23, end start+1..24.
std::pair<int, int> clampVisibleHours(int start, int end);

// A new habit id: "[#" + five lowercase hexadecimal digits + "]".
QString newHabitId();

}  // namespace tarvo
