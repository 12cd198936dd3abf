/*
 * Runs the application's QML in a real window for tests: it builds a host laid out like the
 * application's window, places one page or snippet in it and feeds it synthetic input. Locale,
 * theme and user are set before the host loads, so the first bindings already see them. Loading a
 * page removes the previous one, as only one is tracked. Actions such as click() and drag() end in
 * settle(), which lets the interface come to rest before the test looks; single press, move,
 * release and touch events do not, so a test calls settle() after them itself.
 */
#include "support/ui_harness.h"

#include "core/composition/planner_repository_provider.h"
#include "core/locale/locale_provider.h"
#include "core/pages/app_scope.h"
#include "core/session/auth_providers.h"
#include "core/theme/system_appearance_provider.h"
#include "core/theme/theme_mode_provider.h"
#include "core/widgets/after_first_frame.h"
#include "data/services/firebase_bootstrap_provider.h"
#include "platform/clock_provider.h"
#include "support/async.h"

#include <gtest/gtest.h>

#include <QPointer>
#include <QtQuickTest/quicktest.h>
#include <QDBusConnection>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QPointingDevice>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQmlIncubationController>
#include <QQmlProperty>
#include <QTest>

namespace tarvo::testing {
namespace {

// show() and loadPage() read the pageHost alias to get the page's parent and size, so it has to
// keep that name. The overlays are declared after the page's holder, which draws them above it.
const QByteArray kHostQml = R"(
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import TarvoApp

// The window's content as the root element lays it out: the page, and the overlays over it.
Control {
    id: host
    property alias pageHost: pageHost
    Material.theme: Shell.theme.dark ? Material.Dark : Material.Light
    Material.accent: Shell.theme.scheme.primary
    Material.primary: Shell.theme.appBarBackground
    Material.background: Shell.theme.scheme.scaffoldBackground
    Material.foreground: Shell.theme.scheme.onSurface
    font.family: Shell.theme.fontFamily
    WindowStyleMirror { source: host }
    background: Rectangle { color: Shell.theme.scheme.scaffoldBackground }
    contentItem: Item {
        StoreReadOnlyLine { id: readOnlyLine; anchors.left: parent.left; anchors.right: parent.right }
        Item { id: pageHost; objectName: "pageHost"; anchors.fill: parent; anchors.topMargin: readOnlyLine.height }
        AppOverlays { anchors.fill: parent }
    }
}
)";

bool effectivelyVisible(QQuickItem* item) { return item->isVisible(); }

}  // namespace

namespace {

// Points the planner repository at the local one, so pages under test work on the local store. The
// test's own overrides follow.
std::vector<ProviderOverride> harnessOverrides(std::vector<ProviderOverride> extra) {
  std::vector<ProviderOverride> all{
      plannerRepositoryProvider.overrideWith([](Ref& ref) { return ref.watch(localPlannerRepositoryProvider); }),
  };
  for (ProviderOverride& o : extra) all.push_back(std::move(o));
  return all;
}

}  // namespace

// The overrides are moved out of options_ into screen_, so options_.overrides must not be read
// afterwards; the other options remain usable.
UiHarness::UiHarness(UiHarnessOptions options)
    : options_(std::move(options)), screen_(nullptr, harnessOverrides(std::move(options_.overrides)), options_.now) {
  await(container().notifier(localeProvider)->setLocale(options_.locale));
  await(container().notifier(themeModeProvider)->setThemeMode(options_.dark ? ThemeMode::dark : ThemeMode::light));
  if (options_.uid) {
    // The claims are set before the sign-in, so that whatever reacts to the new user already finds
    // them.
    auth().setClaims(options_.claims);
    auth().signIn(FakeAuthClient::user(*options_.uid, *options_.uid + QStringLiteral("@example.org")));
  }
  host_ = screen_.load(kHostQml);
  view().setResizeMode(QQuickView::SizeRootObjectToView);
  view().resize(options_.windowSize);
  view().requestActivate();
  EXPECT_TRUE(QTest::qWaitForWindowExposed(&view()));
  // Key and input-method events need a focus object, which the view has only as the active window.
  // A failure is recorded here, but construction goes on.
  EXPECT_TRUE(QTest::qWaitForWindowActive(&view()));
  settle();
}

// The page is deleted first, while the view and the providers its bindings use still exist.
UiHarness::~UiHarness() {
  unloadPage();
  file_.reset();
}

