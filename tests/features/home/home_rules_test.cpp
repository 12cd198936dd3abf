// The home screen's rules without a scene: the grid and guide-card widths, the app bar's leading slot and
// title, the account's greeting and menu label, the addresses and locations it opens, the sync banner's
// text, the menus' opening guard and the account glyph's geometry.

#include "core/theme/app_theme.h"
#include "core/widgets/gradient_items.h"
#include "core/widgets/overlay_menu_state.h"
#include "features/account/domain/account_display_identity.h"
#include "features/home/domain/home_content.h"
#include "features/home/domain/home_layout.h"
#include "features/home/presentation/home_page_models.h"
#include "features/home/presentation/user_icon_painter.h"
#include "support/fake_clock.h"

#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QSignalSpy>

#include <cmath>

namespace tarvo {
namespace {

// Each width stands at or beside a limit where the number of columns changes. From 750 on the
// columns are floor(width / 180), at most six; below that the limit is 500.
TEST(HomeLayoutTest, NavigationGridColumnsTileWidthAndHeight) {
  struct Case {
    double width;
    int columns;
    double tileWidth;
    double tileHeight;
  };
  // The gaps of 10 are taken off first, then the rest is shared and capped at 200. At 900: (900 -
  // 40) / 5 = 172. At 2000: floor(2000 / 180) = 11 becomes 6, and (2000 - 50) / 6 = 325 becomes
  // 200.
  const Case cases[] = {
      {0, 2, 0, 138},                                // nothing to lay out yet: no negative widths
      {360, 2, 175, 138},                            // (360 - 10) / 2
      {420, 2, 200, 138},                            // 205 capped
      {499, 2, 200, 138},                            //
      {500, 3, 160, 138},                            // (500 - 20) / 3
      {749, 3, 200, 138},                            //
      {750, 4, 180, 138},                            // floor(750 / 180) = 4: (750 - 30) / 4
      {900, 5, 172, 132},                            // five columns: lower tiles
      {1080, 6, 171.666, 132}, {2000, 6, 200, 132},  // clamped to six, tiles capped
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.width);
    const NavGridLayout layout = navGridLayout(c.width);
    EXPECT_EQ(layout.columns, c.columns);
    // The tolerance covers shares that do not divide evenly, such as (1080 - 50) / 6 = 171.667.
    // The height is one of two fixed values, so it is compared exactly.
    EXPECT_NEAR(layout.tileWidth, c.tileWidth, 0.001);
    EXPECT_EQ(layout.tileHeight, c.tileHeight);
  }
}

// Both kinds of card change their number per row at 560 and 900. With two per row both give up 12,
// but with three the steps give up 24 and the samples 32, so the samples end up narrower: 408
// against 405.333 at 1248.
TEST(HomeLayoutTest, StepTileAndSampleCardWidths) {
  struct Case {
    double width;
    double step;
    double sample;
  };
  const Case cases[] = {
      {320, 320, 320},       // one per row at full width
      {559, 559, 559},       //
      {560, 274, 274},       // two: (560 - 12) / 2
      {899, 443.5, 443.5},   //
      {900, 292, 289.333},   // three: (900 - 24) / 3 and (900 - 32) / 3
      {1248, 408, 405.333},  //
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.width);
    const GuideCardWidths widths = guideCardWidths(c.width);
    EXPECT_NEAR(widths.stepTile, c.step, 0.001);
    EXPECT_NEAR(widths.sampleCard, c.sample, 0.001);
  }
}

TEST(HomeLayoutTest, TheLeadingSlotHoldsTheDemoExitAndKeepsToItsArrowOnANarrowBar) {
  struct Case {
    double barWidth;
    bool demo;
    HomeAppBarLeading leading;
  };
  // The second value of the slot says that only the arrow is shown. The limit of 500 belongs to
  // the wide side, so 500 still has the label and a slot of 128, while 499 drops to 36.
  const Case cases[] = {
      {1280, false, {0, false}},   // an ordinary account: no slot
      {390, false, {0, false}},    //
      {1280, true, {128, false}},  // the labelled control
      {500, true, {128, false}},   //
      {499, true, {36, true}},     // the arrow alone, so the title keeps its room
      {390, true, {36, true}},     //
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.barWidth << (c.demo ? " demo" : ""));
    EXPECT_EQ(homeAppBarLeading(c.barWidth, c.demo), c.leading);
  }
}

