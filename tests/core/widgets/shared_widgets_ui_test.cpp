// The shared screen parts on a real QML scene: the inline section field with typing and a Korean
// composition, the status marker and picker, the bottom message bar, and the demo markers with their
// way out.

#include "core/pages/app_routes.h"
#include "core/sync/migration_gate_ready_provider.h"
#include "core/theme/theme_mode_provider.h"
#include "core/widgets/message_bar.h"
#include "data/local/connection/app_database.h"
#include "data/local/tables/local_sleep.h"
#include "data/repositories/local_store_providers.h"
#include "features/demo/application/demo_read_only_guard.h"
#include "platform/runtime/error_hook.h"
#include "support/async.h"
#include "support/ui_harness.h"

#include "support/qt_printers.h"
#include "support/screen_harness.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QImage>
#include <QProcess>
#include <QQmlProperty>
#include <QStandardPaths>
#include <QTemporaryDir>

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

// A modal dialog dims the page behind it, in the dark theme as in the light: darker, never lighter. The
// toolkit's own dim is light grey in the dark theme, which lit a dark page up behind a dark dialog. A shared
// dialog, a page's dialog and the account screen's dialog, each opened the way a user opens it.
TEST(SharedWidgetsUiTest, AModalDialogDimsThePageBehindItInEitherTheme) {
  struct Case {
    const char* name;
    std::function<bool(UiHarness&)> load;      // the page or scene under the dialog
    std::function<QObject*(UiHarness&)> open;  // returns the dialog, opening
  };
  const QByteArray deletionScene = R"(
    import QtQuick
    import QtQuick.Controls
    import TarvoApp
    Item {
        anchors.fill: parent
        AccountDeletionFlow { id: deletion }
        Button { objectName: "deleteAccountButton"; x: 200; y: 200; text: "Delete"; onClicked: deletion.begin() }
    })";
  const auto opened = [](UiHarness& ui, const char* name) {
    QObject* dialog = nullptr;
    ui.waitFor([&] { return (dialog = ui.page()->findChild<QObject*>(QString::fromLatin1(name))) != nullptr; });
    return dialog;
  };
  const Case cases[] = {
      {"date picker",
       [](UiHarness& ui) { return ui.loadQml("import QtQuick\nimport TarvoApp\nItem { DatePickerDialog {} }\n"); },
       [](UiHarness& ui) -> QObject* {
         QObject* picker = ui.page()->findChild<QObject*>(QStringLiteral("datePickerDialog"));
         if (picker) QMetaObject::invokeMethod(picker, "open");
         return picker;
       }},
      {"weekly settings", [](UiHarness& ui) { return ui.loadPage(QStringLiteral("WeeklyPage")) != nullptr; },
       [&](UiHarness& ui) {
         ui.click(ui.find(QStringLiteral("weekSettingsButton")));
         return opened(ui, "weeklySettingsDialog");
       }},
      {"account deletion", [&](UiHarness& ui) { return ui.loadQml(deletionScene) != nullptr; },
       [&](UiHarness& ui) {
         ui.click(ui.find(QStringLiteral("deleteAccountButton")));
         return opened(ui, "deleteStep1Popup");
       }},
  };
  for (const Case& c : cases) {
    for (const bool dark : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (dark ? ", dark" : ", light"));
      UiHarnessOptions options;
      options.dark = dark;
      UiHarness ui(options);
      ASSERT_TRUE(c.load(ui));
      ui.settle();
      // A point of the page beside the dialog: the window's left edge, half-way down.
      const QPoint beside(2, ui.window()->height() / 2);
      const QColor before = ui.window()->grabWindow().pixelColor(beside);
      QObject* dialog = c.open(ui);
      ASSERT_TRUE(dialog);
      ASSERT_TRUE(ui.waitFor([&] { return dialog->property("opened").toBool(); }));
      QColor behind;
      ASSERT_TRUE(ui.waitFor([&] { return (behind = ui.window()->grabWindow().pixelColor(beside)) != before; }))
          << "the page behind the dialog is not dimmed";
      EXPECT_LT(behind.lightnessF(), before.lightnessF())
          << "the page behind went from " << before.name().toStdString() << " to " << behind.name().toStdString();
    }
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

const QByteArray kFilledButtonScene = R"(
import QtQuick
import QtQuick.Controls
import TarvoApp

Item {
    property int clicks: 0
    readonly property color onPrimary: Shell.theme.scheme.onPrimary
    Column {
        x: 40; y: 40; spacing: 24
        FilledButton { objectName: "plain"; text: "Save"; onClicked: parent.parent.clicks++ }
        FilledButton {
            objectName: "withIcon"
            iconName: "logout"
            font.capitalization: Font.MixedCase
            text: "Sign out and view"
            onClicked: parent.parent.clicks++
        }
        FilledButton { objectName: "disabled"; text: "Save"; enabled: false; onClicked: parent.parent.clicks++ }
    }
}
)";

