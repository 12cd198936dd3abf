// The host's own rules: committing a composition before clicks and editing shortcuts (the rule as a table,
// then on a real text field holding a Korean preedit), where the window opens, and the native channels.

#include "host_plugins.h"
#include "launch_links.h"
#include "marked_text.h"
#include "platform/runtime/channels.h"
#include "scene_renderer.h"
#include "single_instance.h"
#include "support/private_bus.h"
#include "wake_redraw.h"
#include "window_geometry.h"

#include <gtest/gtest.h>

#include <QtQuick/private/qquickwindow_p.h>
#include <QtQuick/private/qsgsoftwarerenderer_p.h>
#include <QDBusMessage>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QInputMethodEvent>
#include <QLocalSocket>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTemporaryDir>
#include <QTest>
#include <QVariantMap>

#include <atomic>
#include <optional>
#include <chrono>
#include <thread>

namespace tarvo::host {
namespace {

using Kind = MarkedTextEvent::Kind;

// The rule is called as a plain function of an event and the focused field's text, so no window is
// needed. Neighbouring rows mostly differ in one factor, such as the button, the modifier or the
// selection, so a failing row points at the condition that changed.
TEST(MarkedTextRuleTest, WhichEventsCommitTheComposition) {
  // The first range is the selection and the second the composition, each given as start and
  // length. TextRange{3, 0} is therefore a bare caret at 3, and TextRange{3, 1} a composition of
  // one character there. A missing range means that the field has none, or that nothing is
  // focused.
  const FocusedText composingOnly{TextRange{3, 0}, TextRange{3, 1}};
  const FocusedText selectionElsewhere{TextRange{0, 2}, TextRange{3, 1}};
  const FocusedText selectionIsComposition{TextRange{3, 1}, TextRange{3, 1}};
  const FocusedText selectionNoComposition{TextRange{0, 2}, std::nullopt};
  const FocusedText nothingFocused{std::nullopt, std::nullopt};
  struct Case {
    const char* what;
    MarkedTextEvent event;
    FocusedText focused;
    bool commits;
  };
  // Backspace and Delete without modifiers commit when a non-empty selection differs from the
  // composition: {0, 2} against {3, 1} commits, {3, 1} against {3, 1} does not, and neither does
  // the caret {3, 0}. Shift commits with the movement keys here but not with a letter, while Ctrl
  // commits even on its own with nothing focused.
  const Case cases[] = {
      {"left press", {Kind::MousePress, Qt::LeftButton, 0, {}}, composingOnly, true},
      {"right press", {Kind::MousePress, Qt::RightButton, 0, {}}, composingOnly, true},
      {"middle press", {Kind::MousePress, Qt::MiddleButton, 0, {}}, composingOnly, false},
      {"double-click", {Kind::MouseDoubleClick, Qt::LeftButton, 0, {}}, composingOnly, true},
      {"other event", {Kind::Other, Qt::NoButton, 0, {}}, composingOnly, false},
      {"Ctrl+A", {Kind::KeyPress, Qt::NoButton, Qt::Key_A, Qt::ControlModifier}, composingOnly, true},
      {"Ctrl+S override", {Kind::ShortcutOverride, Qt::NoButton, Qt::Key_S, Qt::ControlModifier}, composingOnly, true},
      {"Ctrl alone", {Kind::KeyPress, Qt::NoButton, Qt::Key_Control, Qt::ControlModifier}, nothingFocused, true},
      {"Shift+Left", {Kind::KeyPress, Qt::NoButton, Qt::Key_Left, Qt::ShiftModifier}, composingOnly, true},
      {"Shift+PageDown", {Kind::KeyPress, Qt::NoButton, Qt::Key_PageDown, Qt::ShiftModifier}, composingOnly, true},
      {"Shift+A", {Kind::KeyPress, Qt::NoButton, Qt::Key_A, Qt::ShiftModifier}, composingOnly, false},
      {"plain Left", {Kind::KeyPress, Qt::NoButton, Qt::Key_Left, {}}, composingOnly, false},
      {"Alt+Backspace", {Kind::KeyPress, Qt::NoButton, Qt::Key_Backspace, Qt::AltModifier}, composingOnly, true},
      {"Alt+Delete", {Kind::KeyPress, Qt::NoButton, Qt::Key_Delete, Qt::AltModifier}, composingOnly, true},
      {"Backspace, selection elsewhere",
       {Kind::KeyPress, Qt::NoButton, Qt::Key_Backspace, {}},
       selectionElsewhere,
       true},
      {"Delete, selection without composition",
       {Kind::KeyPress, Qt::NoButton, Qt::Key_Delete, {}},
       selectionNoComposition,
       true},
      {"Backspace, empty selection", {Kind::KeyPress, Qt::NoButton, Qt::Key_Backspace, {}}, composingOnly, false},
      {"Backspace, selection is the composition",
       {Kind::KeyPress, Qt::NoButton, Qt::Key_Backspace, {}},
       selectionIsComposition,
       false},
      {"Backspace, nothing focused", {Kind::KeyPress, Qt::NoButton, Qt::Key_Backspace, {}}, nothingFocused, false},
      {"Shift+Backspace, selection elsewhere",
       {Kind::KeyPress, Qt::NoButton, Qt::Key_Backspace, Qt::ShiftModifier},
       selectionElsewhere,
       true},
      {"Super+A", {Kind::KeyPress, Qt::NoButton, Qt::Key_A, Qt::MetaModifier}, composingOnly, false},
      {"letter", {Kind::KeyPress, Qt::NoButton, Qt::Key_A, {}}, composingOnly, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(shouldCommitBeforeEvent(c.event, c.focused), c.commits);
  }
}

const QByteArray kFieldScene = R"(
import QtQuick
import QtQuick.Controls
Item {
    width: 400; height: 200
    property string textAtPress: "<none>"
    property int shortcuts: 0
    TextField { objectName: "field"; x: 10; y: 10; width: 200; focus: true }
    MouseArea {
        objectName: "elsewhere"; x: 10; y: 100; width: 200; height: 60
        onPressed: parent.textAtPress = parent.children[0].text
    }
}
)";

// A shown window with the commit filter on it and the text field focused. The filter sits on the
// view, so it sees mouse and key events before the window passes them to its items.
struct FieldScene {
  FieldScene() {
    view.setResizeMode(QQuickView::SizeRootObjectToView);
    QQmlComponent component(view.engine());
    component.setData(kFieldScene, QUrl());
    root = qobject_cast<QQuickItem*>(component.create());
    EXPECT_TRUE(root) << component.errorString().toStdString();
    view.setContent(QUrl(), &component, root);
    view.resize(400, 200);
    view.installEventFilter(&filter);
    view.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&view));
    field = root->findChild<QQuickItem*>("field");
    // Active focus makes the field the window's focus object, which is where preedit() sends its
    // events.
    field->forceActiveFocus();
  }
  // Sends what an input method sends while a syllable is being composed: preedit text without a
  // commit string. The field shows it in preeditText and leaves text unchanged, so the two getters
  // below tell composed from committed characters.
  void preedit(const QString& text) {
    QInputMethodEvent event(text, {});
    QCoreApplication::sendEvent(view.focusObject(), &event);
  }
  QString text() const { return field->property("text").toString(); }
  QString preeditText() const { return field->property("preeditText").toString(); }

