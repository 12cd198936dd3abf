// The landing page's width rules at their edges, the colours and gradients it draws, the centred flow
// its card rows use, the soft shadow picture and the website addresses it opens.

#include "features/landing/domain/landing_layout.h"
#include "core/session/demo_personas.h"
#include "core/widgets/centered_flow.h"
#include "core/widgets/soft_shadow.h"
#include "features/landing/domain/landing_content.h"
#include "features/landing/presentation/landing_blurred_picture.h"
#include "features/landing/presentation/landing_items.h"
#include "features/landing/presentation/landing_page_models.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

namespace tarvo {
namespace {

// Calls the landing page's layout, colour, link and picture functions directly with plain values;
// no page or window is created. Most tests run a table of cases placed on either side of a
// threshold, and each loop adds a trace so that a failure names its case. Card widths are also
// passed through centeredFlowPlacement, which ties the width rules to the flow that must hold the
// cards. Painted results are drawn into a QImage and judged by reading pixels back. The tests
// share no state, so they can run in any order.
TEST(LandingLayoutTest, TheTopBarIsCompactBelow500) {
  const LandingTopBarLayout narrow = landingTopBarLayout(499);
  EXPECT_TRUE(narrow.compact);
  EXPECT_FALSE(narrow.showWideActions);
  EXPECT_EQ(narrow.titleSize, 18);
  EXPECT_EQ(narrow.padding.horizontal, 14);
  EXPECT_EQ(narrow.padding.vertical, 10);
  // 499 and 500 are neighbours, so the pair pins the edge: 500 itself already gets the wide bar.
  const LandingTopBarLayout wide = landingTopBarLayout(500);
  EXPECT_FALSE(wide.compact);
  EXPECT_TRUE(wide.showWideActions);
  EXPECT_EQ(wide.titleSize, 20);
  EXPECT_EQ(wide.padding.horizontal, 24);
  EXPECT_EQ(wide.padding.vertical, 12);
}

// Two widths go in. The window width picks the padding, and W, what is left inside it, picks the
// arrangement. The rows keep them consistent: 390 - 2 * 22 = 346 and 796 - 2 * 48 = 700.
TEST(LandingLayoutTest, TheHeroArrangesBySectionWidth) {
  struct Case {
    qreal window;
    qreal width;  // W: inside the hero's padding
    bool wide;
    qreal headline, headlineMax, bodyMax, bodySize, gap, mockupBox, phone;
    qreal textWidth, mockupWidth;
  };
  const Case cases[] = {
      // Compact window: stacked, the small phone below 360.
      {390, 346, false, 34, 640, 560, 14, 28, 440, 108, 346, 346},
      // 699 stacks with the large headline; 700 goes side by side with the medium sizes.
      {795, 699, false, 50, 640, 560, 15, 28, 440, 150, 699, 699},
      {796, 700, true, 38, 430, 410, 15, 16, 350, 150, (700 - 16) * 10.0 / 19, (700 - 16) * 9.0 / 19},
      // 900 takes the large sizes; the mock-up keeps 1.2 : 1 inside its 440-high box.
      {996, 900, true, 50, 640, 560, 15, 28, 440, 150, 436, 436},
      // The row stops at 1180 points.
      {1366, 1270, true, 50, 640, 560, 15, 28, 440, 150, 576, 528},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "W=" << c.width);
    const LandingHeroLayout hero = landingHeroLayout(c.window, c.width);
    EXPECT_EQ(hero.wide, c.wide);
    EXPECT_EQ(hero.headlineSize, c.headline);
    EXPECT_EQ(hero.headlineMaxWidth, c.headlineMax);
    EXPECT_EQ(hero.bodyMaxWidth, c.bodyMax);
    EXPECT_EQ(hero.bodySize, c.bodySize);
    EXPECT_EQ(hero.gap, c.gap);
    EXPECT_EQ(hero.mockupHeight, c.mockupBox);
    EXPECT_EQ(hero.phoneWidth, c.phone);
    // The split of a wide row depends on its size. At 700 the 684 left after the gap is shared 10
    // : 9, giving 360 and 324. At 900 the 872 left is halved to 436 each. At 1270 the row counts
    // as 1180, so each half is 576, but a mock-up that wide would be 480 high; the 440 limit
    // brings it down to 440 * 1.2 = 528.
    EXPECT_NEAR(hero.textWidth, c.textWidth, 1e-9);
    EXPECT_NEAR(hero.mockupWidth, c.mockupWidth, 1e-9);
    // The picture height follows from the width alone. When stacked the width is the full W, so at
    // 699 it is 582.5 although mockupHeight is 440.
    EXPECT_NEAR(hero.mockupPictureHeight, c.mockupWidth / 1.2, 1e-9);
  }
  // The padding switches on the window width at 500, the same edge as the top bar, and not on W.
  EXPECT_EQ(landingHeroPadding(499).horizontal, 22);
  EXPECT_EQ(landingHeroPadding(499).vertical, 34);
  EXPECT_EQ(landingHeroPadding(500).horizontal, 48);
  EXPECT_EQ(landingHeroPadding(500).vertical, 42);
}

TEST(LandingLayoutTest, CardSectionsSwitchArrangementAtTheirEdges) {
  struct Case {
    const char* name;
    // A function pointer lets one loop check both sections' rules.
    LandingCardsLayout (*layout)(qreal);
    qreal width;
    int columns;
    qreal cardWidth;
  };
  // A single column takes the whole width. With more columns a card gets its share less a fixed
  // amount, 24 for features and 16 for previews: 560 / 2 - 24 = 256 and 900 / 2 - 16 = 434. The
  // upper edges belong to the smaller column count: 800 still has two feature cards and 900 two
  // previews.
  const Case cases[] = {
      {"features", landingFeatureCardsLayout, 559, 1, 559},
      {"features", landingFeatureCardsLayout, 560, 2, 256},
      {"features", landingFeatureCardsLayout, 800, 2, 376},
      {"features", landingFeatureCardsLayout, 801, 3, 801.0 / 3 - 24},
      {"previews", landingPreviewCardsLayout, 600, 1, 600},
      {"previews", landingPreviewCardsLayout, 601, 2, 601.0 / 2 - 16},
      {"previews", landingPreviewCardsLayout, 900, 2, 434},
      {"previews", landingPreviewCardsLayout, 901, 4, 901.0 / 4 - 16},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.name << " W=" << c.width);
    const LandingCardsLayout layout = c.layout(c.width);
    EXPECT_EQ(layout.columns, c.columns);
    EXPECT_NEAR(layout.cardWidth, c.cardWidth, 1e-9);
    // The cards of a full row, with their gaps, fit the width; and so many do fit in a centred flow.
    QList<QSizeF> sizes(c.columns, QSizeF(layout.cardWidth, 10));
    EXPECT_EQ(centeredFlowPlacement(sizes, c.width, layout.spacing, layout.rowSpacing).lines, 1);
  }
  // The third feature card goes on a second row of its own, centred.
  const LandingCardsLayout twoPerRow = landingFeatureCardsLayout(800);
  // Cards here are 376 wide. Two with a gap take 768 and a third would need 1160, so it wraps. The
  // first row has 32 to spare, hence x = 16 and then 16 + 376 + 16 = 408. The lone card starts at
  // (800 - 376) / 2 = 212, one row and one gap down at 100 + 16 = 116.
  const CenteredFlowPlacement placed =
      centeredFlowPlacement(QList<QSizeF>(3, QSizeF(twoPerRow.cardWidth, 100)), 800, 16, 16);
  EXPECT_EQ(placed.lines, 2);
  EXPECT_EQ(placed.positions.at(0), QPointF(16, 0));
  EXPECT_EQ(placed.positions.at(1), QPointF(408, 0));
  EXPECT_EQ(placed.positions.at(2), QPointF(212, 116));
  EXPECT_EQ(placed.height, 216);
}