// A colour, translucent or not, as it shows over an opaque one.
QColor over(QColor colour, QColor below) {
  const qreal a = colour.alphaF();
  return QColor::fromRgbF(colour.redF() * a + below.redF() * (1 - a), colour.greenF() * a + below.greenF() * (1 - a),
                          colour.blueF() * a + below.blueF() * (1 - a));
}

int colourDistance(QColor a, QColor b) {
  return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
}

// A filled button is drawn filled as the window renders it (the software scene graph of the test platform
// included), its text and icon in the colour drawn on the fill; a disabled one keeps a fill of its own and
// takes no click.
TEST(SharedWidgetsUiTest, AFilledButtonIsDrawnFilledWithItsTextAndIconOnTheFill) {
  struct Case {
    const char* name;
    bool enabled;
    bool icon;
  };
  const std::vector<Case> cases{{"plain", true, false}, {"withIcon", true, true}, {"disabled", false, false}};
  for (const bool dark : {false, true}) {
    SCOPED_TRACE(dark ? "dark" : "light");
    UiHarnessOptions options;
    options.dark = dark;
    UiHarness ui(options);
    QQuickItem* scene = ui.loadQml(kFilledButtonScene);
    ASSERT_TRUE(scene);
    const QColor onPrimary = scene->property("onPrimary").value<QColor>();
    ui.settle();
    const QImage frame = ui.view().grabWindow();
    const qreal ratio = frame.devicePixelRatio();
    auto pixel = [&](QPointF windowPos) { return frame.pixelColor((windowPos * ratio).toPoint()); };
    // Whether some pixel of the item's area is drawn in (close to) the colour.
    auto drawnIn = [&](QQuickItem* item, QColor colour) {
      const QRectF area(ui.toWindow(item, QPointF(0, 0)), item->size());
      for (qreal y = area.top(); y < area.bottom(); y += 0.5)
        for (qreal x = area.left(); x < area.right(); x += 0.5)
          if (colourDistance(pixel(QPointF(x, y)), colour) <= 40) return true;
      return false;
    };
    const QColor page = pixel(QPointF(4, 4));
    int clicks = 0;
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      QQuickItem* button = ui.find(c.name);
      ASSERT_TRUE(button);
      auto* fill = button->property("background").value<QQuickItem*>();
      ASSERT_TRUE(fill);
      const QColor fillColour = over(fill->property("color").value<QColor>(), page);
      const QColor inside = pixel(ui.toWindow(fill, QPointF(4, fill->height() / 2)));
      EXPECT_GT(colourDistance(inside, page), 20) << inside.name().toStdString() << " on " << page.name().toStdString();
      EXPECT_LE(colourDistance(inside, fillColour), 6)
          << inside.name().toStdString() << " for " << fillColour.name().toStdString();

      QQuickItem* label = button->findChild<QQuickItem*>(QStringLiteral("filledButtonLabel"));
      QQuickItem* icon = button->findChild<QQuickItem*>(QStringLiteral("filledButtonIcon"));
      ASSERT_TRUE(label && icon);
      EXPECT_EQ(icon->isVisible(), c.icon);
      const QColor textColour = over(label->property("color").value<QColor>(), inside);
      if (c.enabled) EXPECT_EQ(textColour, onPrimary) << textColour.name().toStdString();
      EXPECT_TRUE(drawnIn(label, textColour)) << "text drawn in " << textColour.name().toStdString();
      if (c.icon) {
        EXPECT_TRUE(drawnIn(icon, textColour)) << "icon drawn in " << textColour.name().toStdString();
        EXPECT_LT(ui.toWindow(icon).x(), ui.toWindow(label).x()) << "icon before the text";
      }

      ui.click(button);
      if (c.enabled) ++clicks;
      EXPECT_EQ(scene->property("clicks").toInt(), clicks);
    }
  }
}

// Two blocks in one look: "changed" is then given another look, "twin" keeps the first. The cards of one
// look share a picture in a window; a card given another size, colour or status must draw the picture of
// its new look (as a block made in that look in a window of its own draws it), never the old one stretched,
// and must leave its twin's as it was.
const QByteArray kBlockCardScene = R"(
import QtQuick
import TarvoApp

Item {
    FaderBlock { objectName: "changed"; x: 40; y: 40; width: 120; height: 40; color: "#00E5FF"; title: "Gym" }
    FaderBlock { objectName: "twin"; x: 40; y: 300; width: 120; height: 40; color: "#00E5FF"; title: "Gym" }
}
)";

