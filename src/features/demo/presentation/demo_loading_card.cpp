/*
 * Paints a placeholder card, a tile, two text lines and a 3 × 3 grid of blocks, with a band of
 * light moving across it. One layout function serves both the item's implicit height and the
 * painting, so the two agree. The position t is set from outside through setT(); each real change
 * asks for a repaint, which rebuilds the whole picture.
 */
#include "features/demo/presentation/demo_loading_card.h"

#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace tarvo {
namespace {

QColor withAlpha(QColor color, qreal alpha) {
  color.setAlphaF(float(alpha));
  return color;
}

constexpr qreal kTile = 38;
constexpr qreal kProgress = 24;
constexpr qreal kBlockHeight = 34;
constexpr qreal kGap = 8;

}  // namespace

// Each row splits the width left after two gaps into twelfths, shared 3, 5 and 4. At width 256 a
// twelfth is 20, giving blocks of 60, 100 and 80 at x = 0, 68 and 176. The height is 174 at any
// width: 56 above the rows, three rows of 34 and two gaps of 8.
DemoBlueprintShapes demoBlueprintShapes(qreal width) {
  DemoBlueprintShapes s;
  s.tile = QRectF(0, 0, kTile, kTile);
  s.progress = QRectF(width - kProgress, (kTile - kProgress) / 2, kProgress, kProgress);
  const qreal linesLeft = kTile + 12;
  const qreal linesWidth = qMax<qreal>(0, width - linesLeft - 12 - kProgress);
  const qreal linesTop = (kTile - (10 + 8 + 7)) / 2;
  s.lines[0] = QRectF(linesLeft, linesTop, 0.64 * linesWidth, 10);
  s.lines[1] = QRectF(linesLeft, linesTop + 18, 0.42 * linesWidth, 7);
  const qreal unit = qMax<qreal>(0, width - 2 * kGap) / 12;
  const qreal shares[3] = {3, 5, 4};
  qreal y = kTile + 18;
  for (int row = 0; row < 3; ++row) {
    qreal x = 0;
    for (int col = 0; col < 3; ++col) {
      s.blocks[row * 3 + col] = QRectF(x, y, shares[col] * unit, kBlockHeight);
      x += shares[col] * unit + kGap;
    }
    y += kBlockHeight + (row < 2 ? kGap : 0);
  }
  s.height = y;
  return s;
}

QLineF demoSweepLine(const QRectF& box, qreal t) {
  // Maps t from 0..1 to -1..1, where -1 and 1 are the box's edges. The line is one box width long
  // and its middle lies at x = t × width, so the brightest stop starts on the left edge and ends
  // on the right one.
  const qreal s = 2 * t - 1;
  auto at = [&box](qreal ax, qreal ay) {
    return QPointF(box.left() + (ax + 1) / 2 * box.width(), box.top() + (ay + 1) / 2 * box.height());
  };
  return QLineF(at(s - 1, -0.4), at(s + 1, 0.4));
}

void paintDemoBlueprint(QPainter& painter, qreal width, const DemoBlueprintColors& colors, qreal t) {
  const DemoBlueprintShapes shapes = demoBlueprintShapes(width);
  const QSize size(int(std::ceil(width)), int(std::ceil(shapes.height)));
  if (size.isEmpty()) return;
  // The sweep is blended on a separate transparent layer; painted straight onto the target, it
  // would also lighten whatever already lies behind the card.
  QImage layer(size, QImage::Format_ARGB32_Premultiplied);
  layer.fill(Qt::transparent);
  {
    // The inner scope ends this painter before the layer is drawn onto the target.
    QPainter p(&layer);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(withAlpha(colors.primary, 0.20));
    p.drawRoundedRect(shapes.tile, 10, 10);
    p.setBrush(withAlpha(colors.primary, 0.24));
    p.drawRoundedRect(shapes.lines[0], 5, 5);
    p.setBrush(withAlpha(colors.outline, 0.24));
    p.drawRoundedRect(shapes.lines[1], 3.5, 3.5);
    const QColor columns[3] = {colors.primary, colors.secondary,
                               colors.tertiary.isValid() ? colors.tertiary : colors.secondary};
    for (int i = 0; i < 9; ++i) {
      const QColor c = columns[i % 3];
      p.setBrush(withAlpha(c, 0.14));
      p.setPen(QPen(withAlpha(c, 0.18), 1));
      // The half-pixel inset keeps the 1 px border inside the block.
      p.drawRoundedRect(shapes.blocks[i].adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    }
    // The sweep, only over what the skeleton drew.
    const QLineF line = demoSweepLine(QRectF(QPointF(0, 0), QSizeF(size)), t);
    QLinearGradient sweep(line.p1(), line.p2());
    sweep.setColorAt(0.18, QColor(255, 255, 255, int(0.04 * 255)));
    sweep.setColorAt(0.5, QColor(255, 255, 255, int((colors.dark ? 0.22 : 0.50) * 255)));
    sweep.setColorAt(0.82, QColor(255, 255, 255, int(0.04 * 255)));
    p.setCompositionMode(QPainter::CompositionMode_SourceAtop);
    p.setPen(Qt::NoPen);
    p.fillRect(QRectF(QPointF(0, 0), QSizeF(size)), sweep);
  }
  painter.drawImage(QPointF(0, 0), layer);
}

DemoLoadingBlueprint::DemoLoadingBlueprint(QQuickItem* parent) : QQuickPaintedItem(parent) {
  connect(this, &QQuickItem::widthChanged, this, &DemoLoadingBlueprint::relayout);
  connect(this, &DemoLoadingBlueprint::colorsChanged, this, [this] { update(); });
  relayout();
}

void DemoLoadingBlueprint::relayout() {
  setImplicitHeight(demoBlueprintShapes(width()).height);
  update();
}

void DemoLoadingBlueprint::setT(qreal t) {
  // qFuzzyCompare compares relative to size and is of little use near 0, so both values are
  // shifted by 1.
  if (qFuzzyCompare(t + 1, t_ + 1)) return;
  t_ = t;
  emit tChanged();
  update();
}

void DemoLoadingBlueprint::setDark(bool dark) {
  if (dark == dark_) return;
  dark_ = dark;
  emit colorsChanged();
  update();
}

void DemoLoadingBlueprint::paint(QPainter* painter) {
  paintDemoBlueprint(*painter, width(), {primary_, secondary_, tertiary_, outline_, dark_}, t_);
}

}  // namespace tarvo
