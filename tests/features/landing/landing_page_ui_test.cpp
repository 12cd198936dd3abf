// The landing page on the real QML scene (offscreen, real SQLite file, nobody signed in), driven with
// mouse and wheel events: every text follows the language toggle, the theme menu stores its mode and the
// website pages take the brightness, the ways to sign-in and to the demo personas, the cards' hover look,
// the compact top bar, and the sections revealed as they are scrolled into view.

#include "core/pages/app_routes.h"
#include "core/session/demo_personas.h"
#include "core/theme/icon_font.h"
#include "features/landing/domain/landing_content.h"
#include "features/landing/presentation/landing_blurred_picture.h"
#include "features/landing/presentation/landing_page_models.h"
#include "landing_sections.h"
#include "platform/backend_config_provider.h"
#include "support/ui_harness.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtMath>

#include <algorithm>
#include <functional>

namespace tarvo {
namespace {

using testing::UiHarness;
using testing::UiHarnessOptions;

UiHarnessOptions landingOptions(QString locale = QStringLiteral("en"), QSize window = QSize(1366, 768)) {
  BackendConfig config;
  config.websiteBase = QStringLiteral("https://tarvo.example/");
  return {.windowSize = window,
          .locale = std::move(locale),
          .uid = std::nullopt,
          .overrides = {backendConfigProvider.overrideWithValue(std::make_shared<const BackendConfig>(config))}};
}

struct Landing {
  explicit Landing(UiHarnessOptions options = landingOptions()) : ui(std::move(options)) {
    router().go(QStringLiteral("/"));
    page = ui.loadPage(QStringLiteral("LandingPage"));
    ui.runFor(50);  // the first frames: the hero is checked and revealed
    EXPECT_TRUE(ui.waitFor([&] { return testing::landingSectionsMade(ui); }));
  }
  AppRouter& router() { return *ui.container().read(appRouterProvider); }
  QQuickItem* nth(const QString& name, int index) {
    const QList<QQuickItem*> items = ui.findAll(name);
    return index < items.size() ? items.at(index) : nullptr;
  }
  bool revealed(const QString& section) {
    QQuickItem* item = ui.find(section);
    return item && item->property("revealed").toBool();
  }
  QQuickItem* scroll() { return ui.find(QStringLiteral("landingScroll")); }
  // Wheels down (or up) over the page until `done`, at most `limit` notches.
  bool wheelUntil(const std::function<bool()>& done, int delta = -120, int limit = 60) {
    const QPointF over = ui.toWindow(scroll());
    for (int i = 0; i < limit && !done(); ++i) ui.wheelNotch(over, delta);
    ui.runFor(30);  // a wheel may leave a short movement running
    if (!done())
      ADD_FAILURE() << "contentY " << scroll()->property("contentY").toDouble() << " of "
                    << scroll()->property("contentHeight").toDouble();
    return done();
  }
  // Scrolls until the item lies wholly inside the visible part of the page.
  bool scrollIntoView(QQuickItem* item) {
    if (!item) return false;
    if (!scroll()->isAncestorOf(item)) return true;  // the top bar stays in view
    auto inside = [&] {
      const QRectF box = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
      const QRectF view = scroll()->mapRectToScene(QRectF(0, 0, scroll()->width(), scroll()->height()));
      return view.contains(box);
    };
    return wheelUntil(inside);
  }
  // The texts of the scene's visible text items, icons left out.
  QStringList visibleTexts() {
    QStringList texts;
    std::function<void(QQuickItem*)> walk = [&](QQuickItem* item) {
      if (!item->isVisible()) return;
      if (item->inherits("QQuickText") && item->property("font").value<QFont>().family() != IconFont::family()) {
        const QString text = item->property("text").toString();
        if (!text.isEmpty()) texts << text;
      }
      for (QQuickItem* child : item->childItems()) walk(child);
    };
    walk(ui.window()->contentItem());
    return texts;
  }