TEST(SharedWidgetsUiTest, ABlockCardGivenAnotherLookDrawsAsOneMadeInItAndLeavesItsTwinAsItWas) {
  const std::vector<std::pair<const char*, QVariantMap>> looks = {
      {"taller", {{"height", 85.5}}},
      {"wider", {{"width", 171.25}}},
      {"recoloured", {{"color", QColor(0xFF, 0x9F, 0x1C)}}},
      {"done", {{"status", QStringLiteral("done")}}},
      {"canceled and shorter", {{"status", QStringLiteral("canceled")}, {"height", 14.0}}},
  };
  // The block and room for its glow, as drawn at the block's place.
  auto area = [](UiHarness& ui, const QImage& frame, QQuickItem* block) {
    const QPointF at = ui.toWindow(block, QPointF(-30, -30));
    return frame.copy(
        QRectF(at * frame.devicePixelRatio(), QSizeF(240, 160) * frame.devicePixelRatio()).toAlignedRect());
  };
  auto give = [](QQuickItem* block, const QVariantMap& look) {
    for (auto it = look.begin(); it != look.end(); ++it) block->setProperty(it.key().toUtf8(), it.value());
  };
  for (const bool dark : {false, true}) {
    for (const auto& [name, look] : looks) {
      SCOPED_TRACE(std::string(dark ? "dark, " : "light, ") + name);
      UiHarnessOptions options;
      options.dark = dark;
      QImage made;
      {
        UiHarness ui(options);
        ASSERT_TRUE(ui.loadQml(kBlockCardScene));
        delete ui.find("twin");  // the changed block alone, made in its new look
        give(ui.find("changed"), look);
        ui.settle();
        made = area(ui, ui.view().grabWindow(), ui.find("changed"));
      }
      UiHarness ui(options);
      ASSERT_TRUE(ui.loadQml(kBlockCardScene));
      ui.settle();
      QQuickItem* changed = ui.find("changed");
      const QImage first = area(ui, ui.view().grabWindow(), changed);
      give(changed, look);
      ui.settle();
      const QImage frame = ui.view().grabWindow();
      EXPECT_EQ(area(ui, frame, changed), made);
      EXPECT_EQ(area(ui, frame, ui.find("twin")), first);
      EXPECT_NE(made, first);
    }
  }
}

