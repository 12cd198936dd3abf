/*
 * Draws the user glyph in two steps: userIconGeometry() turns the item's size into circles and an
 * arc, and paintUserIcon() strokes them in one colour. The item works the geometry out anew at
 * each paint, so a new size needs no stored state.
 */
#include "features/home/presentation/user_icon_painter.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace tarvo {
namespace {

// The arc is drawn from angle 3.14 rad over 3.14 rad, clockwise on the screen (3.14, not pi).
constexpr qreal kArcRadians = 3.14;

qreal degrees(qreal radians) { return radians * 180.0 / M_PI; }

}  // namespace

UserIconGeometry userIconGeometry(qreal w, qreal h) {
  UserIconGeometry g;
  // The 1 leaves room for half of the 1.5 stroke. At 24 x 24, r is 11, the head has radius 3.3
  // around (12, 10.35), and the shoulders' rectangle runs from (6.5, 13.1) to (17.5, 21.9).
  const qreal r = w / 2 - 1;
  g.centre = QPointF(w / 2, h / 2);
  g.outerRadius = r;
  g.headCentre = QPointF(w / 2, h / 2 - 0.15 * r);
  g.headRadius = 0.3 * r;
  g.shoulders = QRectF(QPointF(w / 2 - 0.5 * r, h / 2 + 0.1 * r), QPointF(w / 2 + 0.5 * r, h / 2 + 0.9 * r));
  // Clockwise on the screen is the negative direction of arcTo.
  g.shouldersStartDegrees = -degrees(kArcRadians);
  g.shouldersSweepDegrees = -degrees(kArcRadians);
  return g;
}

void paintUserIcon(QPainter& painter, const UserIconGeometry& g, const QColor& color) {
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setBrush(Qt::NoBrush);
  QPen pen(color);
  pen.setCapStyle(Qt::FlatCap);

  pen.setWidthF(g.outerStroke);
  // The painter keeps its own copy of the pen, so it is set again after each change of width.
  painter.setPen(pen);
  painter.drawEllipse(g.centre, g.outerRadius, g.outerRadius);

  pen.setWidthF(g.headStroke);
  painter.setPen(pen);
  painter.drawEllipse(g.headCentre, g.headRadius, g.headRadius);

  QPainterPath shoulders;
  // Without this move, arcTo would first draw a line from the path's origin to the arc.
  shoulders.arcMoveTo(g.shoulders, g.shouldersStartDegrees);
  shoulders.arcTo(g.shoulders, g.shouldersStartDegrees, g.shouldersSweepDegrees);
  pen.setWidthF(g.shouldersStroke);
  painter.setPen(pen);
  painter.drawPath(shoulders);
}

UserIconPainter::UserIconPainter(QQuickItem* parent) : QQuickPaintedItem(parent) {
  setImplicitSize(24, 24);
  setAntialiasing(true);
}

void UserIconPainter::setColor(const QColor& color) {
  if (color == color_) return;
  color_ = color;
  update();
  emit colorChanged();
}

void UserIconPainter::paint(QPainter* painter) { paintUserIcon(*painter, userIconGeometry(width(), height()), color_); }

}  // namespace tarvo
