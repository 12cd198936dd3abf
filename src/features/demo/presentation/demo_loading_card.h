#pragma once

// The demo start screen's loading card: the skeleton of a planner (a header tile, two lines, three rows of
// three blocks) with a highlight that sweeps across it once per animation cycle. The sweep lights only the
// skeleton's own pixels (it is composed "source atop" the skeleton), never the card behind it.

#include <QtQml/qqmlregistration.h>
#include <QColor>
#include <QQuickPaintedItem>
#include <QRectF>

class QPainter;

namespace tarvo {

struct DemoBlueprintColors {
  QColor primary;
  QColor secondary;
  QColor tertiary;
  QColor outline;
  bool dark = false;
};

// The skeleton's shapes inside a content box `width` wide: the header tile, the two lines, the nine blocks.
struct DemoBlueprintShapes {
  QRectF tile;
  QRectF lines[2];
  QRectF progress;  // where the progress indicator goes
  QRectF blocks[9];
  qreal height = 0;
};
DemoBlueprintShapes demoBlueprintShapes(qreal width);

// The sweep's line across `box` at t (0..1): from the alignment (s - 1, -0.4) to (s + 1, 0.4), s = 2t - 1.
QLineF demoSweepLine(const QRectF& box, qreal t);

// Paints the skeleton with the sweep at t into a transparent device `width` wide.
void paintDemoBlueprint(QPainter& painter, qreal width, const DemoBlueprintColors& colors, qreal t);

class DemoLoadingBlueprint : public QQuickPaintedItem {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(qreal t READ t WRITE setT NOTIFY tChanged)
  Q_PROPERTY(bool dark READ dark WRITE setDark NOTIFY colorsChanged)
  Q_PROPERTY(QColor primary MEMBER primary_ NOTIFY colorsChanged)
  Q_PROPERTY(QColor secondary MEMBER secondary_ NOTIFY colorsChanged)
  Q_PROPERTY(QColor tertiary MEMBER tertiary_ NOTIFY colorsChanged)
  Q_PROPERTY(QColor outline MEMBER outline_ NOTIFY colorsChanged)

 public:
  explicit DemoLoadingBlueprint(QQuickItem* parent = nullptr);
  qreal t() const { return t_; }
  void setT(qreal t);
  bool dark() const { return dark_; }
  void setDark(bool dark);
  void paint(QPainter* painter) override;

 signals:
  void tChanged();
  void colorsChanged();

 private:
  void relayout();

  qreal t_ = 0;
  bool dark_ = false;
  QColor primary_, secondary_, tertiary_, outline_;
};

}  // namespace tarvo
