#pragma once

#include <QColor>
#include <QFont>
#include <QPainterPath>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QStringList>

#include <vector>

namespace tarvo {

// One key of a chart with its minutes and how it is drawn.
struct ChartEntry {
  QString key;
  QString label;
  double minutes = 0;
  QColor color;
  bool operator==(const ChartEntry&) const = default;
};

// ---- stacked bar -----------------------------------------------------------------------------------

struct BarSegment {
  double x = 0;
  double width = 0;
  QColor color;
  bool operator==(const BarSegment&) const = default;
};

// The bar's segments from the left: the entries largest first, each as wide as its share of the available
// minutes, then the rest of the available time (when above 0) in `restColor`. Segments may run past the
// bar's width; the bar's rounded clip cuts them.
std::vector<BarSegment> stackedBarSegments(const std::vector<ChartEntry>& entries, double availableMinutes,
                                           double barWidth, const QColor& restColor);

// ---- pie -------------------------------------------------------------------------------------------

struct PieSlice {
  QString label;
  double value = 0;
  QColor color;
  bool noData = false;
  bool operator==(const PieSlice&) const = default;
};

// The pie's slices: the entries above 0 minutes, largest first; then "Unscheduled" with the rest of the
// available time when there is any; a single "No data" slice of value 1 when nothing else results.
std::vector<PieSlice> pieSlices(const std::vector<ChartEntry>& entries, double availableMinutes, double recordedMinutes,
                                const QColor& restColor);

// One legend item per slice except "No data": the label and its share of the available minutes.
struct PieLegendItem {
  QString text;  // "Sleep 12.5%"
  QColor color;
  bool operator==(const PieLegendItem&) const = default;
};
std::vector<PieLegendItem> pieLegend(const std::vector<PieSlice>& slices, double availableMinutes);

// Side of the pie's square for the available width: limited to 200..600; the radius is side / 2 - 4.
double pieSide(double availableWidth);

// One laid-out line of text: where its baseline starts and what it says.
struct ChartTextLine {
  QPointF origin;
  QString text;
};

struct PieLabel {
  QPointF anchor;               // at 0.62 * radius on the slice's middle angle
  QFont titleFont;              // semi-bold, 11 px above a radius of 120, else 9
  QFont shareFont;              // medium, 10 px above a radius of 120, else 8
  std::vector<ChartTextLine> title;  // the slice label, wrapped within 0.55 * radius
  ChartTextLine share;               // "41.7%" of the slice total
  QRectF bounds;                // both blocks: centred on the anchor, 2 px between them
  QColor titleColor;            // black at 87 % on a light slice, white on a dark one
  QColor shareColor;            // the title colour at 85 % of its opacity
};

struct PieSliceGeometry {
  double startAngle = 0;  // radians, clockwise on screen from 3 o'clock; the first slice starts at -pi/2
  double sweep = 0;
  QColor color;
  QPainterPath path;  // the filled sector (outlined in white afterwards)
  bool labelled = false;
  PieLabel label;
};

// Everything the pie painter draws for a square of `side` px: sectors clockwise from 12 o'clock, and a
// label inside each slice wider than 0.38 radians. The text colour follows the relative luminance of the
// slice colour as drawn over `backdrop` (translucent colours are blended first).
std::vector<PieSliceGeometry> pieGeometry(const std::vector<PieSlice>& slices, double side, const QColor& backdrop,
                                          const QString& fontFamily);

// The colour as it shows over an opaque backdrop.
QColor blendOver(const QColor& color, const QColor& backdrop);
// WCAG relative luminance of an opaque colour (0 black .. 1 white).
double relativeLuminance(const QColor& color);

}  // namespace tarvo
