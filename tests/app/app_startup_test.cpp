/*
 * Runs the application's start-up against an in-memory preferences store, a fake backend and a
 * temporary database folder, and checks the result mostly through the captured log lines. The
 * fixture's environment() supplies the replaceable steps, which a test may override before it
 * hands them to runAppStartup. The tests cover the order of the steps, the per-user flag that
 * guards the block-time conversion, a start-up that does not wait for that conversion, and the
 * hooks that log uncaught errors.
 */
#include "app/app_startup.h"
#include "app/error_hooks.h"
#include "core/composition/planner_repository_provider.h"
#include "core/pages/app_routes.h"
#include "core/session/auth_providers.h"
#include "core/theme/theme_mode_provider.h"
#include "data/local/connection/app_database.h"
#include "data/services/firebase_bootstrap_provider.h"
#include "platform/run_detached.h"
#include "platform/runtime/error_hook.h"
#include "support/async.h"
#include "support/fake_auth_client.h"
#include "support/log_capture.h"

#include "support/qt_printers.h"

#include <gtest/gtest.h>

#include <qcoro/qcorosignal.h>
#include <qcoro/qcorotimer.h>

#include <QQmlComponent>
#include <QQmlEngine>
#include <QTemporaryDir>
#include <QTimer>

namespace tarvo {
namespace {

using testing::FakeAuthClient;
using testing::FakeFirebasePlatform;
using testing::LogCapture;

// Opens when the test says so; the conversion under test waits for it.
class Gate final : public QObject {
  Q_OBJECT
 signals:
  // A signal is not remembered: an emission before the conversion has begun to wait would be lost,
  // and the wait would not end.
  void opened();
};

class StartupTest : public ::testing::Test {
 protected:
  // The error hook belongs to the whole process, so it is cleared here to keep one test's hook out
  // of the next.
  void TearDown() override { runtime::setUncaughtErrorHook({}); }

  // The callbacks capture the fixture and the environment holds a plain pointer to the backend, so
  // both must outlive the start-up and any conversion still running.
  StartupEnvironment environment(FirebaseBootstrap& backend) {
    StartupEnvironment env;
    env.openPreferences = [this]() -> QCoro::Task<std::shared_ptr<PreferencesStore>> {
      // A prvalue of the task's own type: co_return of another lvalue type would move from it.
      co_return std::shared_ptr<PreferencesStore>(preferences);
    };
    env.preferencesName = QStringLiteral("InMemoryPreferencesStore");
    env.backend = &backend;
    env.createDatabase = [this] { return std::make_shared<AppDatabase>(dir.filePath("tarvo_planner.sqlite")); };
    // Reads the member at the time of the call, so a test can sign somebody in by assigning user
    // before it starts.
    env.currentUser = [this] { return user; };
    env.migrateTimeBlocks = [this]() -> QCoro::Task<> {
      ++migrations;
      co_return;
    };
    return env;
  }