  QQuickView view;
  MarkedTextCommitFilter filter;
  QQuickItem* root = nullptr;
  QQuickItem* field = nullptr;
};

TEST(MarkedTextFilterTest, AClickAndACtrlShortcutCommitAKoreanPreeditBeforeTheSceneSeesThem) {
  FieldScene scene;
  ASSERT_TRUE(scene.field);
  scene.preedit(QStringLiteral("하"));
  ASSERT_EQ(scene.preeditText(), "하");
  ASSERT_EQ(scene.text(), "");

  // The click elsewhere: the field holds the syllable by the time the press arrives.
  QQuickItem* elsewhere = scene.root->findChild<QQuickItem*>("elsewhere");
  // The point (20, 20) inside the area maps to (30, 120) in the scene, well outside the field,
  // which ends above y 100.
  QTest::mouseClick(&scene.view, Qt::LeftButton, {}, elsewhere->mapToScene({20, 20}).toPoint());
  // This is the check on the order: a commit that came after the press would still give the right
  // text on the next line, but would have left an empty string here.
  EXPECT_EQ(scene.root->property("textAtPress").toString(), "하");
  EXPECT_EQ(scene.text(), "하");
  EXPECT_EQ(scene.preeditText(), "");

  // Ctrl+A with a composition: committed first, so the selection covers the whole text with it.
  scene.field->forceActiveFocus();
  scene.preedit(QStringLiteral("한"));
  QTest::keyClick(&scene.view, Qt::Key_A, Qt::ControlModifier);
  EXPECT_EQ(scene.text(), "하한");
  EXPECT_EQ(scene.field->property("selectedText").toString(), "하한");

  // A plain letter key leaves the composition to the input method.
  scene.field->setProperty("text", QString());
  scene.preedit(QStringLiteral("ㄱ"));
  // The key sent is Shift alone. It neither types nor moves the caret, so the composition must
  // stay as it is and text must stay empty.
  QTest::keyClick(&scene.view, Qt::Key_Shift);
  EXPECT_EQ(scene.preeditText(), "ㄱ");
  EXPECT_EQ(scene.text(), "");
}

