/*
 * Checks the figures, bar segments, pie slices and pie labels of the statistics feature as plain
 * computations, without loading a page. The first tests feed blocks and stored sleep hours to
 * computeStatsFigures and compare minutes, order and texts. The chart tests start from hand-made
 * entries instead, so they do not depend on those figures; in the pie tests, entries pass through
 * pieSlices, and slices go on to pieLegend or pieGeometry. The larger tests walk a table of cases
 * and trace the case's label, so a failed line can be matched to its input. Constants are the only
 * state they share.
 */
#include "features/stats/domain/stats_figures.h"
#include "core/theme/app_theme.h"
#include "features/stats/domain/stats_charts.h"

#include "core/utils/block_fixtures.h"
#include "support/qt_printers.h"

#include <gtest/gtest.h>

#include <numbers>

namespace tarvo {
namespace {

using testing::at;
using testing::makeBlock;

// A week over the change to summer time in Europe (29 March 2026).
const StatsRange kWeek{QDate(2026, 3, 23), QDate(2026, 3, 30)};

// Keeps the entries in the order written, so comparing the result with computed figures checks
// their order as well as their values.
KeyedMinutes keyed(std::initializer_list<std::pair<const char*, double>> entries) {
  KeyedMinutes out;
  for (const auto& [k, v] : entries) out.emplace_back(QString::fromLatin1(k), v);
  return out;
}

// Each case gives blocks and stored sleep hours for the same week and lists what must come out.
// Sleep is expected in sleepMinutes and, when above zero, as the last entry of the distribution
// under the key __sleep__, but not among the category rows.
TEST(StatsFigures, FromBlocksAndStoredSleep) {
  struct Case {
    const char* label;
    QList<PlannerTimeBlock> blocks;
    // Hours keyed by ISO date, while the results are in minutes: 7.5 and 8 hours on two days
    // inside the week give 450 + 480 = 930.
    SleepHours sleep;
    double sleepMinutes;
    KeyedMinutes distribution;
    KeyedMinutes rows;
    // An empty string means that the text is not compared for this case; the over-full case uses
    // it.
    QString fillText;
    double unscheduled;
    bool hasContent;
  };
  const QDate monday = kWeek.start;
  // The end of the range is exclusive: it is Monday 30 March, so the last day that counts is
  // Sunday the 29th.
  const QDate sunday = kWeek.end.addDays(-1);
  const std::vector<Case> cases = {
      {"nothing recorded", {}, {}, 0, {}, {}, "0.0h / 168h  (0.0%)", 10080, false},
      {"a block from 23:00 to 01:00 across the range start counts its hour inside",
       {makeBlock("a", at(monday.addDays(-1), 23), at(monday, 1), "growth")},
       {},
       0,
       keyed({{"growth", 60}}),
       keyed({{"growth", 60}}),
       "1.0h / 168h  (0.6%)",
       10020,
       true},
      {"rows largest first; the distribution keeps the order of the first blocks",
       {makeBlock("g", at(monday, 9), at(monday, 9, 45), "growth"),
        makeBlock("l", at(monday, 10), at(monday, 11, 30), "life"),
        makeBlock("x", at(sunday, 22), at(sunday, 23), "custom_key")},
       {},
       0,
       keyed({{"growth", 45}, {"life", 90}, {"custom_key", 60}}),
       keyed({{"life", 90}, {"custom_key", 60}, {"growth", 45}}),
       "3.3h / 168h  (1.9%)",
       9885,
       true},
      {"blocks of category sleep only: no category row, but sleep",
       {makeBlock("s", at(monday, 13), at(monday, 14), "sleep", "nap")},
       {},
       60,
       keyed({{"__sleep__", 60}}),
       {},
       "1.0h / 168h  (0.6%)",
       10020,
       true},
      {"stored hours of the days inside the range; a day outside is left out",
       {},
       {{"2026-03-23", 7.5}, {"2026-03-29", 8}, {"2026-03-30", 9}, {"2026-03-22", 6}},
       930,
       keyed({{"__sleep__", 930}}),
       {},
       "15.5h / 168h  (9.2%)",
       9150,
       true},
      {"managed sleep replaces that day's stored hours and is no category",
       {makeBlock("m", at(monday, 0), at(monday, 6), "_managed_sleep_")},
       {{"2026-03-23", 9}},
       360,
       keyed({{"__sleep__", 360}}),
       {},
       "6.0h / 168h  (3.6%)",
       9720,
       true},
      // Each night counts once, on the day it ends, as on the day page and in the report.
      {"a managed night across midnight is the morning's night; the evening keeps its stored hours",
       {makeBlock("e", at(monday, 23, 30), at(monday.addDays(1), 0), "_managed_sleep_"),
        makeBlock("m", at(monday.addDays(1), 0), at(monday.addDays(1), 7), "_managed_sleep_")},
       {{"2026-03-23", 7}, {"2026-03-24", 9}},
       870,
       keyed({{"__sleep__", 870}}),
       {},
       "14.5h / 168h  (8.6%)",
       9210,
       true},
      {"the night ending on the first day began the evening before",
       {makeBlock("e", at(monday.addDays(-1), 23), at(monday, 0), "_managed_sleep_"),
        makeBlock("m", at(monday, 0), at(monday, 6), "_managed_sleep_")},
       {},
       420,
       keyed({{"__sleep__", 420}}),
       {},
       "7.0h / 168h  (4.2%)",
       9660,
       true},
      {"the night ending after the last day is left out",
       {makeBlock("e", at(sunday, 23), at(kWeek.end, 0), "sleep", "Sleep"),
        makeBlock("m", at(kWeek.end, 0), at(kWeek.end, 7), "sleep", "Sleep")},
       {},
       0,
       {},
       {},
       "0.0h / 168h  (0.0%)",
       10080,
       false},
      {"more recorded than available: full, nothing unscheduled",
       {makeBlock("w", at(monday, 0), at(kWeek.end, 0), "impact_direct")},
       {{"2026-03-24", 8}},
       480,
       // The block covers the whole week as wall time; on the short day of the clock change that is an hour
       // less, so the week holds 167 hours of it.
       keyed({{"impact_direct", double(kWeek.startTime().secsTo(kWeek.endTime()) / 60)}, {"__sleep__", 480}}),
       keyed({{"impact_direct", double(kWeek.startTime().secsTo(kWeek.endTime()) / 60)}}),
       QString(),
       0,
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // The last argument is the available time in hours, 168 * 60 = 10080 minutes. It is given by
    // the caller and not measured from the range, so the hour lost in the clock change does not
    // lower it.
    const StatsFigures f = computeStatsFigures(c.blocks, c.sleep, kWeek, 168);
    EXPECT_EQ(f.availableMinutes, 10080);
    EXPECT_EQ(f.sleepMinutes, c.sleepMinutes);
    EXPECT_EQ(f.distribution, c.distribution);
    // Distribution and rows hold the same categories in different orders: growth 45, life 90,
    // custom_key 60 stays so in the distribution, but the rows run 90, 60, 45.
    EXPECT_EQ(f.categoryRows, c.rows);
    // What is left of the available time, and not below zero: 45 + 90 + 60 = 195 recorded minutes
    // leave 10080 - 195 = 9885.
    EXPECT_EQ(f.unscheduledMinutes, c.unscheduled);
    EXPECT_EQ(f.hasContent(), c.hasContent);
    if (!c.fillText.isEmpty()) EXPECT_EQ(f.fillText(), c.fillText);
  }
}

// One block fills the whole week and 8 stored hours of sleep come on top, so more is recorded than
// is available. The percentage of the fill text is capped, but the shares of the single rows are
// not.
TEST(StatsFigures, OverfullPeriodIsCappedAtOneHundredPercent) {
  const QDate monday = kWeek.start;
  const StatsFigures f =
      computeStatsFigures({makeBlock("w", at(monday, 0), at(kWeek.end, 0), "growth")}, {{"2026-03-24", 8}}, kWeek, 168);
  // Makes sure that the input really is over-full; otherwise the cap below would not be put to the
  // test.
  EXPECT_GT(f.recordedMinutes, f.availableMinutes);
  EXPECT_EQ(f.fillPercent, 100);
  // Only the end of the text is compared, because the hours in front depend on how long the week
  // lasts with its clock change.
  EXPECT_TRUE(f.fillText().endsWith("h / 168h  (100.0%)")) << f.fillText().toStdString();
  EXPECT_EQ(statsHoursText(f.unscheduledMinutes), "0.0h");
  EXPECT_EQ(statsPercentText(f.percentOfAvailable(f.unscheduledMinutes)), "0.0%");
  // Rows are shares of the available time, so together they pass 100 %.
  EXPECT_GT(f.percentOfAvailable(f.categoryRows[0].second) + f.percentOfAvailable(f.sleepMinutes), 100);
}

// Halves round away from zero: 45 minutes are 0.75 h and show as 0.8, 15 minutes are 0.25 h and
// show as 0.3. Rounding to the even digit would give 0.2 for the second, and 12.2 for 12.25.
TEST(StatsFigures, LabelsOfExactHalves) {
  EXPECT_EQ(statsHoursText(45), "0.8h");
  EXPECT_EQ(statsHoursText(15), "0.3h");
  EXPECT_EQ(statsHoursText(63), "1.1h");  // 1.05 lies just above the half in binary
  EXPECT_EQ(statsPercentText(12.25), "12.3%");
  // Figures that no computation has filled answer 0 for 30 minutes, not an infinite or undefined
  // share.
  StatsFigures none;
  EXPECT_EQ(none.percentOfAvailable(30), 0);
}

// ---- charts ----------------------------------------------------------------------------------------

const QColor kRest = QColor::fromRgba(0x1F000000);
// fromRgba reads 0xAARRGGBB, so these three are opaque, while kRest is black at alpha 31 of 255.
const QColor kAmber = QColor::fromRgba(0xFFFF9F1C);
const QColor kCyan = QColor::fromRgba(0xFF00E5FF);
const QColor kSleep = QColor::fromRgba(0xFF5C6BC0);

// Uses one string as both key and label, so the expected slice and legend texts below show the key
// itself.
ChartEntry entry(const char* key, double minutes, QColor color) {
  return {QString::fromLatin1(key), QString::fromLatin1(key), minutes, color};
}

// The bar is 300 wide and an entry takes minutes / available * 300. With 600 available, 120
// minutes are 60 wide and 60 minutes are 30, which leaves 210 for the rest, starting at 90.
TEST(StatsCharts, StackedBarSegments) {
  struct Case {
    const char* label;
    std::vector<ChartEntry> entries;
    double available;
    // A segment is its start, its width and its colour. In the over-full case 250 + 200 = 450 runs
    // past the 300 of the bar, so whoever draws it has to clip.
    std::vector<BarSegment> segments;
  };
  const std::vector<Case> cases = {
      {"largest first, then the rest",
       {entry("a", 60, kAmber), entry("b", 120, kCyan)},
       600,
       {{0, 60, kCyan}, {60, 30, kAmber}, {90, 210, kRest}}},
      {"over-full: no rest, segments run past the bar",
       {entry("a", 500, kAmber), entry("b", 400, kCyan)},
       600,
       {{0, 250, kAmber}, {250, 200, kCyan}}},
      {"nothing available: zero widths", {entry("a", 60, kAmber)}, 0, {{0, 0, kAmber}}},
      {"no entries: the bar is all rest", {}, 600, {{0, 300, kRest}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(stackedBarSegments(c.entries, c.available, 300, kRest), c.segments);
  }
}

// The unscheduled slice is available minus recorded, 10080 - 480 = 9600, and is dropped when
// nothing is left. Legend shares are taken of the available time, so 500 and 400 of 600 read 83.3%
// and 66.7%.
TEST(StatsCharts, PieSlicesAndLegend) {
  struct Case {
    const char* label;
    std::vector<ChartEntry> entries;
    double available;
    double recorded;
    // The last field is true for the No data slice alone. That slice has the value 1 so that it
    // can fill the circle, and the legend leaves it out.
    std::vector<PieSlice> slices;
    std::vector<QString> legend;
  };
  const std::vector<Case> cases = {
      {"only sleep: sleep and the unscheduled rest",
       {{"__sleep__", "Sleep", 480, kSleep}},
       10080,
       480,
       {{"Sleep", 480, kSleep, false}, {"Unscheduled", 9600, kRest, false}},
       {"Sleep 4.8%", "Unscheduled 95.2%"}},
      {"empty entries are left out",
       {entry("a", 0, kAmber), entry("b", 60, kCyan)},
       600,
       60,
       {{"b", 60, kCyan, false}, {"Unscheduled", 540, kRest, false}},
       {"b 10.0%", "Unscheduled 90.0%"}},
      {"over-full: no unscheduled slice, the legend passes 100 %",
       {entry("a", 500, kAmber), entry("b", 400, kCyan)},
       600,
       900,
       {{"a", 500, kAmber, false}, {"b", 400, kCyan, false}},
       {"a 83.3%", "b 66.7%"}},
      {"nothing at all: one No data slice, no legend", {}, 0, 0, {{"No data", 1, kRest, true}}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const auto slices = pieSlices(c.entries, c.available, c.recorded, kRest);
    EXPECT_EQ(slices, c.slices);
    std::vector<QString> legend;
    for (const auto& item : pieLegend(slices, c.available)) legend.push_back(item.text);
    EXPECT_EQ(legend, c.legend);
  }
}

// Angles are in radians, with 0 at 3 o'clock and growing clockwise because y points down; 12
// o'clock is therefore minus a quarter turn. The two sides give radii of 196 and 96, one on each
// side of the limit for the larger fonts.
TEST(StatsCharts, PieGeometryAnglesAnchorsAndFonts) {
  const QColor backdrop = AppTheme::lightTheme().scheme.scaffoldBackground;
  const QString family = AppTheme::kFontFamily;
  // Two halves: the first from 12 o'clock clockwise to 6 o'clock, labelled on the right.
  for (const double side : {400.0, 200.0}) {
    SCOPED_TRACE(side);
    const double radius = side / 2 - 4;
    const auto g = pieGeometry({{"Work", 30, kAmber, false}, {"Rest", 30, kCyan, false}}, side, backdrop, family);
    ASSERT_EQ(g.size(), 2u);
    EXPECT_DOUBLE_EQ(g[0].startAngle, -std::numbers::pi / 2);
    EXPECT_DOUBLE_EQ(g[0].sweep, std::numbers::pi);
    EXPECT_DOUBLE_EQ(g[1].startAngle, std::numbers::pi / 2);
    const QPointF centre(side / 2, side / 2);
    // A label sits on the middle angle of its slice at 0.62 of the radius. The first half has its
    // middle at angle 0, so only x moves: 0.62 * 196 = 121.52 to the right of the centre.
    EXPECT_NEAR(g[0].label.anchor.x(), centre.x() + 0.62 * radius, 1e-9);
    EXPECT_NEAR(g[0].label.anchor.y(), centre.y(), 1e-9);
    EXPECT_NEAR(g[1].label.anchor.x(), centre.x() - 0.62 * radius, 1e-9);
    // The right half holds its own anchor and not the other's.
    EXPECT_TRUE(g[0].path.contains(g[0].label.anchor));
    EXPECT_FALSE(g[0].path.contains(g[1].label.anchor));
    // A half drawn from 3 o'clock instead would lie below the centre and miss this point.
    EXPECT_TRUE(g[0].path.contains(centre + QPointF(radius / 2, -radius / 2)));  // upper right quarter

    const bool large = radius > 120;
    EXPECT_EQ(g[0].label.titleFont.pixelSize(), large ? 11 : 9);
    EXPECT_EQ(g[0].label.shareFont.pixelSize(), large ? 10 : 8);
    EXPECT_EQ(g[0].label.titleFont.weight(), QFont::DemiBold);
    EXPECT_EQ(g[0].label.shareFont.weight(), QFont::Medium);
    EXPECT_EQ(g[0].label.share.text, "50.0%");
    // The title is a list of lines, and front() and back() below need at least one.
    ASSERT_FALSE(g[0].label.title.empty());
    EXPECT_EQ(g[0].label.title.front().text, "Work");
    // Both lines together are centred on the anchor.
    EXPECT_NEAR(g[0].label.bounds.center().y(), g[0].label.anchor.y(), 1e-6);
    EXPECT_NEAR(g[0].label.bounds.center().x(), g[0].label.anchor.x(), 1e-6);
    EXPECT_GT(g[0].label.share.origin.y(), g[0].label.title.back().origin.y());
  }
}

// The two values of each pie add up to a full turn, so a value is also its sweep in radians. The
// limit lies between 0.3799 and 0.3801, about 22 degrees or 6% of the circle.
TEST(StatsCharts, PieLabelsOnlyInSlicesWiderThanTheThreshold) {
  struct Case {
    double sweep;
    bool labelled;
  };
  for (const Case c : {Case{0.3799, false}, Case{0.3801, true}, Case{0.1, false}}) {
    SCOPED_TRACE(c.sweep);
    const double twoPi = 2 * std::numbers::pi;
    const auto g = pieGeometry({{"Thin", c.sweep, kAmber, false}, {"Wide", twoPi - c.sweep, kCyan, false}}, 400,
                               Qt::white, AppTheme::kFontFamily);
    EXPECT_EQ(g[0].labelled, c.labelled);
    EXPECT_TRUE(g[1].labelled);
  }
}

// Inside the pie a share is taken of the sum of the slices, 500 / 900 and 400 / 900, unlike the
// legend, which divides by the available 600.
TEST(StatsCharts, PieShareLabelsAddUpToTheWholeWhenOverfull) {
  const auto slices = pieSlices({entry("a", 500, kAmber), entry("b", 400, kCyan)}, 600, 900, kRest);
  const auto g = pieGeometry(slices, 400, Qt::white, AppTheme::kFontFamily);
  EXPECT_EQ(g[0].label.share.text, "55.6%");
  EXPECT_EQ(g[1].label.share.text, "44.4%");
}

TEST(StatsCharts, LabelColourFollowsTheSliceAsDrawnOverThePage) {
  const ThemeData& light = AppTheme::lightTheme();
  const ThemeData& dark = AppTheme::darkTheme();
  // Alpha is stored in whole steps: 0.87 * 255 = 221.85 becomes 222.
  const QColor black87 = QColor(0, 0, 0, qRound(0.87 * 255));
  const QColor white = Qt::white;
  struct Case {
    const char* label;
    QColor slice;
    QColor backdrop;
    QColor text;
  };
  const std::vector<Case> cases = {
      // The translucent border colour is light grey over the light page and dark grey over the dark one.
      {"unscheduled, light theme", light.semantic.cardBorder, light.scheme.scaffoldBackground, black87},
      {"unscheduled, dark theme", dark.semantic.cardBorder, dark.scheme.scaffoldBackground, white},
      {"amber", kAmber, light.scheme.scaffoldBackground, white},
      {"cyan", kCyan, dark.scheme.scaffoldBackground, black87},
      {"sleep", kSleep, light.scheme.scaffoldBackground, white},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // A single slice covers the whole circle, so it is wide enough for a label whatever its value.
    const auto g = pieGeometry({{"Slice", 1, c.slice, false}}, 400, c.backdrop, AppTheme::kFontFamily);
    ASSERT_TRUE(g[0].labelled);
    EXPECT_EQ(g[0].label.titleColor, c.text);
    // The share line is the title colour at 85% of its alpha. The tolerance allows for alpha being
    // stored in steps.
    EXPECT_NEAR(g[0].label.shareColor.alphaF(), c.text.alphaF() * 0.85, 0.01);
    // rgb() ignores the alpha, so this compares the colour alone.
    EXPECT_EQ(g[0].label.shareColor.rgb(), c.text.rgb());
  }
  // Judged on the raw colour, the translucent grey would get the opposite text in both themes.
  EXPECT_LT(relativeLuminance(light.semantic.cardBorder), 0.5);
  EXPECT_GT(relativeLuminance(dark.semantic.cardBorder), 0.5);
}

// The pie's side follows the given width but stays between 200 and 600. Blending a fully
// transparent colour gives the backdrop, and an opaque one hides it.
TEST(StatsCharts, PieSideAndLuminance) {
  EXPECT_EQ(pieSide(120), 200);
  EXPECT_EQ(pieSide(350), 350);
  EXPECT_EQ(pieSide(1000), 600);
  EXPECT_DOUBLE_EQ(relativeLuminance(Qt::white), 1.0);
  EXPECT_DOUBLE_EQ(relativeLuminance(Qt::black), 0.0);
  EXPECT_EQ(blendOver(QColor(0, 0, 0, 0), Qt::white), QColor(Qt::white));
  EXPECT_EQ(blendOver(QColor(255, 0, 0), Qt::white), QColor(255, 0, 0));
}

}  // namespace
}  // namespace tarvo
