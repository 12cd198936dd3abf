// The shared screen parts on a real QML scene: the inline section field with typing and a Korean
// composition, the status marker and picker, the bottom message bar, and the demo markers with their
// way out.

#include "app/app_routes.h"
#include "core/sync/migration_gate_ready_provider.h"
#include "core/theme/theme_mode_provider.h"
#include "core/widgets/message_bar.h"
#include "features/demo/application/demo_read_only_guard.h"
#include "platform/runtime/error_hook.h"
#include "support/async.h"
#include "support/ui_harness.h"

#include "support/qt_printers.h"

#include <gtest/gtest.h>

#include <QQmlProperty>

namespace tarvo {
namespace {

using testing::UiHarness;
using testing::UiHarnessOptions;

const QByteArray kFieldScene = R"(
import QtQuick
import QtQuick.Controls
import TarvoApp

Item {
    id: scene
    property var saves: []
    property string stored: "plan"
    property string lastChosen: ""
    Column {
        x: 20; y: 20; spacing: 20
        SectionTextItem {
            objectName: "item"
            width: 240
            text: scene.stored
            onSave: (t) => scene.saves = scene.saves.concat([t])
        }
        TextField { objectName: "other"; width: 240 }
        StatusMarker {
            id: marker
            objectName: "marker"
            status: "important"
            onClicked: picker.openFor(marker, marker.status)
        }
    }
    StatusPicker {
        id: picker
        onChosen: (s) => scene.lastChosen = s
    }
}
)";

QStringList saves(QQuickItem* scene) { return scene->property("saves").toStringList(); }

QString fieldText(UiHarness& ui) { return ui.find("sectionTextField")->property("text").toString(); }

TEST(SharedWidgetsUiTest, AFieldSavesOnceWhenLeftAndKeepsAKoreanCompositionAgainstOutsideText) {
  UiHarness ui;
  QQuickItem* scene = ui.loadQml(kFieldScene);
  ASSERT_TRUE(scene);
  QQuickItem* field = ui.find("sectionTextField");
  ASSERT_TRUE(field);

  // Type at the end, leave by clicking another field: one save with the trimmed text.
  ui.click(field);
  ASSERT_TRUE(field->hasActiveFocus());
  ui.key(Qt::Key_End);
  ui.typeText(" A  ");
  EXPECT_TRUE(saves(scene).isEmpty()) << "typing does not save";
  ui.click(ui.find("other"));
  EXPECT_EQ(saves(scene), QStringList({"plan A"}));

  // Outside text while the field is idle is shown at once and not saved back.
  scene->setProperty("stored", "from another device");
  ui.settle();
  EXPECT_EQ(fieldText(ui), "from another device");

  // A composition in progress survives outside text; the user's syllable is saved when leaving.
  ui.click(field);
  ui.key(Qt::Key_End);
  ui.composeKorean({"ㅎ", "하"}, "");
  EXPECT_TRUE(field->property("inputMethodComposing").toBool());
  scene->setProperty("stored", "changed meanwhile");
  ui.settle();
  EXPECT_EQ(fieldText(ui), "from another device") << "nothing replaced under the composition";
  ui.composeKorean({"한"}, "한");
  EXPECT_EQ(fieldText(ui), "from another device한");
  ui.click(ui.find("other"));
  EXPECT_EQ(saves(scene), QStringList({"plan A", "from another device한"}));
  EXPECT_EQ(fieldText(ui), "from another device한") << "the user's text won over the waiting outside text";

  // Focused without edits: outside text waits and is applied on leaving.
  ui.click(field);
  scene->setProperty("stored", "synced");
  ui.settle();
  EXPECT_EQ(fieldText(ui), "from another device한");
  ui.click(ui.find("other"));
  EXPECT_EQ(fieldText(ui), "synced");
  EXPECT_EQ(saves(scene).size(), 2);
}

TEST(SharedWidgetsUiTest, TheStatusPickerOpensUnderTheMarkerWithTheCurrentStatusChecked) {
  UiHarness ui({.locale = "ko"});
  QQuickItem* scene = ui.loadQml(kFieldScene);
  ASSERT_TRUE(scene);
  QQuickItem* marker = ui.find("marker");
  ui.click(marker);
  ASSERT_TRUE(ui.waitFor([&] { return ui.find("statusOption_important") != nullptr; })) << "the picker is open";
  QQuickItem* current = ui.find("statusOption_important");
  const QPointF menuTopLeft = ui.find("statusOption_none")->mapToScene(QPointF(0, 0));
  const QPointF markerBottomLeft = marker->mapToScene(QPointF(0, marker->height()));
  EXPECT_NEAR(menuTopLeft.x(), markerBottomLeft.x(), 12);
  EXPECT_GE(menuTopLeft.y(), markerBottomLeft.y() - 1);
  EXPECT_EQ(current->height(), 32);
  // One check, on the current status.
  int checks = 0;
  for (QQuickItem* check : ui.findAll("statusCheck")) checks += check->isVisible() ? 1 : 0;
  EXPECT_EQ(checks, 1);
  EXPECT_TRUE(current->findChild<QQuickItem*>("statusCheck")->isVisible());

  ui.click(ui.find("statusOption_deferred"));
  EXPECT_EQ(scene->property("lastChosen").toString(), "deferred");
  EXPECT_TRUE(ui.waitFor([&] { return ui.find("statusOption_none") == nullptr; })) << "closed after the choice";

  // Escape closes without a choice.
  scene->setProperty("lastChosen", "");
  ui.click(marker);
  ASSERT_TRUE(ui.waitFor([&] { return ui.find("statusOption_none") != nullptr; }));
  ui.key(Qt::Key_Escape);
  EXPECT_TRUE(ui.waitFor([&] { return ui.find("statusOption_none") == nullptr; }));
  EXPECT_EQ(scene->property("lastChosen").toString(), "");
}

const QByteArray kPopupScene = R"(
import QtQuick
import QtQuick.Controls
import TarvoApp

Item {
    Dialog { objectName: "dialog"; title: "Week"; standardButtons: Dialog.Ok; width: 200; height: 120 }
    Menu { objectName: "menu"; MenuItem { text: "Done" } }
}
)";