TEST(LandingLayoutTest, EachChildOfALineIsGivenTheHeightOfItsTallest) {
  struct Case {
    const char* name;
    qreal width;
    QList<qreal> heights;
    // One entry per child, not per line, so children of the same line repeat the same value.
    QList<qreal> lineHeights;
    qreal height;
  };
  // Every child is 200 wide with 16 between neighbours: four need 848 and fit in 1000, two need
  // 416 and fit in 500 where three would need 632, and 200 holds just one. The 8 is added between
  // lines only, never after the last.
  const Case cases[] = {
      {"one row, the last taller", 1000, {300, 300, 300, 322}, {322, 322, 322, 322}, 322},
      {"two rows of two", 500, {300, 322, 300, 300}, {322, 322, 300, 300}, 322 + 8 + 300},
      {"one column", 200, {300, 322, 300, 310}, {300, 322, 300, 310}, 300 + 322 + 300 + 310 + 3 * 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QList<QSizeF> sizes;
    for (const qreal h : c.heights) sizes << QSizeF(200, h);
    const CenteredFlowPlacement placed = centeredFlowPlacement(sizes, c.width, 16, 8);
    EXPECT_EQ(placed.lineHeights, c.lineHeights);
    EXPECT_EQ(placed.height, c.height);
  }
}

// From 1100 up the width is shared by five, from 720 by three, and below that one card takes it
// all; the result is then held to the limits. The column count is what really fits at the held
// width: at 1100 the share of 207.2 is raised to 220, five would need 1164, so four go on a row.
// The lower limit gives way when the page itself is narrower than 220.
TEST(LandingLayoutTest, PersonaCardsAreHeldBetween220And360ButNeverOverflow) {
  struct Case {
    qreal width;
    qreal card;
    int columns;
  };
  const Case cases[] = {
      {1919, 360, 5},         // (1919 - 64) / 5 = 371
      {1100, 220, 4},         // (1100 - 64) / 5 = 207.2
      {1099, 1067.0 / 3, 3},  // (1099 - 32) / 3
      {720, 688.0 / 3, 3},    // 229.3: three fit exactly
      {719, 360, 1},          // W, held at 360
      {300, 300, 1},          // W
      {200, 200, 1},          // below 220: the available width
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "W=" << c.width);
    EXPECT_NEAR(landingPersonaCardWidth(c.width), c.card, 1e-9);
    EXPECT_EQ(landingPersonaColumns(c.width), c.columns);
    // At 720 three cards and two gaps add up to exactly the available width, so this also shows
    // that floating-point rounding does not push the last card onto a new line.
    const QList<QSizeF> row(c.columns, QSizeF(landingPersonaCardWidth(c.width), 10));
    EXPECT_EQ(centeredFlowPlacement(row, c.width, 16, 16).lines, 1);
  }
}