TEST(HomeLayoutTest, TheTitleEndsInAnEllipsisOnlyWhenItDoesNotFit) {
  // The limit is measured with this font at run time, because the advance of the same text differs
  // with the fonts installed. The widths below are all set relative to it, except the fixed 30.
  QFont font(AppTheme::kFontFamily);
  font.setPixelSize(19);
  font.setWeight(QFont::Black);
  font.setLetterSpacing(QFont::AbsoluteSpacing, -0.5);
  const QString title = QStringLiteral("Tarvo Planner");
  const qreal whole = QFontMetricsF(font).horizontalAdvance(title);
  // A width equal to the advance counts as fitting. A comparison that asked for more room would
  // cut a title in a slot of exactly its size.
  EXPECT_EQ(gradientTextFitting(title, font, whole), title);
  EXPECT_EQ(gradientTextFitting(title, font, whole + 40), title);
  // One unit too little is enough for the ellipsis. The last two widths cut deep into the text,
  // where the ellipsis takes up a large share of the room.
  for (const qreal width : {whole - 1, whole / 2, qreal(30)}) {
    SCOPED_TRACE(width);
    const QString shown = gradientTextFitting(title, font, width);
    EXPECT_TRUE(shown.endsWith(QChar(0x2026))) << shown.toStdString();
    // The ellipsis counts towards the width: text is dropped until the rest and the ellipsis fit
    // together.
    EXPECT_LE(QFontMetricsF(font).horizontalAdvance(shown), width);
  }
}