double lightness(const QVariant& colour) { return colour.value<QColor>().lightnessF(); }

// Popups take their look from the window, not from the item they are declared in: without the window
// following the root's theme they were drawn light over a dark page.
TEST(SharedWidgetsUiTest, PopupsFollowTheThemeOfThePageAndItsChanges) {
  for (const bool dark : {false, true}) {
    UiHarnessOptions options;
    options.dark = dark;
    UiHarness ui(options);
    QQuickItem* scene = ui.loadQml(kPopupScene);
    ASSERT_TRUE(scene);
    auto* dialog = scene->findChild<QObject*>(QStringLiteral("dialog"));
    auto* menu = scene->findChild<QObject*>(QStringLiteral("menu"));
    ASSERT_TRUE(dialog && menu);
    QMetaObject::invokeMethod(dialog, "open");
    QMetaObject::invokeMethod(menu, "open");
    ui.settle();
    const auto background = [](QObject* popup) {
      auto* item = popup->property("background").value<QQuickItem*>();
      return item ? lightness(item->property("color")) : -1.0;
    };
    SCOPED_TRACE(dark ? "dark" : "light");
    EXPECT_EQ(background(dialog) < 0.5, dark) << background(dialog);
    EXPECT_EQ(background(menu) < 0.5, dark) << background(menu);

    // Switching the theme while they are open repaints them.
    testing::await(ui.container().notifier(themeModeProvider)->setThemeMode(dark ? ThemeMode::light : ThemeMode::dark));
    ASSERT_TRUE(ui.waitFor([&] { return (background(dialog) < 0.5) != dark && (background(menu) < 0.5) != dark; }))
        << background(dialog) << " " << background(menu);
  }
}

