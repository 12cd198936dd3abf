/*
 * Turns a list of hours into points, curve controls and guide lines, then paints them as a filled
 * curve with dots and labels; a second item paints a ring filled to a share. The chart's geometry
 * depends only on the values and the size, so painting just reads it. The implicit height and the
 * paint pass take label fonts, sizes and tops from the same functions, which keeps the measured
 * height and the drawn text in agreement.
 */
#include "features/daily/presentation/sleep_chart_item.h"

#include <QFont>
#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace tarvo {

SleepChartGeometry sleepChartGeometry(const QList<double>& values, double W, double H) {
  SleepChartGeometry g;
  // The largest element of an empty list cannot be dereferenced, so no values give an empty
  // geometry, which paint() takes as nothing to draw.
  if (values.isEmpty()) return g;
  g.plotHeight = H - 25;
  g.step = W / 6;
  g.baseline = g.plotHeight + 5;
  // With H = 80 and a largest value of 6, the scale top is 8.8 and the plot 55 high, so 8 hours
  // falls at y = 10 and 4 hours at y = 35.
  g.scaleTop = std::max(8.0, *std::max_element(values.begin(), values.end())) * 1.1;
  const auto yOf = [&](double v) { return g.plotHeight - v / g.scaleTop * g.plotHeight + 5; };
  for (const double hours : {4.0, 8.0}) {
    const double y = yOf(hours);
    if (y >= 0 && y <= g.baseline) g.guideLines.append(y);
  }
  for (int i = 0; i < values.size(); ++i) {
    g.points.append({i * g.step, yOf(values[i])});
    g.labelAnchors.append({i * g.step, sleepChartLabelTop(H)});
    if (i > 0) {
      const QPointF& a = g.points[i - 1];
      const QPointF& b = g.points[i];
      // Each control point shares its end point's y, so the curve is level at the points and never
      // swings past the two values it joins.
      g.controls.append({{a.x() + g.step / 2, a.y()}, {b.x() - g.step / 2, b.y()}});
    }
  }
  return g;
}

double sleepChartLabelTop(double H) { return (H - 20) + 6; }  // the baseline, then 6 px

QRectF sleepChartLabelBox(QPointF anchor, QSizeF size, double width, double sideMargin) {
  // std::clamp needs its upper bound no lower than its lower one; the inner max keeps that for a
  // label wider than the item. For width 300, margin 14 and a 40 px label at x = 300, the wanted
  // left of 280 becomes 274.
  const double left =
      std::clamp(anchor.x() - size.width() / 2, -sideMargin, std::max(-sideMargin, width + sideMargin - size.width()));
  return QRectF(QPointF(left, anchor.y()), size);
}

QFont sleepChartLabelFont(const QString& family, bool last) {
  QFont font(family);
  font.setPixelSize(last ? 9 : 7);
  font.setBold(last);
  return font;
}

namespace {

// The size of a label as drawn: its lines centred, one under the other.
QSizeF labelSize(const QFont& font, const QString& text) {
  return QFontMetricsF(font).boundingRect(QRectF(0, 0, 1000, 1000), Qt::AlignHCenter | Qt::AlignTop, text).size();
}

QColor withAlpha(QColor c, double alpha) {
  // Scales the alpha the colour already has, so a translucent line colour gets fainter still.
  c.setAlphaF(c.alphaF() * alpha);
  return c;
}

}  // namespace

SleepChartItem::SleepChartItem(QQuickItem* parent) : QQuickPaintedItem(parent) {
  setAntialiasing(true);
  setAcceptedMouseButtons(Qt::NoButton);
  connect(this, &SleepChartItem::changed, this, [this] {
    updateImplicitHeight();
    update();
  });
}

void SleepChartItem::updateImplicitHeight() {
  // Also before the values arrive, so that the card keeps its height when they do.
  double bottom = chartHeight_;
  for (int k = 0; k < labels_.size(); ++k)
    bottom = std::max(bottom, sleepChartLabelTop(chartHeight_) +
                                  labelSize(sleepChartLabelFont(fontFamily_, k == labels_.size() - 1), labels_[k]).height());
  setImplicitHeight(std::ceil(bottom));
}

