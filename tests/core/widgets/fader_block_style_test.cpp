/*
 * Pins down the look of a planner block and its status marks, mostly as plain values that need no
 * drawing. The status text selects a class, and faderStyle joins it with the category colour and
 * the theme to give glow, fill, outline, accent, marks and label settings. faderGeometry and
 * faderDashes supply the sizes for a given width or length. Badge colours, category colours and
 * section statuses are looked up by text, and a text outside their tables yields an invalid colour
 * or a default.
 */
#include "core/widgets/fader_block_style.h"
#include "core/theme/category_colors.h"
#include "core/widgets/section_status.h"

#include "support/qt_printers.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

namespace tarvo {
namespace {

// Takes the colour by value and changes the copy's alpha, so one base colour can serve many rows.
QColor rgba(QColor c, double alpha) {
  c.setAlphaF(float(alpha));
  return c;
}
// The packed value's own alpha byte, 0xFF in the constants below, is read first and then replaced
// by alpha.
QColor rgba(QRgb rgb, double alpha) { return rgba(QColor::fromRgba(rgb), alpha); }

// The base colour of these tests. Its HSL saturation is 1 and its lightness 0.5, which leaves room
// both to darken and to mute it.
const QRgb kGrowth = 0xFF00E5FF;
// Important blocks take the two ambers in place of the category colour.
const QRgb kAmber = 0xFFFF9F1C;
const QRgb kLightAmber = 0xFFFFB74D;

// Case and spelling count: "Planned" and the double-l "cancelled" fall to other, as does the empty
// text. "planned" and "none" share the dashed class.
TEST(FaderBlockStyleTest, StatusClassesAreExactTexts) {
  struct Case {
    const char* status;
    FaderClass cls;
  };
  const std::vector<Case> cases = {
      {"planned", FaderClass::dashed},
      {"none", FaderClass::dashed},
      {"done", FaderClass::done},
      {"important", FaderClass::important},
      {"important_done", FaderClass::importantDone},
      {"canceled", FaderClass::canceled},
      {"deferred", FaderClass::deferred},
      {"in_progress", FaderClass::other},
      {"Planned", FaderClass::other},
      {"", FaderClass::other},
      {"cancelled", FaderClass::other},
  };
  for (const Case& c : cases) EXPECT_EQ(faderClassOf(c.status), c.cls) << c.status;
}

// Dark rows have stronger fills than light ones, 0.22 against 0.15 at the top of a dashed block,
// while a class keeps the same accent in both themes. The important classes also keep their glow
// alpha of 0.45 in both.
TEST(FaderBlockStyleTest, EachClassGetsTheValuesOfItsTableInBothThemes) {
  const QColor growth = QColor::fromRgba(kGrowth);
  struct Case {
    const char* status;
    bool dark;
    // An invalid colour means that no glow is expected; sigma is then not compared.
    QColor glow;
    double sigma;
    FaderGradient fill;
    QColor outline;
    bool dashed;
    FaderGradient accent;
  };
  // The shades come from functions that have their own test below, so this table checks which
  // shade and alpha are used, not how a shade is computed.
  const QColor darker15 = faderDarker(growth, 0.15);
  const QColor darker10 = faderDarker(growth, 0.10);
  // The canceled and deferred rows have equal top and bottom colours, so their fill and accent are
  // flat. In the light theme in_progress differs from none just by its outline: solid at 0.45
  // instead of dashed at 0.4.
  const std::vector<Case> cases = {
      {"planned",
       true,
       rgba(kGrowth, 0.3),
       4,
       {rgba(kGrowth, 0.22), rgba(kGrowth, 0.12)},
       rgba(kGrowth, 0.5),
       true,
       {rgba(kGrowth, 0.8), rgba(darker10, 0.6)}},
      {"none",
       false,
       rgba(kGrowth, 0.2),
       4,
       {rgba(kGrowth, 0.15), rgba(kGrowth, 0.08)},
       rgba(kGrowth, 0.4),
       true,
       {rgba(kGrowth, 0.8), rgba(darker10, 0.6)}},
      {"in_progress",
       false,
       rgba(kGrowth, 0.2),
       4,
       {rgba(kGrowth, 0.15), rgba(kGrowth, 0.08)},
       rgba(kGrowth, 0.45),
       false,
       {rgba(kGrowth, 0.8), rgba(darker10, 0.6)}},
      {"done",
       true,
       rgba(kGrowth, 0.3),
       4,
       {rgba(kGrowth, 0.85), rgba(darker15, 0.7)},
       rgba(kGrowth, 0.6),
       false,
       {rgba(kGrowth, 1.0), rgba(darker10, 0.9)}},
      {"done",
       false,
       rgba(kGrowth, 0.2),
       4,
       {rgba(kGrowth, 0.75), rgba(darker15, 0.6)},
       rgba(kGrowth, 0.45),
       false,
       {rgba(kGrowth, 1.0), rgba(darker10, 0.9)}},
      {"important",
       true,
       rgba(kAmber, 0.45),
       8,
       {rgba(kAmber, 0.4), rgba(kAmber, 0.25)},
       rgba(kAmber, 0.8),
       false,
       {rgba(kLightAmber, 1), rgba(kAmber, 1)}},
      {"important",
       false,
       rgba(kAmber, 0.45),
       8,
       {rgba(kAmber, 0.3), rgba(kAmber, 0.18)},
       rgba(kAmber, 0.65),
       false,
       {rgba(kLightAmber, 1), rgba(kAmber, 1)}},
      {"important_done",
       true,
       rgba(kAmber, 0.45),
       8,
       {rgba(kLightAmber, 0.85), rgba(kAmber, 0.7)},
       rgba(kAmber, 0.8),
       false,
       {rgba(kLightAmber, 1), rgba(kAmber, 1)}},
      {"important_done",
       false,
       rgba(kAmber, 0.45),
       8,
       {rgba(kLightAmber, 0.75), rgba(kAmber, 0.6)},
       rgba(kAmber, 0.65),
       false,
       {rgba(kLightAmber, 1), rgba(kAmber, 1)}},
      {"canceled",
       true,
       QColor(),
       0,
       {rgba(faderMuted(growth, true), 0.5), rgba(faderMuted(growth, true), 0.5)},
       rgba(kGrowth, 0.2),
       false,
       {rgba(kGrowth, 0.25), rgba(kGrowth, 0.25)}},
      {"deferred",
       false,
       QColor(),
       0,
       {rgba(faderMuted(growth, false), 0.5), rgba(faderMuted(growth, false), 0.5)},
       rgba(kGrowth, 0.2),
       false,
       {rgba(kGrowth, 0.25), rgba(kGrowth, 0.25)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.status) + (c.dark ? " dark" : " light"));
    const FaderStyle s = faderStyle(growth, c.status, c.dark);
    EXPECT_EQ(s.hasGlow(), c.glow.isValid());
    if (c.glow.isValid()) {
      EXPECT_EQ(s.glowColor, c.glow);
      EXPECT_EQ(s.glowSigma, c.sigma);
      // The glow's growth goes with its blur: 2 for sigma 8 and 1 for sigma 4.
      EXPECT_EQ(s.glowGrow, c.sigma == 8 ? 2 : 1);
    }
    EXPECT_EQ(s.fill.top, c.fill.top);
    EXPECT_EQ(s.fill.bottom, c.fill.bottom);
    EXPECT_EQ(s.outline, c.outline);
    EXPECT_EQ(s.dashedOutline, c.dashed);
    EXPECT_EQ(s.accent.top, c.accent.top);
    EXPECT_EQ(s.accent.bottom, c.accent.bottom);
  }
}

// important_done takes its circle from amber, not from the category. A deferred block shares the
// muted fill of a canceled one but keeps a full label with no line through it, which tells the two
// apart.
TEST(FaderBlockStyleTest, MarksAndLabelsFollowTheStatus) {
  const QColor growth = QColor::fromRgba(kGrowth);
  struct Case {
    const char* status;
    bool check;
    QColor circle;
    bool strike;
    double labelAlpha;
    bool struck;
  };
  const std::vector<Case> cases = {
      {"done", true, rgba(kGrowth, 0.8), false, 0.85, false},
      {"important_done", true, rgba(kAmber, 0.9), false, 0.85, false},
      {"canceled", false, QColor(), true, 0.4, true},
      {"deferred", false, QColor(), false, 1.0, false},
      {"planned", false, QColor(), false, 1.0, false},
      {"important", false, QColor(), false, 1.0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status);
    const FaderStyle s = faderStyle(growth, c.status, false);
    EXPECT_EQ(s.checkMark, c.check);
    // The circle's colour matters just when a check mark is drawn, so other rows skip it. The
    // strike colour and the label's line alpha are handled the same way.
    if (c.check) EXPECT_EQ(s.checkCircle, c.circle);
    EXPECT_EQ(s.strike, c.strike);
    if (c.strike) EXPECT_EQ(s.strikeColor, rgba(kGrowth, 0.35));
    EXPECT_DOUBLE_EQ(s.labelAlpha, c.labelAlpha);
    EXPECT_EQ(s.labelStruck, c.struck);
    if (c.struck) EXPECT_DOUBLE_EQ(s.labelLineAlpha, 0.3);
  }
  // The glow's room: growth plus three sigmas.
  EXPECT_EQ(faderStyle(growth, "important", false).glowMargin(), 26);
  EXPECT_EQ(faderStyle(growth, "planned", false).glowMargin(), 13);
  EXPECT_EQ(faderStyle(growth, "canceled", false).glowMargin(), 0);
}

TEST(FaderBlockStyleTest, DerivedColoursMoveLightnessAndSaturationWithinTheirLimits) {
  // Lightness 0.5 - 0.15.
  EXPECT_NEAR(faderDarker(QColor::fromHslF(0.5f, 1.0f, 0.5f), 0.15).lightnessF(), 0.35, 0.01);
  // Clamped at 0.1 and at 0.9.
  EXPECT_NEAR(faderDarker(QColor::fromHslF(0.5f, 1.0f, 0.2f), 0.15).lightnessF(), 0.1, 0.01);
  // White starts at lightness 1.0, so 1.0 - 0.1 lands exactly on the upper limit.
  EXPECT_NEAR(faderDarker(QColor(Qt::white), 0.1).lightnessF(), 0.9, 0.01);
  const QColor muted = faderMuted(QColor::fromRgba(kGrowth), true);
  // The cyan drops from saturation 1 to 0.15, and its lightness moves from 0.5 to 0.25 in the dark
  // theme or 0.85 in the light one, so a muted block is dark on dark and pale on light.
  EXPECT_NEAR(muted.hslSaturationF(), 0.15, 0.01);
  EXPECT_NEAR(muted.lightnessF(), 0.25, 0.01);
  EXPECT_NEAR(faderMuted(QColor::fromRgba(kGrowth), false).lightnessF(), 0.85, 0.01);
}

// The check diameter is 18 percent of the width, kept between 6 and 12: 50 gives 9, 30 would give
// 5.4 and is raised to 6, 200 would give 36 and is cut to 12. The accent is 3 wide up to a width
// of 30 and 4 above it.
TEST(FaderBlockStyleTest, GeometryOfAccentCheckMarkAndStrike) {
  struct Case {
    double width;
    double accent;
    double diameter;
  };
  const std::vector<Case> cases = {
      {20, 3, 6}, {30, 3, 6}, {30.5, 4, 6}, {33.3, 4, 6}, {50, 4, 9}, {66.7, 4, 12}, {200, 4, 12},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.width);
    const FaderGeometry g = faderGeometry(c.width, 44);
    EXPECT_EQ(g.accentWidth, c.accent);
    EXPECT_NEAR(g.checkDiameter, c.diameter, 0.01);
    EXPECT_NEAR(g.checkX, c.width - c.diameter - 3, 0.01) << "3 px from the right edge";
    ASSERT_EQ(g.tick.size(), 3);
    // The middle of the three points is the tick's corner. At width 50 the circle starts at 50 - 9
    // - 3 = 38, so the corner is at x = 38 + 4.05 and y = 3 + 6.3, where 3 is the distance from
    // the top.
    EXPECT_NEAR(g.tick[1].x(), g.checkX + 0.45 * c.diameter, 0.01);
    EXPECT_NEAR(g.tick[1].y(), 3 + 0.7 * c.diameter, 0.01);
    // The strike runs at half the height, 44 / 2 = 22, from 4 past the accent to 4 before the
    // right edge.
    EXPECT_EQ(g.strikeLine, QLineF(c.accent + 4, 22, c.width - 4, 22));
  }
}

// A dash and its gap make 7, so dashes start at 0, 7 and 14. At length 16 the third would end at
// 18 and is cut to 16; at length 14 it would have no length and is left out.
TEST(FaderBlockStyleTest, DashesAreFourLongWithThreeGapsAndTheLastIsCut) {
  using Dashes = QList<QPair<double, double>>;
  EXPECT_EQ(faderDashes(0), Dashes());
  EXPECT_EQ(faderDashes(3), Dashes({{0, 3}}));
  EXPECT_EQ(faderDashes(16), Dashes({{0, 4}, {7, 11}, {14, 16}}));
  EXPECT_EQ(faderDashes(14), Dashes({{0, 4}, {7, 11}}));

  // The pen pattern the card is stroked with lights exactly those dashes along a line.
  QImage image(20, 3, QImage::Format_ARGB32_Premultiplied);
  // A new QImage holds undefined pixels, so it is cleared before alpha is read from it.
  image.fill(Qt::transparent);
  {
    // The inner scope ends the painter before the pixels are read.
    QPainter painter(&image);
    // Qt measures dash patterns in pen widths, so with a width of 1 the pattern's numbers are
    // pixels.
    QPen pen(Qt::black, 1);
    // A square or round cap would lengthen each dash by half a pen width at both ends and eat into
    // the gaps.
    pen.setCapStyle(Qt::FlatCap);
    pen.setDashPattern(faderDashPattern());
    painter.setPen(pen);
    // y = 1.5 is the centre of pixel row 1, the row read below, so the pen covers just that row.
    painter.drawLine(QPointF(0, 1.5), QPointF(16, 1.5));
  }
  // Goes on past the line's end, so pixels 16 to 19 must stay clear. Pixel x spans x to x + 1,
  // hence the half-open comparison.
  for (int x = 0; x < 20; ++x) {
    bool inDash = false;
    for (const auto& [from, to] : faderDashes(16)) inDash = inDash || (x >= from && x < to);
    EXPECT_EQ(qAlpha(image.pixel(x, 1)) > 0, inDash) << "x = " << x;
  }
}

TEST(FaderBlockStyleTest, BadgesAndCategoryColours) {
  EXPECT_EQ(priorityBadgeColor("P1"), QColor::fromRgba(0xFFFF5722));
  EXPECT_EQ(priorityBadgeColor("P2"), QColor::fromRgba(0xFFFFC107));
  EXPECT_EQ(priorityBadgeColor("P3"), QColor::fromRgba(0xFF4CAF50));
  // An invalid colour stands for no badge colour. "P10" must not match as "P1", nor "p1" in lower
  // case.
  for (const char* none : {"", "p1", "P4", "P10"}) EXPECT_FALSE(priorityBadgeColor(none).isValid()) << none;

  EXPECT_EQ(categoryColors().size(), 11);
  EXPECT_EQ(categoryColor("relationship"), QColor::fromRgba(0xFF4F46E5));
  EXPECT_EQ(categoryColor("_managed_sleep_"), QColor::fromRgba(0xFF6D79BE));
  EXPECT_EQ(categoryColor("brown_mocha"), QColor::fromRgba(0xFF8D6E63));
  // Names outside the table, the capitalised "Growth" among them, share one grey fallback, so the
  // caller still gets a valid colour.
  for (const char* unknown : {"", "Growth", "work", "legacy_blue"}) {
    EXPECT_EQ(categoryColor(unknown), QColor::fromRgba(0xFF607D8B)) << unknown;
  }
}

TEST(FaderBlockStyleTest, SectionStatusesInPickerOrderWithSymbolsRingsAndLabels) {
  QStringList order;
  for (const SectionStatusInfo& s : sectionStatuses()) order << s.status;
  EXPECT_EQ(order, QStringList({"none", "important", "important_done", "done", "in_progress", "canceled", "deferred"}));
  struct Case {
    const char* status;
    const char* symbol;
    double ring;
    const char* ko;
    const char* en;
  };
  // The two important statuses have the thick ring of 2.2, the others 1. "finished" is not in the
  // list above and gets the default entry with an empty symbol instead of failing.
  const std::vector<Case> cases = {
      {"important", "", 2.2, "중요(두께)", "Important"},
      {"important_done", "x", 2.2, "중요완료(두꺼운X)", "Done (Important)"},
      {"canceled", "←", 1, "취소", "Cancelled"},
      {"deferred", "→", 1, "미룸", "Deferred"},
      {"in_progress", "/", 1, "진행중", "In Progress"},
      {"finished", "", 1, "기본", "Default"},
  };
  for (const Case& c : cases) {
    const SectionStatusInfo info = sectionStatusInfo(c.status);
    EXPECT_EQ(info.symbol, QString::fromUtf8(c.symbol)) << c.status;
    EXPECT_EQ(info.ringWidth, c.ring) << c.status;
    EXPECT_EQ(info.label(true), QString::fromUtf8(c.ko)) << c.status;
    EXPECT_EQ(info.label(false), c.en) << c.status;
  }
}

}  // namespace
}  // namespace tarvo
