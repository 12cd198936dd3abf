// The landing page on the real QML scene (offscreen, real SQLite file, nobody signed in), driven with
// mouse and wheel events: every text follows the language toggle, the theme menu stores its mode and the
// website pages take the brightness, the ways to sign-in and to the demo personas, the cards' hover look,
// the compact top bar, and the sections revealed as they are scrolled into view.

#include "app/app_routes.h"
#include "core/theme/icon_font.h"
#include "platform/backend_config_provider.h"
#include "support/ui_harness.h"

#include <gtest/gtest.h>

#include <QQuickItem>
#include <QQuickWindow>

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
  landing.ui.runFor(300);
  const qreal after = glow->opacity();
  EXPECT_NE(before, after) << "the pulse runs again";
  EXPECT_GE(after, 0.16 - 1e-6);
  EXPECT_LE(after, 0.26 + 1e-6);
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
  landing.ui.runFor(200);
  EXPECT_TRUE(landing.revealed("personasReveal"));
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

TEST(LandingPageUiTest, ATallerWindowRevealsWhatComesAboveTheLine) {
  Landing landing;
  ASSERT_TRUE(landing.page);
  ASSERT_FALSE(landing.revealed("personasReveal"));
  landing.ui.resize(QSize(1366, 4000));
  landing.ui.runFor(300);
  EXPECT_TRUE(landing.revealed("personasReveal"));
}

}  // namespace
}  // namespace tarvo