std::shared_ptr<PlannerRepositoryInterface> UiHarness::repository() {
  return container().read(plannerRepositoryProvider);
}

SqliteFile& UiHarness::file() {
  // Opened on first use, at the path the application's database reports, and kept until the
  // harness is destroyed.
  if (!file_) file_ = std::make_unique<SqliteFile>(database().filePath());
  return *file_;
}

// Accepts null, so the loaders can pass on a failed creation. The visual parent makes the page
// appear, while the QObject parent makes the host own it. The anchors then let it follow the size
// of the window.
QQuickItem* UiHarness::show(QQuickItem* page) {
  if (!page || !host_) return nullptr;
  auto* pageHost = host_->property("pageHost").value<QQuickItem*>();
  page->setParentItem(pageHost);
  page->setParent(pageHost);
  QQmlProperty(page, QStringLiteral("anchors.fill")).write(QVariant::fromValue(pageHost));
  page_ = page;
  settle();
  return page;
}

QQuickItem* UiHarness::loadPage(const QString& component, const QVariantMap& params) {
  unloadPage();
  QQmlComponent c(view().engine());
  c.setData("import TarvoApp\n" + component.toUtf8() + " {}\n", QUrl(QStringLiteral("qrc:/test/Page.qml")));
  // As the router's page holder does: the page is made at the size it is shown at (its bindings see that width
  // from the start), and its parameters arrive once it exists.
  QVariantMap size;
  if (auto* pageHost = host_ ? host_->property("pageHost").value<QQuickItem*>() : nullptr)
    size = {{QStringLiteral("width"), pageHost->width()}, {QStringLiteral("height"), pageHost->height()}};
  auto* page = qobject_cast<QQuickItem*>(c.createWithInitialProperties(size));
  EXPECT_TRUE(page) << c.errorString().toStdString();
  if (!page) return nullptr;
  // Only a page that declares routeParams gets them; others load without.
  if (page->property("routeParams").isValid()) page->setProperty("routeParams", params);
  return show(page);
}

// Unlike loadPage(), this gives the item no initial size and no route parameters; it gets its size
// from the anchors set in show().
QQuickItem* UiHarness::loadQml(const QByteArray& qml) {
  unloadPage();
  QQmlComponent c(view().engine());
  c.setData(qml, QUrl(QStringLiteral("qrc:/test/Snippet.qml")));
  auto* item = qobject_cast<QQuickItem*>(c.create());
  EXPECT_TRUE(item) << c.errorString().toStdString();
  return show(item);
}

void UiHarness::updateRouteParams(const QVariantMap& params) {
  if (page_) page_->setProperty("routeParams", params);
  settle();
}

void UiHarness::resize(QSize size) {
  view().resize(size);
  settle();
}

void UiHarness::unloadPage() {
  if (!page_) return;
  // Deleted at once and not with deleteLater(), so the old page's bindings and timers are gone
  // before the next page is made. page_ is cleared before settle(), because that runs the event
  // loop.
  delete page_;
  page_ = nullptr;
  settle();
}

QList<QQuickItem*> UiHarness::findAll(const QString& objectName) {
  return itemsNamed(screen_.view().contentItem(), objectName);
}

// Returns the first match whose whole chain of parents is visible, so a hidden twin, such as one
// on a covered page, is passed over. Opacity and clipping are not considered: an item scrolled out
// of view still counts.
QQuickItem* UiHarness::find(const QString& objectName) {
  for (QQuickItem* item : findAll(objectName)) {
    bool shown = true;
    for (QQuickItem* p = item; p; p = p->parentItem()) shown = shown && effectivelyVisible(p);
    if (shown) return item;
  }
  return nullptr;
}

void UiHarness::waitForLayout(QQuickItem* item) const {
  // Layouts place their children when the window polishes.
  if (item && item->window() && QQuickTest::qIsPolishScheduled(item->window()))
    QQuickTest::qWaitForPolish(item->window(), 5000);
}

