/*
 * Tests the page shown when the backend is not configured, from its texts up to the whole
 * application starting on it. Most tests start a FirebaseBootstrap on a fake platform, hand it to
 * a ScreenHarness, load a small QML snippet and read properties of items found by name. Two go
 * further: one runs the displayed commands in a real shell and loads the settings they wrote, the
 * other starts the application in a window with an empty home. Several depend on process-wide
 * environment variables, which must be set before the page state or the application is created.
 */
#include "core/composition/planner_repository_provider.h"
#include "core/locale/locale_provider.h"
#include "core/pages/app_scope.h"
#include "core/session/auth_providers.h"
#include "core/theme/app_fonts.h"
#include "core/theme/system_appearance_provider.h"
#include "core/theme/theme_mode_provider.h"
#include "data/local/connection/app_database.h"
#include "data/services/firebase_bootstrap_provider.h"
#include "features/setup/presentation/firebase_setup_page_state.h"
#include "platform/backend_config.h"
#include "support/async.h"
#include "support/fake_auth_client.h"
#include "support/screen_harness.h"
#include "tarvo_test_paths.h"

#include "support/qt_printers.h"

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QFontInfo>
#include <QProcess>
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

// Every text the page shows (labels and command lines), in tree order.
void collectTexts(QQuickItem* item, QStringList& out) {
  // A hidden item ends the walk for its whole subtree, so texts inside a hidden parent are not
  // collected even if they are set.
  if (!item->isVisible()) return;
  // An item without such a property gives an invalid variant, which is how plain containers are
  // passed over while their children are still visited.
  const QVariant text = item->property("text");
  if (text.isValid() && text.canConvert<QString>() && !text.toString().isEmpty()) out << text.toString();
  for (QQuickItem* child : item->childItems()) collectTexts(child, out);
}

QStringList shownTexts(QQuickItem* root) {
  QStringList out;
  collectTexts(root, out);
  return out;
}

// A settings file in a folder whose name a shell would act on if the commands did not quote it.
class SettingsFileInAnAwkwardFolder {
 public:
  // The old value is saved before the new one is set, and the destructor puts it back, so the
  // object must outlive whatever reads the variable in the test.
  SettingsFileInAnAwkwardFolder() {
    saved_ = qgetenv("TARVO_BACKEND_CONFIG");
    qputenv("TARVO_BACKEND_CONFIG", file().toUtf8());
  }
  ~SettingsFileInAnAwkwardFolder() { qputenv("TARVO_BACKEND_CONFIG", saved_); }
  // The name holds a single quote, both forms of command substitution and a variable. The folder
  // is not created here: the first command shown on the page has to do that.
  QString folder() const { return home.path() + "/it's $(touch injected) `touch injected2` $HOME"; }
  QString file() const { return folder() + "/backend.json"; }

  QTemporaryDir home;

 private:
  QByteArray saved_;
};

TEST(FirebaseSetupPageTest, ShowsThisBuildsCommandsAndTheLastErrorOnlyWhenThereIsOne) {
  SettingsFileInAnAwkwardFolder settings;
  // Inside single quotes a shell expands nothing, but a single quote cannot appear there. It is
  // written by closing the quotes, adding an escaped quote and opening them again, so "it's"
  // becomes 'it'\''s'.
  const QString quotedFolder = "'" + settings.home.path() + "/it'\\''s $(touch injected) `touch injected2` $HOME'";
  // The second command takes the closing quote off the folder and puts it back after the file
  // name, so the whole path stays one quoted word. The values are arguments of printf and not part
  // of its format.
  const QStringList expected = {
      "mkdir -p " + quotedFolder,
      "printf '{\"firebase\": {\"projectId\": \"%s\", \"apiKey\": \"%s\", \"appId\": \"%s\"}}\\n' "
      "'<your-project-id>' '<web-api-key>' '<app-id>' > " +
          quotedFolder.chopped(1) + "/backend.json'",
      "./scripts/run",
  };
  struct Case {
    bool backendStarts;
    bool errorShown;
  };
  for (const Case c : {Case{false, true}, Case{true, false}}) {
    SCOPED_TRACE(c.backendStarts ? "no error recorded" : "error recorded");
    FirebaseBootstrap backend(
        std::make_shared<FakeFirebasePlatform>(c.backendStarts, "Backend settings are incomplete"));
    // The start has to be over before the page is loaded, so that its error, if there is one, is
    // already recorded.
    testing::await(backend.ensureInitialized());
    ScreenHarness harness(&backend);
    QQuickItem* page = harness.load("import TarvoApp\nFirebaseSetupPage {}\n");
    ASSERT_TRUE(page);

    EXPECT_EQ(commandTexts(page), expected);
    // The error item exists in both cases; only its visibility tells them apart.
    ASSERT_EQ(itemsNamed(page, "lastError").size(), 1);
    QQuickItem* error = itemsNamed(page, "lastError").first();
    EXPECT_EQ(error->property("visible").toBool(), c.errorShown);
    if (c.errorShown) {
      EXPECT_EQ(error->property("text").toString(), "Last error: Backend settings are incomplete");
    }
    // English only: switching the language changes no text of the page.
    const QStringList before = shownTexts(page);
    EXPECT_TRUE(before.contains("Firebase Setup Required"));
    // The harness starts in Korean. Reading the language before and after the toggle proves that
    // it did change, so equal texts cannot come from a switch that did nothing.
    EXPECT_EQ(harness.container().read(localeProvider), "ko");
    harness.container().notifier(localeProvider)->toggle();
    EXPECT_EQ(harness.container().read(localeProvider), "en");
    EXPECT_EQ(shownTexts(page), before);
    delete page;
  }
}

