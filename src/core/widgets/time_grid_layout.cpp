/*
 * Turns blocks, days and overlays into pixel rectangles, and pointer positions back into cells and
 * resize steps. Slots are quarter hours counted from a day's midnight, 96 to a day, and rows are
 * placed relative to the first visible slot. Nothing is kept between calls: a resize lives in the
 * caller's TimeGridResize, set up by beginTimeGridResize and advanced by updateTimeGridResize, and
 * its preview can be passed back into layoutTimeGrid to draw the block at its tentative place.
 */
#include "core/widgets/time_grid_layout.h"

#include "core/theme/category_colors.h"
#include "core/utils/managed_sleep_rules.h"
#include "core/utils/time_block_day_segments.h"
#include "data/utils/iso8601.h"
#include "data/utils/planner_date_utils.h"

#include <algorithm>
#include <cmath>

namespace tarvo {

TimeGridLayout layoutTimeGrid(const TimeGridInput& in, const TimeGridOptions& o) {
  TimeGridLayout out;
  // An empty day list still counts as one column, which keeps the division below defined.
  const int n = std::max<int>(1, int(in.days.size()));
  const int S = in.startSlot;
  const int E = in.endSlot;
  const double columnWidth = in.width / n;
  // With 900 px, seven days and the default options, a column is 128.57 px wide and its band
  // 106.57 px.
  const double bandWidth = columnWidth - o.bandLeft - o.bandRight;
  out.columnWidth = columnWidth;
  out.height = (E - S) * o.slotHeight;
  // Gives -1 for a day that is not shown.
  auto columnOf = [&](const QDate& day) { return int(in.days.indexOf(day)); };

  // Overlays.
  for (const TimeGridOverlaySpan& span : in.overlays) {
    // Spans are cut to the visible slots. With S = 20, a span from 0 to 30 starts at y 0 and is
    // ten slots tall.
    const int a = std::max(span.fromSlot, S);
    const int b = std::min(span.toSlot, E);
    if (b <= a || span.column < 0 || span.column >= n) continue;
    out.overlays.append({span.column, span.column * columnWidth + o.bandLeft, (a - S) * o.slotHeight, bandWidth,
                         (b - a) * o.slotHeight, span.label});
  }

  // Segments of the shown days.
  QList<TimeBlockDaySegment> segments;
  for (const PlannerTimeBlock& block : in.blocks) {
    const QDate blockDay = PlannerDateUtils::toLocalCalendarDate(block.startAt);
    // Only an old-style sleep block can be a hidden duplicate; the day's blocks are gathered for those alone
    // (gathering them for every block converted every start to local time once per block).
    if (isLegacyVoreSleepBlock(block) &&
        shouldHideDuplicateLegacyVoreBlock(block, blocksForLocalDay(in.blocks, blockDay)))
      continue;
    // Skipped before columns are shared out, so these blocks take no room from their neighbours.
    if (block.category == QLatin1String(kAutoSleepCategory)) continue;
    QList<TimeBlockDaySegment> parts;
    if (in.preview && in.preview->blockId == block.id) {
      // The preview's slot on the wall clock, as the write will store it (a clock-change day included).
      const QDateTime start = localDateTime(blockDay, QTime(0, 0).addSecs(qint64(in.preview->startSlot) * 15 * 60));
      // The preview's start slot must lie in 0..95, since QTime wraps at midnight. Start 92 with 8
      // slots runs from 23:00 to 01:00, so the preview may cross into the next day.
      parts = splitBlockByLocalDay(block, start, start.addSecs(qint64(in.preview->durationSlots) * 15 * 60));
    } else {
      parts = splitBlockByLocalDay(block);
    }
    for (const TimeBlockDaySegment& segment : parts) {
      // Drops the parts on days that are not shown, so a block crossing midnight can appear with
      // one part only.
      if (columnOf(segment.day) >= 0) segments.append(segment);
    }
  }
  // Works on whole segments, before the cut to S..E below.
  const QHash<QString, TimeBlockColumn> columns =
      computeSegmentColumns(segments, [](const PlannerTimeBlock& b) { return isManagedSleepCategory(b.category); });

  for (const TimeBlockDaySegment& segment : segments) {
    const int a = std::max(segment.startSlot, S);
    // This is the visible length in slots, not an end slot. A segment 16..24 with S = 20 gives a =
    // 20 and e = 4, while the row keeps 16 and 24 as its own slots.
    const int e = std::min(E, segment.endSlot) - a;
    if (e <= 0) continue;
    const QString segmentKey = timeBlockSegmentKey(segment);
    const TimeBlockColumn place = columns.value(segmentKey, TimeBlockColumn{});
    const int i = columnOf(segment.day);
    const double w = bandWidth / std::max(1, place.columnCount);
    const PlannerTimeBlock& b = segment.block;
    TimeGridBlock row;
    row.key = QStringLiteral("block-") + segmentKey;
    row.block = b;
    row.column = i;
    row.startSlot = segment.startSlot;
    row.endSlot = segment.endSlot;
    row.x = i * columnWidth + o.bandLeft + place.column * w;
    row.y = (a - S) * o.slotHeight;
    // The gap comes off the width only, so the left edges of side-by-side blocks stay evenly
    // spaced.
    row.width = w - o.blockGap;
    row.height = e * o.slotHeight;
    row.color = categoryColor(b.category);
    row.maxLines = e > 2 ? 2 : 1;
    const bool sleepLabel = isManagedSleepBlock(b) || isLegacyVoreSleepBlock(b);
    row.title = sleepLabel ? (in.isKorean ? QStringLiteral("수면") : QStringLiteral("Sleep")) : b.title;
    if (!sleepLabel && in.badgeFor) row.badge = in.badgeFor(b);
    // A legacy sleep block gets the sleep title but is not given the sleep kind by that, so it is
    // dragged and edited like an ordinary block.
    if (isManagedSleepBlock(b)) {
      row.kind = TimeGridBlockKind::sleep;
    } else {
      row.kind = segment.continuesFromPreviousDay ? TimeGridBlockKind::tapOnly : TimeGridBlockKind::draggable;
    }
    const double t = timeGridHandleHeight(row.height, in.narrow, o);
    // An edge at midnight in the middle of a block is not the block's own start or end, so it gets
    // no handle. A segment merely cut by S or E keeps its handles.
    row.topHandle = segment.continuesFromPreviousDay ? 0 : t;
    row.bottomHandle = segment.continuesToNextDay ? 0 : t;
    row.blockDay = PlannerDateUtils::toLocalCalendarDate(b.startAt);
    out.blocks.append(std::move(row));
  }

  // The current-time line.
  if (in.now) {
    const QDateTime local = in.now->toLocalTime();
    const int i = columnOf(local.date());
    // A fractional slot: 14:20 is 57.33. With S = 20, 11 px slots and a line height of 13, y is
    // 410.67 - 6 = 404.67.
    const double p = local.time().hour() * 4 + local.time().minute() / 15.0;
    if (i >= 0 && p >= S && p <= E) {
      out.timeLine = TimeGridRect{i,           i * columnWidth,  (p - S) * o.slotHeight - (o.timeLineHeight - 1) / 2,
                                  columnWidth, o.timeLineHeight, {}};
    }
  }
  return out;
}

// With the default options a wide window gives an 11 px segment 3.67 px, as the one-third cap
// beats 6. A narrow window gives a 44 px segment 13.2 px, below both 20 and the cap.
double timeGridHandleHeight(double segmentHeight, bool narrow, const TimeGridOptions& o) {
  const double wanted =
      narrow ? std::min(o.narrowHandleHeight, o.narrowHandleFraction * segmentHeight) : o.handleHeight;
  return std::min(wanted, o.handleMaxShare * segmentHeight);
}

// Points outside the grid go to the nearest cell. For seven columns in 900 px, slots 20..92 and 11
// px slots, the point (300, 25) gives column 2, slot 22.
TimeGridCell timeGridCellAt(double x, double y, double width, int columns, int startSlot, int endSlot,
                            const TimeGridOptions& options) {
  const int n = std::max(1, columns);
  const double columnWidth = width / n;
  const int column = columnWidth > 0 ? std::clamp(int(std::floor(x / columnWidth)), 0, n - 1) : 0;
  // The inner max keeps the upper bound from falling below the lower one when the range is empty,
  // which std::clamp does not allow.
  const int slot =
      std::clamp(startSlot + int(std::floor(y / options.slotHeight)), startSlot, std::max(startSlot, endSlot - 1));
  return {column, slot};
}

TimeGridRowFill timeGridRowFill(int slot) {
  if ((slot >= 16 && slot < 32) || (slot >= 48 && slot < 52) || (slot >= 68 && slot < 96))
    return TimeGridRowFill::muted;
  return slot % 2 == 0 ? TimeGridRowFill::even : TimeGridRowFill::odd;
}

TimeGridResize beginTimeGridResize(const PlannerTimeBlock& block, bool topEdge, const QDate& segmentDay,
                                   bool segmentContinuesFromPreviousDay, double pointerY, int endSlot) {
  const int a = localSlotOf(block.startAt);
  const QDate startDay = PlannerDateUtils::toLocalCalendarDate(block.startAt);
  // Example: a block from 22:00 (slot 88) with 12 slots, resized on the next day's segment, has o
  // = 8. Its minimum is 9, which leaves one slot after midnight, and with endSlot 92 its maximum
  // is 96.
  const int o = int(startDay.daysTo(segmentDay)) * 96 - a;
  const int duration = block.durationSlots();
  const int low = segmentContinuesFromPreviousDay ? o + 1 : 1;
  // Never below the present length, so starting a resize cannot shorten a block that already
  // passes the limit.
  const int high = std::max(duration, std::min(o + endSlot, 96));
  TimeGridResize r;
  r.blockId = block.id;
  r.topEdge = topEdge;
  r.startY = pointerY;
  r.originalStart = r.previewStart = a;
  r.originalDuration = r.previewDuration = duration;
  r.minDuration = std::min(low, high);
  r.maxDuration = high;
  return r;
}

bool updateTimeGridResize(TimeGridResize& r, double pointerY, int startSlot, const TimeGridOptions& options) {
  if (!r.active()) return false;
  // Measured from where the resize began, not from the last call, so rounding does not add up over
  // many moves. With 11 px slots, 17 px is two slots.
  const int delta = int(std::round((pointerY - r.startY) / options.slotHeight));
  if (r.topEdge) {
    const int end = r.originalStart + r.originalDuration;
    // A block that starts above the visible range may keep its start; others stop at the first
    // visible slot.
    const int lowest = std::min(startSlot, r.originalStart);
    // Leaves at least one slot and keeps the start on its own day. A block at 40 with 4 slots,
    // moved down by 6, stops at start 43 with length 1.
    const int highest = std::min(end - 1, 95);
    const int start = std::clamp(r.originalStart + delta, lowest, std::max(lowest, highest));
    const int duration = end - start;
    if (start == r.previewStart && duration == r.previewDuration) return false;
    r.previewStart = start;
    r.previewDuration = duration;
    return true;
  }
  const int duration = std::clamp(r.originalDuration + delta, r.minDuration, r.maxDuration);
  if (duration == r.previewDuration) return false;
  r.previewDuration = duration;
  return true;
}

}  // namespace tarvo