TEST(SharedWidgetsUiTest, TheMessageBarShowsTextActionAndCloseAtTheBottom) {
  UiHarness ui;
  ASSERT_TRUE(ui.loadQml("import QtQuick\nItem {}\n"));
  auto bar = ui.container().read(messageBarProvider);
  int actions = 0;
  bar->show({.text = "Saved elsewhere", .actionLabel = "Undo", .action = [&] { ++actions; }});
  bar->show({.text = "Stays", .persistent = true});
  ASSERT_TRUE(ui.waitFor([&] { return ui.find("messageBar") != nullptr; }));
  QQuickItem* shown = ui.find("messageBar");
  ASSERT_TRUE(shown);
  EXPECT_EQ(ui.find("messageBarText")->property("text").toString(), "Saved elsewhere");
  EXPECT_FALSE(ui.find("messageBarClose")) << "a timed message has no close button";
  const QPointF bottom = shown->mapToScene(QPointF(0, shown->height()));
  EXPECT_NEAR(bottom.y(), ui.window()->height() - 12, 1);

  ui.click(ui.find("messageBarAction"));
  EXPECT_EQ(actions, 1);
  EXPECT_EQ(ui.find("messageBarText")->property("text").toString(), "Stays");
  ui.click(ui.find("messageBarClose"));
  EXPECT_FALSE(bar->showing());
  EXPECT_TRUE(ui.waitFor([&] { return ui.find("messageBar") == nullptr; })) << "faded out";
}

const QByteArray kLeadingScene = R"(
import QtQuick
import QtQuick.Controls
import TarvoApp

Column {
    DemoModeLeading {
        objectName: "leading"
        ToolButton { objectName: "back"; text: "\u2190" }
    }
    DemoModeBanner { objectName: "banner"; width: 600 }
}
)";

TEST(SharedWidgetsUiTest, OutsideDemoModeTheMarkersTakeNoRoom) {
  UiHarness ui;
  QQuickItem* scene = ui.loadQml(kLeadingScene);
  ASSERT_TRUE(scene);
  ASSERT_TRUE(ui.waitFor([&] { return ui.container().read(demoModeProvider).hasValue; }));
  ui.settle();
  EXPECT_FALSE(ui.find("demoExitButton"));
  EXPECT_EQ(ui.findAll("demoExitButton").first()->implicitWidth(), 0);
  EXPECT_EQ(ui.findAll("banner").first()->implicitHeight(), 0);
  QQuickItem* back = ui.find("back");
  ASSERT_TRUE(back);
  EXPECT_EQ(back->mapToScene(QPointF(0, 0)).x(), scene->mapToScene(QPointF(0, 0)).x());
}

TEST(SharedWidgetsUiTest, ADemoAccountSeesTheExitAndLeavesOnlyAfterConfirming) {
  struct Case {
    const char* locale;
    const char* exitLabel;
    const char* exitBody;
    const char* noticeAction;
    const char* noticeBody;
  };
  const std::vector<Case> cases = {
      {"ko", "돌아가기",
       "읽기 전용 샘플 계정을 로그아웃하고 로그인 화면으로 돌아갑니다. 실제 계정 데이터는 변경되지 않습니다.",
       "회원가입",
       "읽기 전용 샘플 계정을 로그아웃하고 로그인 화면으로 이동합니다. 실제 계정 데이터는 변경되지 않습니다."},
      {"en", "Exit Demo",
       "We will sign out of the read-only sample account and return to login. Real account data will not be changed.",
       "Sign Up",
       "We will sign out of the read-only sample account and return to login. Real account data will not be changed."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.locale);
    UiHarness ui({.locale = c.locale, .claims = {{"demoReadOnly", true}, {"demoPersona", "academic"}}});
    QQuickItem* scene = ui.loadQml(kLeadingScene);
    ASSERT_TRUE(scene);
    ASSERT_TRUE(ui.waitFor([&] { return ui.find("demoExitButton") != nullptr; }));
    EXPECT_EQ(ui.find("demoExitLabel")->property("text").toString(), QString::fromUtf8(c.exitLabel));
    EXPECT_GT(ui.find("back")->mapToScene(QPointF(0, 0)).x(), ui.find("demoExitButton")->mapToScene({0, 0}).x())
        << "the exit control stands in front of the page's own";
    EXPECT_TRUE(ui.find("demoBannerText")->property("text").toString().contains("The Academic"));

    // Keep exploring: still signed in.
    ui.click(ui.find("demoExitButton"));
    ASSERT_TRUE(ui.waitFor([&] { return ui.find("demoExitBody") != nullptr; }));
    EXPECT_EQ(ui.find("demoExitBody")->property("text").toString(), QString::fromUtf8(c.exitBody));
    ui.click(ui.find("demoExitKeep"));
    EXPECT_TRUE(ui.waitFor([&] { return ui.find("demoExitBody") == nullptr; }));
    EXPECT_TRUE(ui.auth().currentUser().has_value());

    // A blocked write: the persistent notice with its action, which asks with the sign-up wording.
    EXPECT_TRUE(testing::await(showDemoReadOnlyDialog(ui.container())));
    auto bar = ui.container().read(messageBarProvider);
    EXPECT_TRUE(bar->persistent());
    EXPECT_EQ(bar->actionLabel(), QString::fromUtf8(c.noticeAction));
    EXPECT_TRUE(bar->text().contains("[The Academic]"));
    ASSERT_TRUE(ui.waitFor([&] { return ui.find("messageBarAction") != nullptr; }));
    ui.click(ui.find("messageBarAction"));
    ASSERT_TRUE(ui.waitFor([&] { return ui.find("demoExitBody") != nullptr; }));
    EXPECT_EQ(ui.find("demoExitBody")->property("text").toString(), QString::fromUtf8(c.noticeBody));
    ui.click(ui.find("demoExitLeave"));
    ASSERT_TRUE(ui.waitFor([&] { return !ui.auth().currentUser().has_value(); }));
    ASSERT_TRUE(ui.waitFor([&] { return ui.container().read(appRouterProvider)->location() == "/login"; }));
  }
}

