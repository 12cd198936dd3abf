#include "app/app_scope.h"
#include "core/locale/locale_provider.h"
#include "core/theme/app_fonts.h"
#include "core/theme/system_appearance_provider.h"
#include "core/theme/theme_mode_provider.h"
#include "data/local/connection/app_database.h"
#include "data/repositories/planner_repository_provider.h"
#include "data/services/firebase_bootstrap_provider.h"
#include "features/auth/application/auth_providers.h"
#include "features/setup/presentation/firebase_setup_page_state.h"
#include "support/async.h"
#include "support/fake_auth_client.h"
#include "support/screen_harness.h"

#include "support/qt_printers.h"

#include <gtest/gtest.h>

#include <QFontInfo>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTemporaryDir>

namespace tarvo {
namespace {

using testing::FakeFirebasePlatform;

using testing::itemsNamed;

QStringList commandTexts(QQuickItem* root) {
  QStringList texts;
  for (QQuickItem* item : itemsNamed(root, "setupCommand")) texts << item->property("text").toString();
  return texts;
}

using testing::ScreenHarness;

TEST(FirebaseSetupPageTest, ShowsThisBuildsCommandsAndTheLastErrorOnlyWhenThereIsOne) {
  struct Case {
    bool backendStarts;
    bool errorShown;
  };
  for (const Case c : {Case{false, true}, Case{true, false}}) {
    SCOPED_TRACE(c.backendStarts ? "no error recorded" : "error recorded");
    FirebaseBootstrap backend(
        std::make_shared<FakeFirebasePlatform>(c.backendStarts, "Backend settings are incomplete"));
    testing::await(backend.ensureInitialized());
    ScreenHarness harness(&backend);
    QQuickItem* page = harness.load("import TarvoApp\nFirebaseSetupPage {}\n");
    ASSERT_TRUE(page);

    FirebaseSetupPageState probe;
    const QStringList commands = commandTexts(page);
    EXPECT_EQ(commands, FirebaseSetupPageState::commandsFor(probe.settingsFile()));
    ASSERT_EQ(commands.size(), 3);
    EXPECT_TRUE(commands[1].contains("<your-project-id>"));
    EXPECT_TRUE(commands[1].endsWith("backend.json\""));
    EXPECT_EQ(commands[2], "./scripts/run");

    ASSERT_EQ(itemsNamed(page, "lastError").size(), 1);
    QQuickItem* error = itemsNamed(page, "lastError").first();
    EXPECT_EQ(error->property("visible").toBool(), c.errorShown);
    if (c.errorShown) {
      EXPECT_EQ(error->property("text").toString(), "Last error: Backend settings are incomplete");
    }
    // English only: the language setting changes nothing on this page.
    const QStringList before = commandTexts(page);
    harness.container().notifier(localeProvider)->toggle();
    EXPECT_EQ(commandTexts(page), before);
    delete page;
  }
}

TEST(FirebaseSetupPageTest, ScreensWithoutContentShowTheirTitle) {
  FirebaseBootstrap backend(std::make_shared<FakeFirebasePlatform>(true));
  ScreenHarness harness(&backend);
  struct Case {
    const char* component;
    const char* title;
  };
  for (const Case c : {Case{"HomePage", "Tarvo Planner"}, Case{"WeeklyPage", "Weekly"}, Case{"StatsPage", "Statistics"},
                       Case{"PendingDeletionScreen", "Account deletion pending"}}) {
    QQuickItem* page = harness.load(QByteArray("import TarvoApp\n") + c.component + " {}\n");
    ASSERT_TRUE(page) << c.component;
    EXPECT_EQ(page->property("title").toString(), c.title);
    delete page;
  }
}

TEST(FirebaseSetupPageTest, AScreenWithoutARunningShellGetsTheLightColours) {
  QQmlEngine engine;
  engine.addImportPath(QStringLiteral(TARVO_QML_IMPORT_DIR));
  QQmlComponent component(&engine);
  component.setData(
      "import QtQuick\nimport TarvoApp\nQtObject {\n"
      "  property color card: Shell.theme.colors.cardBackground\n"
      "  property color text: Shell.theme.colors.textPrimary\n"
      "  property bool ready: Shell.ready\n}\n",
      QUrl("qrc:/test/colors.qml"));
  std::unique_ptr<QObject> object(component.create());
  ASSERT_TRUE(object) << component.errorString().toStdString();
  EXPECT_FALSE(object->property("ready").toBool());
  EXPECT_EQ(object->property("card").value<QColor>(), AppSemanticColors::light().cardBackground);
  EXPECT_EQ(object->property("text").value<QColor>(), AppSemanticColors::light().textPrimary);
}

// The whole application as the host starts it, with no backend settings anywhere: the start-up ends on
// the gate, which shows the set-up page; the theme mode switches the colours.
TEST(TarvoPlannerAppTest, StartsWithoutABackendOnTheSetUpPage) {
  QTemporaryDir home;
  qputenv("HOME", home.path().toUtf8());
  qputenv("XDG_CONFIG_HOME", (home.path() + "/config").toUtf8());
  qputenv("XDG_DATA_HOME", (home.path() + "/data").toUtf8());
  qputenv("TARVO_BACKEND_CONFIG", (home.path() + "/no-such-settings.json").toUtf8());
  for (const char* var : {"TARVO_FIREBASE_API_KEY", "TARVO_FIREBASE_APP_ID", "TARVO_FIREBASE_PROJECT_ID"})
    qunsetenv(var);

  QQuickView view;
  view.engine()->addImportPath(QStringLiteral(TARVO_QML_IMPORT_DIR));
  view.setResizeMode(QQuickView::SizeRootObjectToView);
  QQmlComponent component(view.engine());
  component.setData("import TarvoApp\nTarvoPlannerApp {}\n", QUrl("qrc:/test/main.qml"));
  auto* root = qobject_cast<QQuickItem*>(component.create());
  ASSERT_TRUE(root) << component.errorString().toStdString();
  view.setContent(QUrl(), &component, root);
  view.resize(1000, 700);
  view.show();

  ASSERT_TRUE(testing::spinUntil([&] { return root->property("ready").toBool(); }, 20000));
  AppScope* scope = AppScope::forEngine(view.engine());
  EXPECT_EQ(scope->router()->location(), "/");
  ASSERT_TRUE(testing::spinUntil([&] { return commandTexts(root).size() == 3; }));
  EXPECT_EQ(root->property("title").toString(), "Tarvo Planner");

  // "Noto Sans KR" is served by the bundled font.
  EXPECT_TRUE(loadBundledFonts().mainFamilyAvailable);
  EXPECT_TRUE(QFontInfo(QFont("Noto Sans KR")).family().startsWith("Noto Sans CJK KR"))
      << QFontInfo(QFont("Noto Sans KR")).family().toStdString();

  // First start: system mode (light without a desktop preference); dark is stored and shown, blending from
  // light over the theme's animation once the first frame is on screen.
  EXPECT_EQ(scope->themeMode(), "system");
  EXPECT_FALSE(scope->theme()->dark());
  ASSERT_TRUE(testing::spinUntil([&] { return scope->firstFrameShown(); }));
  QList<QColor> backgrounds;
  QObject::connect(scope->theme(), &ThemeController::themeChanged,
                   [&] { backgrounds << scope->theme()->current().scheme.scaffoldBackground; });
  scope->setThemeMode("dark");
  ASSERT_TRUE(testing::spinUntil([&] { return scope->theme()->animating(); })) << "the switch animates";
  ASSERT_TRUE(testing::spinUntil([&] { return scope->theme()->dark() && !scope->theme()->animating(); }));
  const QColor light = AppTheme::lightTheme().scheme.scaffoldBackground;
  const QColor dark = AppTheme::darkTheme().scheme.scaffoldBackground;
  EXPECT_TRUE(std::any_of(backgrounds.begin(), backgrounds.end(), [&](const QColor& c) {
    return c != light && c != dark;
  })) << "colours between light and dark were shown";
  EXPECT_EQ(scope->theme()->current().scheme.scaffoldBackground, QColor::fromRgba(0xFF0A0A0F));
  EXPECT_EQ(scope->container()->read(sharedPrefsProvider)->getString("theme_mode"), "dark");
  delete root;
}

}  // namespace
}  // namespace tarvo