TEST(WindowGeometryTest, WhereTheWindowOpens) {
  // The two screens stand side by side: the second begins at x 1920, where the first one ends.
  const QRect wide(0, 0, 1920, 1080);
  const QRect right(1920, 0, 1280, 1024);
  struct Case {
    const char* what;
    std::optional<QRect> saved;
    QList<QRect> screens;
    QRect expected;
  };
  // The default of 1280 x 820 is centred at (1920 - 1280) / 2 = 320 and (1080 - 820) / 2 = 130; on
  // a screen too small for it, it keeps its size and starts at the corner. A saved window is moved
  // just far enough to fit: with the second screen gone, x becomes 1920 - 800 = 1120. The
  // straddling one has 220 of its 800 columns on the first screen and 580 on the second, so it
  // moves to x 1920.
  const Case cases[] = {
      {"nothing saved: default centred", std::nullopt, {wide}, QRect(320, 130, 1280, 820)},
      {"empty saved: default", QRect(), {wide}, QRect(320, 130, 1280, 820)},
      {"small screen: default at its corner", std::nullopt, {QRect(0, 0, 800, 600)}, QRect(0, 0, 1280, 820)},
      {"saved inside: kept", QRect(100, 80, 900, 700), {wide}, QRect(100, 80, 900, 700)},
      {"on the second screen: kept there", QRect(2000, 100, 800, 600), {wide, right}, QRect(2000, 100, 800, 600)},
      {"screen gone: moved onto the first", QRect(2000, 100, 800, 600), {wide}, QRect(1120, 100, 800, 600)},
      {"too large: shrunk", QRect(-50, -50, 2500, 1400), {wide}, QRect(0, 0, 1920, 1080)},
      {"straddling: onto the screen holding most", QRect(1700, 50, 800, 600), {wide, right}, QRect(1920, 50, 800, 600)},
      {"no screens: as saved", QRect(5, 5, 640, 480), {}, QRect(5, 5, 640, 480)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(restoredWindowGeometry(c.saved, c.screens), c.expected);
  }

  // A settings file that does not exist reads as nothing saved, which is the same input as the
  // table's first row. After a save, the same rectangle comes back.
  QTemporaryDir dir;
  const QString path = dir.filePath("host.ini");
  EXPECT_EQ(loadWindowGeometry(path), std::nullopt);
  saveWindowGeometry(path, QRect(30, 40, 700, 500));
  EXPECT_EQ(loadWindowGeometry(path), QRect(30, 40, 700, 500));
}

TEST(SceneRendererTest, TheSoftwareRendererDrawsWhereOpenGlWouldRunOnTheProcessor) {
  // Builds the facts most rows need. An empty directRendering means the X server was not asked,
  // which is not the same as a server that said no: the first keeps Qt's default, the second leads
  // to the software renderer.
  const auto facts = [](const char* platform, std::optional<bool> directRendering, bool renderNode = false) {
    GraphicsFacts f;
    f.platformName = QString::fromLatin1(platform);
    f.xServerOffersDirectRendering = directRendering;
    f.renderNodePresent = renderNode;
    return f;
  };
  // These three set a flag against facts that would decide otherwise, to show which one wins. The
  // user's choice beats a missing DRI, forced software OpenGL beats a working card with a render
  // node, and the offscreen platform keeps Qt's default even when software OpenGL is forced.
  GraphicsFacts chosenByUser = facts("xcb", false);
  chosenByUser.rendererChosenByUser = true;
  GraphicsFacts forced = facts("xcb", true, true);
  forced.softwareOpenGlForced = true;
  GraphicsFacts forcedOffscreen = facts("offscreen", std::nullopt);
  forcedOffscreen.softwareOpenGlForced = true;
  struct Case {
    const char* what;
    GraphicsFacts facts;
    SceneRenderer expected;
  };
  const Case cases[] = {
      {"X server with DRI: the graphics card", facts("xcb", true), SceneRenderer::Default},
      {"X server without DRI (virtual or remote display)", facts("xcb", false), SceneRenderer::Software},
      {"X server not asked: Qt's default", facts("xcb", std::nullopt), SceneRenderer::Default},
      {"the user named a renderer", chosenByUser, SceneRenderer::Default},
      {"LIBGL_ALWAYS_SOFTWARE", forced, SceneRenderer::Software},
      {"Wayland with a render node", facts("wayland", std::nullopt, true), SceneRenderer::Default},
      {"Wayland without one", facts("wayland", std::nullopt, false), SceneRenderer::Software},
      {"Wayland's EGL plug-in name", facts("wayland-egl", std::nullopt, false), SceneRenderer::Software},
      {"offscreen: Qt's default", facts("offscreen", std::nullopt), SceneRenderer::Default},
      {"offscreen even when OpenGL is forced into software", forcedOffscreen, SceneRenderer::Default},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(chooseSceneRenderer(c.facts), c.expected);
  }
}

TEST(SceneRendererTest, ThePlatformIsPredictedAsQtWillPickIt) {
  struct Case {
    const char* what;
    QStringList arguments;
    QByteArray qpaPlatform, sessionType, waylandDisplay;
    const char* expected;
  };
  // The rows go from the weakest source to the strongest: the session, then QT_QPA_PLATFORM, then
  // the -platform argument. A session type of wayland counts only together with a display name.
  // From "xcb:nodpi;wayland" the first entry is taken and its options after the colon are dropped,
  // which leaves xcb. An empty variable counts as not given.
  const Case cases[] = {
      {"nothing said: X11", {"TarvoPlanner"}, "", "", "", "xcb"},
      {"a Wayland session", {"TarvoPlanner"}, "", "wayland", "wayland-0", "wayland"},
      {"a Wayland session type without a compositor", {"TarvoPlanner"}, "", "wayland", "", "xcb"},
      {"QT_QPA_PLATFORM", {"TarvoPlanner"}, "offscreen", "wayland", "wayland-0", "offscreen"},
      {"QT_QPA_PLATFORM's first entry, without options", {"TarvoPlanner"}, "xcb:nodpi;wayland", "", "", "xcb"},
      {"-platform wins", {"TarvoPlanner", "-platform", "wayland"}, "xcb", "", "", "wayland"},
  };
  // The environment belongs to the whole test process, so the values are kept and put back after
  // the loop for the tests that follow.
  const QByteArray saved[] = {qgetenv("QT_QPA_PLATFORM"), qgetenv("XDG_SESSION_TYPE"), qgetenv("WAYLAND_DISPLAY")};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    qputenv("QT_QPA_PLATFORM", c.qpaPlatform);
    qputenv("XDG_SESSION_TYPE", c.sessionType);
    qputenv("WAYLAND_DISPLAY", c.waylandDisplay);
    EXPECT_EQ(predictedPlatformName(c.arguments), QString::fromLatin1(c.expected));
  }
  qputenv("QT_QPA_PLATFORM", saved[0]);
  qputenv("XDG_SESSION_TYPE", saved[1]);
  qputenv("WAYLAND_DISPLAY", saved[2]);
}

