#pragma once

// The seven-day sleep chart of the sleep monitor and the ring of the week's average, both painted items.
// sleepChartGeometry() computes everything the chart draws; the item only paints it. The item is wider
// than the chart by `sideMargin` on each side, so the labels centred on the first and last points stay
// inside it, and its implicit height reaches below the chart's `chartHeight` as far as its labels hang
// (the selected day's label has a second line), so that none of them is cut off.
//
//   SleepChartItem { width: parent.width; chartHeight: 80; height: implicitHeight; sideMargin: 14
//                    values: state.sevenDayValues; labels: state.chartLabels; lineColor: ...; gridColor: ... }
//   SleepRingItem { width: 50; height: 50; progress: state.ringProgress; trackColor: ...; arcColor: ... }

#include <QtQml/qqmlregistration.h>
#include <QColor>
#include <QFont>
#include <QList>
#include <QPointF>
#include <QQuickPaintedItem>
#include <QRectF>
#include <QSizeF>
#include <QStringList>

#include <utility>

namespace tarvo {

// Geometry of a chart of W × H: plot height h = H − 25, step s = W ÷ 6 whatever the count, baseline
// H − 20, scale top m = max(8, largest) × 1.1, point i at (i × s, h − v ÷ m × h + 5). Guide lines at 4 and
// 8 hours when they lie between the top and the baseline; one cubic curve per following point with the
// control points half a step after the previous point and half a step before this one. The labels start
// 6 px under the baseline, clear of the dots and the line of a night of 0 hours. Nothing for no values.
struct SleepChartGeometry {
  QList<QPointF> points;
  QList<std::pair<QPointF, QPointF>> controls;  // controls[i - 1]: the curve into point i
  QList<double> guideLines;                     // y of the 4-hour and 8-hour lines shown
  double plotHeight = 0;
  double step = 0;
  double baseline = 0;
  double scaleTop = 0;
  QList<QPointF> labelAnchors;  // centre x and top y of each label
};
SleepChartGeometry sleepChartGeometry(const QList<double>& values, double width, double height);
// Where the labels of a chart `height` high start: 6 px under its baseline.
double sleepChartLabelTop(double height);
// The box of a label of `size` at its anchor (centred under the point), moved inwards where it would pass
// the item's edge: the chart of `width` plus `sideMargin` on each side.
QRectF sleepChartLabelBox(QPointF anchor, QSizeF size, double width, double sideMargin);
// The font of a label: the selected day's (the last) 9 px bold, the others 7 px.
QFont sleepChartLabelFont(const QString& family, bool last);

class SleepChartItem : public QQuickPaintedItem {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QList<double> values MEMBER values_ NOTIFY changed)
  Q_PROPERTY(QStringList labels MEMBER labels_ NOTIFY changed)
  Q_PROPERTY(QColor lineColor MEMBER lineColor_ NOTIFY changed)
  Q_PROPERTY(QColor fillTopColor MEMBER fillTopColor_ NOTIFY changed)
  Q_PROPERTY(QColor fillBottomColor MEMBER fillBottomColor_ NOTIFY changed)
  Q_PROPERTY(QColor gridColor MEMBER gridColor_ NOTIFY changed)
  Q_PROPERTY(double sideMargin MEMBER sideMargin_ NOTIFY changed)
  // The height the chart is laid out on (plot, baseline and where the labels start); 0: the item's height.
  Q_PROPERTY(double chartHeight MEMBER chartHeight_ NOTIFY changed)
  Q_PROPERTY(QString fontFamily MEMBER fontFamily_ NOTIFY changed)

 public:
  explicit SleepChartItem(QQuickItem* parent = nullptr);
  void paint(QPainter* painter) override;

 signals:
  void changed();

 private:
  void updateImplicitHeight();

  QList<double> values_;
  QStringList labels_;
  QColor lineColor_, fillTopColor_, fillBottomColor_, gridColor_;
  double sideMargin_ = 0;
  double chartHeight_ = 0;
  QString fontFamily_;
};

class SleepRingItem : public QQuickPaintedItem {
  Q_OBJECT
  QML_ELEMENT
  // Filled share of the ring, 0 to 1.
  Q_PROPERTY(double progress MEMBER progress_ NOTIFY changed)
  Q_PROPERTY(double strokeWidth MEMBER strokeWidth_ NOTIFY changed)
  Q_PROPERTY(QColor trackColor MEMBER trackColor_ NOTIFY changed)
  Q_PROPERTY(QColor arcColor MEMBER arcColor_ NOTIFY changed)

 public:
  explicit SleepRingItem(QQuickItem* parent = nullptr);
  void paint(QPainter* painter) override;

 signals:
  void changed();

 private:
  double progress_ = 0;
  double strokeWidth_ = 4;
  QColor trackColor_, arcColor_;
};

}  // namespace tarvo
