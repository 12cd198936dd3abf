/*
 * Works out the first day of a 13-week cycle and which of its weeks holds today, and turns both
 * into the texts the screens show. Today is first taken back to its week's Monday, so each day of
 * a week gives the same result. The week number is stored, not recomputed on reading: it stays
 * that of the day last passed in until a move or a new value.
 */
#include "features/cycle/domain/cycle_navigation.h"

#include "data/utils/planner_date_utils.h"

namespace tarvo {
namespace {

constexpr int kWeeksPerCycle = 13;

QString rangeWith(const QDate& start, const QString& separator) {
  return CycleNavigation::dateLabel(start) + separator + CycleNavigation::dateLabel(start.addDays(kCycleLastDayOffset));
}

}  // namespace

CycleNavigation CycleNavigation::ofToday(const QDate& today) {
  const QDate monday = mondayOf(today);
  // Before the year's first Monday the days are negative (-1..-6); truncating toward zero makes them week 0.
  const qint64 days = QDate(today.year(), 1, 1).daysTo(monday);
  const qint64 weeks = days / 7;
  // For 2026-04-15 the Monday is 13 April, 102 days after 1 January: 102 / 7 = 14 and 14 % 13 = 1,
  // so the cycle starts one week earlier, on 6 April, and this is week 2.
  const int g = int(weeks % kWeeksPerCycle);
  return CycleNavigation(monday.addDays(-7LL * g), g + 1);
}

CycleNavigation CycleNavigation::ofNow(const QDateTime& now) {
  return ofToday(PlannerDateUtils::toLocalCalendarDate(now));
}

CycleNavigation CycleNavigation::startingAt(const QDate& start, const QDate& today) {
  return CycleNavigation(start, weekNumberOf(start, today));
}

void CycleNavigation::move(int delta, const QDate& today) {
  start_ = start_.addDays(qint64(kDaysPerCycle) * delta);
  currentWeekNum_ = weekNumberOf(start_, today);
}

int CycleNavigation::weekNumberOf(const QDate& start, const QDate& today) {
  const qint64 e = start.daysTo(mondayOf(today));
  // The lower bound is needed because e = -7 would otherwise give week 0 instead of -1; at the
  // other end, e = 84 gives week 13.
  return e >= 0 && e <= kCycleLastDayOffset ? int(e / 7) + 1 : -1;
}

QDate CycleNavigation::end() const { return start_.addDays(kCycleLastDayOffset); }

QDate CycleNavigation::weekStart(int weekNumber) const { return start_.addDays(7LL * (weekNumber - 1)); }

int CycleNavigation::cycleIndex() const { return PlannerDateUtils::cycleIndexForStart(start_); }

// A start of 2025-12-29 lies 364 days after Monday 2024-12-30; 364 / 91 = 4, hence "2025 Cycle 5".
QString CycleNavigation::titleForStart(const QDate& start) {
  const QDate firstMonday = mondayOf(QDate(start.year(), 1, 1));
  const qint64 days = firstMonday.daysTo(start);
  // Floor division: a start is never before its own year's first Monday, but the rule stays total.
  const qint64 c = days >= 0 ? days / kDaysPerCycle : -((-days + kDaysPerCycle - 1) / kDaysPerCycle);
  return QString::number(start.year()) + QStringLiteral(" Cycle ") + QString::number(c + 1);
}

QString CycleNavigation::dateLabel(const QDate& date) {
  return QString::number(date.month()) + QLatin1Char('/') + QString::number(date.day());
}

QString CycleNavigation::rangeLabel() const { return rangeWith(start_, QStringLiteral(" \u2013 ")); }

QString CycleNavigation::compactRangeLabel() const { return rangeWith(start_, QStringLiteral("\u2013")); }

QString CycleNavigation::weekLabel() const {
  if (currentWeekNum_ <= 0) return {};
  return QLatin1Char('W') + QString::number(currentWeekNum_) + QStringLiteral(" / 13");
}

}  // namespace tarvo