TEST(LandingLayoutTest, RevealStartsAbove92PercentOfTheWindow) {
  EXPECT_TRUE(landingRevealReached(0, 768));
  EXPECT_TRUE(landingRevealReached(706.55, 768));
  // The line lies at 706.56 and the comparison is strict: 706.55 counts as reached, the line
  // itself does not.
  EXPECT_FALSE(landingRevealReached(0.92 * 768, 768));
  EXPECT_FALSE(landingRevealReached(900, 768));
}

TEST(LandingLayoutTest, StepChipsTakeTheirDarkVariants) {
  const QList<LandingStepRow> light = LandingStepRow::rows(false, false);
  const QList<LandingStepRow> dark = LandingStepRow::rows(false, true);
  // The first colour is the same in both themes; the other three are replaced, and the fourth
  // becomes equal to the first in the dark one.
  const quint32 lightColours[] = {0xFF818CF8, 0xFF00BFA5, 0xFFCF6679, 0xFF4F46E5};
  const quint32 darkColours[] = {0xFF818CF8, 0xFF8CC5D2, 0xFFDEA0AA, 0xFF818CF8};
  // The loop reads four entries by index, so a list of another length must end the test here.
  ASSERT_EQ(dark.size(), 4);
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(light.at(i).color.rgba(), lightColours[i]);
    EXPECT_EQ(dark.at(i).color.rgba(), darkColours[i]);
    // The tolerance leaves room for an alpha rounded to 8 bits: 0.08 becomes 20 / 255 = 0.0784.
    EXPECT_NEAR(light.at(i).fill.alphaF(), 0.08, 0.003);
    EXPECT_NEAR(dark.at(i).fill.alphaF(), 0.12, 0.003);
    EXPECT_NEAR(light.at(i).border.alphaF(), 0.25, 0.003);
    EXPECT_NEAR(dark.at(i).border.alphaF(), 0.35, 0.003);
    EXPECT_EQ(dark.at(i).last, i == 3);
  }
  // A colour the dark map does not list stays as it is.
  EXPECT_EQ(landingStepChipColor(QColor(0x12, 0x34, 0x56), true), QColor(0x12, 0x34, 0x56));
}