  QTemporaryDir dir;
  std::shared_ptr<InMemoryPreferencesStore> preferences = std::make_shared<InMemoryPreferencesStore>();
  std::optional<AuthUser> user;
  int migrations = 0;
};

TEST_F(StartupTest, LogsItsStepsInOrderAndInjectsPreferencesAndDatabase) {
  // A failed backend adds one line with the reason but removes no later step.
  struct Case {
    bool backendStarts;
    QStringList lines;
    const char* firstScreen;
  };
  const QString skipped = QStringLiteral(
      "Firebase initialization skipped. Configure native/Web Firebase settings to enable backend features. Error: "
      "no backend settings");
  const std::vector<Case> cases = {
      {true,
       {"App bootstrap: begin", "App bootstrap: InMemoryPreferencesStore ready", "App bootstrap: Firebase ready=true",
        "App bootstrap: AppDatabase ready"},
       "LoginPage"},
      {false,
       {"App bootstrap: begin", "App bootstrap: InMemoryPreferencesStore ready", skipped,
        "App bootstrap: Firebase ready=false", "App bootstrap: AppDatabase ready"},
       "FirebaseSetupPage"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.backendStarts ? "backend starts" : "backend fails");
    FirebaseBootstrap backend(std::make_shared<FakeFirebasePlatform>(c.backendStarts));
    LogCapture log;
    StartupEnvironment env = environment(backend);
    // A null auth client means that nobody is signed in for the router. The fixture's user is
    // empty as well, so the conversion does not run and adds no log line.
    env.testOverrides = {firebaseBootstrapProvider.overrideWithValue(&backend),
                         firebaseAuthProvider.overrideWithValue(std::shared_ptr<AuthClient>())};
    const StartupResult result = testing::await(runAppStartup(env));
    EXPECT_EQ(log.lines(), c.lines);

    ASSERT_TRUE(result.container);
    // Compares addresses: the container has to hand out the very objects made during start-up, not
    // equal copies.
    EXPECT_EQ(result.container->read(sharedPrefsProvider).get(), preferences.get());
    EXPECT_EQ(result.container->read(appDatabaseProvider).get(), result.database.get());
    // Nothing was asked of the database yet: its file is opened at the first statement.
    EXPECT_FALSE(QFile::exists(dir.filePath("tarvo_planner.sqlite")));
    // The start-up goes on either way; the router decides what is shown.
    auto router = result.container->read(appRouterProvider);
    // The same request shows both outcomes: signed out with a ready backend it ends at the login
    // page, without one at the set-up page.
    router->go("/home");
    EXPECT_EQ(router->top()->component, c.firstScreen);
    // Both rows share one folder, so the database is closed before the next begins. The second
    // row's check that the file does not exist also covers the first row's navigation and close.
    testing::await(result.database->close());
  }
}

TEST_F(StartupTest, TheBlockTimeConversionRunsOncePerUserAndAgainAfterAFailure) {
  // An empty storedFlag means that nothing is stored beforehand, and an empty flagAfter that
  // nothing may be stored afterwards. After a failure the flag stays absent, which lets a later
  // start try again; a stored false counts as not done.
  struct Case {
    const char* what;
    std::optional<AuthUser> user;
    std::optional<bool> storedFlag;
    bool fails;
    int expectedRuns;
    std::optional<bool> flagAfter;
    QStringList lines;
  };
  const AuthUser someone = FakeAuthClient::user("u1", "u1@example.org");
  const std::vector<Case> cases = {
      {"nobody signed in", std::nullopt, std::nullopt, false, 0, std::nullopt, {}},
      {"first time", someone, std::nullopt, false, 1, true, {}},
      {"stored false", someone, false, false, 1, true, {}},
      {"already done", someone, true, false, 0, true, {}},
      {"failure", someone, std::nullopt, true, 1, std::nullopt, {"timeBlock migration skipped: offline"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto prefs = std::make_shared<InMemoryPreferencesStore>();
    // The key ends with the user's id, so the conversion is tracked separately for each account.
    if (c.storedFlag) prefs->setBool("timeblock_startatms_migration_complete_u1", *c.storedFlag);
    int runs = 0;
    LogCapture log;
    // The lambdas capture local variables by reference and are temporaries of this statement. That
    // works because await finishes the task before the statement ends.
    testing::await(runStartAtMsMigrationOnce(
        prefs, [&] { return c.user; },
        [&]() -> QCoro::Task<> {
          ++runs;
          // The exception must not come out of the await above; it may show only as a log line and
          // an unset flag.
          if (c.fails) throw std::runtime_error("offline");
          co_return;
        }));
    EXPECT_EQ(runs, c.expectedRuns);
    EXPECT_EQ(prefs->getBool("timeblock_startatms_migration_complete_u1"), c.flagAfter);
    EXPECT_EQ(log.lines(), c.lines);
    // The count catches a flag written under another name. For "stored false" the same key is
    // overwritten, so there is still one.
    EXPECT_EQ(prefs->keys().size(), c.flagAfter ? 1 : 0) << "no other preference is written";
  }
}

TEST_F(StartupTest, TheConversionIsStartedWithoutWaitingAndFailuresNeverStopTheStart) {
  FirebaseBootstrap backend(std::make_shared<FakeFirebasePlatform>(true));
  Gate gate;
  bool converted = false;
  user = FakeAuthClient::user("u2");
  StartupEnvironment env = environment(backend);
  env.migrateTimeBlocks = [&]() -> QCoro::Task<> {
    // Holds the conversion open, so a start-up that waited for it could not finish before the gate
    // is opened further down.
    co_await qCoro(&gate, &Gate::opened);
    converted = true;
  };
  const StartupResult result = testing::await(runAppStartup(env));
  // The start-up has finished while the conversion still waits.
  EXPECT_TRUE(result.container);
  EXPECT_FALSE(converted);
  emit gate.opened();
  // The event loop runs until the conversion has resumed; only then can its flag be checked.
  ASSERT_TRUE(testing::spinUntil([&] { return converted; }));
  EXPECT_EQ(preferences->getBool("timeblock_startatms_migration_complete_u2"), true);
  testing::await(result.database->close());
}

TEST_F(StartupTest, UncaughtErrorsAreLoggedByTheHooksAndTheApplicationKeepsRunning) {
  // Installed before the failing work starts, since the hook is what turns the exception into log
  // lines.
  installPlatformErrorHook();
  LogCapture log;

  // Work started without waiting fails: the platform hook logs it and the event loop goes on.
  runDetached(
      []() -> QCoro::Task<> {
        // The sleep makes the task fail later, from the event loop and not inside the call to
        // runDetached. The lambda object is gone by then, which does no harm because it captures
        // nothing.
        co_await QCoro::sleepFor(std::chrono::milliseconds(1));
        throw std::runtime_error("widget refresh failed");
      }(),
      "widgetBridgeRefresh");
  bool laterWorkRan = false;
  // Each error gives two lines, the message and its origin; for detached work the origin is the
  // label passed to runDetached.
  ASSERT_TRUE(testing::spinUntil([&] { return log.lines().size() == 2; }));
  // A timer set after the failure fires only if the event loop is still being served.
  QTimer::singleShot(0, [&] { laterWorkRan = true; });
  ASSERT_TRUE(testing::spinUntil([&] { return laterWorkRan; }));
  EXPECT_EQ(log.lines(), (QStringList{">>> Uncaught error: widget refresh failed", ">>> Stack: widgetBridgeRefresh"}));

  // An exception that escaped an event handler is a UI error.
  log.clear();
  // The origin "event" is what makes this a UI error, and it is logged as "event handler".
  runtime::reportUncaughtError(std::make_exception_ptr(std::runtime_error("paint failed")), "event");
  EXPECT_EQ(log.lines(), (QStringList{">>> UI error: paint failed", ">>> Stack: event handler"}));

  // Errors of the QML engine go to the UI hook with their location.
  log.clear();
  QQmlEngine engine;
  installUiErrorHook(&engine);
  QQmlComponent component(&engine);
  component.setData("import QtQuick\nItem { Component.onCompleted: undefinedThing.call() }\n", QUrl("qrc:/broken.qml"));
  // Creating the object runs onCompleted, where the undefined name raises the error. The caller
  // owns the object, and it is destroyed before the component and the engine declared above it.
  std::unique_ptr<QObject> object(component.create());
  ASSERT_TRUE(testing::spinUntil([&] { return log.lines().size() >= 2; }));
  // The wait accepts two lines or more, so this check catches an error that is logged twice.
  ASSERT_EQ(log.lines().size(), 2);
  // Only the prefix and the undefined name are compared, because the rest of the message is worded
  // by the QML engine.
  EXPECT_TRUE(log.lines()[0].startsWith(">>> UI error: ")) << log.lines()[0].toStdString();
  EXPECT_TRUE(log.lines()[0].contains("undefinedThing")) << log.lines()[0].toStdString();
  EXPECT_EQ(log.lines()[1], ">>> Stack: qrc:/broken.qml:2");
}

}  // namespace
}  // namespace tarvo

#include "app_startup_test.moc"
