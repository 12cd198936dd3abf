#pragma once

#include "features/stats/domain/stats_charts.h"

#include <QtQml/qqmlregistration.h>
#include <QColor>
#include <QQuickPaintedItem>

#include <vector>

namespace tarvo {

// What both charts of the statistics screen draw: the distribution (with labels and colours resolved),
// the available and the recorded minutes. A value the page state hands to the chart items.
class StatsChart {
  Q_GADGET
  QML_VALUE_TYPE(statsChart)
  Q_PROPERTY(int entryCount READ entryCount)
  Q_PROPERTY(double availableMinutes MEMBER availableMinutes)
  Q_PROPERTY(double recordedMinutes MEMBER recordedMinutes)

 public:
  std::vector<ChartEntry> entries;
  double availableMinutes = 0;
  double recordedMinutes = 0;

  int entryCount() const { return int(entries.size()); }
  bool operator==(const StatsChart&) const = default;
};

// The stacked bar: 22 px high with corners rounded by 6 px, the segments of stackedBarSegments.
class StackedBarItem : public QQuickPaintedItem {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(tarvo::StatsChart chart READ chart WRITE setChart NOTIFY chartChanged)
  Q_PROPERTY(QColor restColor READ restColor WRITE setRestColor NOTIFY restColorChanged)

 public:
  explicit StackedBarItem(QQuickItem* parent = nullptr);

  const StatsChart& chart() const { return chart_; }
  void setChart(const StatsChart& chart);
  QColor restColor() const { return restColor_; }
  void setRestColor(const QColor& color);

  // What paint() draws at the item's current width.
  std::vector<BarSegment> segments() const;

  void paint(QPainter* painter) override;

 signals:
  void chartChanged();
  void restColorChanged();

 private:
  StatsChart chart_;
  QColor restColor_;
};

// The pie in a square of pieSide(width) px, centred in the item's width, drawn from pieGeometry.
class PieChartItem : public QQuickPaintedItem {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(tarvo::StatsChart chart READ chart WRITE setChart NOTIFY chartChanged)
  Q_PROPERTY(QColor restColor READ restColor WRITE setRestColor NOTIFY restColorChanged)
  // The page colour the slices are drawn over (translucent slice colours are judged over it).
  Q_PROPERTY(QColor backdropColor READ backdropColor WRITE setBackdropColor NOTIFY backdropColorChanged)
  Q_PROPERTY(QString fontFamily READ fontFamily WRITE setFontFamily NOTIFY fontFamilyChanged)
  // The side of the pie's square for the current width (bind the item's height to it).
  Q_PROPERTY(double side READ side NOTIFY sideChanged)

 public:
  explicit PieChartItem(QQuickItem* parent = nullptr);

  const StatsChart& chart() const { return chart_; }
  void setChart(const StatsChart& chart);
  QColor restColor() const { return restColor_; }
  void setRestColor(const QColor& color);
  QColor backdropColor() const { return backdropColor_; }
  void setBackdropColor(const QColor& color);
  QString fontFamily() const { return fontFamily_; }
  void setFontFamily(const QString& family);
  double side() const { return pieSide(width()); }

  // What paint() draws, in the square's coordinates.
  std::vector<PieSliceGeometry> geometry() const;

  void paint(QPainter* painter) override;

 signals:
  void chartChanged();
  void restColorChanged();
  void backdropColorChanged();
  void fontFamilyChanged();
  void sideChanged();

 private:
  StatsChart chart_;
  QColor restColor_;
  QColor backdropColor_ = Qt::white;
  QString fontFamily_;
};

}  // namespace tarvo
