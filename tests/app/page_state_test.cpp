/*
 * Drives PageState through a small probe page made from QML, checking how a page waits for its
 * container, reports failures, follows the signed-in user's repository and rests while covered.
 * The probe opens one repository watch when ready and turns what it delivers into titles and a
 * count that the tests read back. Most tests put in-memory stores, picked by user id, behind the
 * repository provider, so a fake sign-in swaps the data under a live page; the covering test uses
 * the local store and a real router. Results arrive through the event loop, so tests spin until a
 * state is reached before comparing.
 */
#include "core/pages/page_state.h"

#include "core/composition/planner_repository_provider.h"
#include "core/pages/app_routes.h"
#include "core/pages/app_scope.h"
#include "core/session/auth_providers.h"
#include "core/theme/theme_mode_provider.h"
#include "data/local/connection/app_database.h"
#include "data/services/firebase_bootstrap_provider.h"
#include "features/auth/presentation/auth_gate_page_state.h"
#include "platform/runtime/error_hook.h"
#include "support/async.h"
#include "support/fake_planner_repository.h"
#include "support/screen_harness.h"
#include "tarvo_test_paths.h"

#include "support/qt_printers.h"

#include <gtest/gtest.h>

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <qcoro/qcorosignal.h>
#include <qcoro/qcorotimer.h>

#include <map>

namespace tarvo {

// A page state that shows the titles of one week's blocks, for the tests below.
class ProbePageState : public PageState {
  Q_OBJECT
  Q_PROPERTY(bool failOnReady MEMBER failOnReady_)
  Q_PROPERTY(QStringList titles READ titles NOTIFY titlesChanged)
  Q_PROPERTY(int deliveries READ deliveries NOTIFY titlesChanged)

 public:
  // Local midnight of a fixed Monday, so no result depends on today's date. The watch covers seven
  // days from here and block() places its blocks on the second of them.
  static inline const QDateTime kWeekStart{QDate(2026, 4, 13), QTime(0, 0)};

  using PageState::PageState;

  QStringList titles() const { return titles_; }
  int deliveries() const { return deliveries_; }
  // Counts of the cover and uncover callbacks, kept so a test can tell one call from several.
  int covered = 0;
  int uncovered = 0;
  // Read at each delivery, so a test can let the first one through and make a later one fail.
  bool throwOnValue = false;

  // A task that fails after one pass of the event loop.
  Q_INVOKABLE void failLater() { runGuarded(failAfterAWhile(), QStringLiteral("Probe.failLater")); }
  // The source emits an error and no value, so the empty value handler is only there to complete
  // the call.
  Q_INVOKABLE void watchSomethingFailing() {
    watch<int>([] { return Watch<int>([](WatchSink<int> sink) { sink.emitError(failure("the query failed")); }); },
               [](const int&) {}, {QStringLiteral("Probe.failing"), {}, {}});
  }
  // Hands out the page's own handle by reference, so restart() and stop() act on the live
  // subscription.
  PageWatch& blocksWatch() { return blocks_; }

 signals:
  void titlesChanged();

 protected:
  // A throw here comes before the watch is opened, so a probe that fails to start has no blocks
  // subscription.
  void onReady() override {
    if (failOnReady_) throw std::runtime_error("the probe cannot start");
    blocks_ = watchRepository(
        [](PlannerRepositoryInterface& repo) {
          return repo.watchTimeBlocksForRange(kWeekStart, kWeekStart.addDays(7));
        },
        [this](const QList<PlannerTimeBlock>& blocks) {
          // Thrown before anything is changed, so the previous titles and count survive a failed
          // delivery.
          if (throwOnValue) throw std::runtime_error("the page could not show the blocks");
          titles_.clear();
          for (const PlannerTimeBlock& b : blocks) titles_ << b.title;
          // Empty lists count too: one delivery with no titles means the store has answered, not
          // that the page is still waiting.
          ++deliveries_;
          // Emitted after both fields are updated, because the titles and deliveries properties
          // share this notification.
          emit titlesChanged();
        },
        QStringLiteral("Probe.blocks"));
  }
  void onCovered() override { ++covered; }
  void onUncovered() override { ++uncovered; }

 private:
  static std::exception_ptr failure(const char* text) { return std::make_exception_ptr(std::runtime_error(text)); }
  // Static, so the coroutine holds no pointer to the probe and can still run to its throw after
  // the page has been deleted.
  static QCoro::Task<> failAfterAWhile() {
    QTimer timer;
    timer.setSingleShot(true);
    // A zero timeout still fires only from the event loop, so the caller of failLater() has
    // returned before the error is thrown.
    timer.start(0);
    co_await &timer;
    throw std::runtime_error("the save failed");
  }