TEST(HostChannelsTest, TheUrlLauncherIsTheHostsChannelAndAnswersBySchemes) {
  // The size is asserted, not just expected, because the lines below index into the table. Orders
  // count from 1, so the entry at index 10 has order 11.
  ASSERT_EQ(hostPluginTable().size(), 12);
  for (int i = 0; i < 12; ++i) EXPECT_EQ(hostPluginTable().at(i).order, i + 1);
  EXPECT_EQ(hostPluginTable().at(10).channel, "tarvo/url_launcher");
  EXPECT_EQ(hostPluginTable().at(6).name, "printing and PDF sharing");

  LaunchLinks launchLinks(std::nullopt);
  registerHostChannels(launchLinks);
  EXPECT_EQ(runtime::registeredChannels(), QStringList({"tarvo/url_launcher", "tarvo/launch_links"}));
  struct Case {
    const char* url;
    bool canLaunch;
  };
  // Web and mail addresses may be launched. Local files, scripts, the application's own scheme and
  // text that is no address are refused.
  const Case cases[] = {{"https://tarvo.example/terms_en.html", true},
                        {"http://tarvo.example/", true},
                        {"mailto:help@tarvo.example?subject=Hi", true},
                        {"file:///etc/passwd", false},
                        {"javascript:alert(1)", false},
                        {"tarvoplanner://today", false},
                        {"not a url", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    const QVariantMap args{{"url", QString::fromUtf8(c.url)}};
    EXPECT_EQ(runtime::invokeChannel("tarvo/url_launcher", "canLaunch", args).toBool(), c.canLaunch);
    // launch is called for the refused addresses alone; calling it for an allowed one would open a
    // browser or mail program on the machine running the tests.
    if (!c.canLaunch) EXPECT_FALSE(runtime::invokeChannel("tarvo/url_launcher", "launch", args).toBool());
  }
  // Channels are registered for the whole process, and another test registers tarvo/launch_links
  // itself, so both names are released here.
  runtime::unregisterChannel("tarvo/url_launcher");
  runtime::unregisterChannel("tarvo/launch_links");
  EXPECT_TRUE(runtime::registeredChannels().isEmpty());
}

TEST(LaunchLinksTest, TheCommandLinesLinkThenLaterOnesInOrderOnceSomeoneListens) {
  LaunchLinks links(QStringLiteral("tarvoplanner://today"));
  links.registerChannel();
  EXPECT_EQ(runtime::invokeChannel("tarvo/launch_links", "initialLaunchLink").toString(), "tarvoplanner://today");
  // Links of later starts wait until the application listens.
  links.forward("tarvoplanner://weekly");
  // Two links are queued before anyone listens, so that the order of delivery can be checked as
  // well as the delivery.
  links.forward("tarvoplanner://stats");
  QStringList received;
  // The receiving channel has to exist before listen is called, because listen delivers the
  // waiting links at once: they are checked right after it without running the event loop.
  runtime::registerChannel("app/links", [&](const QString& method, const QVariant& link) {
    EXPECT_EQ(method, "link");
    received << link.toString();
    return QVariant();
  });
  runtime::invokeChannel("tarvo/launch_links", "listen", QStringLiteral("app/links"));
  EXPECT_EQ(received, QStringList({"tarvoplanner://weekly", "tarvoplanner://stats"}));
  // With a listener in place a link goes straight through, which makes three received in all.
  links.forward("tarvoplanner://today");
  EXPECT_EQ(received.size(), 3);
  // A listener gone: links wait again instead of failing.
  runtime::unregisterChannel("app/links");
  // The channel name is still remembered but no longer registered. The count stays at 3, so the
  // link was not delivered.
  links.forward("tarvoplanner://weekly");
  EXPECT_EQ(received.size(), 3);

  LaunchLinks none(std::nullopt);
  // The first object still holds the channel name, so it is released before the second one
  // registers. Without a link on the command line the answer is an empty string.
  runtime::unregisterChannel("tarvo/launch_links");
  none.registerChannel();
  EXPECT_EQ(runtime::invokeChannel("tarvo/launch_links", "initialLaunchLink").toString(), "");
}

TEST(SingleInstanceTest, ALaterStartHandsItsArgumentsOverAndAStaleOrForeignSocketIsHandled) {
  QTemporaryDir dir;
  const QString path = dir.filePath("host.socket");
  {
    // Nobody listens: the first start takes the socket.
    SingleInstance first(path);
    // A start first tries to hand its arguments over and listens only when no host answered, so
    // the tests keep to that order.
    ASSERT_EQ(first.handOver({"TarvoPlanner"}), SingleInstance::NoneRunning);
    ASSERT_TRUE(first.listen()) << first.errorString().toStdString();
    // The socket may not be readable or writable by other users, nor readable by the group.
    EXPECT_EQ(QFileInfo(path).permissions() & (QFile::ReadOther | QFile::WriteOther | QFile::ReadGroup), 0);
    QList<QStringList> received;
    QObject::connect(&first, &SingleInstance::argumentsReceived, [&](const QStringList& a) { received << a; });

    // The later start runs in another thread here, as it would in another process, so the first can answer.
    QStringList given{"TarvoPlanner", "tarvoplanner://today", QString::fromUtf8("메모 \"x\"")};
    // The value -1 stands for "no answer yet". It is atomic because the later thread writes it
    // while this one polls it. The thread also reads given by reference, so it is joined before
    // that goes out of scope.
    std::atomic<int> outcome = -1;
    std::thread later([&] { outcome = SingleInstance(path).handOver(given); });
    while (outcome < 0) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    later.join();
    EXPECT_EQ(outcome, SingleInstance::HandedOver);
    // The sender can have its answer before this side has emitted the signal, so the wait keeps
    // the event loop running until the arguments arrive. They must come through unchanged, with
    // the Korean letters and the quotation marks.
    QTRY_COMPARE(received.size(), 1);
    EXPECT_EQ(received.front(), given);

    // A client that sends something else than a command line is cut off and changes nothing.
    QLocalSocket junk;
    junk.connectToServer(path);
    ASSERT_TRUE(junk.waitForConnected(1000));
    junk.write("not json\n");
    // The server lives in this same thread, so it can read the junk and close the connection only
    // while this wait runs the event loop.
    QTRY_COMPARE(junk.state(), QLocalSocket::UnconnectedState);
    EXPECT_EQ(received.size(), 1);
  }
  // A socket file left behind by a host that ended without cleaning up is replaced.
  {
    // An ordinary file at the socket's path plays the leftover. Nothing answers there, so handOver
    // must report that no host is running, and listen must take the path although it is occupied.
    QFile stale(path);
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
  }
  SingleInstance again(path);
  EXPECT_EQ(again.handOver({"TarvoPlanner"}, 500), SingleInstance::NoneRunning);
  EXPECT_TRUE(again.listen()) << again.errorString().toStdString();
}

// The later start uses handOver's default patience, which has to outlast the five seconds in which
// this thread runs no event loop. The connection waits at the socket until the loop below serves
// it.
TEST(SingleInstanceTest, AHostBusyForSecondsStillTakesWhatALaterStartHandsOver) {
  QTemporaryDir dir;
  const QString path = dir.filePath("host.socket");
  SingleInstance first(path);
  ASSERT_EQ(first.handOver({"TarvoPlanner"}), SingleInstance::NoneRunning);
  ASSERT_TRUE(first.listen()) << first.errorString().toStdString();
  QList<QStringList> received;
  QObject::connect(&first, &SingleInstance::argumentsReceived, [&](const QStringList& a) { received << a; });

  const QStringList given{"TarvoPlanner", "tarvoplanner://auth?code=1"};
  std::atomic<int> outcome = -1;
  std::thread later([&] { outcome = SingleInstance(path).handOver(given); });
  // The host's event loop is busy (its first window on a loaded machine) for longer than a few seconds; the
  // blocked thread is the situation itself, not a wait for something.
  std::this_thread::sleep_for(std::chrono::seconds(5));
  while (outcome < 0) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
  later.join();
  EXPECT_EQ(outcome, SingleInstance::HandedOver) << "the link is not lost";
  QTRY_COMPARE(received.size(), 1);
  EXPECT_EQ(received.front(), given);
}

// logind as a desktop runs it, on a private bus: it owns its name and announces sleep and wake.
class WakeRedrawTest : public ::testing::Test {
 protected:
  // Sends the signal from the connection that owns the service name; true announces sleep and
  // false the wake. Each test registers the name before it creates its WakeRedraw, since without
  // the name WakeRedraw does not listen.
  void announce(bool sleeping) {
    QDBusMessage signal = QDBusMessage::createSignal(WakeRedraw::kPath, WakeRedraw::kInterface, "PrepareForSleep");
    signal << sleeping;
    logind.send(signal);
  }

  testing::PrivateBus bus;
  // Declared after bus because its initializer connects through it.
  QDBusConnection logind = bus.connect("fake-logind");
};

// Counts the window's requests to be drawn, and when the first came.
class DrawRequests : public QObject {
 public:
  // The filter watches and returns false, so the window still handles each event. The test must
  // start clock before the first request comes, since the elapsed time is read from it at that
  // moment.
  explicit DrawRequests(QWindow& window) { window.installEventFilter(this); }
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::UpdateRequest && count++ == 0) firstAfterMs = clock.elapsed();
    return false;
  }
  int count = 0;
  qint64 firstAfterMs = -1;
  QElapsedTimer clock;
};