void SleepChartItem::paint(QPainter* painter) {
  const double W = width() - 2 * sideMargin_;
  const double H = chartHeight_ > 0 ? chartHeight_ : height();
  const SleepChartGeometry g = sleepChartGeometry(values_, W, H);
  if (g.points.isEmpty()) return;
  painter->setRenderHint(QPainter::Antialiasing);
  painter->translate(sideMargin_, 0);

  painter->setPen(QPen(gridColor_, 0.5));
  for (const double y : g.guideLines) painter->drawLine(QPointF(0, y), QPointF(W, y));

  QPainterPath curve(g.points.first());
  for (int i = 1; i < g.points.size(); ++i)
    curve.cubicTo(g.controls[i - 1].first, g.controls[i - 1].second, g.points[i]);
  QPainterPath area(QPointF(g.points.first().x(), g.baseline));
  area.lineTo(g.points.first());
  area.connectPath(curve);
  area.lineTo(QPointF(g.points.last().x(), g.baseline));
  area.closeSubpath();
  // The gradient stops 5 px above the baseline; the strip below it keeps the bottom colour.
  QLinearGradient gradient(QPointF(0, 0), QPointF(0, g.plotHeight));
  gradient.setColorAt(0, fillTopColor_);
  gradient.setColorAt(1, fillBottomColor_);
  painter->fillPath(area, gradient);

  QPen line(lineColor_, 2);
  line.setCapStyle(Qt::RoundCap);
  painter->setPen(line);
  painter->setBrush(Qt::NoBrush);
  painter->drawPath(curve);

  painter->setPen(QPen(withAlpha(lineColor_, 0.4), 1));
  painter->drawLine(QPointF(g.points.last().x(), g.baseline), g.points.last());

  painter->setPen(Qt::NoPen);
  for (int i = 0; i < g.points.size(); ++i) {
    const bool last = i == g.points.size() - 1;
    painter->setBrush(withAlpha(lineColor_, last ? 0.5 : 0.3));
    painter->drawEllipse(g.points[i], last ? 6.0 : 4.5, last ? 6.0 : 4.5);
    painter->setBrush(lineColor_);
    painter->drawEllipse(g.points[i], last ? 3.0 : 2.0, last ? 3.0 : 2.0);
  }

  for (int k = 0; k < labels_.size() && k < g.labelAnchors.size(); ++k) {
    const bool last = k == labels_.size() - 1;
    const QFont font = sleepChartLabelFont(fontFamily_, last);
    painter->setFont(font);
    painter->setPen(last ? lineColor_ : withAlpha(lineColor_, 0.5));
    const QRectF at = sleepChartLabelBox(g.labelAnchors[k], labelSize(font, labels_[k]), W, sideMargin_);
    painter->drawText(at, Qt::AlignHCenter | Qt::AlignTop, labels_[k]);
  }
}

SleepRingItem::SleepRingItem(QQuickItem* parent) : QQuickPaintedItem(parent) {
  setAntialiasing(true);
  setAcceptedMouseButtons(Qt::NoButton);
  connect(this, &SleepRingItem::changed, this, [this] { update(); });
}

void SleepRingItem::paint(QPainter* painter) {
  painter->setRenderHint(QPainter::Antialiasing);
  const double inset = strokeWidth_ / 2;
  // A pen is centred on its outline, so half the stroke is kept free on each side: a 50 px item
  // with a stroke of 4 gets a 46 px box.
  const QRectF box(inset, inset, width() - strokeWidth_, height() - strokeWidth_);
  painter->setPen(QPen(trackColor_, strokeWidth_));
  painter->drawEllipse(box);
  const double share = std::clamp(progress_, 0.0, 1.0);
  if (share <= 0) return;
  QPen arc(arcColor_, strokeWidth_);
  arc.setCapStyle(Qt::RoundCap);
  painter->setPen(arc);
  // Qt counts arc angles in sixteenths of a degree, counter-clockwise from three o'clock: 90 * 16
  // starts at the top and the minus sign runs clockwise. A share of 0.75 spans -4320.
  painter->drawArc(box, 90 * 16, -int(std::lround(share * 360 * 16)));
}

}  // namespace tarvo