QPointF UiHarness::toWindow(QQuickItem* item, std::optional<QPointF> local) const {
  // An event sent to a position read before the layouts placed the item lands on whatever the old geometry
  // had at that point.
  // The wait runs the event loop, which may delete the item (a Loader or a delegate made again).
  const QPointer<QQuickItem> guard(item);
  waitForLayout(item);
  if (!guard) {
    ADD_FAILURE() << "the item went while the window placed its layouts; find it again after settle()";
    return {};
  }
  // Without a local point the centre is used: an 80 by 30 item gives (40, 15), which is then
  // mapped to the window.
  const QPointF p = local.value_or(QPointF(item->width() / 2, item->height() / 2));
  return item->mapToScene(p);
}

namespace {

// Sent directly to the window, so the handlers have run when this returns. The clock is shared by
// all mouse events: the first is stamped 1400, the next 1800.
void sendMouse(QQuickWindow* window, QEvent::Type type, QPointF pos, Qt::MouseButton button, Qt::MouseButtons buttons,
               Qt::KeyboardModifiers mods) {
  static quint64 timestamp = 1000;
  // Far apart in time, so no two presses make a double click.
  timestamp += 400;
  QMouseEvent event(type, pos, pos, window->mapToGlobal(pos), button, buttons, mods,
                    QPointingDevice::primaryPointingDevice());
  event.setTimestamp(timestamp);
  QGuiApplication::sendEvent(window, &event);
}

}  // namespace

void UiHarness::press(QPointF pos, Qt::KeyboardModifiers mods) {
  buttons_ = Qt::LeftButton;
  sendMouse(window(), QEvent::MouseButtonPress, pos, Qt::LeftButton, buttons_, mods);
}

void UiHarness::move(QPointF pos, Qt::KeyboardModifiers mods) {
  // A move reports the buttons still held, so between press() and release() it is a drag and
  // otherwise a hover.
  sendMouse(window(), QEvent::MouseMove, pos, Qt::NoButton, buttons_, mods);
}

void UiHarness::release(QPointF pos, Qt::KeyboardModifiers mods) {
  buttons_ = Qt::NoButton;
  sendMouse(window(), QEvent::MouseButtonRelease, pos, Qt::LeftButton, buttons_, mods);
}

void UiHarness::click(QQuickItem* item, std::optional<QPointF> local, Qt::KeyboardModifiers mods) {
  // A failed assertion leaves only this method; the test itself carries on unless it checks for
  // the failure.
  ASSERT_TRUE(item) << "no item to click";
  const QPointer<QQuickItem> guard(item);
  const QPointF pos = toWindow(item, local);
  ASSERT_TRUE(guard) << "the item to click went before it could be clicked";
  press(pos, mods);
  release(pos, mods);
  settle();
}

void UiHarness::drag(QPointF from, QPointF to, Qt::KeyboardModifiers atPress, Qt::KeyboardModifiers atRelease,
                     int steps) {
  press(from, atPress);
  for (int i = 1; i <= steps; ++i) {
    // With 4 steps from x = 0 to x = 100 the moves go to 25, 50, 75 and 100, so the pointer is at
    // the target before the release. The modifiers apply to the press and the release, not to
    // these moves. Settling after each step lets handlers react to intermediate positions.
    move(from + (to - from) * (double(i) / steps));
    settle();
  }
  release(to, atRelease);
  settle();
}

namespace {
QPointingDevice* touchScreen() {
  // Created once and shared, so that press, move and release come from the same device.
  static QPointingDevice* device = QTest::createTouchDevice();
  return device;
}
}  // namespace

// The event is sent when the temporary sequence is destroyed at the end of the statement. All
// three touch methods use point 0, which makes them one finger's gesture.
void UiHarness::touchPress(QPointF pos) { QTest::touchEvent(window(), touchScreen()).press(0, pos.toPoint(), window()); }

void UiHarness::touchMove(QPointF pos) { QTest::touchEvent(window(), touchScreen()).move(0, pos.toPoint(), window()); }

void UiHarness::touchRelease(QPointF pos) {
  QTest::touchEvent(window(), touchScreen()).release(0, pos.toPoint(), window());
}

void UiHarness::wheel(QPointF pos, int angleDeltaY) {
  QWheelEvent event(pos, view().mapToGlobal(pos), QPoint(), QPoint(0, angleDeltaY), Qt::NoButton, Qt::NoModifier,
                    Qt::NoScrollPhase, false);
  QGuiApplication::sendEvent(window(), &event);
  settle();
}

