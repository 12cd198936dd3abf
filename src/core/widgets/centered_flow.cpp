/*
 * Arranges the visible children in lines from left to right, each line centred in the item's
 * width. A free function computes the placement from sizes alone; the item gathers those sizes and
 * applies the result in updatePolish(). Changes to children, spacing or width only request a
 * polish, so several of them before a frame share one layout pass. The total height is offered as
 * the implicit height.
 */
#include "core/widgets/centered_flow.h"

namespace tarvo {

// Results have the same indexes as sizes. Three children 40 wide with spacing 10 in a width of
// 100: two take 90 and start at x 5 and 55, the third would reach 140 and so starts the next line
// at x 30.
CenteredFlowPlacement centeredFlowPlacement(const QList<QSizeF>& sizes, qreal width, qreal spacing, qreal rowSpacing) {
  CenteredFlowPlacement placement;
  placement.positions.resize(sizes.size());
  placement.lineHeights.resize(sizes.size());
  // A hair of slack: children whose widths add up to the width exactly stay on one line.
  const qreal limit = width + 0.01;
  qreal y = 0;
  int start = 0;
  while (start < sizes.size()) {
    int end = start;
    qreal lineWidth = 0;
    qreal lineHeight = 0;
    while (end < sizes.size()) {
      const qreal next = lineWidth + (end > start ? spacing : 0) + sizes.at(end).width();
      // The first child of a line is accepted whatever its width, which keeps the loop advancing.
      // A child 120 wide in a width of 100 gets its own line at x -10.
      if (end > start && next > limit) break;
      lineWidth = next;
      lineHeight = qMax(lineHeight, sizes.at(end).height());
      ++end;
    }
    qreal x = (width - lineWidth) / 2;
    for (int i = start; i < end; ++i) {
      placement.positions[i] = QPointF(x, y);
      placement.lineHeights[i] = lineHeight;
      x += sizes.at(i).width() + spacing;
    }
    ++placement.lines;
    y += lineHeight;
    // Taken before the row spacing is added, so no gap follows the last line.
    placement.height = y;
    y += rowSpacing;
    start = end;
  }
  return placement;
}

CenteredFlow::CenteredFlow(QQuickItem* parent) : QQuickItem(parent) { setFlag(ItemHasContents, false); }

void CenteredFlow::setSpacing(qreal spacing) {
  // The added 1 is needed because qFuzzyCompare is relative and does not work against zero.
  if (qFuzzyCompare(spacing + 1, spacing_ + 1)) return;
  spacing_ = spacing;
  emit spacingChanged();
  polish();
}

void CenteredFlow::setRowSpacing(qreal spacing) {
  if (qFuzzyCompare(spacing + 1, rowSpacing_ + 1)) return;
  rowSpacing_ = spacing;
  emit spacingChanged();
  polish();
}

void CenteredFlow::setEqualHeights(bool equal) {
  if (equal == equalHeights_) return;
  equalHeights_ = equal;
  emit equalHeightsChanged();
  polish();
}

void CenteredFlow::itemChange(ItemChange change, const ItemChangeData& value) {
  QQuickItem::itemChange(change, value);
  if (change == ItemChildAddedChange) {
    watchChild(value.item);
    polish();
  } else if (change == ItemChildRemovedChange) {
    // Drops every connection made in watchChild(), so a child moved elsewhere no longer triggers
    // layouts here.
    disconnect(value.item, nullptr, this, nullptr);
    polish();
  }
}

void CenteredFlow::watchChild(QQuickItem* child) {
  connect(child, &QQuickItem::widthChanged, this, &QQuickItem::polish);
  connect(child, &QQuickItem::heightChanged, this, &QQuickItem::polish);
  connect(child, &QQuickItem::visibleChanged, this, &QQuickItem::polish);
  connect(child, &QQuickItem::implicitHeightChanged, this, [this] {
    if (equalHeights_) polish();
  });
}

void CenteredFlow::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) {
  QQuickItem::geometryChange(newGeometry, oldGeometry);
  // Height plays no part in the placement, so a height that follows the implicit height does not
  // start another pass.
  if (newGeometry.width() != oldGeometry.width()) polish();
}

void CenteredFlow::updatePolish() {
  QList<QQuickItem*> shown;
  QList<QSizeF> sizes;
  for (QQuickItem* child : childItems()) {
    if (!child->isVisible()) continue;
    shown << child;
    // Levelled children are measured by what they need, not by the height the flow gave them last.
    sizes << QSizeF(child->width(), equalHeights_ ? child->implicitHeight() : child->height());
  }
  const CenteredFlowPlacement placement = centeredFlowPlacement(sizes, width(), spacing_, rowSpacing_);
  for (int i = 0; i < shown.size(); ++i) {
    shown.at(i)->setPosition(placement.positions.at(i));
    // A changed height requests another polish through watchChild(). That pass measures implicit
    // heights again and settles as long as they do not depend on the height set here.
    if (equalHeights_) shown.at(i)->setHeight(placement.lineHeights.at(i));
  }
  setImplicitHeight(placement.height);
  if (placement.lines != lines_) {
    lines_ = placement.lines;
    emit linesChanged();
  }
}

}  // namespace tarvo
