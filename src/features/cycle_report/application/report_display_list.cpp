/*
 * Builds, places and moves the items of a page's display list.
 */
#include "features/cycle_report/application/report_display_list.h"

namespace tarvo {

// Qt applies the last call first: scale, turn, then move. With scaleX 0.5, vertical and origin
// (100, 200), the point (10, 0) becomes (5, 0), (0, 5), then (100, 205).
QTransform textTransform(const DisplayText& text) {
  QTransform t;
  t.translate(text.origin.x(), text.origin.y());
  if (text.vertical) t.rotate(90);
  t.scale(text.scaleX, 1);
  return t;
}

void appendMoved(std::vector<DisplayItem>& out, const std::vector<DisplayItem>& items, QPointF by) {
  // Each item is copied, so the source list can be placed again elsewhere.
  for (DisplayItem item : items) {
    if (auto* t = std::get_if<DisplayText>(&item)) t->origin += by;
    if (auto* p = std::get_if<DisplayPicture>(&item)) p->rect.translate(by);
    if (auto* s = std::get_if<DisplayShape>(&item)) s->path.translate(by);
    out.emplace_back(std::move(item));
  }
}

DisplayShape rectShape(const QRectF& rect, const QColor& fill, double radius, const QString& role) {
  DisplayShape shape;
  if (radius > 0) {
    shape.path.addRoundedRect(rect, radius, radius);
  } else {
    shape.path.addRect(rect);
  }
  shape.fill = fill;
  shape.role = role;
  return shape;
}

}  // namespace tarvo