TEST(LandingLayoutTest, TheCallToActionGradientDriftsBetweenItsEnds) {
  const QRectF box(0, 0, 200, 50);
  // t = 0: s = -0.7, from (-1.7, -1) to (0.3, 1); t = 1: s = 0.7, from (-0.3, -1) to (1.7, 1).
  EXPECT_EQ(landingCtaGradientLine(box, 0), QLineF(QPointF(-70, 0), QPointF(130, 50)));
  // Positions run from -1 to 1 across the box, so x = (p + 1) / 2 * 200. At t = 1 the ends -0.3
  // and 1.7 give 70 and 270. Halfway, s is 0 and the line runs from corner to corner.
  EXPECT_EQ(landingCtaGradientLine(box, 1), QLineF(QPointF(70, 0), QPointF(270, 50)));
  EXPECT_EQ(landingCtaGradientLine(box, 0.5), QLineF(QPointF(0, 0), QPointF(200, 50)));

  // Each call starts from a fresh transparent picture, so a pixel the fill does not touch reads
  // back with alpha 0.
  auto render = [&](qreal t) {
    QImage image(200, 50, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    paintLandingCtaFill(painter, box, t);
    return image;
  };
  const QImage start = render(0);
  const QImage end = render(1);
  // Outside the pill's rounded end nothing is drawn.
  EXPECT_EQ(qAlpha(start.pixel(0, 0)), 0);
  // The right end is violet at t = 0 (past the line's end) and indigo-to-cyan at t = 1.
  EXPECT_EQ(QColor(start.pixel(190, 25)), QColor(0x7C, 0x3A, 0xED));
  // At t = 1 the line starts at x = 70, so this pixel lies before its start and shows the first
  // colour unmixed.
  EXPECT_EQ(QColor(end.pixel(10, 25)), QColor(0x4F, 0x46, 0xE5));
  // The middle is about 0.83 along the line at t = 0 and about 0.17 at t = 1, so the drift has to
  // change its colour.
  EXPECT_NE(start.pixel(100, 25), end.pixel(100, 25));
}

TEST(LandingLayoutTest, TheButtonGlowBreathesUntilTheCardIsHovered) {
  // Hovered, the phase has no effect, so 0 and 1 give the same fixed glow. The extra parentheses
  // keep the macro from splitting the braced value at its commas.
  EXPECT_EQ(landingPersonaGlow(true, 0), (LandingGlow{0.38, 22, 8}));
  EXPECT_EQ(landingPersonaGlow(true, 1), (LandingGlow{0.38, 22, 8}));
  // Without hover the opacity moves between 0.16 and 0.26 with the phase; it is calculated, hence
  // the tolerance.
  EXPECT_NEAR(landingPersonaGlow(false, 0).opacity, 0.16, 1e-12);
  EXPECT_NEAR(landingPersonaGlow(false, 1).opacity, 0.26, 1e-12);
  EXPECT_EQ(landingPersonaGlow(false, 0.5).blur, 14);
  EXPECT_EQ(landingPersonaFrame(true), (LandingCardFrame{1.05, 0.85, 1.4, 18, 34}));
  EXPECT_EQ(landingPersonaFrame(false), (LandingCardFrame{1.0, 0.28, 1.0, 10, 22}));
}

TEST(LandingLayoutTest, TheSoftShadowFadesOutWithinItsReach) {
  const QColor colour(0, 0, 0, 128);
  const qreal reach = softShadowReach(12);
  const QImage image = softShadowImage(QSizeF(100, 60), 8, 12, colour);
  // The picture is larger than the box by the reach on every side. The pixel positions below
  // depend on this size, so a mismatch stops the test.
  ASSERT_EQ(image.size(), QSize(100 + 2 * int(reach), 60 + 2 * int(reach)));
  const int cx = image.width() / 2;
  const int cy = image.height() / 2;
  EXPECT_NEAR(qAlpha(image.pixel(cx, cy)), 128, 2) << "the middle keeps the colour's own alpha";
  EXPECT_LE(qAlpha(image.pixel(0, cy)), 2) << "the picture's edge is clear";
  // The column int(reach) is where the box itself begins. Half of 128 is 64, and the bounds leave
  // a wide margin around it.
  const int atEdge = qAlpha(image.pixel(int(reach), cy));
  EXPECT_GT(atEdge, 30);
  EXPECT_LT(atEdge, 100) << "the box's edge lies halfway down the blur";
  // Without blur the box is sharp.
  const QImage sharp = softShadowImage(QSizeF(20, 20), 0, 0, colour);
  // With no blur there is no margin either, and the opaque corner shows that radius 0 does not
  // round it.
  EXPECT_EQ(sharp.size(), QSize(20, 20));
  EXPECT_EQ(qAlpha(sharp.pixel(0, 0)), 128);
  // A box without width gives a null picture, even when a blur is asked for.
  EXPECT_TRUE(softShadowImage(QSizeF(0, 20), 0, 4, colour).isNull());
}

TEST(LandingLayoutTest, WebsitePagesFollowLanguageAndBrightness) {
  BackendConfig config;
  config.websiteBase = QStringLiteral("https://tarvo.example/site");  // no final "/": one is added
  struct Case {
    LandingSitePage page;
    bool korean;
    bool dark;
    const char* label;
    const char* title;
    const char* address;
  };
  // Korean pages end in _ko and English ones in _en, except that the Korean developer page has no
  // suffix. Label and title differ only for the English Terms and Privacy, where the label is the
  // shorter.
  const Case cases[] = {
      {LandingSitePage::UserGuide, true, false, "유저가이드", "유저가이드",
       "https://tarvo.example/site/manual_ko.html?theme=light"},
      {LandingSitePage::UserGuide, false, true, "UserGuide", "UserGuide",
       "https://tarvo.example/site/manual_en.html?theme=dark"},
      {LandingSitePage::Developer, true, true, "개발자", "개발자",
       "https://tarvo.example/site/developer.html?theme=dark"},
      {LandingSitePage::Developer, false, false, "Developer", "Developer",
       "https://tarvo.example/site/developer_en.html?theme=light"},
      {LandingSitePage::Terms, true, false, "이용약관", "이용약관",
       "https://tarvo.example/site/terms_ko.html?theme=light"},
      {LandingSitePage::Terms, false, false, "Terms", "Terms of Service",
       "https://tarvo.example/site/terms_en.html?theme=light"},
      {LandingSitePage::Privacy, true, true, "개인정보처리방침", "개인정보처리방침",
       "https://tarvo.example/site/privacy_ko.html?theme=dark"},
      {LandingSitePage::Privacy, false, true, "Privacy", "Privacy Policy",
       "https://tarvo.example/site/privacy_en.html?theme=dark"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.address);
    const LandingSiteLink link = landingSiteLink(config, c.page, c.korean, c.dark);
    // The literals hold Korean text as UTF-8 bytes, so they have to be decoded as such before
    // comparing.
    EXPECT_EQ(link.label, QString::fromUtf8(c.label));
    EXPECT_EQ(link.title, QString::fromUtf8(c.title));
    EXPECT_EQ(link.address.toString(), QString::fromUtf8(c.address));
  }
}

TEST(LandingLayoutTest, PersonaCardsOpenThePersonaOfTheLanguage) {
  // The table comes from a default-constructed config, so the names and slugs expected below are
  // those that apply when nothing is set.
  const DemoPersonaTable table = DemoPersonaTable::fromConfig(BackendConfig());
  const QList<LandingPersonaRow> korean = LandingPersonaRow::rows(table, true);
  const QList<LandingPersonaRow> english = LandingPersonaRow::rows(table, false);
  ASSERT_EQ(korean.size(), 5);
  ASSERT_EQ(english.size(), 5);
  EXPECT_EQ(korean.at(0).name, QStringLiteral("개발자"));
  EXPECT_EQ(korean.at(0).buttonLabel, QStringLiteral("개발자 청사진 보기"));
  EXPECT_EQ(korean.at(0).location, QStringLiteral("/demo?persona=kr-developer"));
  EXPECT_EQ(english.at(0).name, QStringLiteral("The Developer"));
  EXPECT_EQ(english.at(0).buttonLabel, QStringLiteral("Explore Developer Blueprint"));
  EXPECT_EQ(english.at(0).location, QStringLiteral("/demo?persona=developer"));
  // The order matters, because cards are looked up by index. A Korean card uses the same slug at
  // the same place with "kr-" in front.
  const char* slugs[] = {"developer", "academic", "professional", "entrepreneur", "freelancer"};
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(english.at(i).slug, QString::fromLatin1(slugs[i]));
    EXPECT_EQ(korean.at(i).location, QStringLiteral("/demo?persona=kr-") + QString::fromLatin1(slugs[i]));
  }
  EXPECT_EQ(english.at(4).buttonLabel, QStringLiteral("Explore Freelancer Blueprint"));
}

