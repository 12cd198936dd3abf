#pragma once

#include <QDate>
#include <QDateTime>

#include <optional>

namespace tarvo {

// Local wall-clock readings of instants, for code that converts many instants per redraw (the time grids,
// the sleep rules). Each answer equals Qt's own conversion (QDateTime::toLocalTime, QDate::startOfDay).
//
// Behind them is a per-thread table of local days: a day's first instant, the next day's first instant and
// whether the offset from UTC stays the same all day. On such a day (all but the clock-change days) an
// instant's local time of day is its distance from the day's first instant, so a conversion is a table
// look-up and a subtraction; a clock-change day asks Qt for every instant. The table is dropped whenever
// the process's local zone changes (runtime::localTimeZoneGeneration: the system zone followed while the
// program runs, or a caller's runtime::noteLocalTimeZoneChanged after setting TZ).

struct LocalWallTime {
  QDate date;           // invalid for an invalid instant
  int msecsOfDay = -1;  // 0..86,399,999 (a repeated hour is read as Qt reads it); -1 for an invalid instant

  // Hour × 4 + minute ÷ 15; -4 for an invalid instant, as QTime's -1 hour gives.
  int slot() const { return msecsOfDay < 0 ? -4 : msecsOfDay / (15 * 60 * 1000); }
  QTime time() const { return QTime::fromMSecsSinceStartOfDay(msecsOfDay); }
  bool operator==(const LocalWallTime&) const = default;
};

LocalWallTime localWallTime(qint64 msecsSinceEpoch);
LocalWallTime localWallTime(const QDateTime& t);

// The first instant of a local day, in ms since the epoch (QDate::startOfDay: local midnight, or the first
// time after it when the clocks skip midnight). Nothing for a day Qt cannot place.
std::optional<qint64> localDayStartMsecs(const QDate& day);

}  // namespace tarvo
