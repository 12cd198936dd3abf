/*
 * Drives the application's root state and checks its effect on the router, the providers, the
 * preferences, the widget bridge and the log. A test usually stores the user's flags first, then
 * start() builds the provider container over fakes and a temporary database, attaches the root
 * with initState and goes to "/". Events then come in through handleWidgetUri, onFirstFrame,
 * didChangeAppLifecycleState or a runtime channel. Some reactions arrive later through the event
 * loop, so those tests spin until the result shows. Channels and the uncaught-error hook are
 * shared by the whole process and must be taken out again after use.
 */
#include "app/tarvo_planner_app_state.h"
#include "app/error_hooks.h"
#include "core/composition/planner_repository_provider.h"
#include "core/external_sync/google_calendar_providers.h"
#include "core/pages/app_routes.h"
#include "core/session/account_deletion_pending_provider.h"
#include "core/session/auth_providers.h"
#include "core/sync/migration_gate_ready_provider.h"
#include "core/theme/theme_mode_provider.h"
#include "core/widget_bridge/widget_bridge_service.h"
#include "data/local/connection/app_database.h"
#include "data/services/firebase_bootstrap_provider.h"
#include "platform/runtime/channels.h"
#include "platform/runtime/error_hook.h"
#include "platform/runtime/launch_links.h"
#include "support/async.h"
#include "support/fake_auth_client.h"
#include "support/log_capture.h"

#include "support/qt_printers.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

namespace tarvo {
namespace {

using testing::FakeAuthClient;
using testing::FakeFirebasePlatform;

// Stands in for the native widget and counts saved values. The tests below expect one refresh to
// save three values, so writes tells how many refreshes ran.
class RecordingWidgetBridge final : public HomeWidgetBridge {
 public:
  // The arguments play the process's command line, from which the base class can supply a launch
  // link.
  explicit RecordingWidgetBridge(QStringList arguments = {}) : HomeWidgetBridge(std::move(arguments)) {}
  int writes = 0;
  QCoro::Task<> saveWidgetData(QString, std::optional<QString>) override {
    ++writes;
    co_return;
  }
  QCoro::Task<> setAppGroup(QString) override { co_return; }
  QCoro::Task<> updateWidget(QString, QString) override { co_return; }
};

class AppStateTest : public ::testing::Test {
 protected:
  AppStateTest()
      : backend(std::make_shared<FakeFirebasePlatform>(true)),
        database(std::make_shared<AppDatabase>(dir.filePath("tarvo_planner.sqlite"))) {
    testing::await(backend.ensureInitialized());
  }
  // The root goes before the container it was attached to, and the container before the database
  // it hands out is closed. The hook is cleared because a test may have installed one, which would
  // otherwise stay for the next test.
  ~AppStateTest() override {
    state.reset();
    container.reset();
    testing::await(database->close());
    runtime::setUncaughtErrorHook({});
  }

  // Call this after the preferences are filled when the root should find the flags at start-up.
  // The migration gate is left alone here, so tests that navigate past it set its provider
  // themselves.
  void start(QStringList arguments = {}) {
    bridge = std::make_shared<RecordingWidgetBridge>(std::move(arguments));
    // The container gets plain pointers to backend, so backend must outlive it; the destructor
    // drops the container before any member goes.
    container = std::make_shared<ProviderContainer>(std::vector<ProviderOverride>{
        sharedPrefsProvider.overrideWithValue(preferences), appDatabaseProvider.overrideWithValue(database),
        firebaseBootstrapProvider.overrideWithValue(&backend), firebaseAuthProvider.overrideWithValue(auth),
        homeWidgetBridgeProvider.overrideWithValue(std::shared_ptr<HomeWidgetBridge>(bridge))});
    state = std::make_unique<TarvoPlannerAppState>();
    state->initState(container);
    router().go("/");
  }
  // A signed-in user past the migration gate, local-first, with the calendar export needing a reconnect.
  void signInLocalFirstUser() {
    // The uid is the suffix of the preference keys below: flags for "u1" are not those of another
    // user.
    auth->signIn(FakeAuthClient::user("u1"));
    preferences->setBool("is_local_first_user_u1", true);
    preferences->setBool("google_calendar_connected_u1", true);
    preferences->setBool("google_calendar_needs_reconnect_u1", true);
  }
  // Valid only once container is set, by start() or by the test itself.
  AppRouter& router() { return *container->read(appRouterProvider); }

