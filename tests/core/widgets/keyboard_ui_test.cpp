// The keyboard on the real QML scene, with key events only: the ring around the focused control (over
// pages and dialogs, in the theme's accent, light and dark), Enter and Return pressing the focused button,
// Enter accepting the sleep-hours dialog, and the time picker's wheels taking arrows, pages, digits and
// the mouse wheel.

#include "core/pages/app_routes.h"
#include "core/widgets/sleep_hours_editor_model.h"
#include "features/auth/services/auth_service.h"
#include "platform/backend_config_provider.h"
#include "platform/url_opener/url_opener.h"
#include "support/async.h"
#include "support/fake_url_opener.h"
#include "support/screenshots.h"
#include "support/ui_harness.h"

#include "core/theme/app_theme.h"

#include <gtest/gtest.h>

#include <QQmlContext>
#include <QQmlEngine>
#include <QSignalSpy>

namespace tarvo {
namespace {

using testing::UiHarness;
using testing::UiHarnessOptions;

// Tab order follows the order of declaration in the column, and the ring test walks it by object
// name, so a control added or moved here needs the same change in that test's list. Two separate
// counters show which button took a press. The dialog's parent is the overlay, which places it
// above the page instead of inside the column.
const QByteArray kControls = R"(
import QtQuick
import QtQuick.Controls
import TarvoApp

Item {
    id: scene
    property int presses: 0
    property int filledPresses: 0
    Column {
        x: 40; y: 40; spacing: 16
        Button { objectName: "plain"; text: "Plain"; onClicked: scene.presses++ }
        FilledButton { objectName: "filled"; text: "Filled"; onClicked: scene.filledPresses++ }
        TextField { objectName: "field"; width: 200 }
        Slider { objectName: "slider"; width: 200 }
        Switch { objectName: "switch" }
        CheckBox { objectName: "check" }
        ToolButton { objectName: "tool"; text: "T" }
        Button { objectName: "openDialog"; text: "Dialog"; onClicked: dialog.open() }
    }
    Dialog {
        id: dialog
        objectName: "dialog"
        parent: Overlay.overlay
        x: 400; y: 100; width: 300
        modal: true
        focus: true
        contentItem: Column {
            Button { objectName: "inDialog"; text: "Inside"; onClicked: dialog.close() }
        }
    }
}
)";

// A view of the ring's frame, which belongs to the scene, so it holds only while the harness it
// was looked up in lives. showing() answers false for a null frame; rect() and color() need one,
// so the tests assert on the frame first.
struct Ring {
  QQuickItem* frame;
  bool showing() const { return frame && frame->isVisible(); }
  // Maps the frame's own rectangle into the coordinates of another item, so that ring and control
  // can be compared although they have different parents.
  QRectF rect(QQuickItem* to) const { return frame->mapRectToItem(to, QRectF(0, 0, frame->width(), frame->height())); }
  // The border of a QML rectangle is a group with properties of its own, so the group object is
  // read first and the colour is taken from it.
  QColor color() const { return frame->property("border").value<QObject*>()->property("color").value<QColor>(); }
};

// Returns from the first pass of the loop, so it gives the first frame found, or a null one when
// the scene has none.
Ring ringOf(UiHarness& ui) {
  for (QQuickItem* item : ui.findAll(QStringLiteral("keyboardFocusRingFrame"))) return Ring{item};
  return Ring{nullptr};
}

// Null when no item has the keyboard, which is why callers that read the object name check for
// null before.
QQuickItem* focused(UiHarness& ui) { return ui.window()->activeFocusItem(); }

TEST(KeyboardUiTest, TheRingFollowsTabOverEveryControlAndDialogInTheAccentOfEitherTheme) {
  // Each theme gets a fresh harness, so the keyboard is unused again and the check that no ring
  // shows at the start holds in both passes.
  for (const bool dark : {false, true}) {
    SCOPED_TRACE(dark ? "dark" : "light");
    UiHarnessOptions options;
    options.dark = dark;
    UiHarness ui(options);
    QQuickItem* scene = ui.loadQml(kControls);
    ASSERT_TRUE(scene);
    ui.runFor(300);  // the theme's first blend
    // The expected colour is read from the theme itself, so a changed palette needs no change
    // here.
    const QColor accent = (dark ? AppTheme::darkTheme() : AppTheme::lightTheme()).scheme.primary;
    // Looked up once per theme: the same frame has to move from control to control and on into the
    // dialog, so the later checks all use this one.
    Ring ring = ringOf(ui);
    ASSERT_TRUE(ring.frame);
    EXPECT_FALSE(ring.showing()) << "no ring before the keyboard is used";
    for (const char* name : {"plain", "filled", "field", "slider", "switch", "check", "tool", "openDialog"}) {
      SCOPED_TRACE(name);
      ui.key(Qt::Key_Tab);
      ui.settle();
      QQuickItem* control = ui.find(QString::fromLatin1(name));
      // Stops the test at the first wrong stop, because each further Tab counts from the control
      // reached here. The message names the item that got the keyboard instead.
      ASSERT_EQ(focused(ui), control) << (focused(ui) ? focused(ui)->objectName().toStdString() : "none");
      ASSERT_TRUE(ring.showing());
      const QRectF around = ring.rect(ui.window()->contentItem());
      const QRectF inside =
          control->mapRectToItem(ui.window()->contentItem(), QRectF(0, 0, control->width(), control->height()));
      EXPECT_TRUE(around.contains(inside)) << "ring around the control";
      // The difference counts both sides together: around a control 200 wide the ring may be up to
      // 208 wide, which is 4 on each side when it is centred.
      EXPECT_LE(around.width() - inside.width(), 8);
      EXPECT_EQ(ring.color(), accent);
    }
    // A click moves the focus without a ring.
    ui.click(ui.find("field"));
    ui.settle();
    EXPECT_FALSE(ring.showing());
    // In a dialog (a popup above the page) the ring is drawn above it.
    ui.key(Qt::Key_Tab);  // slider
    // Opened by a direct call, so this part does not depend on the dialog button or on how it
    // takes a press.
    QMetaObject::invokeMethod(scene->findChild<QObject*>("dialog"), "open");
    ASSERT_TRUE(ui.waitFor([&] { return ui.find("inDialog") != nullptr; }));
    ui.runFor(300);
    ui.key(Qt::Key_Tab);
    ui.settle();
    ASSERT_EQ(focused(ui), ui.find("inDialog"));
    EXPECT_TRUE(ring.showing());
    // The z value orders siblings only, so it is the frame's parent, not the frame itself, that
    // has to stand high enough.
    EXPECT_GT(ring.frame->parentItem()->z(), 1000) << "over the popups";
  }
}

TEST(KeyboardUiTest, EnterAndReturnPressTheFocusedButton) {
  UiHarness ui;
  QQuickItem* scene = ui.loadQml(kControls);
  ASSERT_TRUE(scene);
  ui.key(Qt::Key_Tab);
  ASSERT_EQ(focused(ui), ui.find("plain"));
  ui.key(Qt::Key_Return);
  EXPECT_EQ(scene->property("presses").toInt(), 1);
  // Qt has two keys here: Return on the main block and Enter on the number pad, which arrives with
  // the keypad modifier. Both must press the button, and the counter adds up over the steps: 1, 2,
  // then 3 with Space.
  ui.key(Qt::Key_Enter, Qt::KeypadModifier);
  EXPECT_EQ(scene->property("presses").toInt(), 2);
  ui.key(Qt::Key_Space);
  EXPECT_EQ(scene->property("presses").toInt(), 3);
  ui.key(Qt::Key_Tab);
  ASSERT_EQ(focused(ui), ui.find("filled"));
  ui.key(Qt::Key_Return);
  EXPECT_EQ(scene->property("filledPresses").toInt(), 1);
  // The first counter staying at 3 shows that the Return went to the filled button alone.
  EXPECT_EQ(scene->property("presses").toInt(), 3);
  // A disabled button takes nothing.
  ui.find("filled")->setEnabled(false);
  // The focus is given while the button is still enabled, because a disabled item cannot take it.
  // With both buttons disabled by the time Return is sent, a press from either would be a mistake,
  // and the count must stay at 3.
  ui.find("plain")->forceActiveFocus(Qt::TabFocusReason);
  ui.find("plain")->setEnabled(false);
  ui.key(Qt::Key_Return);
  EXPECT_EQ(scene->property("presses").toInt(), 3);
}

// Every call of open() makes a new picker with the given start time. A pick is stored as one
// number, hour times 100 plus minute, so 23 and 10 become 2310. The list is replaced by a longer
// one instead of being changed in place, since only an assignment makes the property signal a
// change.
const QByteArray kPickerScene = R"(
import QtQuick
import TarvoApp

Item {
    id: scene
    property var picks: []
    function open(hour, minute) {
        const d = picker.createObject(scene, { hour: hour, minute: minute })
        d.picked.connect((h, m) => scene.picks = scene.picks.concat([h * 100 + m]))
        d.open()
    }
    Component { id: picker; TimePickerDialog {} }
}
)";

