#include "data/utils/local_time.h"

#include "platform/runtime/local_time_zone.h"

#include <array>

namespace tarvo {
namespace {

constexpr qint64 kMsPerDay = 24LL * 60 * 60 * 1000;
const qint64 kEpochJulianDay = QDate(1970, 1, 1).toJulianDay();

qint64 floorDiv(qint64 a, qint64 b) {
  qint64 q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}

// Plain data, zero when empty, so a thread's table needs no constructor.
struct LocalDay {
  quint64 tag;  // the zone generation + 1 it was read under; 0 = empty
  qint64 julianDay;
  qint64 startMs;
  qint64 endMs;     // the next day's first instant
  qint64 offsetMs;  // from UTC, at the day's first instant
  bool placed;      // Qt could place the day
  bool uniform;     // 24 hours long, one offset all day
};

// Direct-mapped by Julian day: a shown week or a year of days fits; a wider span only reads days again.
constexpr qint64 kSlots = 512;

struct ThreadTable {
  std::array<LocalDay, kSlots> days;
  qint64 lastOffsetMs;  // the offset of the latest look-up, for guessing the next one's day
};

thread_local ThreadTable table;

qint64 offsetAt(qint64 ms) { return qint64(QDateTime::fromMSecsSinceEpoch(ms, Qt::LocalTime).offsetFromUtc()) * 1000; }

const LocalDay& localDay(qint64 julianDay) {
  const quint64 tag = runtime::localTimeZoneGeneration() + 1;
  LocalDay& d = table.days[std::size_t(julianDay & (kSlots - 1))];
  if (d.tag == tag && d.julianDay == julianDay) return d;
  d = LocalDay{.tag = tag, .julianDay = julianDay};
  const QDateTime start = QDate::fromJulianDay(julianDay).startOfDay();
  const QDateTime end = QDate::fromJulianDay(julianDay + 1).startOfDay();
  if (!start.isValid() || !end.isValid()) return d;
  d.placed = true;
  d.startMs = start.toMSecsSinceEpoch();
  d.endMs = end.toMSecsSinceEpoch();
  d.offsetMs = qint64(start.offsetFromUtc()) * 1000;
  d.uniform = d.endMs - d.startMs == kMsPerDay && offsetAt(d.endMs - 1) == d.offsetMs;
  return d;
}

LocalWallTime askQt(qint64 ms) {
  const QDateTime local = QDateTime::fromMSecsSinceEpoch(ms, Qt::LocalTime);
  if (!local.isValid()) return {};
  return {local.date(), local.time().msecsSinceStartOfDay()};
}

}  // namespace

LocalWallTime localWallTime(qint64 ms) {
  // Far-off instants (beyond about 30,000 years from 1970) are left to Qt, so the day guess cannot overflow.
  constexpr qint64 kTableReachMs = 1'000'000'000'000'000LL;
  if (ms > kTableReachMs || ms < -kTableReachMs) return askQt(ms);
  qint64 julianDay = floorDiv(ms + table.lastOffsetMs, kMsPerDay) + kEpochJulianDay;
  // The guess is off by at most a day unless the offset changed by more than a day's worth; three steps
  // cover both directions, anything stranger asks Qt.
  for (int step = 0; step < 3; ++step) {
    const LocalDay& d = localDay(julianDay);
    if (!d.placed) break;
    if (ms < d.startMs) {
      --julianDay;
    } else if (ms >= d.endMs) {
      ++julianDay;
    } else {
      if (!d.uniform) break;
      table.lastOffsetMs = d.offsetMs;
      return {QDate::fromJulianDay(julianDay), int(ms - d.startMs)};
    }
  }
  return askQt(ms);
}

LocalWallTime localWallTime(const QDateTime& t) {
  if (!t.isValid()) return {};
  return localWallTime(t.toMSecsSinceEpoch());
}

std::optional<qint64> localDayStartMsecs(const QDate& day) {
  if (!day.isValid()) return std::nullopt;
  const LocalDay& d = localDay(day.toJulianDay());
  if (!d.placed) return std::nullopt;
  return d.startMs;
}

}  // namespace tarvo
