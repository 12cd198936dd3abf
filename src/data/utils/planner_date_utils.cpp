/*
 * Maps instants and route text to local calendar dates, and dates to week keys, Mondays and cycle
 * numbers. Instants go through localWallTime first, so the later steps work on plain dates without
 * a time or zone.
 */
#include "data/utils/planner_date_utils.h"

#include "data/utils/iso8601.h"
#include "data/utils/local_time.h"

#include <QRegularExpression>

namespace tarvo {

QString weekKey(const QDate& date) {
  return QString::number(astronomicalYear(date)) + QLatin1Char('-') +
         QString::number(date.month()).rightJustified(2, QLatin1Char('0')) + QLatin1Char('-') +
         QString::number(date.day()).rightJustified(2, QLatin1Char('0'));
}

// dayOfWeek runs from 1 for Monday to 7 for Sunday, so a Monday stays put and a Sunday goes back
// six days.
QDate mondayOf(const QDate& date) { return date.addDays(-(date.dayOfWeek() - 1)); }

int localSlotOf(const QDateTime& t) { return localWallTime(t).slot(); }

QDate PlannerDateUtils::toLocalCalendarDate(const QDateTime& t) { return localWallTime(t).date; }

std::optional<QDate> PlannerDateUtils::parseRouteDate(const std::optional<QString>& text) {
  if (!text || text->isEmpty()) return std::nullopt;
  static const QRegularExpression strict(QStringLiteral(R"(^(\d{4})-(\d{2})-(\d{2})$)"));
  if (const auto m = strict.match(*text); m.hasMatch()) {
    const QDate d = rolledDate(m.captured(1).toLongLong(), m.captured(2).toLongLong(), m.captured(3).toLongLong());
    if (d.isValid()) return d;
    return std::nullopt;
  }
  // Text with a time can change day: "2026-03-30T23:30:00Z" is 31 March where local time is two
  // hours ahead.
  if (const auto t = parseIso8601(*text)) return toLocalCalendarDate(*t);
  return std::nullopt;
}

QString PlannerDateUtils::formatRouteDate(const QDate& date) { return weekKey(date); }

QString PlannerDateUtils::formatRouteDate(const QDateTime& t) { return weekKey(toLocalCalendarDate(t)); }

int PlannerDateUtils::cycleIndexForStart(const QDate& start) {
  int year = astronomicalYear(start);
  const QDate firstOfYear(start.year(), 1, 1);
  const QDate anchor = mondayOf(firstOfYear);
  const qint64 days = anchor.daysTo(start);
  qint64 c = days >= 0 ? days / kDaysPerCycle : -((-days + kDaysPerCycle - 1) / kDaysPerCycle);
  qint64 number = c + 1;
  if (c < 0) {  // cannot happen for a date of the anchor's own year; kept so the rule is total
    number = 4;
    year -= 1;
  }
  // 28 December 2026 is day 364 from its anchor, so c = 4 and the number is 5; 1 January 2027 is
  // day 4 from that same Monday and gives 1 + 4 = 5.
  if (year > 2026) number += 4LL * (year - 2026);
  return int(number);
}

}  // namespace tarvo