void UiHarness::wheelNotch(QPointF pos, int angleDeltaY, int runMs) {
  QWheelEvent event(pos, view().mapToGlobal(pos), QPoint(), QPoint(0, angleDeltaY), Qt::NoButton, Qt::NoModifier,
                    Qt::NoScrollPhase, false);
  // The stamp advances by at least 1 ms, so with runMs 0 successive notches still have rising
  // times. With 16 they are 16 ms apart, and the event loop runs that long in between.
  wheelTime_ += quint64(qMax(1, runMs));
  event.setTimestamp(wheelTime_);
  QGuiApplication::sendEvent(window(), &event);
  if (runMs > 0) runFor(runMs);
}

// Characters travel as the event's text with Key_unknown: text fields take them, but handlers that
// match a key code do not. Use key() for those.
void UiHarness::typeText(const QString& text) {
  for (const QChar ch : text) {
    QTest::sendKeyEvent(QTest::Press, window(), Qt::Key_unknown, QString(ch), Qt::NoModifier);
    QTest::sendKeyEvent(QTest::Release, window(), Qt::Key_unknown, QString(ch), Qt::NoModifier);
  }
  settle();
}

void UiHarness::key(Qt::Key key, Qt::KeyboardModifiers mods) {
  QTest::keyClick(window(), key, mods);
  settle();
}

void UiHarness::preedit(const QString& text) {
  QObject* target = view().focusObject();
  ASSERT_TRUE(target) << "nothing has the focus";
  QList<QInputMethodEvent::Attribute> attributes;
  // Puts the cursor at the end of the composed text; the length of 1 makes it visible.
  attributes << QInputMethodEvent::Attribute(QInputMethodEvent::Cursor, int(text.size()), 1);
  QInputMethodEvent event(text, attributes);
  QGuiApplication::sendEvent(target, &event);
}

void UiHarness::commit(const QString& text) {
  QObject* target = view().focusObject();
  ASSERT_TRUE(target) << "nothing has the focus";
  // The event's own preedit is empty, so the commit also ends the composition in progress.
  QInputMethodEvent event;
  event.setCommitString(text);
  QGuiApplication::sendEvent(target, &event);
}

// For one syllable the preedits could be ㅎ, 하, 한 and the commit 한; each preedit replaces the one
// before. An empty commitText leaves the composition open.
void UiHarness::composeKorean(const QStringList& preedits, const QString& commitText) {
  for (const QString& p : preedits) preedit(p);
  if (!commitText.isEmpty()) commit(commitText);
  settle();
}

void UiHarness::runFor(int ms) { QTest::qWait(ms); }

bool UiHarness::waitFor(const std::function<bool()>& done, int timeoutMs) { return spinUntil(done, timeoutMs); }

bool UiHarness::pageComplete() {
  // What a page makes after its first frame: AfterFirstFrame waits for a frame with it on screen, then
  // asynchronous Loaders incubate their parts between frames.
  const std::function<bool(QQuickItem*)> framed = [&](QQuickItem* item) {
    if (auto* watch = qobject_cast<AfterFirstFrame*>(item); watch && !watch->passed()) return false;
    for (QQuickItem* child : item->childItems())
      if (!framed(child)) return false;
    return true;
  };
  if (!framed(view().contentItem())) return false;
  // The count covers the whole engine, not just the page. Without a controller nothing incubates
  // asynchronously, so the page counts as complete.
  const QQmlIncubationController* incubation = view().engine()->incubationController();
  return !incubation || incubation->incubatingObjectCount() == 0;
}

void UiHarness::settle() {
  // A test sees the whole page: the parts made after its first frame are made and laid out first.
  if (options_.wholePage && !pageComplete()) {
    spinUntil([this] { return pageComplete(); });
    // And laid out: the next frame polishes the layouts that now hold them.
    bool framed = false;
    // Connected before the update is requested, so the frame that follows cannot be missed.
    QObject::connect(
        window(), &QQuickWindow::frameSwapped, window(), [&framed] { framed = true; }, Qt::SingleShotConnection);
    window()->update();
    spinUntil([&framed] { return framed; });
  }
  // Handling events can post new ones, hence several rounds. Deferred deletions are sent
  // explicitly, because processEvents() alone may leave them waiting for an outer event loop.
  // Running animations and timers are not waited for; use runFor() or waitFor() for those.
  for (int i = 0; i < 4; ++i) {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
}

}  // namespace tarvo::testing