// Pasted into a shell as shown, the first two commands write the settings file with the placeholders as
// values (then edited by hand); nothing in the folder's name is run.
TEST(FirebaseSetupPageTest, TheCommandsWorkWhenPastedIntoAShell) {
  SettingsFileInAnAwkwardFolder settings;
  // Built without a page or an engine. The commands take their path from the environment variable,
  // so the settings object has to come first.
  const QStringList commands = FirebaseSetupPageState().commands();
  ASSERT_EQ(commands.size(), 3);
  QProcess shell;
  // A substitution that ran would create its file in the shell's working directory, which is
  // therefore the temporary folder examined below.
  shell.setWorkingDirectory(settings.home.path());
  // The third command starts the application and is left out. The newline makes the shell run the
  // two one after the other, as a paste would.
  shell.start("/bin/sh", {"-c", commands[0] + "\n" + commands[1] + "\n"});
  ASSERT_TRUE(shell.waitForFinished(10000));
  EXPECT_EQ(shell.exitCode(), 0) << shell.readAllStandardError().toStdString();

  for (const QString& name : {"injected", "injected2"}) {
    EXPECT_FALSE(QFileInfo::exists(settings.home.filePath(name))) << name.toStdString();
    EXPECT_FALSE(QFileInfo::exists(settings.folder() + "/" + name)) << name.toStdString();
  }
  // The variable still points to the awkward path, so this reads back what the shell wrote. It
  // shows that the JSON is valid and that the page and the loader agree on the place and the keys.
  const BackendConfig config = BackendConfig::load(QProcessEnvironment::systemEnvironment());
  EXPECT_EQ(config.sourceFile, settings.file());
  EXPECT_EQ(config.firebase.projectId, "<your-project-id>");
  EXPECT_EQ(config.firebase.apiKey, "<web-api-key>");
  EXPECT_EQ(config.firebase.appId, "<app-id>");
}

// The last error is drawn in the theme's error colour, which reads on the page in both themes.
TEST(FirebaseSetupPageTest, TheErrorReadsInTheLightAndTheDarkTheme) {
  FirebaseBootstrap backend(std::make_shared<FakeFirebasePlatform>(false, "Backend settings are incomplete"));
  testing::await(backend.ensureInitialized());
  ScreenHarness harness(&backend);
  QQuickItem* page = harness.load("import TarvoApp\nFirebaseSetupPage {}\n");
  ASSERT_TRUE(page);
  // value(0) gives a null pointer for an empty list, which the next check reports; first()
  // requires an element.
  QQuickItem* error = itemsNamed(page, "lastError").value(0);
  ASSERT_TRUE(error);
  for (const ThemeMode mode : {ThemeMode::light, ThemeMode::dark}) {
    // The page stays loaded while the mode changes, so its colour has to follow the theme and not
    // merely be right at creation.
    testing::await(harness.container().notifier(themeModeProvider)->setThemeMode(mode));
    const ThemeData& theme = mode == ThemeMode::dark ? AppTheme::darkTheme() : AppTheme::lightTheme();
    const QColor shown = error->property("color").value<QColor>();
    EXPECT_EQ(shown, theme.scheme.error);
    // 4.5 is the least contrast that WCAG level AA asks for normal text.
    EXPECT_GE(AppTheme::contrastRatio(shown, theme.scheme.scaffoldBackground), 4.5) << shown.name().toStdString();
  }
  delete page;
}

