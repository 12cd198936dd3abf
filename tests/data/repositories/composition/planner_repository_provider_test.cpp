/*
 * Builds the application's dependency container on fakes for authentication, clock, Firebase
 * platform and widget bridge, but with a real SQLite file, and checks which stack of planner
 * repositories comes out. The user, the deployment's demo accounts and a per-user local-first flag
 * decide the layers. Tests set the fixture's members first and then call make(), because the
 * container takes them over at that moment. Later changes of user reach it through authentication
 * events, while a changed flag needs a rebuild. The remaining tests cover the stored flags, the
 * widget refresh and the end of the container.
 */
#include "core/composition/planner_repository_provider.h"
#include "core/composition/google_calendar_syncing_planner_repository.h"
#include "core/composition/widget_bridging_planner_repository.h"
#include "core/external_sync/google_calendar_providers.h"
#include "core/session/auth_providers.h"
#include "core/session/demo_mode_provider.h"
#include "core/sync/migration_service.h"
#include "core/theme/theme_mode_provider.h"
#include "core/widget_bridge/widget_bridge_service.h"
#include "data/local/connection/app_database.h"
#include "data/repositories/local_planner_repository.h"
#include "data/repositories/planner_repository.h"
#include "data/repositories/read_only_planner_repository.h"
#include "data/repositories/synced_planner_repository.h"
#include "data/services/firebase_bootstrap_provider.h"
#include "data/services/sync_service.h"
#include "data/utils/iso8601.h"
#include "platform/backend_config_provider.h"
#include "platform/clock_provider.h"
#include "support/async.h"
#include "support/fake_auth_client.h"
#include "support/fake_clock.h"
#include "support/fake_planner_repository.h"
#include "support/log_capture.h"

#include "support/qt_printers.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <typeinfo>

namespace tarvo {
namespace {

using testing::FakeAuthClient;
using testing::FakeFirebasePlatform;

const QString kDemoUid = QStringLiteral("tarvoDemo01Developer00000000");  // the default deployment's developer

// Records what reaches the widget's shared storage.
class RecordingWidgetBridge final : public HomeWidgetBridge {
 public:
  // One entry for each recorded call, in order, so comparing the list also checks the order in
  // which the widget's data is written.
  QStringList calls;
  // A missing value is recorded as "removed", which keeps a deleted key apart from one set to an
  // empty text.
  QCoro::Task<> saveWidgetData(QString key, std::optional<QString> value) override {
    calls << (value ? key + "=" + *value : key + " removed");
    co_return;
  }
  // Not recorded, so the expected lists hold only data writes and reload requests.
  QCoro::Task<> setAppGroup(QString) override { co_return; }
  QCoro::Task<> updateWidget(QString, QString) override {
    calls << "update";
    co_return;
  }
};

// The names of the layers of a stack, outermost first.
QStringList layers(const std::shared_ptr<PlannerRepositoryInterface>& stack) {
  // Follows inner() from layer to layer until it reaches a repository that does not forward. A
  // local-first stack gives four names and ends with LocalPlannerRepository, while a plain cloud
  // stack gives just one.
  QStringList names;
  const PlannerRepositoryInterface* current = stack.get();
  while (current) {
    if (dynamic_cast<const ReadOnlyPlannerRepository*>(current))
      names << "ReadOnlyPlannerRepository";
    else if (dynamic_cast<const WidgetBridgingPlannerRepository*>(current))
      names << "WidgetBridgingPlannerRepository";
    else if (dynamic_cast<const GoogleCalendarSyncingPlannerRepository*>(current))
      names << "GoogleCalendarSyncingPlannerRepository";
    else if (dynamic_cast<const SyncedPlannerRepository*>(current))
      names << "SyncedPlannerRepository";
    else if (dynamic_cast<const PlannerRepository*>(current))
      names << "PlannerRepository";
    else if (dynamic_cast<const LocalPlannerRepository*>(current))
      names << "LocalPlannerRepository";
    else
      names << "unknown";
    const auto* forwarding = dynamic_cast<const ForwardingPlannerRepository*>(current);
    current = forwarding ? forwarding->inner().get() : nullptr;
  }
  return names;
}

// The order of the members matters: the database file lies in `dir`, so the folder is declared
// first, which also means it is removed last. Tests may replace `auth`, `preferences` and
// `bridge`, but only before make(), since a container keeps the ones it was given.
class CompositionTest : public ::testing::Test {
 protected:
  // Start-up has finished before a test begins, so the providers find a ready backend unless a
  // test passes another one to make().
  CompositionTest()
      : backend(std::make_shared<FakeFirebasePlatform>(true)),
        database(std::make_shared<AppDatabase>(dir.filePath("tarvo_planner.sqlite"))) {
    testing::await(backend.ensureInitialized());
  }
  // The container goes first, because the services in it use the database; only then is the file
  // closed, before the folder disappears.
  ~CompositionTest() override {
    container.reset();
    testing::await(database->close());
  }

