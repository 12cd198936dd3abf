#pragma once

// Geometry of a time grid of 15-minute slots (the weekly grid and the day grid): one column per shown day,
// one row per slot from the first visible slot S to the end slot E, the block segments of the shown days
// side by side where they overlap, translucent overlays and the current-time line. Pure: the grid model
// hands the result to QML, which places it as is.
//
//   TimeGridOptions weekly;                         // 11 px a slot, band 18 px after the column's left edge
//   TimeGridOptions daily{.slotHeight = 13, ...};   // the day grid's own constants
//   TimeGridInput in{.blocks = blocks, .days = days, .startSlot = 20, .endSlot = 92, .width = 900};
//   TimeGridLayout out = layoutTimeGrid(in, weekly);

#include "data/models/planner_time_block.h"

#include <QColor>
#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace tarvo {

struct TimeGridOptions {
  double slotHeight = 11;
  // Blocks and overlays stand in the band from bandLeft after the column's left edge to bandRight before
  // its right edge.
  double bandLeft = 18;
  double bandRight = 4;
  // Taken off each block's width after the columns are shared out (the gap between side-by-side blocks).
  double blockGap = 0;
  // Resize handles: handleHeight; on a narrow window narrowHandleHeight, or narrowHandleFraction of the
  // segment's height when that is smaller. Either way a strip is never more than handleMaxShare of the
  // segment's height, so the middle of the shortest block is still there to tap and drag.
  double handleHeight = 6;
  double narrowHandleHeight = 20;
  double narrowHandleFraction = 0.3;
  double handleMaxShare = 1.0 / 3;
  // The resize strips stand this far in from the block's left and right edges.
  double handleInset = 0;
  // The current-time line's height (the line is centred in it).
  double timeLineHeight = 13;
};

// A block being resized: drawn from `startSlot` of its own start day for `durationSlots`.
struct TimeGridResizePreview {
  QString blockId;
  int startSlot = 0;
  int durationSlots = 1;
};

// A translucent overlay from slot `fromSlot` to `toSlot` of a column (sleep).
struct TimeGridOverlaySpan {
  int column = 0;
  int fromSlot = 0;
  int toSlot = 0;
  QString label;
};

struct TimeGridInput {
  QList<PlannerTimeBlock> blocks;
  QList<QDate> days;  // shown days, in order
  int startSlot = 20;
  int endSlot = 92;
  double width = 0;
  bool narrow = false;
  bool isKorean = false;
  std::optional<TimeGridResizePreview> preview;
  QList<TimeGridOverlaySpan> overlays;
  // The priority badge of an ordinary block ("P1", "P2", "P3" or empty); none when not given.
  std::function<QString(const PlannerTimeBlock&)> badgeFor;
  // The present moment, for the time line; none: no line.
  std::optional<QDateTime> now;
};

// What the interaction layer over a block does.
enum class TimeGridBlockKind {
  sleep,      // a managed sleep block: a tap opens the night's sleep dialog
  draggable,  // the block's first segment: drag to move or copy, tap to edit
  tapOnly,    // a later segment of a block crossing midnight: tap to edit
};

struct TimeGridBlock {
  QString key;  // "block-" + segment key
  PlannerTimeBlock block;
  int column = 0;
  int startSlot = 0;  // the segment's own slots on its day
  int endSlot = 1;
  double x = 0, y = 0, width = 0, height = 0;
  QColor color;
  QString title;
  QString badge;
  int maxLines = 1;
  TimeGridBlockKind kind = TimeGridBlockKind::draggable;
  double topHandle = 0;     // height of the top resize strip; 0 when the segment continues from the day before
  double bottomHandle = 0;  // the same at the bottom
  QDate blockDay;           // local day of the block's start (the night of a sleep block)
};

struct TimeGridRect {
  int column = 0;
  double x = 0, y = 0, width = 0, height = 0;
  QString label;
};

struct TimeGridLayout {
  QList<TimeGridBlock> blocks;
  QList<TimeGridRect> overlays;
  std::optional<TimeGridRect> timeLine;
  double height = 0;
  double columnWidth = 0;
};

TimeGridLayout layoutTimeGrid(const TimeGridInput& input, const TimeGridOptions& options = {});

// Height of each resize strip on a segment `segmentHeight` px tall (see TimeGridOptions). The strips at the
// top and the bottom together never cover the whole segment.
double timeGridHandleHeight(double segmentHeight, bool narrow, const TimeGridOptions& options = {});

// The cell under a point of the grid: column (clamped to the shown days) and slot (clamped to S..E-1).
struct TimeGridCell {
  int column = 0;
  int slot = 0;
  bool operator==(const TimeGridCell&) const = default;
};
TimeGridCell timeGridCellAt(double x, double y, double width, int columns, int startSlot, int endSlot,
                            const TimeGridOptions& options = {});

// Cells of the grid as drawn by the painted cell layer: fill class and top border of each slot row.
enum class TimeGridRowFill { muted, even, odd };
// Slots 16..31, 48..51 and 68..95 (04:00-08:00, 12:00-13:00, 17:00-24:00) are muted; else by parity.
TimeGridRowFill timeGridRowFill(int slot);

// Resize of a block by one of its edges, in whole slots of the grid's slot height. The top edge moves the
// start and keeps the end; the bottom edge keeps the start and changes the length within [min, max].
struct TimeGridResize {
  QString blockId;  // empty: no resize
  bool topEdge = false;
  double startY = 0;  // global pointer y when the resize began
  int originalStart = 0;
  int originalDuration = 1;
  int previewStart = 0;
  int previewDuration = 1;
  int minDuration = 1;
  int maxDuration = 96;

  bool active() const { return !blockId.isEmpty(); }
  TimeGridResizePreview preview() const { return {blockId, previewStart, previewDuration}; }
};

// Starts a resize on `segment` of `block`: its start slot a on its own start day, o = the slots from the
// block's start to the segment day's midnight, a minimum length of o + 1 on a segment that continues from
// the day before (else 1) and a maximum of max(length, min(o + endSlot, 96)).
TimeGridResize beginTimeGridResize(const PlannerTimeBlock& block, bool topEdge, const QDate& segmentDay,
                                   bool segmentContinuesFromPreviousDay, double pointerY, int endSlot);
// Follows the pointer: the whole slots moved (rounded half away from zero). Returns whether the preview
// changed. The top edge stays within [min(startSlot, original start), min(end - 1, 95)].
bool updateTimeGridResize(TimeGridResize& resize, double pointerY, int startSlot, const TimeGridOptions& options = {});

}  // namespace tarvo
