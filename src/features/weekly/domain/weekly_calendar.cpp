/*
 * Places dates in a 13-week cycle and formats the texts of days and quarter-hour slots. The
 * functions share no state: weekOfToday and todayPosition build a WeekPosition from a date,
 * moveWeek steps it, and its weekStart() is the input for shownDays and blockRangeDays. Their day
 * offsets are right when that date is a Monday.
 */
#include "features/weekly/domain/weekly_calendar.h"

#include "data/utils/planner_date_utils.h"

#include <QRandomGenerator>

#include <algorithm>

namespace tarvo {

qint64 wholeWeeksBetween(const QDate& from, const QDate& to) { return from.daysTo(to) / 7; }

WeekPosition weekOfToday(const QDate& today) {
  const QDate monday = mondayOf(today);
  const QDate janFirst(today.year(), 1, 1);
  const qint64 w = monday < janFirst ? 0 : wholeWeeksBetween(janFirst, monday);
  // Monday 7 April 2025 is 96 days after 1 January, so w = 13 and g = 0 and a new cycle starts,
  // while 31 March is still week 13.
  const int g = int(w % kWeeksPerCycle);
  return {monday.addDays(-7 * qint64(g)), g + 1};
}

WeekPosition todayPosition(const QDate& weekOneStart, const QDate& today) {
  const QDate monday = mondayOf(today);
  const qint64 c = wholeWeeksBetween(weekOneStart, monday);
  // The % operator keeps the sign, so 13 is added: c = -1 gives f = 12, week 13 of the cycle
  // before.
  const int f = int(((c % kWeeksPerCycle) + kWeeksPerCycle) % kWeeksPerCycle);
  return {monday.addDays(-7 * qint64(f)), f + 1};
}

WeekPosition moveWeek(const WeekPosition& position, int delta) {
  const int n = position.week + delta;
  // An overshoot is not carried over: a step below week 1 lands on week 13 whatever its size.
  if (n < 1) return {position.cycleStart.addDays(-91), kWeeksPerCycle};
  if (n > kWeeksPerCycle) return {position.cycleStart.addDays(91), 1};
  return {position.cycleStart, n};
}

WeekPosition weekInCycle(const QDate& cycleStartDate, const QDate& date) {
  const QDate monday = mondayOf(cycleStartDate);
  const qint64 n = wholeWeeksBetween(monday, date) + 1;
  return {monday, int(std::clamp<qint64>(n, 1, kWeeksPerCycle))};
}

std::optional<WeeklyMode> weeklyModeFromText(const QString& text) {
  if (text == QLatin1String("all")) return WeeklyMode::all;
  if (text == QLatin1String("first")) return WeeklyMode::first;
  if (text == QLatin1String("second")) return WeeklyMode::second;
  return std::nullopt;
}

QString weeklyModeText(WeeklyMode mode) {
  switch (mode) {
    case WeeklyMode::first: return QStringLiteral("first");
    case WeeklyMode::second: return QStringLiteral("second");
    case WeeklyMode::all: break;
  }
  return QStringLiteral("all");
}

QList<QDate> shownDays(const QDate& weekStart, WeeklyMode mode) {
  const int first = mode == WeeklyMode::second ? 3 : 0;
  const int count = mode == WeeklyMode::all ? 7 : (mode == WeeklyMode::first ? 3 : 4);
  QList<QDate> days;
  for (int i = 0; i < count; ++i) days.append(weekStart.addDays(first + i));
  return days;
}

std::pair<QDate, QDate> blockRangeDays(const QDate& weekStart, WeeklyMode mode) {
  // Mode first gives Sunday up to, but not including, Friday. The extra Thursday is the day
  // weeklySleepOverlays reads for its last column's evening.
  const QDate start = weekStart.addDays(mode == WeeklyMode::second ? 2 : -1);
  const QDate end = weekStart.addDays(mode == WeeklyMode::first ? 4 : 8);
  return {start, end};
}

QString weeklyDayLabel(const QDate& day) {
  static const char* const names[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
  // Needs a valid date, as dayOfWeek() is 0 for an invalid one.
  return QString::fromLatin1(names[day.dayOfWeek() - 1]) + QLatin1Char(' ') + QString::number(day.month()) +
         QLatin1Char('/') + QString::number(day.day());
}

QString slotLabel(int slot) {
  return QStringLiteral("%1:%2").arg(slot / 4, 2, 10, QLatin1Char('0')).arg((slot % 4) * 15, 2, 10, QLatin1Char('0'));
}

QString timeLabel(int slot) { return slot % 4 == 0 ? QString::number(slot / 4) : QString(); }

std::pair<int, int> clampVisibleHours(int start, int end) {
  const int s = std::clamp(start, 0, 23);
  // With s at most 23, the lower bound never passes 24: (23, 5) gives {23, 24}.
  return {s, std::clamp(end, s + 1, 24)};
}

QString newHabitId() {
  const quint32 value = QRandomGenerator::global()->bounded(0x100000u);
  return QStringLiteral("[#%1]").arg(value, 5, 16, QLatin1Char('0'));
}

}  // namespace tarvo