TEST_F(WakeRedrawTest, OnlyVisibleWindowsAreDrawnAgainAndNotBefore600msAfterTheWake) {
  ASSERT_TRUE(bus.ok()) << "dbus-daemon is needed (scripts/setup installs it)";
  ASSERT_TRUE(logind.registerService(WakeRedraw::kService));
  const WakeRedraw wake(bus.connect("host"));
  ASSERT_TRUE(wake.listening());

  QWindow shown;
  shown.resize(200, 100);
  shown.show();
  QWindow hidden;
  hidden.resize(200, 100);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&shown));
  // Requests left over from showing the window are worked off before the counters are attached;
  // otherwise they would count as draws caused by the wake.
  QCoreApplication::processEvents();
  DrawRequests shownDraws(shown);
  DrawRequests hiddenDraws(hidden);

  // Going to sleep draws nothing; waking draws the shown window once, after the wait.
  announce(true);
  // Started before the wake is sent, so the measured time covers the whole delay and cannot come
  // out shorter than it.
  shownDraws.clock.start();
  announce(false);
  QTRY_COMPARE_WITH_TIMEOUT(shownDraws.count, 1, 5000);
  EXPECT_GE(shownDraws.firstAfterMs, WakeRedraw::kDelayMs);
  EXPECT_EQ(hiddenDraws.count, 0);
}

