#pragma once

// Where a pointer takes hold of a block on a time grid (the segment item named by its key): the middle of its
// top or bottom resize handle, as the grid lays the handles out (topHandle / bottomHandle high, across the
// block's middle).
//
//   ui.press(blockEdge(ui, segment, BlockEdge::bottom));

#include "support/ui_harness.h"

#include <QPointF>
#include <QQuickItem>

namespace tarvo::testing {

enum class BlockEdge { top, bottom };

// The handle's height on `segment` (0: that edge has no handle, as on a segment continued from another day).
inline double blockHandle(QQuickItem* segment, BlockEdge edge) {
  return segment->property(edge == BlockEdge::top ? "topHandle" : "bottomHandle").toDouble();
}

inline QPointF blockEdge(UiHarness& ui, QQuickItem* segment, BlockEdge edge) {
  const double handle = blockHandle(segment, edge);
  const double y = edge == BlockEdge::top ? handle / 2 : segment->height() - handle / 2;
  return ui.toWindow(segment, QPointF(segment->width() / 2, y));
}

}  // namespace tarvo::testing
