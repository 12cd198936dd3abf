/*
 * Computes the shapes, colours and texts of a stacked bar and a pie, and leaves the painting to
 * the caller. Both charts order their entries through largestFirst and get the unused time from
 * restOf. For the pie, pieSlices makes the list that pieLegend and pieGeometry both take, one for
 * the legend texts and the other for sectors and labels. The functions keep no state between
 * calls.
 */
#include "features/stats/domain/stats_charts.h"

#include "core/utils/number_format.h"

#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace tarvo {
namespace {

// The sort is stable, so entries with equal minutes keep the caller's order and do not swap places
// between calls.
std::vector<ChartEntry> largestFirst(std::vector<ChartEntry> entries) {
  std::stable_sort(entries.begin(), entries.end(),
                   [](const ChartEntry& a, const ChartEntry& b) { return a.minutes > b.minutes; });
  return entries;
}

// 960 available with 600 used leaves 360; with 1000 used it leaves 0. The inner max keeps the
// upper bound from falling below 0, which std::clamp does not allow.
double restOf(double availableMinutes, double used) {
  return std::clamp(availableMinutes - used, 0.0, std::max(availableMinutes, 0.0));
}

// Converts an 8-bit sRGB channel to linear light: 10 (0.0392) still takes the straight segment, 11
// (0.0431) the power curve.
double channel(int v) {
  const double c = v / 255.0;
  return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

QFont labelFont(const QString& family, int pixelSize, QFont::Weight weight) {
  QFont f(family);
  f.setPixelSize(pixelSize);
  f.setWeight(weight);
  return f;
}

// Lays `text` out in lines no wider than maxWidth (at word boundaries, or anywhere for a word too long),
// each centred on centreX, the first line's top at `top`. Returns the lines; `height` gets their total.
std::vector<ChartTextLine> layoutCentred(const QString& text, const QFont& font, double maxWidth, double centreX, double top,
                                    double& height) {
  QTextLayout layout(text, font);
  QTextOption option;
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  layout.setTextOption(option);
  layout.setCacheEnabled(true);
  layout.beginLayout();
  double y = 0;
  for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
    line.setLineWidth(maxWidth);
    line.setPosition(QPointF(0, y));
    y += line.height();
  }
  layout.endLayout();
  height = y;
  std::vector<ChartTextLine> lines;
  for (int i = 0; i < layout.lineCount(); ++i) {
    const QTextLine line = layout.lineAt(i);
    const double width = line.naturalTextWidth();
    QString part = text.mid(line.textStart(), line.textLength());
    while (!part.isEmpty() && part.back().isSpace()) part.chop(1);
    lines.push_back({QPointF(centreX - width / 2, top + line.y() + line.ascent()), part});
  }
  return lines;
}

}  // namespace

std::vector<BarSegment> stackedBarSegments(const std::vector<ChartEntry>& entries, double availableMinutes,
                                           double barWidth, const QColor& restColor) {
  std::vector<BarSegment> out;
  double x = 0;
  double used = 0;
  for (const ChartEntry& e : largestFirst(entries)) {
    // 480 of 960 minutes on a 300 px bar gives 150 px. With no available time the entries stay in
    // the list at width 0.
    const double width = availableMinutes > 0 ? barWidth * e.minutes / availableMinutes : 0;
    out.push_back({x, width, e.color});
    x += width;
    used += e.minutes;
  }
  const double rest = restOf(availableMinutes, used);
  // A rest above 0 implies available minutes above 0, so this division needs no check of its own.
  if (rest > 0) out.push_back({x, barWidth * rest / availableMinutes, restColor});
  return out;
}

std::vector<PieSlice> pieSlices(const std::vector<ChartEntry>& entries, double availableMinutes, double recordedMinutes,
                                const QColor& restColor) {
  std::vector<PieSlice> out;
  for (const ChartEntry& e : largestFirst(entries)) {
    if (e.minutes > 0) out.push_back({e.label, e.minutes, e.color, false});
  }
  // The rest follows recordedMinutes as passed in, not the sum of the entries, so the two may
  // differ.
  const double rest = restOf(availableMinutes, recordedMinutes);
  if (rest > 0) out.push_back({QStringLiteral("Unscheduled"), rest, restColor, false});
  // The value 1 gives the pie a total above zero, so this slice fills the whole circle.
  if (out.empty()) out.push_back({QStringLiteral("No data"), 1, restColor, true});
  return out;
}

std::vector<PieLegendItem> pieLegend(const std::vector<PieSlice>& slices, double availableMinutes) {
  std::vector<PieLegendItem> out;
  for (const PieSlice& s : slices) {
    if (s.noData) continue;
    // The share is of the available time, while the labels in pieGeometry use the slice total.
    // With 960 available and slices of 720 and 480, the legend says 75.0% and 50.0%, the labels
    // 60.0% and 40.0%.
    const double percent = availableMinutes > 0 ? s.value / availableMinutes * 100 : 0;
    out.push_back({s.label + QLatin1Char(' ') + formatFixed(percent, 1) + QLatin1Char('%'), s.color});
  }
  return out;
}

