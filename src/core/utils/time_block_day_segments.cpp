/*
 * Cuts blocks into pieces per local day measured in slots, places overlapping pieces side by side
 * in columns, and offers helpers for overlap in minutes and for duration choices. Pieces from
 * splitBlockByLocalDay go into computeSegmentColumns, whose result is keyed by
 * timeBlockSegmentKey, so a lookup must build its key the same way. Slot ranges are half-open: a
 * piece starting at another's end slot does not overlap it.
 */
#include "core/utils/time_block_day_segments.h"

#include "data/utils/iso8601.h"
#include "data/utils/local_time.h"
#include "data/utils/planner_date_utils.h"

#include <algorithm>
#include <numeric>
#include <vector>

namespace tarvo {
namespace {

// minutes / 15 rounded half away from zero.
qint64 roundedSlots(qint64 minutes) {
  // Doubling the rest avoids fractions: 22 minutes leave 7, and 14 is below 15, so the result is
  // 1; 23 leave 8, and 16 rounds up to 2.
  qint64 n = minutes / kMinutesPerSlot;
  const qint64 rest = minutes % kMinutesPerSlot;
  if (rest * 2 >= kMinutesPerSlot) ++n;
  if (rest * 2 <= -kMinutesPerSlot) --n;
  return n;
}

}  // namespace

QList<TimeBlockDaySegment> splitBlockByLocalDay(const PlannerTimeBlock& block, const std::optional<QDateTime>& startAt,
                                                const std::optional<QDateTime>& endAt) {
  const QDateTime& start = startAt ? *startAt : block.startAt;
  const QDateTime& end = endAt ? *endAt : block.endAt;
  const LocalWallTime s = localWallTime(start);
  const QDate day = s.date;
  const int startSlot = s.slot();
  QList<TimeBlockDaySegment> segments;
  if (!start.isValid() || !end.isValid()) {
    segments.append({block, day, startSlot, startSlot + 1, false, false});
    return segments;
  }
  // Instants as ms since the epoch; days begin at their first local instant.
  const qint64 sMs = start.toMSecsSinceEpoch();
  const qint64 eMs = end.toMSecsSinceEpoch();
  const auto wholeMinutes = [](qint64 from, qint64 to) { return (to - from) / 60000; };
  // At least one slot, so a block of five minutes, or one that ends before it starts, still gets a
  // piece.
  const qint64 d = std::max<qint64>(1, roundedSlots(wholeMinutes(sMs, eMs)));
  const qint64 endSlot = startSlot + d;
  const std::optional<qint64> next = localDayStartMsecs(day.addDays(1));

  // Both the real end and the rounded slots must pass the day's end. A block from 23:00 to 00:05
  // lasts 65 minutes, rounds to 4 slots and stops exactly at midnight, so it stays whole.
  if (!(next && eMs > *next && endSlot > kSlotsPerDay)) {
    segments.append({block, day, startSlot, int(std::min<qint64>(endSlot, kSlotsPerDay)), false, false});
    return segments;
  }

  segments.append({block, day, startSlot, kSlotsPerDay, false, true});
  QDate f = day.addDays(1);
  qint64 fStart = *next;
  bool reachedEnd = false;
  while (fStart < eMs) {
    if (segments.size() >= kMaxSegmentDays) break;  // the last segment keeps saying that it continues
    const QDate g = f.addDays(1);
    const std::optional<qint64> gStart = localDayStartMsecs(g);
    if (!gStart) break;  // past the dates Qt can place
    // An end exactly at the following midnight makes this the last day, so no empty piece is added
    // after it.
    const bool last = !(*gStart < eMs);
    // Days in the middle fill the whole column even when a clock change makes them shorter or
    // longer than 24 hours.
    const qint64 n = last ? roundedSlots(wholeMinutes(fStart, eMs)) : kSlotsPerDay;
    if (n > 0) segments.append({block, f, 0, int(std::min<qint64>(n, kSlotsPerDay)), true, !last});
    if (last) reachedEnd = true;
    f = g;
    fStart = *gStart;
  }
  // A last day that rounds to 0 slots gets no piece, as with a block ending at 00:05 two days
  // later. The piece before it then becomes the final one and must not claim to continue.
  if (reachedEnd && segments.last().continuesToNextDay) segments.last().continuesToNextDay = false;
  return segments;
}

QString timeBlockSegmentKey(const TimeBlockDaySegment& segment) {
  return segment.block.id + QLatin1Char('@') + QString::number(astronomicalYear(segment.day)) + QLatin1Char('-') +
         QString::number(segment.day.month()) + QLatin1Char('-') + QString::number(segment.day.day());
}

QHash<QString, TimeBlockColumn> computeSegmentColumns(const QList<TimeBlockDaySegment>& segments,
                                                      const BlockPredicate& isExcluded) {
  struct Entry {
    const TimeBlockDaySegment* segment;
    qint64 dayNumber;
    qint64 startMs;
    int column;
  };
  std::vector<Entry> entries;
  entries.reserve(segments.size());
  for (const auto& seg : segments) {
    if (isExcluded && isExcluded(seg.block)) continue;
    entries.push_back({&seg, seg.day.toJulianDay(), seg.block.startAt.toMSecsSinceEpoch(), 0});
  }
  // The single pass below relies on this order: days stay together, and a piece can only meet
  // pieces that start at its own slot or earlier.
  std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
    if (a.dayNumber != b.dayNumber) return a.dayNumber < b.dayNumber;
    if (a.segment->startSlot != b.segment->startSlot) return a.segment->startSlot < b.segment->startSlot;
    return a.startMs < b.startMs;
  });

  QHash<QString, TimeBlockColumn> result;
  result.reserve(qsizetype(entries.size()));
  std::vector<int> columnEnds;  // endSlot of the last segment in each column of the open cluster
  size_t clusterBegin = 0;
  int clusterMaxEnd = -1;
  // The column count is known only when a cluster ends, so results are written here and every
  // piece of a cluster gets the same count.
  auto closeCluster = [&](size_t clusterEnd) {
    const int count = int(columnEnds.size());
    for (size_t i = clusterBegin; i < clusterEnd; ++i) {
      result.insert(timeBlockSegmentKey(*entries[i].segment), TimeBlockColumn{entries[i].column, count});
    }
    columnEnds.clear();
    clusterBegin = clusterEnd;
    clusterMaxEnd = -1;
  };

  for (size_t i = 0; i < entries.size(); ++i) {
    const TimeBlockDaySegment& seg = *entries[i].segment;
    const bool sameDay = i > clusterBegin && entries[i].dayNumber == entries[clusterBegin].dayNumber;
    if (i > clusterBegin && !(sameDay && seg.startSlot < clusterMaxEnd)) closeCluster(i);
    clusterMaxEnd = std::max(clusterMaxEnd, seg.endSlot);
    size_t col = 0;
    while (col < columnEnds.size() && columnEnds[col] > seg.startSlot) ++col;
    // Slots 10-20, 12-14 and 14-16 take columns 0, 1 and 1, as the third reuses the column that
    // ended at 14; all get a count of 2. A piece starting at 20 opens a new cluster.
    if (col == columnEnds.size()) {
      columnEnds.push_back(seg.endSlot);
    } else {
      columnEnds[col] = seg.endSlot;
    }
    entries[i].column = int(col);
  }
  // No later piece closes the final cluster, so without this call its columns would be missing
  // from the result.
  closeCluster(entries.size());
  return result;
}

qint64 overlapMinutes(const PlannerTimeBlock& block, const QDateTime& start, const QDateTime& end) {
  const QDateTime from = std::max(block.startAt, start);
  const QDateTime to = std::min(block.endAt, end);
  if (!(to > from)) return 0;
  return from.msecsTo(to) / 60000;
}

QList<int> timeBlockDurationOptions(std::optional<int> current) {
  QList<int> options;
  // 24 + 12 + 12 fixed choices, plus room for the current one.
  options.reserve(49);
  for (int v = 1; v <= 24; ++v) options.append(v);
  for (int v = 26; v <= 48; v += 2) options.append(v);
  for (int v = 52; v <= 96; v += 4) options.append(v);
  if (current) {
    const int c = std::clamp(*current, 1, kSlotsPerDay);
    // Inserting at the lower bound keeps the list ascending: 50 goes between 48 and 52.
    if (!options.contains(c)) options.insert(std::lower_bound(options.begin(), options.end(), c), c);
  }
  return options;
}

}  // namespace tarvo
