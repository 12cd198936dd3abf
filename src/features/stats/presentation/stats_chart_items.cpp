/*
 * Paints the statistics screen's stacked bar and pie from a StatsChart value. The setters store a
 * new input, signal the change and request a repaint, and ignore an equal value. Segments and
 * slices are not cached: paint() derives them from the stored inputs and the current width, so a
 * change of width needs a repaint too.
 */
#include "features/stats/presentation/stats_chart_items.h"

#include <QPainter>
#include <QPainterPath>

namespace tarvo {

StackedBarItem::StackedBarItem(QQuickItem* parent) : QQuickPaintedItem(parent) {
  setAntialiasing(true);
  setImplicitHeight(22);
  connect(this, &QQuickItem::widthChanged, this, [this] { update(); });
}

void StackedBarItem::setChart(const StatsChart& chart) {
  if (chart == chart_) return;
  chart_ = chart;
  emit chartChanged();
  update();
}

void StackedBarItem::setRestColor(const QColor& color) {
  if (color == restColor_) return;
  restColor_ = color;
  emit restColorChanged();
  update();
}

std::vector<BarSegment> StackedBarItem::segments() const {
  return stackedBarSegments(chart_.entries, chart_.availableMinutes, width(), restColor_);
}

void StackedBarItem::paint(QPainter* painter) {
  painter->setRenderHint(QPainter::Antialiasing, true);
  QPainterPath clip;
  clip.addRoundedRect(QRectF(0, 0, width(), height()), 6, 6);
  // The segments are plain rectangles, so the rounded corners come from this clip alone, and it
  // has to be set before they are filled.
  painter->setClipPath(clip);
  painter->setPen(Qt::NoPen);
  for (const BarSegment& s : segments()) painter->fillRect(QRectF(s.x, 0, s.width, height()), s.color);
}

PieChartItem::PieChartItem(QQuickItem* parent) : QQuickPaintedItem(parent) {
  setAntialiasing(true);
  // side is derived from the width and has no setter, so a height bound to it follows through this
  // signal.
  connect(this, &QQuickItem::widthChanged, this, [this] {
    emit sideChanged();
    update();
  });
}

void PieChartItem::setChart(const StatsChart& chart) {
  if (chart == chart_) return;
  chart_ = chart;
  emit chartChanged();
  update();
}

void PieChartItem::setRestColor(const QColor& color) {
  if (color == restColor_) return;
  restColor_ = color;
  emit restColorChanged();
  update();
}

void PieChartItem::setBackdropColor(const QColor& color) {
  if (color == backdropColor_) return;
  backdropColor_ = color;
  emit backdropColorChanged();
  update();
}

void PieChartItem::setFontFamily(const QString& family) {
  if (family == fontFamily_) return;
  fontFamily_ = family;
  emit fontFamilyChanged();
  update();
}

std::vector<PieSliceGeometry> PieChartItem::geometry() const {
  const auto slices = pieSlices(chart_.entries, chart_.availableMinutes, chart_.recordedMinutes, restColor_);
  return pieGeometry(slices, side(), backdropColor_, fontFamily_);
}

void PieChartItem::paint(QPainter* painter) {
  painter->setRenderHint(QPainter::Antialiasing, true);
  painter->setRenderHint(QPainter::TextAntialiasing, true);
  // The geometry counts from the square's own corner, so the painter is shifted to centre it: a
  // width of 300 with a side of 200 would move it by 50.
  painter->translate((width() - side()) / 2, 0);
  const std::vector<PieSliceGeometry> slices = geometry();
  QPen outline(Qt::white, 1.5);
  outline.setJoinStyle(Qt::RoundJoin);
  for (const PieSliceGeometry& s : slices) {
    painter->setPen(Qt::NoPen);
    painter->setBrush(s.color);
    painter->drawPath(s.path);
    // drawPath() fills as well as strokes, so without this the outline step would fill a
    // translucent slice a second time.
    painter->setBrush(Qt::NoBrush);
    painter->setPen(outline);
    painter->drawPath(s.path);
  }
  // Labels get a pass of their own so that no later slice or outline covers them.
  for (const PieSliceGeometry& s : slices) {
    if (!s.labelled) continue;
    painter->setFont(s.label.titleFont);
    painter->setPen(s.label.titleColor);
    for (const ChartTextLine& line : s.label.title) painter->drawText(line.origin, line.text);
    painter->setFont(s.label.shareFont);
    painter->setPen(s.label.shareColor);
    painter->drawText(s.label.share.origin, s.label.share.text);
  }
}

}  // namespace tarvo