// The index is also the value shown, as both wheels begin at 0: index 23 is hour 23. The wheel
// must exist, so call this only after the dialog has opened.
int index(UiHarness& ui, const char* wheel) {
  return ui.find(QString::fromLatin1(wheel))->property("currentIndex").toInt();
}

TEST(KeyboardUiTest, TheTimePickerTurnsWithArrowsPagesDigitsAndTheWheelAndEnterPicks) {
  UiHarness ui;
  QQuickItem* scene = ui.loadQml(kPickerScene);
  ASSERT_TRUE(scene);
  // A QML function with untyped parameters takes each of them as a QVariant, and the call finds no
  // match with plain integers. Hour 23 is chosen so that the first Down has to wrap.
  QMetaObject::invokeMethod(scene, "open", Q_ARG(QVariant, 23), Q_ARG(QVariant, 0));
  ASSERT_TRUE(ui.waitFor([&] { return ui.find("timePickerHours") != nullptr; }));
  ui.runFor(300);
  ASSERT_EQ(focused(ui), ui.find("timePickerHours")) << "the hours have the keyboard";
  struct Step {
    const char* name;
    Qt::Key key;
    QString text;
    const char* wheel;
    int expected;
  };
  // The steps run on one picker, so each expected value builds on the step before and the order
  // matters. Page Down from 23 gives 29, which wraps to 5. A digit joins the one before if the two
  // make a valid number: 2 then 3 is 23, but 2 after 7 starts anew because there is no hour 72. In
  // the minutes, Page Up takes 45 to 35.
  const Step steps[] = {
      {"down wraps past 23", Qt::Key_Down, {}, "timePickerHours", 0},
      {"up", Qt::Key_Up, {}, "timePickerHours", 23},
      {"page down: six hours", Qt::Key_PageDown, {}, "timePickerHours", 5},
      {"page up", Qt::Key_PageUp, {}, "timePickerHours", 23},
      {"typed 0", Qt::Key_0, "0", "timePickerHours", 0},
      {"typed 7 after it", Qt::Key_7, "7", "timePickerHours", 7},
      {"typed 2", Qt::Key_2, "2", "timePickerHours", 2},
      {"typed 2 then 3", Qt::Key_3, "3", "timePickerHours", 23},
      {"Tab to the minutes", Qt::Key_Tab, {}, "timePickerMinutes", 0},
      {"typed 4", Qt::Key_4, "4", "timePickerMinutes", 4},
      {"typed 4 then 5", Qt::Key_5, "5", "timePickerMinutes", 45},
      {"page up: ten minutes", Qt::Key_PageUp, {}, "timePickerMinutes", 35},
      {"up", Qt::Key_Up, {}, "timePickerMinutes", 34},
      {"typed 9: above 5, a number of its own", Qt::Key_9, "9", "timePickerMinutes", 9},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.name);
    // Digits are sent as text because the picker reads the typed character; the other keys have no
    // text and go as plain key events.
    if (s.text.isEmpty()) {
      ui.key(s.key);
    } else {
      ui.typeText(s.text);
    }
    ui.settle();
    EXPECT_EQ(index(ui, s.wheel), s.expected);
  }
  // The mouse wheel: a notch up is the value above, a notch down the value below.
  QQuickItem* minutes = ui.find("timePickerMinutes");
  // A delta of 120 is one notch in Qt, positive for up. The minutes stand at 9 from the last step,
  // so one notch up gives 8 and two down give 10, while the hours, not under the pointer, keep 23.
  ui.wheelNotch(ui.toWindow(minutes), 120);
  ui.settle();
  EXPECT_EQ(index(ui, "timePickerMinutes"), 8);
  ui.wheelNotch(ui.toWindow(minutes), -120);
  ui.wheelNotch(ui.toWindow(minutes), -120);
  ui.settle();
  EXPECT_EQ(index(ui, "timePickerMinutes"), 10);
  EXPECT_EQ(index(ui, "timePickerHours"), 23);
  // Enter picks what the wheels show.
  ui.key(Qt::Key_Return);
  ASSERT_TRUE(ui.waitFor([&] { return !scene->property("picks").toList().isEmpty(); }));
  EXPECT_EQ(scene->property("picks").toList(), QVariantList{2310});
}