  bool failOnReady_ = false;
  QStringList titles_;
  int deliveries_ = 0;
  PageWatch blocks_;
};

namespace {

using testing::await;
using testing::FakeAuthClient;
using testing::FakePlannerRepository;
using testing::ScreenHarness;
using testing::spinUntil;

// Records what reaches the uncaught-error hook while it lives.
class HookCapture {
 public:
  HookCapture() {
    // The hook captures this object, so it has to be cleared before the object goes. The
    // destructor sets an empty hook and does not put back an earlier one, so two captures must not
    // overlap.
    runtime::setUncaughtErrorHook([this](std::exception_ptr error, const QString& context) {
      lines << context + QStringLiteral(": ") + runtime::describeError(error);
    });
  }
  ~HookCapture() { runtime::setUncaughtErrorHook({}); }
  QStringList lines;
};

PlannerTimeBlock block(const QString& id, const QString& title, int hour) {
  PlannerTimeBlock b;
  b.id = id;
  b.title = title;
  b.category = QStringLiteral("growth");
  // With hour 9 the block runs from 09:00 to 10:00 on 14 April 2026, inside the probe's watched
  // week.
  b.startAt = ProbePageState::kWeekStart.addDays(1).addSecs(hour * 3600);
  b.endAt = b.startAt.addSecs(3600);
  b.status = QStringLiteral("planned");
  return b;
}

void registerProbe() {
  // The initializer of a local static runs once per process, so every test can call this without
  // registering the type again.
  static const bool once = [] {
    qmlRegisterType<ProbePageState>("TarvoTest", 1, 0, "ProbePageState");
    return true;
  }();
  Q_UNUSED(once);
}

// One in-memory store per user, chosen like the real stack: rebuilt on every authentication event.
struct StoresByUser {
  // Stores stay here across provider rebuilds, so a user who signs in again gets the same store
  // with the same blocks.
  std::map<QString, std::shared_ptr<FakePlannerRepository>> stores;