// The greeting takes the trimmed name, then the part of the e-mail before the "@", then no name at
// all. The label never uses that part: it shows the name with the address, whichever of the two
// exists, or a text for none.
TEST(AccountDisplayIdentityTest, GreetingAndMenuLabelInBothLanguages) {
  struct Case {
    std::optional<QString> displayName;
    std::optional<QString> email;
    const char* greetingEn;
    const char* greetingKo;
    const char* labelEn;
    const char* labelKo;
  };
  const Case cases[] = {
      {"  Mina Park ", "mina@example.com", "Rooting for your flow today, Mina Park",
       "오늘의 기분 좋은 몰입을 응원해요, Mina Park", "Mina Park(mina@example.com)", "Mina Park(mina@example.com)"},
      // A name of spaces counts as none: the e-mail's local part greets.
      {"   ", " jo.kim@example.com ", "Rooting for your flow today, jo.kim", "오늘의 기분 좋은 몰입을 응원해요, jo.kim",
       "jo.kim@example.com", "jo.kim@example.com"},
      {"Mina", std::nullopt, "Rooting for your flow today, Mina", "오늘의 기분 좋은 몰입을 응원해요, Mina", "Mina",
       "Mina"},
      // Nothing before the "@": no local part, so no name.
      {std::nullopt, "@example.com", "Rooting for your flow today.", "오늘의 기분 좋은 몰입을 응원해요.",
       "@example.com", "@example.com"},
      {std::nullopt, std::nullopt, "Rooting for your flow today.", "오늘의 기분 좋은 몰입을 응원해요.", "(no email)",
       "(이메일 없음)"},
      {"", "", "Rooting for your flow today.", "오늘의 기분 좋은 몰입을 응원해요.", "(no email)", "(이메일 없음)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.displayName.value_or("<none>").toStdString() + " / " + c.email.value_or("<none>").toStdString());
    // One identity serves both languages; the flag, true for Korean, is given when a text is asked
    // for. A language change therefore needs no new identity.
    const AccountDisplayIdentity identity = buildAccountDisplayIdentity(c.displayName, c.email);
    EXPECT_EQ(identity.heroGreeting(false), QString::fromUtf8(c.greetingEn));
    EXPECT_EQ(identity.heroGreeting(true), QString::fromUtf8(c.greetingKo));
    EXPECT_EQ(identity.menuLabel(false), QString::fromUtf8(c.labelEn));
    EXPECT_EQ(identity.menuLabel(true), QString::fromUtf8(c.labelKo));
  }
}

TEST(HomeContentTest, GuidePagesFollowLanguageAndTheme) {
  BackendConfig config;
  config.websiteBase = QStringLiteral("https://tarvo.example/");
  // The first flag means Korean and the second dark. Mixing them up would still give a well-formed
  // address, so the cases vary them separately.
  EXPECT_EQ(manualAddress(config, false, true), QUrl("https://tarvo.example/manual_en.html?theme=dark"));
  EXPECT_EQ(manualAddress(config, true, false), QUrl("https://tarvo.example/manual_ko.html?theme=light"));
  EXPECT_EQ(developerAddress(config, true, true), QUrl("https://tarvo.example/developer.html?theme=dark"));
  EXPECT_EQ(developerAddress(config, false, false), QUrl("https://tarvo.example/developer_en.html?theme=light"));
  EXPECT_EQ(manualTitle(true), "유저가이드");
  EXPECT_EQ(developerTitle(false), "About Developer");

  // An empty base has to give an empty address, not a relative one such as "manual_en.html", so
  // that a caller can tell that there is no page to open.
  config.websiteBase.clear();
  EXPECT_TRUE(manualAddress(config, false, false).isEmpty()) << "no website configured";
}

TEST(HomeContentTest, SamplesOpenThePersonaOfTheLanguage) {
  // Asserted, because `at()` below needs indexes 0 and 4 to exist.
  ASSERT_EQ(inspirationSamples().size(), 5);
  EXPECT_EQ(sampleLocation(inspirationSamples().at(0), false), "/demo?persona=developer");
  // The sample is the same object for both languages; the flag alone adds "kr-" to the persona in
  // the address.
  EXPECT_EQ(sampleLocation(inspirationSamples().at(0), true), "/demo?persona=kr-developer");
  EXPECT_EQ(sampleLocation(inspirationSamples().at(4), true), "/demo?persona=kr-freelancer");
}

TEST(HomeContentTest, SyncBannerText) {
  // Without a message English falls back to a fixed sentence, and with one it shows the message as
  // it is. Korean shows its fixed text in both cases, so an English reason never appears on a
  // Korean screen.
  EXPECT_EQ(syncErrorBannerText(false, std::nullopt), "Cloud sync needs repair before planner data is safe.");
  EXPECT_EQ(syncErrorBannerText(false, QStringLiteral("quota exceeded")), "quota exceeded");
  const QString korean =
      QStringLiteral("클라우드 데이터를 이 기기에 내려받지 못했습니다. 빈 플래너를 열기 전에 다시 동기화하세요.");
  EXPECT_EQ(syncErrorBannerText(true, QStringLiteral("quota exceeded")), korean) << "Korean: the fixed text";
  EXPECT_EQ(syncErrorBannerText(true, std::nullopt), korean);
}

TEST(HomeModelsTest, ALanguageChangeUpdatesRowsInPlace) {
  HomeNavTileModel tiles;
  // Attached before the first rows go in, so it checks the signals of every later change. In fatal
  // mode an inconsistent model ends the test run at once.
  QAbstractItemModelTester tester(&tiles, QAbstractItemModelTester::FailureReportingMode::Fatal);
  tiles.setItems(HomeNavTileRow::rows(true));
  ASSERT_EQ(tiles.rowCount(), 5);
  EXPECT_EQ(tiles.at(0).label, "12주 전체 계획");
  // The spies start after the model was first filled, so they count just what the change of
  // language does.
  QSignalSpy resets(&tiles, &QAbstractItemModel::modelReset);
  QSignalSpy removed(&tiles, &QAbstractItemModel::rowsRemoved);
  QSignalSpy changed(&tiles, &QAbstractItemModel::dataChanged);
  tiles.setItems(HomeNavTileRow::rows(false));
  // No reset and no removal means that the views keep their items and merely update their texts.
  // `dataChanged` may come once for all rows or once for each, hence "at least one".
  EXPECT_EQ(resets.count(), 0);
  EXPECT_EQ(removed.count(), 0);
  EXPECT_GE(changed.count(), 1);
  EXPECT_EQ(tiles.at(0).label, "Tarvo Plan");
  // The fourth tile keeps its English pair as written.
  EXPECT_EQ(tiles.at(3).label, "Time Record");
  EXPECT_EQ(tiles.at(3).description, "Growth Chronicle");
  EXPECT_EQ(tiles.at(2).route, "/daily");
}

// Both menus share the guard: the button closes at 500 ms or more, the layer only after more than 500.
TEST(OverlayMenuStateTest, TheOpeningPressDoesNotCloseTheMenu) {
  // The cases share one clock, which runs on from case to case. That does no harm, because each
  // menu notes its own opening time and looks at the difference alone.
  auto clock = std::make_shared<testing::FakeClock>(QDateTime(QDate(2026, 4, 15), QTime(9, 0)));
  struct Case {
    const char* what;
    qint64 afterMs;
    bool byLayer;
    bool staysOpen;
  };
  // At 500 ms the two ways differ: the button closes, while the layer still holds until 501.
  const Case cases[] = {
      {"button at once", 0, false, true}, {"button at 499", 499, false, true}, {"button at 500", 500, false, false},
      {"layer at 500", 500, true, true},  {"layer at 501", 501, true, false},  {"layer at 600", 600, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    OverlayMenuState menu;
    menu.setClock(clock);
    // Connected before the menu opens, so the opening counts as 1 and a close makes it 2. A press
    // held back by the guard must not emit anything.
    QSignalSpy spy(&menu, &OverlayMenuState::openChanged);
    menu.toggle();
    ASSERT_TRUE(menu.isOpen());
    EXPECT_EQ(menu.openedAt(), clock->now());
    clock->advance(c.afterMs);
    if (c.byLayer)
      menu.layerPressed();
    else
      menu.toggle();
    EXPECT_EQ(menu.isOpen(), c.staysOpen);
    EXPECT_EQ(spy.count(), c.staysOpen ? 1 : 2);
  }
  // A row closes at once, whatever the time; closing a closed menu changes nothing.
  OverlayMenuState menu;
  menu.setClock(clock);
  menu.toggle();
  menu.close();
  EXPECT_FALSE(menu.isOpen());
  // A new spy after the menu has closed, so the signals of opening and closing are left out. A
  // press on the layer of a closed menu must not open it either.
  QSignalSpy spy(&menu, &OverlayMenuState::openChanged);
  menu.close();
  menu.layerPressed();
  EXPECT_EQ(spy.count(), 0);
}

TEST(UserIconTest, GeometryOfTheGlyph) {
  // The parts are shares of the outer radius, 11 here: the head's radius is 0.3 × 11 = 3.3, and
  // the shoulders reach 0.5 × 11 = 5.5 to each side and from 0.1 × 11 = 1.1 to 0.9 × 11 = 9.9
  // below the centre.
  const UserIconGeometry g = userIconGeometry(24, 24);
  EXPECT_EQ(g.centre, QPointF(12, 12));
  EXPECT_DOUBLE_EQ(g.outerRadius, 11);
  EXPECT_DOUBLE_EQ(g.outerStroke, 1.5);
  EXPECT_NEAR(g.headCentre.x(), 12, 1e-9);
  EXPECT_NEAR(g.headCentre.y(), 12 - 0.15 * 11, 1e-9);
  EXPECT_NEAR(g.headRadius, 3.3, 1e-9);
  EXPECT_DOUBLE_EQ(g.headStroke, 1.2);
  EXPECT_NEAR(g.shoulders.left(), 12 - 5.5, 1e-9);
  EXPECT_NEAR(g.shoulders.top(), 12 + 1.1, 1e-9);
  EXPECT_NEAR(g.shoulders.right(), 12 + 5.5, 1e-9);
  EXPECT_NEAR(g.shoulders.bottom(), 12 + 9.9, 1e-9);
  // 3.14 rad is about 179.909 degrees, so a half turn of 180 would miss the tolerance by far. The
  // absolute value leaves the direction of the sweep open; the painted image below settles which
  // half is drawn.
  EXPECT_NEAR(std::abs(g.shouldersSweepDegrees), 3.14 * 180 / M_PI, 1e-6) << "3.14 rad, not pi";

  // Painted large: the shoulders are the upper half of their ellipse, nothing is filled.
  QImage image(240, 240, QImage::Format_ARGB32_Premultiplied);
  // A new `QImage` holds undefined pixels. Starting from full transparency means that any alpha
  // above 0 was painted.
  image.fill(Qt::transparent);
  {
    // The block ends the painter before the image is read, so that all its drawing is finished.
    QPainter painter(&image);
    paintUserIcon(painter, userIconGeometry(240, 240), Qt::black);
  }
  const UserIconGeometry big = userIconGeometry(240, 240);
  // The column through the centre crosses the head, the shoulders and the outer circle at their
  // highest and lowest points, so one pixel for each is enough to tell a drawn outline from an
  // empty or filled shape.
  const int x = 120;
  EXPECT_GT(qAlpha(image.pixel(x, qRound(big.shoulders.top()))), 0) << "top of the shoulders drawn";
  EXPECT_EQ(qAlpha(image.pixel(x, qRound(big.shoulders.bottom()))), 0) << "their lower half is not";
  EXPECT_GT(qAlpha(image.pixel(x, qRound(big.headCentre.y() - big.headRadius))), 0) << "head outline";
  EXPECT_EQ(qAlpha(image.pixel(x, qRound(big.headCentre.y()))), 0) << "head not filled";
  EXPECT_GT(qAlpha(image.pixel(x, 1)), 0) << "outer circle";
  EXPECT_DOUBLE_EQ(g.shouldersStroke, 1.2);
}

}  // namespace
}  // namespace tarvo
