#pragma once

#include <QtQml/qqmlregistration.h>
#include <QColor>
#include <QPointF>
#include <QQuickPaintedItem>
#include <QRectF>

class QPainter;

namespace tarvo {

// The account button's glyph on a canvas of width w and height h, with c = (w/2, h/2) and r = w/2 - 1:
// an outer circle (c, r, stroke 1.5), a head (centre (w/2, h/2 - 0.15 r), radius 0.3 r, stroke 1.2) and
// the shoulders, the upper half of the ellipse in the rectangle (w/2 - 0.5 r, h/2 + 0.1 r) to
// (w/2 + 0.5 r, h/2 + 0.9 r), from its left end over the top to its right end (an arc of 3.14 rad, not
// pi), stroke 1.2. Nothing is filled.
struct UserIconGeometry {
  QPointF centre;
  qreal outerRadius = 0;
  qreal outerStroke = 1.5;
  QPointF headCentre;
  qreal headRadius = 0;
  qreal headStroke = 1.2;
  QRectF shoulders;
  // In QPainterPath::arcTo's terms: degrees, counter-clockwise on the screen.
  qreal shouldersStartDegrees = 0;
  qreal shouldersSweepDegrees = 0;
  qreal shouldersStroke = 1.2;
};

UserIconGeometry userIconGeometry(qreal width, qreal height);
void paintUserIcon(QPainter& painter, const UserIconGeometry& geometry, const QColor& color);

// The glyph as an item: UserIconPainter { width: 24; height: 24; color: ... }. It repaints only when the
// colour (or the size) changes.
class UserIconPainter : public QQuickPaintedItem {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)

 public:
  explicit UserIconPainter(QQuickItem* parent = nullptr);

  QColor color() const { return color_; }
  void setColor(const QColor& color);
  void paint(QPainter* painter) override;

 signals:
  void colorChanged();

 private:
  QColor color_ = Qt::black;
};

}  // namespace tarvo