TEST(FirebaseSetupPageTest, ScreensWithoutContentShowTheirTitle) {
  FirebaseBootstrap backend(std::make_shared<FakeFirebasePlatform>(true));
  ScreenHarness harness(&backend);
  struct Case {
    const char* component;
    const char* title;
  };
  for (const Case c :
       {Case{"HomePage", "Tarvo Planner"}, Case{"WeeklyPage", "Weekly Planner"}, Case{"StatsPage", "Time Record"}}) {
    // Each screen is loaded alone by its type name and only its title is read, so a component that
    // fails to load is reported with its name.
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
  // The properties copy what the Shell singleton offers into an object that C++ can read by name.
  // No application scope is set up on this engine, so the values are the ones the singleton has on
  // its own.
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
  // A new home and new configuration and data folders keep the user's own settings, preferences
  // and planner data out of the test. They are set before the engine exists, because the
  // application looks for them as it starts.
  QTemporaryDir home;
  qputenv("HOME", home.path().toUtf8());
  qputenv("XDG_CONFIG_HOME", (home.path() + "/config").toUtf8());
  qputenv("XDG_DATA_HOME", (home.path() + "/data").toUtf8());
  qputenv("TARVO_BACKEND_CONFIG", (home.path() + "/no-such-settings.json").toUtf8());
  // Backend settings can also come from these variables, so pointing the settings path at an
  // absent file is not enough.
  for (const char* var : {"TARVO_FIREBASE_API_KEY", "TARVO_FIREBASE_APP_ID", "TARVO_FIREBASE_PROJECT_ID"})
    qunsetenv(var);

  // A real window is used because the last part waits for a first frame, which needs a scene that
  // is shown and drawn.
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
  // The location is still "/", so the set-up page appears in place of the home page and not
  // through a route of its own. Three command lines are the sign that it is there.
  ASSERT_TRUE(testing::spinUntil([&] { return commandTexts(root).size() == 3; }));
  EXPECT_EQ(root->property("title").toString(), "Tarvo Planner");

  // "Noto Sans KR" is served by the bundled font.
  EXPECT_TRUE(loadBundledFonts().mainFamilyAvailable);
  // QFontInfo tells which font was really chosen for the request, whereas QFont would only repeat
  // the name asked for.
  EXPECT_TRUE(QFontInfo(QFont("Noto Sans KR")).family().startsWith("Noto Sans CJK KR"))
      << QFontInfo(QFont("Noto Sans KR")).family().toStdString();

  // First start: system mode (light without a desktop preference); dark is stored and shown, blending from
  // light over the theme's animation once the first frame is on screen.
  EXPECT_EQ(scope->themeMode(), "system");
  EXPECT_FALSE(scope->theme()->dark());
  ASSERT_TRUE(testing::spinUntil([&] { return scope->firstFrameShown(); }));
  QList<QColor> backgrounds;
  // Connected before the mode is switched, so the steps of the blend are recorded from the first
  // one.
  QObject::connect(scope->theme(), &ThemeController::themeChanged,
                   [&] { backgrounds << scope->theme()->current().scheme.scaffoldBackground; });
  scope->setThemeMode("dark");
  ASSERT_TRUE(testing::spinUntil([&] { return scope->theme()->animating(); })) << "the switch animates";
  // Both conditions are needed: the theme must be the dark one and the blend must be over, or the
  // final background compared below could still be a mixed colour.
  ASSERT_TRUE(testing::spinUntil([&] { return scope->theme()->dark() && !scope->theme()->animating(); }));
  const QColor light = AppTheme::lightTheme().scheme.scaffoldBackground;
  const QColor dark = AppTheme::darkTheme().scheme.scaffoldBackground;
  // One recorded colour that is neither end of the blend is enough; how many steps are drawn
  // depends on the machine.
  EXPECT_TRUE(std::any_of(backgrounds.begin(), backgrounds.end(), [&](const QColor& c) {
    return c != light && c != dark;
  })) << "colours between light and dark were shown";
  EXPECT_EQ(scope->theme()->current().scheme.scaffoldBackground, QColor::fromRgba(0xFF0A0A0F));
  // The choice is also in the stored preferences, not just in the running theme.
  EXPECT_EQ(scope->container()->read(sharedPrefsProvider)->getString("theme_mode"), "dark");
  delete root;
}

}  // namespace
}  // namespace tarvo