  // Declared before database, whose file lies inside it: the path exists when the database is
  // built, and the directory is removed after the database object is gone.
  QTemporaryDir dir;
  FirebaseBootstrap backend;
  std::shared_ptr<AppDatabase> database;
  std::shared_ptr<InMemoryPreferencesStore> preferences = std::make_shared<InMemoryPreferencesStore>();
  std::shared_ptr<FakeAuthClient> auth = std::make_shared<FakeAuthClient>();
  std::shared_ptr<RecordingWidgetBridge> bridge;
  std::shared_ptr<ProviderContainer> container;
  std::unique_ptr<TarvoPlannerAppState> state;
};

TEST_F(AppStateTest, LaunchLinksOpenTodaysDayView) {
  signInLocalFirstUser();
  struct Case {
    const char* link;
    const char* location;
  };
  const std::vector<Case> cases = {
      {"tarvoplanner://today", "/daily"}, {"tarvoplanner://anything/else", "/daily"}, {"https://today/open", "/daily"},
      {"otherapp://other", "/home"},      {"https://today.example.org/", "/home"},    {"TarvoPlanner-not://x", "/home"},
  };
  start();
  container->setState(migrationGateReadyProvider, true);
  for (const Case& c : cases) {
    // Start from "/home" each time, so that a "/daily" left by the previous case cannot pass for
    // this one.
    router().go("/home");
    state->handleWidgetUri(QUrl(c.link));
    EXPECT_EQ(router().location(), c.location) << c.link;
  }
  router().go("/home");
  state->handleWidgetUri(std::nullopt);
  EXPECT_EQ(router().location(), "/home");

  // Signed out, the redirect rules still apply: the link ends on the login screen.
  auth->signOutNow();
  state->handleWidgetUri(QUrl("tarvoplanner://today"));
  EXPECT_EQ(router().location(), "/login");
}

// The service ended the session (the account was deleted) before the root existed: the handler the root
// keeps from start-up hears the kept notice, resets the flags and goes to "/"; the local data stays, the
// gone account's own preferences do not. A later notice that does not say the account is gone is heard too,
// and that user's preferences stay.
TEST_F(AppStateTest, ASessionTheServiceEndedLeadsToTheStartAndKeepsTheLocalData) {
  signInLocalFirstUser();
  preferences->setString("current_db_owner_uid", "u1");
  auth->endSessionByService("user-not-found");
  start();
  // Both flags are raised, and the router is moved off "/", before the event loop runs. The values
  // checked after the wait therefore show what the handler changed, not the defaults.
  container->setState(accountDeletionPendingProvider, true);
  container->setState(migrationGateReadyProvider, true);
  router().go("/pending-deletion");
  testing::LogCapture log;
  const QString ended = QStringLiteral("Session ended by the service");
  ASSERT_TRUE(testing::spinUntil([&] { return !log.linesStartingWith(ended).isEmpty(); }));
  EXPECT_EQ(log.linesStartingWith(ended),
            QStringList{"Session ended by the service [user-not-found] for uid=u1; local data kept"});
  EXPECT_FALSE(container->read(accountDeletionPendingProvider));
  EXPECT_FALSE(container->read(migrationGateReadyProvider));
  EXPECT_EQ(router().location(), "/");
  EXPECT_EQ(preferences->getString("current_db_owner_uid"), "u1");
  const QString gone = QStringLiteral("Account uid=u1 is gone");
  // Removing the account's preferences has its own log line, so wait for that one too before
  // looking at the keys.
  ASSERT_TRUE(testing::spinUntil([&] { return !log.linesStartingWith(gone).isEmpty(); }));
  EXPECT_FALSE(preferences->contains("is_local_first_user_u1"));

  auth->signIn(FakeAuthClient::user("u2"));
  preferences->setBool("is_local_first_user_u2", true);
  container->setState(migrationGateReadyProvider, true);
  auth->endSessionByService("user-disabled");
  // The first notice is still in the capture, so the second one makes the count 2.
  ASSERT_TRUE(testing::spinUntil([&] { return log.linesStartingWith(ended).size() == 2; }));
  EXPECT_EQ(log.linesStartingWith(ended).last(),
            "Session ended by the service [user-disabled] for uid=u2; local data kept");
  EXPECT_FALSE(container->read(migrationGateReadyProvider));
  EXPECT_EQ(preferences->getBool("is_local_first_user_u2"), std::optional<bool>(true));
  // The one line is that of u1; "user-disabled" added none for u2.
  EXPECT_EQ(log.linesStartingWith(QStringLiteral("Account uid=")).size(), 1);
}

TEST_F(AppStateTest, TheFirstFrameRefreshesFlushesAndTakesTheLinkFromTheCommandLine) {
  signInLocalFirstUser();
  // The link is picked out from behind the program name and an option, neither of which may be
  // taken for a link.
  start({"TarvoPlanner", "--screenshot=/dev/null", "tarvoplanner://today"});
  container->setState(migrationGateReadyProvider, true);
  EXPECT_TRUE(container->read(googleCalendarNeedsReconnectProvider)) << "the stored flag of the user";
  // Lowered by hand, so that the true expected below can come only from the flush reading the
  // stored flag again.
  container->setState(googleCalendarNeedsReconnectProvider, false);
  state->onFirstFrame();
  ASSERT_TRUE(testing::spinUntil([&] { return router().location() == "/daily"; }));
  ASSERT_TRUE(testing::spinUntil([&] { return bridge->writes == 3; })) << "today's snapshot written";
  EXPECT_TRUE(container->read(googleCalendarNeedsReconnectProvider)) << "the flush took the reconnect flag";
}

TEST_F(AppStateTest, LifecycleRefreshesOnTheWayOutAndFlushesOnTheWayBack) {
  signInLocalFirstUser();
  start();
  // The first sign-in event arrives; from then on the flags are only the flush's.
  ASSERT_TRUE(testing::spinUntil([&] { return container->read(authStateProvider).hasValue; }));
  struct Step {
    Qt::ApplicationState state;
    // The running total, not the writes of this step: Inactive brings it to 3, the return to
    // Active leaves it there, and Suspended brings it to 6.
    int writes;
    bool flushed;
  };
  // Becoming active at start is no return; inactive or suspended refresh; active again flushes.
  const std::vector<Step> steps = {
      {Qt::ApplicationActive, 0, false}, {Qt::ApplicationHidden, 0, false},    {Qt::ApplicationInactive, 3, false},
      {Qt::ApplicationActive, 3, true},  {Qt::ApplicationSuspended, 6, false},
  };
  for (const Step& s : steps) {
    // Reset before each step, so the flag tells whether this very step flushed.
    container->setState(googleCalendarNeedsReconnectProvider, false);
    state->didChangeAppLifecycleState(s.state);
    ASSERT_TRUE(testing::spinUntil([&] { return bridge->writes == s.writes; })) << int(s.state);
    // Where the total does not change, the wait above ends at once. One more pass through the
    // event loop gives a flush time to raise the flag before it is checked.
    bool settled = false;
    QTimer::singleShot(0, [&] { settled = true; });
    ASSERT_TRUE(testing::spinUntil([&] { return settled; }));
    EXPECT_EQ(container->read(googleCalendarNeedsReconnectProvider), s.flushed) << int(s.state);
  }
}

TEST_F(AppStateTest, OnTheHostTheLinksComeFromItsChannelTheCommandLinesFirstThenThoseOfLaterStarts) {
  signInLocalFirstUser();
  QString listener;
  // Registered before start(), because the root subscribes during initState. With "listen" it
  // passes the name of a channel of its own, on which later links are to be delivered.
  runtime::registerChannel(runtime::kLaunchLinksChannel, [&](const QString& method, const QVariant& args) {
    if (method == "initialLaunchLink") return QVariant(QStringLiteral("tarvoplanner://today"));
    if (method == "listen") listener = args.toString();
    return QVariant();
  });
  start();
  container->setState(migrationGateReadyProvider, true);
  ASSERT_FALSE(listener.isEmpty()) << "the root listens from the start";
  state->onFirstFrame();
  ASSERT_TRUE(testing::spinUntil([&] { return router().location() == "/daily"; }));

  router().go("/home");
  // The call is handled before it returns, so the location can be checked without spinning.
  runtime::invokeChannel(listener, "link", QString("tarvoplanner://today"));
  EXPECT_EQ(router().location(), "/daily");
  state.reset();
  EXPECT_FALSE(runtime::hasChannel(listener));
  // The handler refers to the local listener and must not stay registered after the test returns.
  runtime::unregisterChannel(runtime::kLaunchLinksChannel);
}

TEST_F(AppStateTest, WithoutTheWidgetsNativeSideTheLinkSubscriptionFailureIsLogged) {
  installPlatformErrorHook();
  testing::LogCapture log;
  // Built by hand instead of with start(), which would replace the widget bridge. Here the real
  // one is used, and no handler is registered on its channel yet.
  container = std::make_shared<ProviderContainer>(std::vector<ProviderOverride>{
      sharedPrefsProvider.overrideWithValue(preferences), appDatabaseProvider.overrideWithValue(database),
      firebaseBootstrapProvider.overrideWithValue(&backend), firebaseAuthProvider.overrideWithValue(auth)});
  state = std::make_unique<TarvoPlannerAppState>();
  state->initState(container);
  // The failed subscription is reported to the hook but does not keep the root from becoming
  // ready.
  EXPECT_TRUE(state->ready());
  EXPECT_EQ(log.lines(), (QStringList{">>> Uncaught error: No native handler on channel tarvo/home_widget",
                                      ">>> Stack: TarvoPlannerAppState: launch links"}));

  // With a native side, a click on the widget arrives as a link while the application runs.
  signInLocalFirstUser();
  container->setState(migrationGateReadyProvider, true);
  QString replyChannel;
  runtime::registerChannel(HomeWidgetBridge::kChannel, [&](const QString& method, const QVariant& args) {
    if (method == "listenLaunchLinks") replyChannel = args.toString();
    return QVariant();
  });
  // The assignment destroys the first root before the new one subscribes. The container is kept,
  // so the session and the gate set above still hold.
  state = std::make_unique<TarvoPlannerAppState>();
  state->initState(container);
  ASSERT_FALSE(replyChannel.isEmpty());
  router().go("/home");
  runtime::invokeChannel(replyChannel, "launchLink", QString("tarvoplanner://today"));
  EXPECT_EQ(router().location(), "/daily");
  state.reset();
  EXPECT_FALSE(runtime::hasChannel(replyChannel)) << "disposing the root stops the delivery";
  runtime::unregisterChannel(HomeWidgetBridge::kChannel);
}

}  // namespace
}  // namespace tarvo