// The persona cards' background blur: a point of light spreads as a Gaussian of the given sigma, the same
// way across and down, keeping its total; no blur leaves the picture as it was.
TEST(LandingLayoutTest, TheCardPictureBlurSpreadsLikeAGaussian) {
  QImage point(41, 41, QImage::Format_ARGB32_Premultiplied);
  point.fill(Qt::transparent);
  point.setPixel(20, 20, qRgba(255, 255, 255, 255));
  EXPECT_EQ(gaussianBlurred(point, 0), point);

  // A wide point (a 9x9 square) keeps the values large enough to compare after rounding.
  QImage square(61, 61, QImage::Format_ARGB32_Premultiplied);
  square.fill(Qt::transparent);
  // Pixels 26 to 34 centre the square on 30. That leaves 26 clear pixels on each side, more than 3
  // sigma = 15, so no alpha is lost at the border and the totals can be compared.
  for (int y = 26; y <= 34; ++y)
    for (int x = 26; x <= 34; ++x) square.setPixel(x, y, qRgba(255, 255, 255, 255));
  const QImage blurred = gaussianBlurred(square, 5);
  ASSERT_EQ(blurred.size(), square.size());
  qint64 before = 0, after = 0;
  for (int y = 0; y < 61; ++y) {
    for (int x = 0; x < 61; ++x) {
      before += qAlpha(square.pixel(x, y));
      after += qAlpha(blurred.pixel(x, y));
    }
  }
  // The total before is 81 * 255 = 20655, so rounding each pixel may shift it by about 206.
  EXPECT_NEAR(double(after), double(before), before * 0.01);
  const int centre = qAlpha(blurred.pixel(30, 30));
  // The square reaches only 0.9 sigma from its centre each way, so roughly 0.4 of the full value,
  // about 102, remains there.
  EXPECT_LT(centre, 255);  // spread out
  for (int d = 1; d <= 12; ++d) {
    EXPECT_EQ(qAlpha(blurred.pixel(30 + d, 30)), qAlpha(blurred.pixel(30 - d, 30))) << d;
    EXPECT_NEAR(qAlpha(blurred.pixel(30, 30 + d)), qAlpha(blurred.pixel(30 + d, 30)), 1)
        << d;  // rounded between passes
    EXPECT_LE(qAlpha(blurred.pixel(30 + d, 30)), qAlpha(blurred.pixel(30 + d - 1, 30))) << d;
  }
  EXPECT_GT(qAlpha(blurred.pixel(30 + 12, 30)), 0);  // reaches past the square by about 2 sigma
  EXPECT_EQ(qAlpha(blurred.pixel(0, 0)), 0);         // and no further than 3 sigma
  // Colour stays white where it is (premultiplied: red follows alpha).
  EXPECT_EQ(qRed(blurred.pixel(36, 30)), qAlpha(blurred.pixel(36, 30)));
}

}  // namespace
}  // namespace tarvo
