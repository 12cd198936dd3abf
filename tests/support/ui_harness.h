#pragma once

// UiHarness: a real page of the TarvoApp module in an offscreen QQuickView (a ScreenHarness: real SQLite
// file, fake clock, fake authentication), whose planner repository is the real LocalPlannerRepository on that
// file, signed in as a fake user; plus the input helpers the screen tests drive it with.
//
//   UiHarness ui({.now = QDateTime(QDate(2026, 3, 29), QTime(9, 0))});
//   QQuickItem* page = ui.loadPage("WeeklyPage", {{"week", 3}});
//   ui.click(ui.find("weekChip"));
//   ui.typeText("Plan");  ui.composeKorean({"ㅎ", "하", "한"}, "한");
//   ui.runFor(600);                                  // debounce timers fire on the event loop
//   ui.file().rows("SELECT ... FROM local_weekly_templates");
//
// The page sits in the same overlays as in the application (message bar, demo exit dialog). Dates in
// tests run under each zone of the TZ matrix (tarvo_add_gtest(... TZ_MATRIX)).

#include "data/local/connection/app_database.h"
#include "data/repositories/planner_repository_interface.h"
#include "platform/preferences.h"
#include "platform/providers/provider_container.h"
#include "support/async.h"
#include "support/fake_auth_client.h"
#include "support/fake_clock.h"
#include "support/screen_harness.h"
#include "support/sqlite_file.h"

#include <QDateTime>
#include <QPointF>
#include <QQuickItem>
#include <QQuickView>
#include <QSize>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace tarvo::testing {

struct UiHarnessOptions {
  // The fake clock's time (also what the page takes for "now" and "today").
  QDateTime now = QDateTime(QDate(2026, 3, 30), QTime(9, 0));
  QSize windowSize = QSize(1280, 900);
  // "ko" or "en".
  QString locale = QStringLiteral("en");
  // Signed in as this uid (none: signed out).
  std::optional<QString> uid = QStringLiteral("u1");
  // Claims of the fake user's ID token ({"demoReadOnly": true} for a demo account).
  Json claims = Json::object();
  bool dark = false;
  // Overrides beyond the harness's own (fakes for a test).
  std::vector<ProviderOverride> overrides;
  // settle() waits for what a page makes after its first frame (false: a test of a page still being made).
  bool wholePage = true;
};

class UiHarness {
 public:
  explicit UiHarness(UiHarnessOptions options = {});
  ~UiHarness();
  UiHarness(const UiHarness&) = delete;
  UiHarness& operator=(const UiHarness&) = delete;

  // The parts.
  ScreenHarness& screen() { return screen_; }
  ProviderContainer& container() { return screen_.container(); }
  FakeAuthClient& auth() { return screen_.auth(); }
  FakeClock& clock() { return screen_.clock(); }
  InMemoryPreferencesStore& preferences() { return screen_.preferences(); }
  std::shared_ptr<PlannerRepositoryInterface> repository();
  AppDatabase& database() { return *screen_.database(); }
  // A connection of the test's own to the database file, for reading what the page wrote.
  SqliteFile& file();
  QQuickView& view() { return screen_.view(); }
  QQuickWindow* window() { return &screen_.view(); }

  // Loads a component of the module at the size of the page's place, with route parameters (as the router
  // hands them), and shows it; returns the page item. Fails the test (and returns null) when it does not load.
  QQuickItem* loadPage(const QString& component, const QVariantMap& params = {});
  // Loads QML text that imports TarvoApp (for testing a shared piece); shown in the same overlays.
  QQuickItem* loadQml(const QByteArray& qml);
  QQuickItem* page() const { return page_; }
  // Replaces the route parameters of the loaded page (a route update under the same page key).
  void updateRouteParams(const QVariantMap& params);
  void resize(QSize size);
  // Destroys the loaded page (as when it leaves the router's stack).
  void unloadPage();

  // Items of the scene (popups included) by object name, in tree order. find() returns the first visible
  // one, or null.
  QQuickItem* find(const QString& objectName);
  QList<QQuickItem*> findAll(const QString& objectName);

  // Lets the window place what its layouts hold, when a change is waiting for that (a position read before it
  // is stale).
  void waitForLayout(QQuickItem* item) const;
  // Mouse input at an item's point (default: its centre), in window coordinates underneath.
  QPointF toWindow(QQuickItem* item, std::optional<QPointF> local = std::nullopt) const;
  void click(QQuickItem* item, std::optional<QPointF> local = std::nullopt, Qt::KeyboardModifiers mods = {});
  void press(QPointF windowPos, Qt::KeyboardModifiers mods = {});
  void move(QPointF windowPos, Qt::KeyboardModifiers mods = {});
  void release(QPointF windowPos, Qt::KeyboardModifiers mods = {});
  // Press at `from`, move in `steps` steps to `to`, release there; modifiers held at press and at release.
  void drag(QPointF from, QPointF to, Qt::KeyboardModifiers atPress = {}, Qt::KeyboardModifiers atRelease = {},
            int steps = 8);
  // One finger on a touch screen: down, moved, lifted (delivered at once, as the window system would).
  void touchPress(QPointF windowPos);
  void touchMove(QPointF windowPos);
  void touchRelease(QPointF windowPos);
  void wheel(QPointF windowPos, int angleDeltaY);
  // One notch of a mouse wheel as a Flickable sees it: the events' times advance (a view measures its
  // speed from them and ignores events without elapsed time), and the movement runs for `runMs` (0: the
  // event loop does not run, so the view is still moving when the call returns).
  void wheelNotch(QPointF windowPos, int angleDeltaY, int runMs = 40);

  // Keyboard input to the focused item.
  void typeText(const QString& text);
  void key(Qt::Key key, Qt::KeyboardModifiers mods = {});
  // An input method's composition: each preedit in turn, then the commit (nothing committed when empty).
  void composeKorean(const QStringList& preedits, const QString& commit);
  void preedit(const QString& text);
  void commit(const QString& text);

  // The event loop.
  void runFor(int ms);
  // Until `done()` holds; by default as long as the test's overall deadline allows.
  bool waitFor(const std::function<bool()>& done, int timeoutMs = kUntilTestDeadline);
  // Lets queued deliveries (watches, callLater) run, once the page has made what it makes after its first
  // frame (AfterFirstFrame, asynchronous Loaders).
  void settle();

 private:
  QQuickItem* show(QQuickItem* page);
  // True when no AfterFirstFrame in the window waits for its frame and nothing is being incubated.
  bool pageComplete();

  UiHarnessOptions options_;
  ScreenHarness screen_;
  std::unique_ptr<SqliteFile> file_;
  QQuickItem* host_ = nullptr;
  QQuickItem* page_ = nullptr;
  Qt::MouseButtons buttons_ = Qt::NoButton;
  quint64 wheelTime_ = 1000;
};

}  // namespace tarvo::testing
