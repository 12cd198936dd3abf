#pragma once

#include "data/models/planner_time_block.h"

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace tarvo {

// The part of one block that lies on one local day, in 15-minute slots (slot n starts n x 15 minutes after
// local midnight).
struct TimeBlockDaySegment {
  PlannerTimeBlock block;
  QDate day;          // the local day the segment lies on
  int startSlot = 0;  // first slot covered, 0..95
  int endSlot = 1;    // the slot after the last one covered, 1..96; always above startSlot
  bool continuesFromPreviousDay = false;
  bool continuesToNextDay = false;

  // Same year, month and day as the date.
  bool isOnDay(const QDate& date) const { return day == date; }

  bool operator==(const TimeBlockDaySegment&) const = default;
};

// Where a segment stands among the segments that overlap it.
struct TimeBlockColumn {
  int column = 0;       // 0-based, from the left
  int columnCount = 1;  // columns of the segment's overlap cluster

  bool operator==(const TimeBlockColumn&) const = default;
};

// A block is cut into at most this many day segments, so a corrupt end date cannot stall a screen; when it
// runs on past them the last segment still says that it continues.
constexpr int kMaxSegmentDays = 366;

// The segments of a block in day order, at least one. startAt / endAt, when given, replace the block's own
// times (a block being moved or resized). The start slot ignores seconds; the length is the whole minutes
// rounded to slots (at least one). A block that passes midnight by less than the rounding keeps to its first
// day; otherwise it is cut at each local midnight, and a final day that would get no slot gets no segment.
QList<TimeBlockDaySegment> splitBlockByLocalDay(const PlannerTimeBlock& block,
                                                const std::optional<QDateTime>& startAt = std::nullopt,
                                                const std::optional<QDateTime>& endAt = std::nullopt);

// Key of a segment: block id, "@", then year-month-day of its day without leading zeros (b@2026-3-5).
QString timeBlockSegmentKey(const TimeBlockDaySegment& segment);

using BlockPredicate = std::function<bool(const PlannerTimeBlock&)>;

// Columns of the given segments (of any days), keyed by timeBlockSegmentKey. Segments whose block passes
// isExcluded get no entry and overlap nothing. Per day, segments sorted by start slot (then block start)
// form clusters of transitively overlapping segments (touching ones do not overlap); inside a cluster each
// segment takes the leftmost column that is free at its start slot.
QHash<QString, TimeBlockColumn> computeSegmentColumns(const QList<TimeBlockDaySegment>& segments,
                                                      const BlockPredicate& isExcluded = {});

// Whole minutes (truncated) that the block shares with [start, end); 0 when they do not overlap.
qint64 overlapMinutes(const PlannerTimeBlock& block, const QDateTime& start, const QDateTime& end);

// Durations in slots that a block dialog offers, ascending: 1..24, even 26..48, every fourth 52..96, plus
// current (limited to 1..96) when it is not among them.
QList<int> timeBlockDurationOptions(std::optional<int> current = std::nullopt);

}  // namespace tarvo