// On Qt Quick's software renderer the wake presents a frame of the whole window, though nothing in the scene
// changed: the renderer hands the whole window to the backing store.
TEST_F(WakeRedrawTest, TheSoftwareRendererPresentsTheWholeWindowAfterTheWake) {
  ASSERT_TRUE(bus.ok());
  ASSERT_TRUE(logind.registerService(WakeRedraw::kService));
  const WakeRedraw wake(bus.connect("host-quick"));
  ASSERT_TRUE(wake.listening());

  QQuickView view;
  view.setResizeMode(QQuickView::SizeRootObjectToView);
  // The scene is carried in the address itself, with %0A as the line break between the import and
  // the rectangle, so no file is needed.
  view.setSource(QUrl(QStringLiteral("data:text/plain,import QtQuick%0ARectangle { color: \"teal\" }")));
  ASSERT_EQ(view.status(), QQuickView::Ready);
  view.resize(240, 160);
  int frames = 0;
  QObject::connect(&view, &QQuickWindow::frameSwapped, &view, [&] { ++frames; });
  view.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
  // A first frame must be out before the wake: by then the renderer exists and the unchanging
  // scene has nothing left to draw by itself.
  QTRY_VERIFY_WITH_TIMEOUT(frames > 0, 5000);
  // The cast below is unchecked and holds only for the software renderer, so the test stops here
  // on any other graphics API.
  ASSERT_EQ(view.rendererInterface()->graphicsApi(), QSGRendererInterface::Software);
  auto* renderer = static_cast<QSGSoftwareRenderer*>(QQuickWindowPrivate::get(&view)->renderer);
  ASSERT_TRUE(renderer);
  // The first rendering once the wake's wait is over: the region it presented.
  std::optional<QRegion> presented;
  QElapsedTimer sinceWake;
  // The direct connection runs the lambda inside the rendering, while flushRegion still describes
  // the frame just drawn. sinceWake is invalid until the wake is sent, so earlier frames are
  // passed over, and once presented is set later frames do not replace it.
  QObject::connect(
      &view, &QQuickWindow::afterRendering, &view,
      [&] {
        if (sinceWake.isValid() && sinceWake.elapsed() >= WakeRedraw::kDelayMs && !presented)
          presented = renderer->flushRegion();
      },
      Qt::DirectConnection);
  announce(false);
  // The signal is handled when the wait below runs the event loop, so the timer starts before the
  // delay does, although it is started after the sending.
  sinceWake.start();
  QTRY_VERIFY_WITH_TIMEOUT(presented.has_value(), 5000);
  // Taking the presented region from the window's 240 x 160 rectangle must leave nothing. A
  // repaint of just a part would leave the rest of the rectangle over.
  EXPECT_TRUE((QRegion(QRect(QPoint(0, 0), view.size())) - *presented).isEmpty())
      << "presented " << presented->boundingRect().width() << " x " << presented->boundingRect().height();
}

TEST_F(WakeRedrawTest, WithoutLogindNothingListens) {
  ASSERT_TRUE(bus.ok());
  // Here the bus works but nobody owns the service name; in the next check there is no bus at all.
  // In both cases the object is created and reports that it is not listening.
  EXPECT_FALSE(WakeRedraw(bus.connect("host-alone")).listening());
  EXPECT_FALSE(WakeRedraw(QDBusConnection::connectToBus(QString("unix:path=/nonexistent/bus"), "no-bus")).listening());
  // Qt keeps a named connection in its process-wide list even when connecting failed, so the name
  // is released by hand.
  QDBusConnection::disconnectFromBus("no-bus");
}

}  // namespace
}  // namespace tarvo::host