double pieSide(double availableWidth) { return std::clamp(availableWidth, 200.0, 600.0); }

// Weighs each channel by the colour's alpha: black at half opacity over white gives a mid grey.
// The result is opaque, and the backdrop's own alpha is not used.
QColor blendOver(const QColor& color, const QColor& backdrop) {
  const double a = color.alphaF();
  auto mix = [a](double c, double b) { return c * a + b * (1 - a); };
  QColor out;
  out.setRgbF(float(mix(color.redF(), backdrop.redF())), float(mix(color.greenF(), backdrop.greenF())),
              float(mix(color.blueF(), backdrop.blueF())), 1.0f);
  return out;
}

double relativeLuminance(const QColor& color) {
  const QColor c = color.toRgb();
  return 0.2126 * channel(c.red()) + 0.7152 * channel(c.green()) + 0.0722 * channel(c.blue());
}

std::vector<PieSliceGeometry> pieGeometry(const std::vector<PieSlice>& slices, double side, const QColor& backdrop,
                                          const QString& fontFamily) {
  const double radius = side / 2 - 4;
  const QPointF centre(side / 2, side / 2);
  const QRectF pie(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius);
  double total = 0;
  for (const PieSlice& s : slices) total += s.value;

  // A radius above 120 means a side above 248.
  const bool large = radius > 120;
  const QFont titleFont = labelFont(fontFamily, large ? 11 : 9, QFont::DemiBold);
  const QFont shareFont = labelFont(fontFamily, large ? 10 : 8, QFont::Medium);

  std::vector<PieSliceGeometry> out;
  double angle = -std::numbers::pi / 2;
  for (const PieSlice& s : slices) {
    PieSliceGeometry g;
    g.startAngle = angle;
    // A total of 0 gives no sweep, so such a slice gets no label and the share below is not
    // divided by zero.
    g.sweep = total > 0 ? s.value / total * 2 * std::numbers::pi : 0;
    g.color = s.color;
    // QPainterPath counts degrees anticlockwise from 3 o'clock with y up; on screen (y down) the slices
    // run clockwise, so the angles change sign.
    g.path.moveTo(centre);
    // For a quarter slice at the top, arcTo gets a start of 90 and a sweep of -90 degrees: from 12
    // to 3 o'clock.
    g.path.arcTo(pie, -g.startAngle * 180 / std::numbers::pi, -g.sweep * 180 / std::numbers::pi);
    g.path.closeSubpath();

    // 0.38 radians is about 6.05 % of the circle: a 6 % slice stays without a label, a 6.1 % slice
    // gets one.
    if (g.sweep > 0.38) {
      g.labelled = true;
      PieLabel& l = g.label;
      const double middle = g.startAngle + g.sweep / 2;
      l.anchor = centre + QPointF(std::cos(middle), std::sin(middle)) * (0.62 * radius);
      l.titleFont = titleFont;
      l.shareFont = shareFont;
      const QString share = formatFixed(s.value / total * 100, 1) + QLatin1Char('%');

      double titleHeight = 0;
      double shareHeight = 0;
      // Measure first (at top 0), then place both blocks centred on the anchor with 2 px between them.
      layoutCentred(s.label, titleFont, 0.55 * radius, l.anchor.x(), 0, titleHeight);
      layoutCentred(share, shareFont, 1e6, l.anchor.x(), 0, shareHeight);
      const double blockHeight = titleHeight + 2 + shareHeight;
      const double top = l.anchor.y() - blockHeight / 2;
      l.title = layoutCentred(s.label, titleFont, 0.55 * radius, l.anchor.x(), top, titleHeight);
      // The huge width keeps the share on one line, so front() holds all of it.
      l.share = layoutCentred(share, shareFont, 1e6, l.anchor.x(), top + titleHeight + 2, shareHeight).front();
      double width = 0;
      // Each line is centred on the anchor, so twice the distance from its start to the anchor is
      // its width; the widest line sets the bounds.
      for (const ChartTextLine& line : l.title) width = std::max(width, 2 * (l.anchor.x() - line.origin.x()));
      width = std::max(width, 2 * (l.anchor.x() - l.share.origin.x()));
      l.bounds = QRectF(l.anchor.x() - width / 2, top, width, blockHeight);

      // The limit applies to luminance, not to the channel value: an opaque grey of 128 measures
      // about 0.22 and gets white text.
      const bool light = relativeLuminance(blendOver(s.color, backdrop)) > 0.5;
      l.titleColor = light ? QColor(0, 0, 0, qRound(0.87 * 255)) : QColor(255, 255, 255);
      l.shareColor = l.titleColor;
      // The factor multiplies the title's alpha: about 0.74 on a light slice, 0.85 on a dark one.
      l.shareColor.setAlphaF(l.titleColor.alphaF() * 0.85f);
    }
    angle += g.sweep;
    out.push_back(std::move(g));
  }
  return out;
}

}  // namespace tarvo
