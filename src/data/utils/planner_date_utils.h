#pragma once

#include "platform/clock.h"

#include <QDate>
#include <QDateTime>
#include <QString>

#include <optional>

namespace tarvo {

// Calendar conventions of the planner: days are local calendar dates (QDate; local midnight is
// QDate::startOfDay()), weeks start on Monday, a cycle is 91 days (12 planning weeks and a strategy week).
// Every day, week and cycle parameter is a local calendar date; callers holding an instant take its local
// date first with PlannerDateUtils::toLocalCalendarDate.

constexpr int kSlotsPerDay = 96;
constexpr int kMinutesPerSlot = 15;
constexpr int kDaysPerCycle = 91;
constexpr int kCycleLastDayOffset = 90;

// The key of a date: year (decimal, no leading zeros), "-", two-digit month, "-", two-digit day, taken from
// the date's own fields (no shift to a Monday). Names weekly templates (by the week's Monday), sleep days and
// reviews (by the cycle start). Example: 2026-03-30; year 999 gives 999-01-05.
QString weekKey(const QDate& date);

// The Monday of the week the date lies in.
QDate mondayOf(const QDate& date);

// The 15-minute slot of an instant's local time of day: hour × 4 + minute ÷ 15.
int localSlotOf(const QDateTime& t);

class PlannerDateUtils {
 public:
  // Local calendar date of an instant (converted to local time first).
  static QDate toLocalCalendarDate(const QDateTime& t);

  // Date of a route query value. Nothing for absent or empty text. Text of exactly the form YYYY-MM-DD gives
  // that date with month and day rolled over (2026-02-30 is 2 March 2026); other text that the ISO-8601
  // reader accepts gives the local date of that instant; anything else gives nothing.
  static std::optional<QDate> parseRouteDate(const std::optional<QString>& text);

  // The date in key form (year unpadded, two-digit month and day), for route query values.
  static QString formatRouteDate(const QDate& date);
  // Same for an instant: its local calendar date.
  static QString formatRouteDate(const QDateTime& t);

  // Number of the cycle that starts on, or contains, the date. Cycles are counted from the Monday on or
  // before 1 January of the date's year, 91 days each; the last days of December may give 5. Up to 2026 each
  // year numbers its cycles from 1; from 2027 on the numbers run on (4 more per year after 2026).
  static int cycleIndexForStart(const QDate& start);
};

}  // namespace tarvo