// open() hands over the editor that the scene holds at that moment, so the property has to be set
// before the call.
const QByteArray kSleepScene = R"(
import QtQuick
import TarvoApp

Item {
    id: scene
    property SleepHoursEditorModel editor: null
    function open() { sleepDialog.createObject(scene, { editor: scene.editor }).open() }
    Component { id: sleepDialog; SleepHoursDialog {} }
}
)";

TEST(KeyboardUiTest, EnterSavesTheSleepHoursUnlessAButtonHasTheKeyboard) {
  struct Case {
    const char* name;
    const char* tabTo;  // Tab until this control has the keyboard (none: as the dialog opened)
    std::vector<Qt::Key> keys;
    SleepHoursEditorModel::Result result;
    // The editor starts at 7 hours. One Right on the slider adds a quarter, giving 7.25; removing
    // the entry leaves the value at 7.
    double hours;
  };
  const Case cases[] = {
      {"Return at once", nullptr, {Qt::Key_Return}, SleepHoursEditorModel::Result::save, 7},
      {"the slider moved by keys, then Enter",
       "sleepHoursSlider",
       {Qt::Key_Right, Qt::Key_Enter},
       SleepHoursEditorModel::Result::save,
       7.25},
      {"Return on Delete presses it", "sleepDeleteButton", {Qt::Key_Return}, SleepHoursEditorModel::Result::remove, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    UiHarness ui;
    QQuickItem* scene = ui.loadQml(kSleepScene);
    ASSERT_TRUE(scene);
    SleepHoursEditorModel editor(QDate(2026, 3, 30), QStringLiteral("Mon 3/30"), 7, false);
    // Attached before the dialog opens, so that no early signal is missed. The wait below asks for
    // exactly one, as a key must not finish the editor twice.
    QSignalSpy finished(&editor, &SleepHoursEditorModel::finished);
    scene->setProperty("editor", QVariant::fromValue(&editor));
    QMetaObject::invokeMethod(scene, "open");
    ASSERT_TRUE(ui.waitFor([&] { return ui.find("sleepHoursSlider") != nullptr; }));
    ui.runFor(300);
    if (c.tabTo) {
      const QString target = QString::fromLatin1(c.tabTo);
      // The target is looked up again before each Tab, and the bound of 8 ends the loop if it
      // cannot be reached, which the next line then reports.
      for (int i = 0; i < 8 && focused(ui) != ui.find(target); ++i) ui.key(Qt::Key_Tab);
      ASSERT_EQ(focused(ui), ui.find(target));
    }
    for (Qt::Key key : c.keys) ui.key(key, key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
    ASSERT_TRUE(ui.waitFor([&] { return finished.count() == 1; }, 10000));
    EXPECT_EQ(finished.first().first().value<SleepHoursEditorModel::Result>(), c.result);
    EXPECT_DOUBLE_EQ(editor.hours(), c.hours);
    // The editor is declared after the harness and so is destroyed before it. Clearing the
    // property first keeps the scene from holding a pointer to an editor that is gone.
    scene->setProperty("editor", QVariant::fromValue<SleepHoursEditorModel*>(nullptr));
  }
}

// Pictures of the ring on the login page's button and of the address shown when no browser opened, light
// and dark, English and Korean.
TEST(KeyboardUiTest, PicturesOfTheRingAndOfTheAddressWithoutABrowser) {
  // Two themes times two languages make four looks, all at one window size, shared by both sets of
  // pictures below.
  std::vector<testing::ScreenLook> looks;
  for (const bool dark : {false, true}) {
    for (const char* locale : {"en", "ko"}) looks.push_back({dark, QSize(1280, 820), QString::fromLatin1(locale)});
  }
  UiHarnessOptions signedOut;
  signedOut.uid = std::nullopt;
  testing::shootLooks(QStringLiteral("focus-ring-login"), signedOut, looks, [](UiHarness& ui) {
    ui.container().read(appRouterProvider)->go(QStringLiteral("/login"));
    ASSERT_TRUE(ui.loadPage(QStringLiteral("LoginPage")));
    ui.runFor(300);
    // The button is reached with Tab because focus from a click shows no ring. The null check
    // comes first, since nothing may have the keyboard at the start.
    for (int i = 0; i < 12 && (!focused(ui) || focused(ui)->objectName() != "loginSubmit"); ++i) ui.key(Qt::Key_Tab);
    ASSERT_TRUE(focused(ui));
    ASSERT_EQ(focused(ui)->objectName(), "loginSubmit");
    ASSERT_TRUE(ringOf(ui).showing());
  });

  auto opener = std::make_shared<testing::FakeUrlOpener>();
  opener->noBrowser = true;
  auto config = std::make_shared<BackendConfig>();
  config->backendStandinHost = QStringLiteral("127.0.0.1:9");
  // Copied from the signed-out options, so these pictures also have no user.
  UiHarnessOptions noBrowser = signedOut;
  noBrowser.overrides = {
      urlOpenerProvider.overrideWithValue(std::shared_ptr<UrlOpener>(opener)),
      backendConfigProvider.overrideWithValue(std::shared_ptr<const BackendConfig>(config)),
      // The sign-in of each picture gives up soon after it was taken (its page state keeps what it needs).
      authServiceOptionsProvider.overrideWithValue(AuthService::Options{std::chrono::milliseconds(3000)})};
  testing::shootLooks(QStringLiteral("no-browser-login"), noBrowser, looks, [](UiHarness& ui) {
    ui.container().read(appRouterProvider)->go(QStringLiteral("/login"));
    ASSERT_TRUE(ui.loadPage(QStringLiteral("LoginPage")));
    ui.runFor(300);
    ui.click(ui.find(QStringLiteral("loginGoogle")));
    ASSERT_TRUE(ui.waitFor([&] { return ui.find(QStringLiteral("browserAddressPanel")) != nullptr; }));
  });
}

}  // namespace
}  // namespace tarvo