  UiHarness ui;
  QQuickItem* page = nullptr;
};

TEST(LandingPageUiTest, EveryTextFollowsTheLanguageToggle) {
  Landing landing;
  ASSERT_TRUE(landing.page);
  EXPECT_TRUE(landing.ui.screen().warningTexts().isEmpty())
      << landing.ui.screen().warningTexts().join('\n').toStdString();
  EXPECT_EQ(landing.ui.find("landingLocaleFace")->property("text").toString(), "EN");
  const QStringList english = landing.visibleTexts();
  EXPECT_TRUE(english.contains("Live a year in just 12 weeks"));
  EXPECT_TRUE(english.contains("Explore Academic Blueprint"));
  EXPECT_TRUE(english.contains("Privacy"));

  landing.ui.click(landing.ui.find("landingLocaleToggle"));
  landing.ui.settle();
  EXPECT_EQ(landing.ui.preferences().getString("app_locale"), std::optional<QString>("ko"));
  EXPECT_EQ(landing.ui.find("landingLocaleFace")->property("text").toString(), QStringLiteral("한"));
  const QStringList korean = landing.visibleTexts();
  EXPECT_EQ(korean.size(), english.size());
  // Only the product's name reads the same in both languages.
  for (const QString& text : english) {
    if (text == QStringLiteral("Tarvo Planner")) continue;
    EXPECT_FALSE(korean.contains(text)) << "still in English: " << text.toStdString();
  }
  EXPECT_TRUE(korean.contains(QStringLiteral("1년을 12주로 사는 법")));
  EXPECT_TRUE(korean.contains(QStringLiteral("대학생 청사진 보기")));

  landing.ui.click(landing.ui.find("landingLocaleToggle"));
  landing.ui.settle();
  EXPECT_EQ(landing.ui.find("landingLocaleFace")->property("text").toString(), "EN");
  EXPECT_EQ(landing.visibleTexts(), english);
}

TEST(LandingPageUiTest, TheThemeMenuStoresTheModeAndWebsitePagesTakeTheBrightness) {
  Landing landing;
  ASSERT_TRUE(landing.page);
  landing.ui.click(landing.ui.find("landingThemeButton"));
  ASSERT_TRUE(landing.ui.find("landingThemeDarkRow"));
  landing.ui.click(landing.ui.find("landingThemeDarkRow"));
  landing.ui.runFor(300);  // the theme's own blend
  EXPECT_EQ(landing.ui.preferences().getString("theme_mode"), std::optional<QString>("dark"));
  EXPECT_EQ(landing.ui.find("landingThemeIcon")->property("name").toString(), "dark_mode");

  struct Case {
    const char* control;
    const char* url;
    const char* title;
  };
  const Case cases[] = {
      {"landingTopLink_guide", "https://tarvo.example/manual_en.html?theme=dark", "UserGuide"},
      {"landingTopLink_developer", "https://tarvo.example/developer_en.html?theme=dark", "Developer"},
      {"landingFooterLink_terms", "https://tarvo.example/terms_en.html?theme=dark", "Terms of Service"},
      {"landingFooterLink_privacy", "https://tarvo.example/privacy_en.html?theme=dark", "Privacy Policy"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.control);
    landing.router().go(QStringLiteral("/"));
    QQuickItem* control = landing.ui.find(c.control);
    ASSERT_TRUE(landing.scrollIntoView(control));
    landing.ui.click(control);
    const RouterPage* top = landing.router().top();
    ASSERT_TRUE(top);
    EXPECT_EQ(top->component, "LegalPage");
    EXPECT_EQ(top->params.value("url").toString(), c.url);
    EXPECT_EQ(top->params.value("title").toString(), c.title);
  }

  // Back to light: the next page asks for the light theme.
  landing.router().go(QStringLiteral("/"));
  landing.wheelUntil([&] { return landing.scroll()->property("atYBeginning").toBool(); }, 120);
  landing.ui.click(landing.ui.find("landingThemeButton"));
  landing.ui.click(landing.ui.find("landingThemeLightRow"));
  landing.ui.runFor(300);
  EXPECT_EQ(landing.ui.preferences().getString("theme_mode"), std::optional<QString>("light"));
  landing.ui.click(landing.ui.find("landingTopLink_guide"));
  EXPECT_EQ(landing.router().top()->params.value("url").toString(), "https://tarvo.example/manual_en.html?theme=light");
}

TEST(LandingPageUiTest, LoginGetStartedAndTheHeroLeadToSignIn) {
  Landing landing;
  ASSERT_TRUE(landing.page);
  for (const char* control : {"landingLoginButton", "landingGetStartedButton", "heroCta"}) {
    SCOPED_TRACE(control);
    landing.router().go(QStringLiteral("/"));
    ASSERT_NE(landing.router().location(), "/login");
    landing.ui.click(landing.ui.find(control));
    EXPECT_EQ(landing.router().location(), "/login");
  }
}

TEST(LandingPageUiTest, PersonaButtonsOpenTheDemoOfTheLanguage) {
  struct Case {
    const char* locale;
    int card;
    const char* label;
    const char* location;
  };
  const Case cases[] = {
      {"en", 0, "Explore Developer Blueprint", "/demo?persona=developer"},
      {"en", 4, "Explore Freelancer Blueprint", "/demo?persona=freelancer"},
      {"ko", 0, "개발자 청사진 보기", "/demo?persona=kr-developer"},
      {"ko", 2, "직장인 청사진 보기", "/demo?persona=kr-professional"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.location);
    Landing landing(landingOptions(QString::fromLatin1(c.locale)));
    ASSERT_TRUE(landing.page);
    QQuickItem* button = landing.nth("personaButton", c.card);
    ASSERT_TRUE(landing.scrollIntoView(button));
    landing.ui.runFor(400);  // the section's delay and fade
    EXPECT_EQ(landing.nth("personaButtonLabel", c.card)->property("text").toString(), QString::fromUtf8(c.label));
    landing.ui.click(button);
    EXPECT_EQ(landing.router().location(), QString::fromUtf8(c.location));
  }
}

TEST(LandingPageUiTest, HoverEnlargesTheCardAndHoldsTheGlowUntilThePointerLeaves) {
  Landing landing;
  ASSERT_TRUE(landing.page);
  QQuickItem* card = landing.nth("personaCard", 1);
  ASSERT_TRUE(landing.scrollIntoView(card));
  landing.ui.runFor(400);
  QQuickItem* glow = card->findChild<QQuickItem*>("personaGlow");
  ASSERT_TRUE(glow);
  EXPECT_DOUBLE_EQ(card->scale(), 1.0);

  landing.ui.move(landing.ui.toWindow(card));
  // The 180 ms change (waited for on the event loop, not timed).
  EXPECT_TRUE(landing.ui.waitFor([&] { return card->scale() == 1.05; }));
  EXPECT_NEAR(glow->opacity(), 0.38, 1e-6);
  EXPECT_DOUBLE_EQ(glow->property("blur").toDouble(), 22);
  landing.ui.runFor(300);
  EXPECT_NEAR(glow->opacity(), 0.38, 1e-6) << "the glow holds while hovered";
  EXPECT_DOUBLE_EQ(landing.nth("personaCard", 0)->scale(), 1.0) << "only the hovered card grows";

  landing.ui.move(landing.ui.toWindow(landing.ui.find("landingTitle")));
  EXPECT_TRUE(landing.ui.waitFor([&] { return card->scale() == 1.0; }));
  EXPECT_DOUBLE_EQ(glow->property("blur").toDouble(), 14);
  const qreal before = glow->opacity();
  EXPECT_TRUE(landing.ui.waitFor([&] { return glow->opacity() != before; })) << "the pulse runs again";
  const qreal after = glow->opacity();
  EXPECT_GE(after, 0.16 - 1e-6);
  EXPECT_LE(after, 0.26 + 1e-6);
}

TEST(LandingPageUiTest, PreviewCardsOfOneRowKeepOneHeightWhenATitleWraps) {
  struct Case {
    const char* locale;
    QSize window;
    int rows;
  };
  const Case cases[] = {{"ko", QSize(1920, 1080), 1}, {"en", QSize(1366, 768), 1}, {"ko", QSize(800, 900), 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.locale << " " << c.window.width());
    Landing landing(landingOptions(QString::fromLatin1(c.locale), c.window));
    ASSERT_TRUE(landing.page);
    const QList<QQuickItem*> cards = landing.ui.findAll("previewCard");
    const QList<QQuickItem*> titles = landing.ui.findAll("previewTitle");
    ASSERT_EQ(cards.size(), 4);
    ASSERT_EQ(titles.size(), 4);
    EXPECT_EQ(titles.at(3)->property("lineCount").toInt(), 2) << "the long title of the fourth card wraps";
    EXPECT_EQ(titles.at(0)->property("lineCount").toInt(), 1);
    const int perRow = 4 / c.rows;
    for (int i = 0; i < 4; ++i) {
      const QQuickItem* first = cards.at(i / perRow * perRow);
      EXPECT_EQ(cards.at(i)->y(), first->y()) << "card " << i;
      EXPECT_EQ(cards.at(i)->height(), first->height()) << "card " << i;
      EXPECT_GE(cards.at(i)->height(), cards.at(i)->implicitHeight()) << "card " << i;
    }
    const QQuickItem* besideTheLongTitle = cards.at(4 - perRow);
    EXPECT_GT(besideTheLongTitle->height(), besideTheLongTitle->implicitHeight())
        << "a short-titled card grows with its row";
  }
  // One card per row: each keeps its own height.
  Landing narrow(landingOptions(QStringLiteral("ko"), QSize(390, 844)));
  ASSERT_TRUE(narrow.page);
  const QList<QQuickItem*> cards = narrow.ui.findAll("previewCard");
  ASSERT_EQ(cards.size(), 4);
  for (QQuickItem* card : cards) EXPECT_EQ(card->height(), card->implicitHeight());
  EXPECT_GT(cards.at(3)->height(), cards.at(0)->height());
}

TEST(LandingPageUiTest, TheTopBarIsCompactBelow500Points) {
  Landing landing(landingOptions(QStringLiteral("en"), QSize(499, 800)));
  ASSERT_TRUE(landing.page);
  for (const char* name :
       {"landingThemeButton", "landingTopLink_guide", "landingTopLink_developer", "landingLoginButton"})
    EXPECT_FALSE(landing.ui.find(name)) << name;
  EXPECT_TRUE(landing.ui.find("landingGetStartedButton"));
  EXPECT_GE(landing.ui.find("landingGetStartedButton")->height(), 40);

  landing.ui.resize(QSize(500, 800));
  landing.ui.settle();
  for (const char* name :
       {"landingThemeButton", "landingTopLink_guide", "landingTopLink_developer", "landingLoginButton"})
    EXPECT_TRUE(landing.ui.find(name)) << name;
}

TEST(LandingPageUiTest, SectionsAppearOnceScrolledAboveTheLineAndStay) {
  Landing landing;
  ASSERT_TRUE(landing.page);
  EXPECT_TRUE(landing.revealed("heroReveal")) << "the hero shows after the first frame";
  EXPECT_FALSE(landing.revealed("personasReveal"));
  QQuickItem* personas = landing.ui.find("personasReveal");
  ASSERT_TRUE(personas);
  EXPECT_FALSE(personas->childItems().first()->isEnabled()) << "a hidden section takes no input";

  const qreal line = 0.92 * landing.ui.window()->height();
  auto top = [&] { return personas->mapToScene(QPointF(0, 0)).y(); };
  ASSERT_GT(top(), line);
  ASSERT_TRUE(landing.wheelUntil([&] { return top() < line; }));
  EXPECT_FALSE(landing.revealed("personasReveal")) << "the section waits for its delay";
  EXPECT_TRUE(landing.ui.waitFor([&] { return landing.revealed("personasReveal"); }));
  EXPECT_TRUE(landing.revealed("philosophyReveal"));
  EXPECT_TRUE(landing.revealed("featuresReveal"));
  EXPECT_TRUE(personas->childItems().first()->isEnabled());

  // Kept through scrolling back, a language and theme change and a taller window.
  landing.wheelUntil([&] { return landing.scroll()->property("atYBeginning").toBool(); }, 120);
  landing.ui.click(landing.ui.find("landingLocaleToggle"));
  landing.ui.click(landing.ui.find("landingThemeButton"));
  landing.ui.click(landing.ui.find("landingThemeDarkRow"));
  landing.ui.resize(QSize(1366, 2400));
  landing.ui.runFor(300);
  for (const char* section : {"heroReveal", "philosophyReveal", "featuresReveal", "personasReveal"})
    EXPECT_TRUE(landing.revealed(section)) << section;
}

TEST(LandingPageUiTest, TheSectionsBelowTheHeroAreMadeAfterThePageIsOnScreen) {
  UiHarness ui(landingOptions(QStringLiteral("en"), QSize(1366, 2400)));
  ui.container().read(appRouterProvider)->go(QStringLiteral("/"));
  // What each frame swapped with the hero in the scene found there (looked at on this thread, in the order
  // the frames came).
  QList<bool> lowerSectionsAtHeroFrames;
  QObject::connect(
      ui.window(), &QQuickWindow::frameSwapped, ui.window(),
      [&] {
        if (!ui.findAll(QStringLiteral("landingHero")).isEmpty())
          lowerSectionsAtHeroFrames << !ui.findAll(QStringLiteral("personasReveal")).isEmpty();
      },
      Qt::QueuedConnection);
  ASSERT_TRUE(ui.loadPage(QStringLiteral("LandingPage")));
  ASSERT_TRUE(ui.waitFor([&] { return testing::landingSectionsMade(ui); }));
  ASSERT_FALSE(lowerSectionsAtHeroFrames.isEmpty());
  EXPECT_FALSE(lowerSectionsAtHeroFrames.first()) << "the first frame with the hero waits for nothing below it";
  // Made later, they still follow the reveal: on a window this tall all of them come above the line.
  EXPECT_TRUE(ui.waitFor([&] {
    for (const char* section : {"heroReveal", "philosophyReveal", "featuresReveal", "personasReveal"}) {
      QQuickItem* item = ui.find(QString::fromLatin1(section));
      if (!item || !item->property("revealed").toBool()) return false;
    }
    return true;
  }));
}

TEST(LandingPageUiTest, ATallerWindowRevealsWhatComesAboveTheLine) {
  Landing landing;
  ASSERT_TRUE(landing.page);
  ASSERT_FALSE(landing.revealed("personasReveal"));
  ASSERT_TRUE(landing.ui.find(QStringLiteral("personasReveal"))) << "the section is made, below the line";
  landing.ui.resize(QSize(1366, 4000));
  // The section is revealed after its own delay, counted from when the new height reaches the page.
  EXPECT_TRUE(landing.ui.waitFor([&] { return landing.revealed("personasReveal"); }));
}

// Every picture the page names is one the application carries: the previews in the theme's brightness,
// the persona cards in the light one in both themes, each a whole 1200x750 screen.
TEST(LandingPageUiTest, EveryPreviewAndCardPictureIsAScreenPictureOfTheApplication) {
  auto loads = [](const QUrl& picture) {
    const QImage image(QLatin1Char(':') + picture.path());
    EXPECT_FALSE(image.isNull()) << picture.toString().toStdString();
    EXPECT_EQ(image.size(), QSize(1200, 750)) << picture.toString().toStdString();
  };
  const DemoPersonaTable personas = DemoPersonaTable::fromConfig(BackendConfig());
  for (const bool korean : {true, false}) {
    for (const bool dark : {false, true}) {
      const QList<LandingPreviewRow> previews = LandingPreviewRow::rows(korean, dark);
      ASSERT_EQ(previews.size(), 4);
      for (const LandingPreviewRow& row : previews) {
        EXPECT_EQ(row.picture, QUrl(QStringLiteral("qrc:/tarvo/previews/") + landingPictureFileName(row.key, dark)));
        loads(row.picture);
      }
    }
    // The cards' pictures are the light ones, blurred at the card's size.
    for (const LandingPersonaRow& row : LandingPersonaRow::rows(personas, korean)) {
      EXPECT_EQ(row.picture.scheme(), QStringLiteral("image")) << row.slug.toStdString();
      EXPECT_EQ(row.picture.host(), QStringLiteral("landingblur"));
      const QString file = row.picture.path().mid(1);
      EXPECT_TRUE(file.endsWith(QStringLiteral("_light.png"))) << row.slug.toStdString();
      const QImage blurred = blurredLandingPicture(file, QSize(280, 360), 5);
      EXPECT_EQ(blurred.size(), QSize(280, 360)) << file.toStdString();
    }
  }
  EXPECT_TRUE(blurredLandingPicture(QStringLiteral("daily_light.png"), QSize(280, 360), 5).isNull());
  // A screen without a picture gets none (its box shows the missing-picture symbol).
  EXPECT_TRUE(landingPicture(QStringLiteral("daily"), false).isEmpty());
  EXPECT_TRUE(landingBlurredPicture(QStringLiteral("daily")).isEmpty());

  // On the page, in the dark theme: every preview and the mock-up's pictures come in; no symbol shows.
  UiHarnessOptions options = landingOptions(QStringLiteral("ko"), QSize(1920, 1080));
  options.dark = true;
  Landing landing(options);
  ASSERT_TRUE(landing.page);
  QList<QQuickItem*> images;
  std::function<void(QQuickItem*)> walk = [&](QQuickItem* item) {
    const QString scheme = item->property("source").toUrl().scheme();
    if (item->inherits("QQuickImage") && (scheme == QStringLiteral("qrc") || scheme == QStringLiteral("image")))
      images << item;
    for (QQuickItem* child : item->childItems()) walk(child);
  };
  walk(landing.page);
  EXPECT_GE(images.size(), 4 + 2 + 5);  // previews, mock-up, persona cards
  EXPECT_TRUE(landing.ui.waitFor([&] {
    return std::all_of(images.begin(), images.end(),
                       [](QQuickItem* image) { return image->property("status").toInt() == 1; });  // Ready
  }));
  for (QQuickItem* image : images) {
    const QString source = image->property("source").toUrl().toString();
    EXPECT_TRUE(image->property("asynchronous").toBool()) << source.toStdString();
    // Decoded at the size drawn, not at the file's.
    const QSize decoded = image->property("sourceSize").toSize();
    EXPECT_GT(decoded.width(), 0) << source.toStdString();
    EXPECT_LE(decoded.width(), qCeil(image->width()) + 1) << source.toStdString();
  }
  for (QQuickItem* symbol : landing.ui.findAll(QStringLiteral("landingMissingPicture")))
    EXPECT_FALSE(symbol->isVisible());
}

// A picture box shows its plain fill while the picture loads, the picture once it has come, and the
// missing-picture symbol only when there is no picture or it could not be loaded.
TEST(LandingPageUiTest, APictureBoxShowsTheFillWhileLoadingAndTheSymbolOnlyAfterAFailure) {
  UiHarness ui(landingOptions());
  // A size no card of the page has: no decoded picture of the process's cache answers at once.
  QQuickItem* box = ui.loadQml("import TarvoApp\nLandingPicture { width: 301; height: 217 }\n");
  ASSERT_TRUE(box);
  QQuickItem* image = nullptr;
  for (QQuickItem* child : box->childItems()) {
    if (child->inherits("QQuickImage")) image = child;
  }
  ASSERT_TRUE(image);
  QQuickItem* symbol = ui.find(QStringLiteral("landingMissingPicture"));
  ASSERT_TRUE(symbol) << "no picture: the symbol";

  enum Status { Null, Ready, Loading, Error };
  struct Case {
    const char* what;
    QUrl source;
    Status settled;
  };
  const std::vector<Case> cases = {
      {"a picture of the application", landingPicture(QStringLiteral("weekly"), false), Ready},
      {"a picture that is not there", QUrl(QStringLiteral("qrc:/tarvo/previews/gone_light.png")), Error},
      {"another picture", landingPicture(QStringLiteral("stats"), true), Ready},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    box->setProperty("source", c.source);
    // Not loaded yet: the plain fill alone.
    EXPECT_EQ(image->property("status").toInt(), Loading);
    EXPECT_FALSE(image->isVisible());
    EXPECT_FALSE(symbol->isVisible());
    ASSERT_TRUE(ui.waitFor([&] { return image->property("status").toInt() == c.settled; }));
    EXPECT_EQ(image->isVisible(), c.settled == Ready);
    EXPECT_EQ(symbol->isVisible(), c.settled == Error);
  }
  box->setProperty("source", QUrl());
  EXPECT_TRUE(symbol->isVisible());
  EXPECT_FALSE(image->isVisible());
}

}  // namespace
}  // namespace tarvo