  std::shared_ptr<FakePlannerRepository> of(const QString& uid) {
    auto& store = stores[uid];
    if (!store) store = std::make_shared<FakePlannerRepository>();
    return store;
  }
  ProviderOverride override() {
    // The override keeps a pointer to this struct, so the tests declare it before the harness and
    // it is destroyed after it.
    return plannerRepositoryProvider.overrideWith([this](Ref& ref) -> std::shared_ptr<PlannerRepositoryInterface> {
      // The value is dropped; the call is made for the dependency, which rebuilds this provider
      // when the authentication state changes.
      ref.watch(authStateProvider);
      const std::optional<AuthUser> user = currentAuthUser(ref);
      // Signed out has a store of its own under a fixed key, which tests reach with
      // of("(nobody)").
      return of(user ? user->uid : QStringLiteral("(nobody)"));
    });
  }
};

// Runs the event loop until everything posted before this call has been handled.
void drainEvents() {
  bool reached = false;
  // The queued call lines up behind events already posted. Work that those events post in their
  // turn may still be pending when it runs.
  QMetaObject::invokeMethod(
      QCoreApplication::instance(), [&] { reached = true; }, Qt::QueuedConnection);
  ASSERT_TRUE(spinUntil([&] { return reached; }));
}

// The probe of the first item in the visual tree below `root` (itself included) that holds one.
ProbePageState* probeIn(QQuickItem* root) {
  if (!root) return nullptr;
  // A page state is a plain QObject child of its item and does not show up among childItems(), so
  // each item's direct children are searched before going down the visual tree.
  if (auto* probe = root->findChild<ProbePageState*>(QString(), Qt::FindDirectChildrenOnly)) return probe;
  for (QQuickItem* child : root->childItems()) {
    if (ProbePageState* probe = probeIn(child)) return probe;
  }
  return nullptr;
}

TEST(PageStateTest, APageMadeBeforeTheStartUpWaitsForTheContainerInsteadOfThrowing) {
  // The gate on "/" is the first page the router shows; here its engine has no container yet.
  QQmlEngine engine;
  engine.addImportPath(QStringLiteral(TARVO_QML_IMPORT_DIR));
  QQmlComponent component(&engine);
  component.setData("import TarvoApp\nAuthGatePageState {}\n", QUrl("qrc:/test/gate.qml"));
  std::unique_ptr<QObject> object(component.create());
  ASSERT_TRUE(object) << component.errorString().toStdString();
  auto* gate = qobject_cast<AuthGatePageState*>(object.get());
  EXPECT_FALSE(gate->isReady());
  EXPECT_FALSE(gate->hasError());
  EXPECT_EQ(gate->view(), "loading");

  // The start-up attaches the container: the page starts on it.
  FirebaseBootstrap backend(std::make_shared<testing::FakeFirebasePlatform>(true));
  // Finished before the container is attached, so the gate finds a backend that is already
  // initialized.
  await(backend.ensureInitialized());
  auto auth = std::make_shared<FakeAuthClient>();
  auto container = std::make_shared<ProviderContainer>(std::vector<ProviderOverride>{
      firebaseBootstrapProvider.overrideWithValue(&backend),
      firebaseAuthProvider.overrideWithValue(std::shared_ptr<AuthClient>(auth)),
      sharedPrefsProvider.overrideWithValue(
          std::shared_ptr<PreferencesStore>(std::make_shared<InMemoryPreferencesStore>())),
  });
  AppScope::forEngine(&engine)->attach(container);
  // Checked without spinning: attaching must make the waiting page ready within the call itself.
  EXPECT_TRUE(gate->isReady());
  ASSERT_TRUE(spinUntil([&] { return gate->view() == "landing"; }));
  auth->signIn(FakeAuthClient::user("u1"));
  ASSERT_TRUE(spinUntil([&] { return gate->view() == "migrationGate"; }));
}

TEST(PageStateTest, FailuresBecomeTheErrorLineAndReachTheHook) {
  registerProbe();
  StoresByUser stores;
  ScreenHarness harness(nullptr, {stores.override()});
  struct Case {
    const char* what;
    QByteArray qml;
    std::function<void(ProbePageState&)> act;
    QString errorText;
    QString hookLine;
  };
  const std::vector<Case> cases = {
      {"onReady throws", "failOnReady: true", [](ProbePageState&) {}, "the probe cannot start",
       "ProbePageState.onReady: the probe cannot start"},
      {"a guarded task fails", "", [](ProbePageState& p) { p.failLater(); }, "the save failed",
       "Probe.failLater: the save failed"},
      {"a watch delivers an error", "", [](ProbePageState& p) { p.watchSomethingFailing(); }, "the query failed",
       "Probe.failing: the query failed"},
      {"the page's own value handler throws", "",
       [&](ProbePageState& p) {
         // Set after the first, empty delivery, so it is the new block that makes the handler
         // throw. The block stays in the store all cases share, so a case added after this one
         // would begin with it.
         p.throwOnValue = true;
         stores.of("(nobody)")->putBlock(block("b1", "Deep work", 9));
       },
       "the page could not show the blocks", "Probe.blocks: the page could not show the blocks"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Made anew for each case and before the page is loaded, since the first case already fails
    // during loading.
    HookCapture hook;
    QQuickItem* root = harness.load(
        "import QtQuick\nimport TarvoApp\nimport TarvoTest\nItem {\n"
        "  ProbePageState { id: probe; " +
        c.qml + " }\n  PageErrorLine { pageState: probe }\n}\n");
    ProbePageState* probe = probeIn(root);
    ASSERT_TRUE(probe);
    drainEvents();  // the first authentication event and what it rebuilds
    c.act(*probe);
    ASSERT_TRUE(spinUntil([&] { return probe->hasError(); }));
    EXPECT_EQ(probe->errorText(), c.errorText);
    // The page shows the bare message while the hook gets it with its context in front. Comparing
    // the whole list also proves that each failure is reported exactly once.
    EXPECT_EQ(hook.lines, QStringList{c.hookLine});
  }
  EXPECT_TRUE(harness.warningTexts().isEmpty()) << harness.warningTexts().join("\n").toStdString();
}

TEST(PageStateTest, TheErrorLineShowsTheFailureUntilDismissedWithAClick) {
  registerProbe();
  StoresByUser stores;
  ScreenHarness harness(nullptr, {stores.override()});
  HookCapture hook;
  QQuickItem* root = harness.load(
      "import QtQuick\nimport TarvoApp\nimport TarvoTest\nItem {\n"
      "  ProbePageState { id: probe }\n"
      "  PageErrorLine { pageState: probe; width: parent.width }\n}\n");
  ProbePageState* probe = probeIn(root);
  ASSERT_TRUE(probe);
  // value(0) gives null when no item has that name, so a missing line fails the next check instead
  // of crashing.
  QQuickItem* line = testing::itemsNamed(root, "pageErrorLine").value(0);
  ASSERT_TRUE(line);
  EXPECT_FALSE(line->isVisible());

  probe->failLater();
  ASSERT_TRUE(spinUntil([&] { return line->isVisible(); }));
  EXPECT_EQ(testing::itemsNamed(root, "pageErrorText").value(0)->property("text").toString(), "the save failed");

  QQuickItem* dismiss = testing::itemsNamed(root, "pageErrorDismiss").value(0);
  ASSERT_TRUE(dismiss);
  // The click is sent to the window, so the window has to be on screen first.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&harness.view()));
  const QPointF centre = dismiss->mapToScene(QPointF(dismiss->width() / 2, dismiss->height() / 2));
  QTest::mouseClick(&harness.view(), Qt::LeftButton, Qt::NoModifier, centre.toPoint());
  ASSERT_TRUE(spinUntil([&] { return !line->isVisible(); }));
  EXPECT_FALSE(probe->hasError());
}

TEST(PageStateTest, AGuardedTaskThatFailsAfterItsPageIsGoneOnlyReachesTheHook) {
  registerProbe();
  StoresByUser stores;
  ScreenHarness harness(nullptr, {stores.override()});
  HookCapture hook;
  QQuickItem* root = harness.load("import QtQuick\nimport TarvoTest\nItem { ProbePageState {} }\n");
  ProbePageState* probe = probeIn(root);
  ASSERT_TRUE(probe);
  probe->failLater();
  // No event loop pass happens between starting the task and this delete, so the task is still
  // suspended on its timer and fails only once the page is gone.
  delete root;
  ASSERT_TRUE(spinUntil([&] { return !hook.lines.isEmpty(); }));
  EXPECT_EQ(hook.lines, QStringList{"Probe.failLater: the save failed"});
}

TEST(PageStateTest, WatchesFollowTheRepositoryStackAcrossSignInAndSignOut) {
  registerProbe();
  StoresByUser stores;
  stores.of("alice")->putBlock(block("a1", "Alice's run", 7));
  stores.of("bob")->putBlock(block("b1", "Bob's review", 10));
  ScreenHarness harness(nullptr, {stores.override()});
  QQuickItem* root = harness.load("import QtQuick\nimport TarvoTest\nItem { ProbePageState {} }\n");
  ProbePageState* probe = probeIn(root);
  ASSERT_TRUE(probe);
  // Nobody is signed in yet, so this is the empty answer of the "(nobody)" store.
  ASSERT_TRUE(spinUntil([&] { return probe->deliveries() == 1; }));
  EXPECT_EQ(probe->titles(), QStringList{});

  harness.auth().signIn(FakeAuthClient::user("alice"));
  ASSERT_TRUE(spinUntil([&] { return probe->titles() == QStringList{"Alice's run"}; }));
  harness.auth().signIn(FakeAuthClient::user("bob"));
  ASSERT_TRUE(spinUntil([&] { return probe->titles() == QStringList{"Bob's review"}; }));
  // The previous user's store no longer reaches the page.
  stores.of("alice")->putBlock(block("a2", "Alice's second run", 8));
  stores.of("bob")->putBlock(block("b2", "Bob's plan", 11));
  ASSERT_TRUE(spinUntil([&] { return probe->titles() == QStringList({"Bob's review", "Bob's plan"}); }));
  harness.auth().signOutNow();
  ASSERT_TRUE(spinUntil([&] { return probe->titles().isEmpty(); }));
  // After three changes of user there is still one watch: each rebuild replaces the old
  // subscription instead of adding to it.
  EXPECT_EQ(probe->openWatchCount(), 1);
  EXPECT_FALSE(probe->hasError());
}

// The real router view over the real local store: a page covered by another one stops re-reading, and
// reads once when it is on top again.
TEST(PageStateTest, ACoveredPageClosesItsWatchesAndRefreshesWhenOnTopAgain) {
  registerProbe();
  auto router = std::make_shared<AppRouter>(appRoutes(), nullptr);
  ScreenHarness harness(
      nullptr, {appRouterProvider.overrideWithValue(router), plannerRepositoryProvider.overrideWith([](Ref& ref) {
                  return ref.watch(localPlannerRepositoryProvider);
                })});
  QTemporaryDir pages;
  {
    // The inner scope closes the file, which writes its buffered content to disk before the router
    // loads the page.
    QFile file(pages.filePath("ProbePage.qml"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("import QtQuick\nimport TarvoTest\nItem { ProbePageState { objectName: \"probe\" } }\n");
  }
  QQuickItem* root = harness.load("import TarvoApp\nRouterView { router: Shell.router }\n");
  ASSERT_TRUE(root);
  // The page is named without its .qml ending, though the file on disk has it.
  router->openPage(QUrl::fromLocalFile(pages.filePath("ProbePage")).toString());
  ProbePageState* probe = nullptr;
  // The probe is looked up again on each pass because the page may not exist yet at the first one.
  ASSERT_TRUE(spinUntil([&] { return (probe = probeIn(root)) && probe->deliveries() == 1; }))
      << harness.warningTexts().join("\n").toStdString();
  EXPECT_TRUE(probe->isOnTop());

  auto local = harness.container().read(localPlannerRepositoryProvider);
  const PlannerTimeBlock first = block("x", "Stand-up", 9);
  // Only the title, category and times of the sample are passed on; its id "x" is not used.
  await(local->createTimeBlock(first.title, first.category, first.startAt, first.endAt, 3));
  ASSERT_TRUE(spinUntil([&] { return probe->titles() == QStringList{"Stand-up"}; }));
  // A baseline for the checks below, which count deliveries from here and not from zero.
  const int before = probe->deliveries();

  router->pushNamed("home");
  ASSERT_TRUE(spinUntil([&] { return !probe->isOnTop(); }));
  EXPECT_EQ(probe->openWatchCount(), 0);
  EXPECT_EQ(probe->covered, 1);

  // A write while covered: a watch of the test's own sees it; the covered page does not re-read.
  Watch<QList<PlannerTimeBlock>> sentinel =
      local->watchTimeBlocksForRange(ProbePageState::kWeekStart, ProbePageState::kWeekStart.addDays(7));
  // Takes the watch's opening value, the list with one block, so that the next value awaited is
  // the one caused by the write.
  await(sentinel.next());
  const PlannerTimeBlock second = block("y", "Review", 14);
  await(local->createTimeBlock(second.title, second.category, second.startAt, second.endAt, 3));
  EXPECT_EQ(await(sentinel.next()).size(), 2);
  // The sentinel has seen the write by now, so an unchanged count shows that the covered page was
  // not listening.
  EXPECT_EQ(probe->deliveries(), before);

  router->pop();
  ASSERT_TRUE(spinUntil([&] { return probe->isOnTop() && probe->titles() == QStringList({"Stand-up", "Review"}); }));
  // One more delivery brings the page up to date, however much was written while it was covered.
  EXPECT_EQ(probe->deliveries(), before + 1);
  EXPECT_EQ(probe->uncovered, 1);
  EXPECT_EQ(probe->openWatchCount(), 1);
  EXPECT_TRUE(harness.warningTexts().isEmpty()) << harness.warningTexts().join("\n").toStdString();
}

TEST(PageStateTest, RestartReopensTheSameSubscriptionAndStopEndsIt) {
  registerProbe();
  StoresByUser stores;
  ScreenHarness harness(nullptr, {stores.override()});
  QQuickItem* root = harness.load("import QtQuick\nimport TarvoTest\nItem { ProbePageState {} }\n");
  ProbePageState* probe = probeIn(root);
  ASSERT_TRUE(probe);
  // Without this, a rebuild still on its way could open the watch again and upset the counts taken
  // next.
  drainEvents();  // the first authentication event and what it rebuilds
  auto store = stores.of("(nobody)");
  const int opened = store->callCount("watchTimeBlocksForRange");
  const int delivered = probe->deliveries();

  probe->blocksWatch().restart();
  ASSERT_TRUE(spinUntil([&] { return probe->deliveries() == delivered + 1; }));
  // restart() asks the repository again, so the store sees a second call for the same range and
  // the page gets one new delivery although no data changed.
  EXPECT_EQ(store->callCount("watchTimeBlocksForRange"), opened + 1);
  EXPECT_TRUE(probe->blocksWatch().isOpen());

  probe->blocksWatch().stop();
  EXPECT_FALSE(probe->blocksWatch().isOpen());
  store->putBlock(block("z", "Ignored", 9));
  // Neither new data nor a rebuilt stack opens a stopped subscription.
  harness.auth().signIn(FakeAuthClient::user("carol"));
  harness.auth().signOutNow();
  // The sign-in and sign-out take effect through the event loop, so the checks that nothing
  // happened come after it has run.
  drainEvents();
  // The one extra delivery is that of the restart; the new block and both authentication changes
  // added none.
  EXPECT_EQ(probe->deliveries(), delivered + 1);
  EXPECT_EQ(probe->openWatchCount(), 0);
}

}  // namespace
}  // namespace tarvo

#include "page_state_test.moc"