TEST(SharedWidgetsUiTest, LeavingDemoModeStaysOnEscapeOrAFailedSignOutAndOtherwiseSignsOutEverything) {
  UiHarness ui({.claims = {{"demoReadOnly", true}}});
  ASSERT_TRUE(ui.loadQml(kLeadingScene));
  ui.container().setState(migrationGateReadyProvider, true);
  AppRouter& router = *ui.container().read(appRouterProvider);
  router.go(QStringLiteral("/weekly"));
  ASSERT_TRUE(ui.waitFor([&] { return ui.find("demoBannerButton") != nullptr; }));
  QStringList reported;
  runtime::setUncaughtErrorHook([&](std::exception_ptr error, const QString& context) {
    reported << context + QStringLiteral(": ") + runtime::describeError(error);
  });
  struct RestoreHook {
    ~RestoreHook() { runtime::setUncaughtErrorHook(nullptr); }
  } restore;

  // Escape counts as a press outside: nothing happens.
  ui.click(ui.find("demoBannerButton"));
  ASSERT_TRUE(ui.waitFor([&] { return ui.find("demoExitLeave") != nullptr; }));
  ui.key(Qt::Key_Escape);
  ASSERT_TRUE(ui.waitFor([&] { return ui.find("demoExitLeave") == nullptr; }));
  ui.settle();
  EXPECT_FALSE(ui.container().read(demoModeViewProvider)->confirmOpen());
  EXPECT_TRUE(ui.auth().currentUser().has_value());
  EXPECT_FALSE(ui.auth().operations.contains("signOut"));

  // A sign-out that fails reaches the error hook; nothing navigates.
  ui.auth().failSignOutWith(QStringLiteral("network down"));
  ui.click(ui.find("demoBannerButton"));
  ASSERT_TRUE(ui.waitFor([&] { return ui.find("demoExitLeave") != nullptr; }));
  ui.click(ui.find("demoExitLeave"));
  ASSERT_TRUE(ui.waitFor([&] { return !reported.isEmpty(); }));
  ASSERT_TRUE(ui.waitFor([&] { return ui.find("demoExitLeave") == nullptr; }));
  EXPECT_EQ(reported, QStringList{"Demo exit: network down"});
  EXPECT_EQ(router.location(), "/weekly");
  EXPECT_TRUE(ui.auth().currentUser().has_value());

  // The sign-out of the application: the gate closes with it, then "/login".
  ui.auth().failSignOutWith(std::nullopt);
  ui.click(ui.find("demoBannerButton"));
  ASSERT_TRUE(ui.waitFor([&] { return ui.find("demoExitLeave") != nullptr; }));
  ui.click(ui.find("demoExitLeave"));
  ASSERT_TRUE(ui.waitFor([&] { return router.location() == "/login"; }));
  EXPECT_FALSE(ui.auth().currentUser().has_value());
  EXPECT_FALSE(ui.container().read(migrationGateReadyProvider));
  EXPECT_EQ(reported.size(), 1);
}

}  // namespace
}  // namespace tarvo