// A title long enough to reach the priority badge stops short of it, in every badge and block width.
TEST(SharedWidgetsUiTest, ABlocksTitleKeepsClearOfItsPriorityBadge) {
  UiHarness ui;
  ASSERT_TRUE(ui.loadQml(R"(
import QtQuick
import TarvoApp

Item {
    FaderBlock { objectName: "block"; x: 20; y: 20; width: 120; height: 52; color: "#FF9F1C"
                 title: "iiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiii" }
}
)"));
  QQuickItem* block = ui.find("block");
  ASSERT_TRUE(block);
  for (const char* badge : {"P1", "P2", "P3"}) {
    for (const double width : {60.0, 87.5, 111.0, 150.0}) {
      SCOPED_TRACE(std::string(badge) + " at " + std::to_string(width));
      block->setProperty("badge", QString::fromLatin1(badge));
      block->setWidth(width);
      ui.settle();
      QQuickItem* title = testing::itemsNamed(block, "blockTitle").value(0);
      QQuickItem* mark = testing::itemsNamed(block, "blockBadge").value(0);
      ASSERT_TRUE(title && mark);
      const double titleRight = title->mapToItem(block, QPointF(title->property("contentWidth").toDouble(), 0)).x();
      const double badgeLeft = mark->mapToItem(block, QPointF(0, 0)).x();
      EXPECT_LE(titleRight, badgeLeft - 3) << "the title runs under the badge";
      EXPECT_GT(titleRight, badgeLeft - 12) << "the title leaves more room than the badge needs";
    }
  }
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

// The demo notice reads cleanly at every width a window can have: in lines of a readable length (at most
// three), its button clear of the text, and the panel as tall as what it holds. In a 390 px window the notice
// beside the button ran to five short lines.
TEST(SharedWidgetsUiTest, TheDemoNoticeReadsInAFewLinesClearOfItsButtonAtEveryWidth) {
  for (const char* locale : {"en", "ko"}) {
    for (const int width : {358, 600, 1334}) {
      SCOPED_TRACE(std::string(locale) + " at " + std::to_string(width) + " px");
      UiHarness ui({.windowSize = QSize(width + 32, 844),
                    .locale = locale,
                    .claims = {{"demoReadOnly", true}, {"demoPersona", "developer"}}});
      ASSERT_TRUE(ui.loadQml(QStringLiteral("import QtQuick\nimport TarvoApp\nItem { DemoModeBanner { objectName: "
                                            "\"banner\"; x: 16; width: %1 } }\n")
                                 .arg(width)
                                 .toUtf8()));
      ASSERT_TRUE(ui.waitFor([&] { return ui.find("demoBannerButton") != nullptr; }));
      ui.settle();
      QQuickItem* banner = ui.find("banner");
      QQuickItem* text = ui.find("demoBannerText");
      QQuickItem* button = ui.find("demoBannerButton");
      ASSERT_TRUE(banner && text && button);
      ui.waitForLayout(text);
      const auto rect = [](QQuickItem* item) { return item->mapRectToScene(QRectF(0, 0, item->width(), item->height())); };
      EXPECT_LE(text->property("lineCount").toInt(), 3) << text->width() << " px wide";
      EXPECT_FALSE(rect(text).intersects(rect(button))) << "the button covers the notice";
      for (QQuickItem* part : {text, button}) {
        EXPECT_TRUE(rect(banner).contains(rect(part)))
            << part->objectName().toStdString() << " reaches out of the panel " << rect(part).bottom() << " > "
            << rect(banner).bottom();
      }
    }
  }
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

// A store on a read-only medium is shown with a line above the screen that says so, in the user's language,
// and the page sits below it. The medium is a read-only bind mount in a mount namespace of this test's own
// (unshare): the test runs itself there with the store's path in TARVO_TEST_READ_ONLY_STORE.
TEST(SharedWidgetsUiTest, AStoreOnAReadOnlyMediumIsShownWithALineSayingSo) {
  const QByteArray store = qgetenv("TARVO_TEST_READ_ONLY_STORE");
  if (!store.isEmpty()) {
    for (const char* locale : {"en", "ko"}) {
      SCOPED_TRACE(locale);
      auto database = std::make_shared<AppDatabase>(QString::fromLocal8Bit(store));
      UiHarnessOptions options;
      options.locale = QString::fromLatin1(locale);
      options.overrides = {appDatabaseProvider.overrideWithValue(database)};
      UiHarness ui(std::move(options));
      QQuickItem* line = ui.findAll("storeReadOnlyLine").value(0);
      ASSERT_TRUE(line);
      EXPECT_FALSE(line->isVisible()) << "nothing is said before the store has been opened";
      ASSERT_TRUE(ui.loadPage(QStringLiteral("WeeklyPage")));
      ASSERT_TRUE(ui.waitFor([&] { return line->isVisible(); }));
      EXPECT_EQ(ui.find("storeReadOnlyText")->property("text").toString(),
                QString::fromUtf8(std::string_view(locale) == "en"
                                      ? "The planner data is on a read-only medium: you can read it, but no change "
                                        "can be saved."
                                      : "플래너 데이터가 읽기 전용 저장소에 있어 볼 수만 있습니다. 변경 내용은 "
                                        "저장되지 않습니다."));
      EXPECT_GT(line->height(), 0);
      EXPECT_EQ(ui.find("pageHost")->y(), line->height()) << "the page sits below the line";
      testing::await(database->close());
    }
    return;
  }

  // A writable store says nothing.
  {
    UiHarness ui;
    ASSERT_TRUE(ui.loadPage(QStringLiteral("WeeklyPage")));
    testing::await(ui.database().run([](SqlSession& s) { return s.queryInt("SELECT 1"); }));
    EXPECT_FALSE(ui.find("storeReadOnlyLine")) << "shown only for a read-only store";
    EXPECT_EQ(ui.find("pageHost")->y(), 0);
  }

  const QString unshare = QStandardPaths::findExecutable("unshare");
  if (unshare.isEmpty()) GTEST_SKIP() << "unshare is not installed: no read-only medium can be made here";
  QTemporaryDir medium;
  const QString path = medium.filePath("tarvo_planner.sqlite");
  {
    AppDatabase db(path);
    testing::await(db.insert(LocalSleepCompanion::insert("2026-03-29", "2026-03-29", "u1")));
    testing::await(db.close());
  }
  QProcess run;
  run.setProcessChannelMode(QProcess::MergedChannels);
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert("TARVO_TEST_READ_ONLY_STORE", path);
  run.setProcessEnvironment(environment);
  run.start(unshare, {"--user", "--map-root-user", "--mount", "sh", "-c",
                      "mount --bind -o ro \"$1\" \"$1\" || exit 77; shift; exec \"$@\"", "sh", medium.path(),
                      QCoreApplication::applicationFilePath(),
                      "--gtest_filter=SharedWidgetsUiTest.AStoreOnAReadOnlyMediumIsShownWithALineSayingSo"});
  ASSERT_TRUE(run.waitForFinished(testing::msUntilTestDeadline()));
  const QString said = QString::fromUtf8(run.readAll());
  if (run.exitCode() == 77) GTEST_SKIP() << "no read-only mount can be made here: " << said.toStdString();
  EXPECT_EQ(run.exitCode(), 0) << said.toStdString();
  EXPECT_TRUE(said.contains("is on a read-only medium; it is opened read-only")) << said.toStdString();
}

}  // namespace
}  // namespace tarvo
