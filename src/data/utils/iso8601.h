#pragma once

#include "platform/clock.h"

#include <QDate>
#include <QDateTime>
#include <QString>

#include <optional>

namespace tarvo {

// ISO-8601 text as the planner stores it: year (four digits, or a sign and six digits outside
// -9999..9999), "-", month, "-", day, "T", hh:mm:ss, ".", milliseconds. UTC times end in "Z", local times
// carry no zone. Qt keeps milliseconds only, so the optional microsecond digits never appear.
QString toIsoUtc(const QDateTime& t);
QString toIsoLocal(const QDateTime& t);
// UTC form for a UTC date-time, local form for every other one.
QString toIso8601(const QDateTime& t);

// The current time of the clock, converted to UTC, as ISO-8601 text ending in "Z".
QString nowIso(const Clock& clock = systemClock());

// Lenient ISO-8601 reader. Accepts an optional sign and a 4-6 digit year, optional hyphens, two-digit month
// and day; then optionally a space or "T", two-digit hours, optional minutes, seconds and a fraction
// ("." or ","), colons optional; then an optional "Z" or an offset (+hh:mm, +hhmm or +hh). Fields out of
// range roll over (month 13, 30 February, hour 24). Without a zone the text is local time; with one the
// result is a UTC date-time. Digits past the milliseconds are dropped. Anything else gives nothing.
std::optional<QDateTime> parseIso8601(const QString& text);

// The date of year / month / day where month and day may lie outside their range and roll over as date
// arithmetic does (2026-02-30 is 2 March 2026, 2026-13-01 is 1 January 2027, day 0 is the day before the
// 1st). Years are counted astronomically (year 0 exists).
QDate rolledDate(qint64 year, qint64 month, qint64 day);

// The local date-time of a wall-clock date and time. A wall time that the clocks skip (spring forward) is
// read with the offset in force before the change, so it lands the length of the gap later.
QDateTime localDateTime(const QDate& date, const QTime& time);

// Astronomical year of a date (1 BC is year 0); QDate has no year 0.
int astronomicalYear(const QDate& date);

}  // namespace tarvo