  // `withWidget` false: the real bridge, over a data folder where nothing can be made.
  ProviderContainer& make(FirebaseBootstrap* startUp = nullptr, bool withWidget = true,
                          std::vector<ProviderOverride> extra = {}) {
    // Replaces the fixture's container, so a reference returned by an earlier call is no longer
    // valid after the next one.
    std::vector<ProviderOverride> overrides{
        sharedPrefsProvider.overrideWithValue(preferences),
        appDatabaseProvider.overrideWithValue(database),
        firebaseBootstrapProvider.overrideWithValue(startUp ? startUp : &backend),
        firebaseAuthProvider.overrideWithValue(auth),
        clockProvider.overrideWithValue(clock),
    };
    overrides.push_back(homeWidgetBridgeProvider.overrideWithValue(
        withWidget ? std::shared_ptr<HomeWidgetBridge>(bridge)
                   : std::make_shared<HomeWidgetBridge>(QStringList{}, QStringLiteral("/proc/tarvo-no-widget"))));
    // Lets a test add providers the fixture leaves at their default, such as the deployment's
    // configuration.
    for (ProviderOverride& o : extra) overrides.push_back(std::move(o));
    container = std::make_unique<ProviderContainer>(std::move(overrides));
    return *container;
  }

  QTemporaryDir dir;
  FirebaseBootstrap backend;
  std::shared_ptr<AppDatabase> database;
  std::shared_ptr<InMemoryPreferencesStore> preferences = std::make_shared<InMemoryPreferencesStore>();
  std::shared_ptr<FakeAuthClient> auth = std::make_shared<FakeAuthClient>();
  std::shared_ptr<RecordingWidgetBridge> bridge = std::make_shared<RecordingWidgetBridge>();
  // Late in the evening, so a read of the wall clock instead of this one finds other blocks.
  std::shared_ptr<testing::FakeClock> clock =
      std::make_shared<testing::FakeClock>(QDateTime(QDate(2026, 4, 15), QTime(23, 59, 30)));
  std::unique_ptr<ProviderContainer> container;
};

// Each row describes a user and a flag and names the expected layers from the outermost inwards.
// The flag is stored under the user's uid, so a row that sets it needs a user.
TEST_F(CompositionTest, EachSituationGetsItsStack) {
  struct Case {
    const char* what;
    std::optional<AuthUser> user;
    bool localFirstFlag;
    QStringList stack;
  };
  const std::vector<Case> cases = {
      {"nobody signed in", std::nullopt, false, {"PlannerRepository"}},
      {"demo account", FakeAuthClient::user(kDemoUid), false, {"ReadOnlyPlannerRepository", "PlannerRepository"}},
      // The demo check comes first: a flagged demo account still gets no local store and no decorators.
      {"demo account marked local-first",
       FakeAuthClient::user(kDemoUid),
       true,
       {"ReadOnlyPlannerRepository", "PlannerRepository"}},
      {"demo account by e-mail",
       FakeAuthClient::user("other-id", "kr-freelancer@demo.tarvoplanner.app"),
       false,
       {"ReadOnlyPlannerRepository", "PlannerRepository"}},
      {"local-first user",
       FakeAuthClient::user("u1", "u1@example.org"),
       true,
       {"WidgetBridgingPlannerRepository", "GoogleCalendarSyncingPlannerRepository", "SyncedPlannerRepository",
        "LocalPlannerRepository"}},
      {"signed in before the gate",
       FakeAuthClient::user("u1", "u1@example.org"),
       false,
       {"WidgetBridgingPlannerRepository", "PlannerRepository"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // New preferences and a new authentication client for each row keep a flag or a sign-in from
    // carrying over into the next one.
    preferences = std::make_shared<InMemoryPreferencesStore>();
    auth = std::make_shared<FakeAuthClient>();
    if (c.user) auth->signIn(*c.user);
    if (c.localFirstFlag) testing::await(setUserLocalFirst(preferences, c.user->uid));
    ProviderContainer& providers = make();
    const auto stack = providers.read(plannerRepositoryProvider);
    EXPECT_EQ(layers(stack), c.stack);
    if (c.stack.contains("SyncedPlannerRepository")) {
      // The synced layer is the third one, so two inner() steps lead to it: from the widget layer
      // to the calendar layer, and from there to this one.
      auto* synced = dynamic_cast<const SyncedPlannerRepository*>(
          dynamic_cast<const ForwardingPlannerRepository*>(
              dynamic_cast<const ForwardingPlannerRepository*>(stack.get())->inner().get())
              ->inner()
              .get());
      ASSERT_TRUE(synced);
      EXPECT_EQ(synced->uid(), "u1");
      // The layer must use the container's own sync service and local store. A second instance
      // would sync or store apart from the rest of the application.
      EXPECT_EQ(synced->syncService().get(), providers.read(syncServiceProvider).get());
      EXPECT_EQ(synced->inner().get(), providers.read(localPlannerRepositoryProvider).get());
    }
  }
}

// The demo accounts are those of the deployment the container runs with: another deployment's own
// accounts are read-only (stack and demo mode), and the default deployment's ids are ordinary users there.
TEST_F(CompositionTest, TheDemoAccountsAreThoseOfTheDeploymentInTheContainer) {
  // An empty document and an empty environment give the built-in configuration, whatever variables
  // the machine has set. Its demo accounts are then renamed, so the developer becomes
  // "staging-developer".
  BackendConfig staging = BackendConfig::fromJson(Json(), QProcessEnvironment());
  for (DemoAccountSetting& account : staging.demoAccounts) {
    account.uid = "staging-" + account.slug;
    account.email = account.slug + "@staging.example.org";
  }
  struct Case {
    const char* what;
    AuthUser user;
    bool demo;
  };
  // An account is recognised by its uid or by its e-mail, and the e-mail is compared without
  // regard to case: "KR-Academic" matches the account stored in lower case. The last two rows
  // would be demo accounts in the default deployment, but not in this one.
  const std::vector<Case> cases = {
      {"this deployment's developer", FakeAuthClient::user("staging-developer"), true},
      {"this deployment's account by e-mail", FakeAuthClient::user("x", "KR-Academic@staging.example.org"), true},
      {"the default deployment's developer", FakeAuthClient::user(kDemoUid), false},
      {"the default deployment's e-mail", FakeAuthClient::user("y", "developer@demo.tarvoplanner.app"), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auth = std::make_shared<FakeAuthClient>();
    auth->signIn(c.user);
    ProviderContainer& providers =
        make(nullptr, true, {backendConfigProvider.overrideWithValue(std::make_shared<const BackendConfig>(staging))});
    // Read-only protection is the outermost layer, so the first name is enough to tell whether the
    // account counts as a demo.
    EXPECT_EQ(layers(providers.read(plannerRepositoryProvider)).first() == "ReadOnlyPlannerRepository", c.demo);
    // The demo mode arrives asynchronously, so its state may be read only once a value is there.
    ASSERT_TRUE(testing::spinUntil([&] { return providers.read(demoModeProvider).hasValue; }));
    EXPECT_EQ(providers.read(demoModeProvider).state.demoReadOnly, c.demo);
  }
}

// Counts how often listeners are told of a new stack through sign-in, a changed flag, a repeated
// sign-in and sign-out.
TEST_F(CompositionTest, TheStackFollowsEveryAuthenticationEventAndReadsTheFlagOnlyWhenRebuilt) {
  ProviderContainer& providers = make();
  int rebuilt = 0;
  // The subscription is kept in a variable so that the listener stays registered for the whole
  // test.
  auto subscription = providers.listen(plannerRepositoryProvider, [&] { ++rebuilt; });
  ASSERT_TRUE(testing::spinUntil([&] { return rebuilt == 1; })) << "the first authentication event";
  EXPECT_EQ(layers(providers.read(plannerRepositoryProvider)), QStringList{"PlannerRepository"});

  auth->signIn(FakeAuthClient::user("u1"));
  ASSERT_TRUE(testing::spinUntil([&] { return rebuilt == 2; }));
  EXPECT_EQ(layers(providers.read(plannerRepositoryProvider)),
            (QStringList{"WidgetBridgingPlannerRepository", "PlannerRepository"}));

  // The gate marks the user local-first: nothing changes until the stack is rebuilt.
  testing::await(setUserLocalFirst(preferences, "u1"));
  // last() is the innermost layer, the one that holds the data. It is still the cloud repository,
  // although the flag is already stored.
  EXPECT_EQ(layers(providers.read(plannerRepositoryProvider)).last(), "PlannerRepository");
  // Discards the built stack; the read below builds a new one, which finds the flag and uses the
  // local store.
  providers.invalidate(plannerRepositoryProvider);
  EXPECT_EQ(layers(providers.read(plannerRepositoryProvider)).last(), "LocalPlannerRepository");
  // The invalidation may have notified the listener as well, so the later counts are measured from
  // here instead of being fixed numbers.
  const int afterInvalidate = rebuilt;

  // The same user again is still an event.
  auth->signIn(FakeAuthClient::user("u1"));
  ASSERT_TRUE(testing::spinUntil([&] { return rebuilt == afterInvalidate + 1; }));

  auth->signOutNow();
  ASSERT_TRUE(testing::spinUntil([&] { return rebuilt == afterInvalidate + 2; }));
  EXPECT_EQ(layers(providers.read(plannerRepositoryProvider)), QStringList{"PlannerRepository"});
  // The shared parts live on across stacks.
  EXPECT_EQ(providers.buildCount(syncServiceProvider), 1);
  EXPECT_EQ(providers.buildCount(localPlannerRepositoryProvider), 1);
}

// The layer gets functions rather than values, so the same context has to give new answers after
// another user signs in.
TEST_F(CompositionTest, TheCalendarLayerAsksForTheUserAndTheSwitchAtEachCall) {
  // The key ends in the uid, which makes the switch belong to u1 alone.
  preferences->setBool("google_calendar_connected_u1", true);
  auth->signIn(FakeAuthClient::user("u1"));
  testing::await(setUserLocalFirst(preferences, "u1"));
  ProviderContainer& providers = make();
  // Held until the end of the test, because the pointer and the reference taken from it below are
  // used after the user has changed.
  const auto stack = providers.read(plannerRepositoryProvider);
  // The calendar layer sits directly below the outermost widget layer, so one step inwards reaches
  // it.
  const auto* calendar = dynamic_cast<const GoogleCalendarSyncingPlannerRepository*>(
      dynamic_cast<const ForwardingPlannerRepository*>(stack.get())->inner().get());
  ASSERT_TRUE(calendar);
  const auto& context = calendar->context();
  EXPECT_EQ(context.currentUid(), "u1");
  EXPECT_TRUE(context.isCalendarConnected());
  EXPECT_FALSE(context.isDemoAccount());
  EXPECT_EQ(context.database.get(), database.get());
  // A write Google refused (its flag already stored) raises the banner's state at once.
  EXPECT_FALSE(providers.read(googleCalendarNeedsReconnectProvider));
  // Called by hand here in place of a refused calendar write. The provider changes without the
  // container being rebuilt.
  context.reconnectNeeded();
  EXPECT_TRUE(providers.read(googleCalendarNeedsReconnectProvider));

  // Another user on the same machine does not inherit the switch; nobody signed in means no switch.
  auth->signIn(FakeAuthClient::user("u2"));
  // The context still belongs to the stack built for u1, yet it answers for u2, and no switch is
  // stored under that uid.
  EXPECT_EQ(context.currentUid(), "u2");
  EXPECT_FALSE(context.isCalendarConnected());
  auth->signOutNow();
  EXPECT_EQ(context.currentUid(), std::nullopt);
  EXPECT_FALSE(context.isCalendarConnected());
}

// The flag's key is a fixed prefix followed by the uid, so setting it for "abc" must not affect
// "abd".
TEST_F(CompositionTest, LocalFirstFlagIsPerUser) {
  EXPECT_EQ(localFirstKeyForUid("abc"), "is_local_first_user_abc");
  EXPECT_FALSE(isUserLocalFirst(*preferences, "abc"));
  testing::await(setUserLocalFirst(preferences, "abc"));
  EXPECT_TRUE(isUserLocalFirst(*preferences, "abc"));
  EXPECT_FALSE(isUserLocalFirst(*preferences, "abd"));
  // Checks the key as plain text: changing its name would make users who are already marked fall
  // back to the cloud repository.
  EXPECT_EQ(preferences->getBool("is_local_first_user_abc"), true);
}

// Starts from a preferences file in which two flags have the wrong type. Each must count as absent
// and be removed, while the valid entries stay as they are.
TEST(PerUserFlags, AFlagOfAnotherTypeInTheFileCountsAsAbsentIsLoggedOnceAndRemoved) {
  QTemporaryDir dir;
  const QString path = dir.filePath("preferences.json");
  {
    // The file is closed at the end of this block, so its content is on disk before the store
    // opens it.
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // For u1 one flag is the text "true" and the other the number 1. Neither may pass as the
    // boolean true, even though both look like it.
    file.write(R"({"is_local_first_user_u1": "true", "firestore_to_local_migration_complete_u1": 1,
                   "firestore_to_local_migration_complete": true, "is_local_first_user_u2": true,
                   "theme_mode": "dark"})");
  }
  auto preferences = std::make_shared<QSettingsPreferencesStore>(path);
  // Only the flag lookup is used, and that needs nothing but the preferences, so the other two
  // arguments can be null.
  const MigrationService migration(nullptr, preferences, nullptr);
  testing::LogCapture log;
  // The first round finds and removes the wrong values, and the second finds no key at all. The
  // answers must be the same, and nothing more may be logged.
  for (int round = 0; round < 2; ++round) {
    EXPECT_FALSE(isUserLocalFirst(*preferences, "u1"));
    EXPECT_TRUE(isUserLocalFirst(*preferences, "u2"));
    // With its own flag counted as absent, u1 takes the answer of the flag without a uid, which is
    // true.
    EXPECT_TRUE(migration.isMigrationCompleteForUser("u1")) << "absent: the global flag decides";
  }
  EXPECT_EQ(log.linesStartingWith("Preferences: "),
            (QStringList{"Preferences: \"is_local_first_user_u1\" holds a value of type text, not a boolean; it "
                         "counts as absent and was removed",
                         "Preferences: \"firestore_to_local_migration_complete_u1\" holds a value of type integer, "
                         "not a boolean; it counts as absent and was removed"}));
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  // Reads the file while the store is still alive, so the removals must have been written already
  // and not wait for the store to be destroyed.
  const Json stored = Json::parse(file.readAll().toStdString());
  EXPECT_TRUE(sameJson(
      stored,
      Json{{"firestore_to_local_migration_complete", true}, {"is_local_first_user_u2", true}, {"theme_mode", "dark"}}))
      << stored.dump();
}

// A refresh has three outcomes: nothing before the backend is ready, cleared data for nobody or a
// demo account, and today's blocks for other users.
TEST_F(CompositionTest, WidgetRefreshClearsWritesOrDoesNothing) {
  const QDateTime now = clock->now();
  struct Case {
    const char* what;
    bool backendReady;
    std::optional<AuthUser> user;
    QStringList calls;
  };
  // Before the backend is ready it is unknown whether somebody is signed in, so the widget's data
  // is left untouched instead of being cleared.
  const std::vector<Case> cases = {
      {"backend not ready", false, std::nullopt, {}},
      {"nobody signed in", true, std::nullopt, {"today_blocks removed", "is_signed_in=false", "update"}},
      {"demo account", true, FakeAuthClient::user(kDemoUid), {"today_blocks removed", "is_signed_in=false", "update"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    bridge = std::make_shared<RecordingWidgetBridge>();
    auth = std::make_shared<FakeAuthClient>();
    if (c.user) auth->signIn(*c.user);
    FirebaseBootstrap notReady(std::make_shared<FakeFirebasePlatform>(false));
    ProviderContainer& providers = make(c.backendReady ? nullptr : &notReady);
    // The provider's value is itself a function; calling it starts the refresh and gives the task
    // to wait for.
    testing::await(providers.read(widgetBridgeRefreshProvider)());
    EXPECT_EQ(bridge->calls, c.calls);
  }

  // A local-first user: today's blocks of the local store, in start order.
  bridge = std::make_shared<RecordingWidgetBridge>();
  auth = std::make_shared<FakeAuthClient>();
  auth->signIn(FakeAuthClient::user("u1"));
  testing::await(setUserLocalFirst(preferences, "u1"));
  ProviderContainer& providers = make();
  // The same local store that the stack reads from, so blocks created here are found by the
  // refresh.
  auto local = providers.read(localPlannerRepositoryProvider);
  const QDateTime nine(now.date(), QTime(9, 0));
  // The later block is created first, so finding it second shows sorting by start time. The third
  // block lies on the next day and must be left out.
  testing::await(local->createTimeBlock("Later", "growth", nine.addSecs(3600), nine.addSecs(7200), 3));
  testing::await(local->createTimeBlock("Earlier", "life", nine, nine.addSecs(1800), 3));
  testing::await(local->createTimeBlock("Tomorrow", "life", nine.addDays(1), nine.addDays(1).addSecs(60), 3));
  testing::await(providers.read(widgetBridgeRefreshProvider)());
  // The blocks, the time of the update, the sign-in state and the reload request. The calls are
  // indexed below, so their number has to be right first.
  ASSERT_EQ(bridge->calls.size(), 4);
  const Json blocks = Json::parse(bridge->calls[0].mid(QString("today_blocks=").size()).toStdString());
  ASSERT_EQ(blocks.size(), 2u);
  EXPECT_EQ(blocks[0]["t"], "Earlier");
  EXPECT_EQ(blocks[1]["t"], "Later");
  EXPECT_EQ(blocks[0]["c"], "life");
  // Compares points in time rather than text, so it does not matter which zone the text is written
  // in.
  EXPECT_EQ(QDateTime::fromString(QString::fromStdString(blocks[0]["s"]), Qt::ISODateWithMs), nine);
  EXPECT_EQ(bridge->calls[1], "updated_at=" + toIsoLocal(now.toLocalTime())) << "the application's clock, local";
  EXPECT_EQ(bridge->calls[2], "is_signed_in=true");
  // The reload is requested last, so the widget finds all the new data when it reads the storage.
  EXPECT_EQ(bridge->calls[3], "update");
}

// Contrasts two failures: when the widget's storage cannot be written, the refresh logs it and
// completes, but when the blocks cannot be read, the error reaches the caller.
TEST_F(CompositionTest, AnUnwritableWidgetStorageIsLoggedAndTheRefreshSucceeds) {
  ProviderContainer& providers = make(nullptr, /*withWidget=*/false);
  testing::LogCapture log;
  testing::await(providers.read(widgetBridgeRefreshProvider)());
  // await() did not throw, and a single line was logged, so the first failed write ends the
  // attempt without a message for each key.
  ASSERT_EQ(log.lines().size(), 1);
  // Only the beginning is compared, because the entry goes on after the line break.
  EXPECT_TRUE(
      log.lines()[0].startsWith("WidgetBridgeService.clearSnapshot failed: cannot make the widget storage folder "
                                "/proc/tarvo-no-widget/group.tarvoplanner.widget\n"));

  // A signed-in user whose stack cannot read today's blocks (the local store is closed): the refresh itself
  // fails.
  preferences->setBool(localFirstKeyForUid("u9"), true);
  auth->signIn(FakeAuthClient::user("u9"));
  // The fixture's destructor closes the database again afterwards, so close() has to accept a
  // second call.
  testing::await(database->close());
  EXPECT_THROW(testing::await(providers.read(widgetBridgeRefreshProvider)()), DatabaseClosedError);
}

// Checks both ends of a container's life: reading without the values that start-up supplies, and
// destroying it while the sync service exists.
TEST_F(CompositionTest, InjectedProvidersNeedTheStartUpAndTheSyncServiceStopsWithTheContainer) {
  {
    // Without overrides there are no preferences, and building the stack asks for them. The error
    // has to name the provider so that a forgotten override is easy to find.
    ProviderContainer bare;
    try {
      bare.read(plannerRepositoryProvider);
      FAIL();
    } catch (const ProviderNotOverridden& e) {
      EXPECT_TRUE(QString(e.what()).contains("sharedPrefsProvider")) << e.what();
    }
    EXPECT_THROW(bare.read(localPlannerRepositoryProvider), ProviderNotOverridden);
  }
  testing::LogCapture log;
  // Reading the provider creates the service. Destroying the container then has to stop it, which
  // the single log line shows.
  make().read(syncServiceProvider);
  container.reset();
  EXPECT_EQ(log.lines(), QStringList{"SyncService: realtime sync stopped"});
}

}  // namespace
}  // namespace tarvo
