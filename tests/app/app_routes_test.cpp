/*
 * Checks where the application's router ends up for a requested path, given the backend state, the
 * signed-in account and two flags. A Situation describes that state, and RouterHarness turns it
 * into a provider container with fake services, from which the router is read. The first test runs
 * a table of navigations, each with a harness of its own. The other two keep one router across
 * several navigations, to see when a page is kept or replaced and when changed state takes effect.
 */
#include "core/pages/app_routes.h"
#include "core/session/account_deletion_pending_provider.h"
#include "core/session/auth_providers.h"
#include "core/sync/migration_gate_ready_provider.h"
#include "data/services/firebase_bootstrap_provider.h"
#include "support/async.h"
#include "support/fake_auth_client.h"

#include "support/qt_printers.h"

#include <gtest/gtest.h>

namespace tarvo {
namespace {

using testing::FakeAuthClient;
using testing::FakeFirebasePlatform;

// The demo account is kept apart from an ordinary user because it reaches planner pages without
// the migration gate.
enum class Who { nobody, user, demo };

// Filled by position in the tests, so the order of the fields matters: {true, Who::user, true,
// false} is a ready backend, an ordinary user, the gate passed and no deletion pending.
struct Situation {
  bool ready = true;
  Who who = Who::nobody;
  bool gate = false;
  bool deletion = false;
};

// A container whose router sees the given backend state, user and flags.
class RouterHarness {
 public:
  explicit RouterHarness(const Situation& s)
      : backend_(std::make_shared<FakeFirebasePlatform>(s.ready)), auth_(std::make_shared<FakeAuthClient>()) {
    // Initialization is awaited before the container exists, so the router's first navigation
    // already sees the final backend state, ready or failed.
    testing::await(backend_.ensureInitialized());
    if (s.who == Who::user) auth_->signIn(FakeAuthClient::user("user-1", "someone@example.org"));
    // A persona's account of the default deployment (e-mail written in another letter case).
    if (s.who == Who::demo) auth_->signIn(FakeAuthClient::user("not-a-persona-id", "Academic@Demo.TarvoPlanner.App"));
    // The bootstrap override holds a plain pointer to backend_, so the harness has to stay where
    // it was built and must not be copied or moved while the container is in use.
    container_ = std::make_unique<ProviderContainer>(std::vector<ProviderOverride>{
        firebaseBootstrapProvider.overrideWithValue(&backend_),
        firebaseAuthProvider.overrideWithValue(auth_),
    });
    // Both flags are set before anything reads the router, so no navigation can run with their
    // default values.
    container_->setState(migrationGateReadyProvider, s.gate);
    container_->setState(accountDeletionPendingProvider, s.deletion);
  }
  AppRouter& router() { return *container_->read(appRouterProvider); }
  ProviderContainer& container() { return *container_; }
  FakeAuthClient& auth() { return *auth_; }

 private:
  // Members are destroyed in reverse order, so the container goes first, while the backend it
  // points to still exists. Keep container_ last.
  FirebaseBootstrap backend_;
  std::shared_ptr<FakeAuthClient> auth_;
  std::unique_ptr<ProviderContainer> container_;
};

TEST(AppRoutesTest, RedirectRulesQueryParsingAndPageKeys) {
  const Situation notReady{false, Who::nobody, false, false};
  const Situation signedOut{true, Who::nobody, false, false};
  const Situation beforeGate{true, Who::user, false, false};
  const Situation demoBeforeGate{true, Who::demo, false, false};
  const Situation afterGate{true, Who::user, true, false};
  const Situation deleting{true, Who::user, true, true};
  const Situation demoDeleting{true, Who::demo, false, true};

  // One navigation and its expected end. Empty params and a null key mean "not checked", not
  // "expected to be empty", so a row that should prove the absence of a parameter has to name it
  // with none.
  struct Case {
    const char* what;
    Situation situation;
    const char* requested;
    const char* location;   // where the navigation ends
    const char* component;  // the screen shown there
    QVariantMap params;     // checked when not empty
    const char* key = nullptr;
  };
  // An invalid QVariant, which stands for a parameter without a value. It differs from the text
  // "none" that the rows expect for a from that is absent or unknown.
  const QVariant none;
  // Parameters hold parsed values, while page keys hold the raw query text. For
  // "/weekly?week=x&mode=second" the week is no number, so the parameter is none, yet the key is
  // "weekly-x-null": "x" as typed, and "null" for the absent from. With "%20-2%20" the parameter
  // is the number -2, while the key keeps both spaces. The source is matched by letter case, so
  // "Weekly" gives the parameter "none" but stays in the key. When weekStart and week are both
  // given, only weekStart enters the key.
  const std::vector<Case> cases = {
      // Backend not ready: everything but "/" and "/firebase-setup" goes to the set-up page.
      {"not ready, planner path", notReady, "/home", "/firebase-setup", "FirebaseSetupPage", {}},
      {"not ready, gate", notReady, "/", "/", "AuthGatePage", {}},
      {"not ready, set-up page", notReady, "/firebase-setup", "/firebase-setup", "FirebaseSetupPage", {}},
      {"not ready, login", notReady, "/login", "/firebase-setup", "FirebaseSetupPage", {}},
      {"not ready, demo", notReady, "/demo?persona=developer", "/firebase-setup", "FirebaseSetupPage", {}},
      {"not ready, unknown path", notReady, "/nowhere", "/firebase-setup", "FirebaseSetupPage", {}},
      // Signed out.
      {"signed out, daily", signedOut, "/daily", "/login", "LoginPage", {}},
      {"signed out, pending deletion", signedOut, "/pending-deletion", "/login", "LoginPage", {}},
      {"signed out, account", signedOut, "/account", "/login", "LoginPage", {}},
      {"signed out, integrations", signedOut, "/integrations", "/login", "LoginPage", {}},
      {"signed out, search", signedOut, "/search?q=x", "/login", "LoginPage", {}},
      {"signed out, gate", signedOut, "/", "/", "AuthGatePage", {}},
      {"signed out, login", signedOut, "/login", "/login", "LoginPage", {}},
      {"signed out, demo",
       signedOut,
       "/demo?persona=kr-academic",
       "/demo?persona=kr-academic",
       "DemoSessionPage",
       {{"persona", "kr-academic"}}},
      {"signed out, demo without persona", signedOut, "/demo", "/demo", "DemoSessionPage", {{"persona", none}}},
      {"signed out, set-up page stays", signedOut, "/firebase-setup", "/firebase-setup", "FirebaseSetupPage", {}},
      // Signed in before the migration gate has passed.
      {"before gate, home", beforeGate, "/home", "/", "AuthGatePage", {}},
      {"before gate, account", beforeGate, "/account", "/", "AuthGatePage", {}},
      {"before gate, search", beforeGate, "/search", "/", "AuthGatePage", {}},
      {"before gate, demo stays", beforeGate, "/demo", "/demo", "DemoSessionPage", {}},
      {"before gate, login goes home then to the gate", beforeGate, "/login", "/", "AuthGatePage", {}},
      {"before gate, pending deletion stays",
       beforeGate,
       "/pending-deletion",
       "/pending-deletion",
       "PendingDeletionScreen",
       {}},
      // A demo account needs no gate.
      {"demo, home", demoBeforeGate, "/home", "/home", "HomePage", {}},
      {"demo, weekly", demoBeforeGate, "/weekly", "/weekly", "WeeklyPage", {}},
      {"demo, account", demoBeforeGate, "/account", "/account", "AccountSettingsPage", {}},
      {"demo, deletion pending", demoDeleting, "/stats", "/pending-deletion", "PendingDeletionScreen", {}},
      // After the gate.
      {"after gate, home", afterGate, "/home", "/home", "HomePage", {}},
      {"after gate, login", afterGate, "/login", "/home", "HomePage", {}},
      {"after gate, review", afterGate, "/review-week", "/review-week", "ReviewWeekPage", {}},
      {"after gate, plan", afterGate, "/twelve-plan", "/twelve-plan", "TwelveWeekPlanPage", {}},
      {"after gate, cycle", afterGate, "/cycle", "/cycle", "CyclePage", {}},
      // Deletion pending: planner paths and search go to the pending-deletion screen.
      {"deleting, weekly", deleting, "/weekly", "/pending-deletion", "PendingDeletionScreen", {}},
      {"deleting, search", deleting, "/search", "/pending-deletion", "PendingDeletionScreen", {}},
      {"deleting, account stays", deleting, "/account", "/account", "AccountSettingsPage", {}},
      {"deleting, integrations stays", deleting, "/integrations", "/integrations", "IntegrationsSettingsPage", {}},
      {"deleting, login", deleting, "/login", "/pending-deletion", "PendingDeletionScreen", {}},
      // Query parsing and page keys.
      {"weekly, week not a number",
       afterGate,
       "/weekly?week=x&mode=second",
       "/weekly?week=x&mode=second",
       "WeeklyPage",
       {{"week", none}, {"weekStart", none}, {"mode", "second"}, {"from", "none"}},
       "weekly-x-null"},
      {"weekly, signed week with spaces",
       afterGate,
       "/weekly?week=%20-2%20&from=weekly",
       "/weekly?week=%20-2%20&from=weekly",
       "WeeklyPage",
       {{"week", -2}, {"from", "weekly"}, {"mode", none}},
       "weekly- -2 -weekly"},
      {"weekly, weekStart wins the key",
       afterGate,
       "/weekly?weekStart=2026-03-30&week=5&from=search",
       "/weekly?weekStart=2026-03-30&week=5&from=search",
       "WeeklyPage",
       {{"weekStart", QDate(2026, 3, 30)}, {"week", 5}, {"from", "search"}},
       "weekly-2026-03-30-search"},
      {"weekly, invalid weekStart",
       afterGate,
       "/weekly?weekStart=2026-3-30",
       "/weekly?weekStart=2026-3-30",
       "WeeklyPage",
       {{"weekStart", none}, {"week", none}},
       "weekly-2026-3-30-null"},
      {"weekly, nothing given",
       afterGate,
       "/weekly",
       "/weekly",
       "WeeklyPage",
       {{"from", "none"}},
       "weekly-current-null"},
      {"daily, date and source",
       afterGate,
       "/daily?date=2026-04-01&from=search",
       "/daily?date=2026-04-01&from=search",
       "DailyPage",
       {{"date", QDate(2026, 4, 1)}, {"from", "search"}},
       "daily-2026-04-01-search"},
      {"daily, unknown source",
       afterGate,
       "/daily?from=Weekly",
       "/daily?from=Weekly",
       "DailyPage",
       {{"date", none}, {"from", "none"}},
       "daily-today-Weekly"},
      {"daily, today", afterGate, "/daily", "/daily", "DailyPage", {{"date", none}}, "daily-today-null"},
      {"search, plus is a space", afterGate, "/search?q=a+b", "/search?q=a+b", "SearchPage", {{"q", "a b"}}},
      {"search, no query", afterGate, "/search", "/search", "SearchPage", {{"q", none}}},
  };

  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new harness for each row, so the page stack, account and flags of one row cannot affect
    // the next.
    RouterHarness harness(c.situation);
    AppRouter& router = harness.router();
    router.go(c.requested);
    // Read straight after go(), without running the event loop, so chained redirects have to be
    // settled inside that call. For example, /login before the gate leads to /home and from there
    // to "/".
    EXPECT_EQ(router.location(), c.location);
    // A fatal check, because the lines below dereference the page. It ends the whole test, so
    // later rows do not run.
    ASSERT_NE(router.top(), nullptr);
    EXPECT_EQ(router.top()->component, c.component);
    for (auto it = c.params.constBegin(); it != c.params.constEnd(); ++it) {
      // value() returns an invalid QVariant for a key that is not in the map, so none matches an
      // absent parameter as well as one stored without a value.
      EXPECT_EQ(router.top()->params.value(it.key()), it.value()) << it.key().toStdString();
    }
    if (c.key) EXPECT_EQ(router.top()->key, c.key);
  }
}

TEST(AppRoutesTest, PageKeysKeepOrReplaceTheScreen) {
  // With the gate passed and no deletion pending, no rule redirects the planner paths used here.
  RouterHarness harness({true, Who::user, true, false});
  AppRouter& router = harness.router();

  router.go("/daily?date=2026-04-01&from=weekly");
  // The serial tells one page instance from another: an equal number after a navigation means that
  // the page was kept, a different one that it was replaced.
  const quint64 daily = router.top()->serial;
  router.go("/daily?date=2026-04-01&from=weekly");
  EXPECT_EQ(router.top()->serial, daily) << "same date and source: the same page";
  router.go("/daily?date=2026-04-01&from=search");
  EXPECT_NE(router.top()->serial, daily) << "another source: a new page";

  router.go("/weekly?week=3&mode=first");
  const quint64 weekly = router.top()->serial;
  // Both navigations give the key "weekly-3-null", so the page stays, but its parameters still
  // have to be updated, as the check of the mode shows.
  router.goNamed("weekly", {{"week", "3"}, {"mode", "second"}});
  EXPECT_EQ(router.top()->serial, weekly) << "the mode is not part of the key";
  EXPECT_EQ(router.top()->params.value("mode"), "second");
  // The key becomes "weekly-03-null", although 03 and 3 are the same number.
  router.go("/weekly?week=03&mode=second");
  EXPECT_NE(router.top()->serial, weekly) << "keys use the raw text: 03 is not 3";
}

TEST(AppRoutesTest, RulesReadTheStateAtEachNavigationAndUnknownPathsEndAtTheGate) {
  RouterHarness harness({true, Who::nobody, false, false});
  AppRouter& router = harness.router();
  router.go("/home");
  EXPECT_EQ(router.location(), "/login");

  // Signing in does not move the router by itself; the next navigation sees the new state.
  harness.auth().signIn(FakeAuthClient::user("user-1"));
  EXPECT_EQ(router.location(), "/login");
  // Signing in alone is not enough: an ordinary user without this flag would be sent from /home to
  // "/".
  harness.container().setState(migrationGateReadyProvider, true);
  router.go("/home");
  EXPECT_EQ(router.location(), "/home");
  // The sign-in and the flag change must not rebuild the router. A second build would give a new
  // router, and the reference held by this test would no longer be the current one.
  EXPECT_EQ(harness.container().buildCount(appRouterProvider), 1);

  router.go("/no/such/page");
  // An unknown path first shows a not-found page without a component. The move to the gate comes
  // later, so the test has to run the event loop until the location changes.
  EXPECT_TRUE(router.top()->notFound);
  EXPECT_TRUE(router.top()->component.isEmpty());
  ASSERT_TRUE(testing::spinUntil([&] { return router.location() == "/"; }));
  EXPECT_EQ(router.top()->component, "AuthGatePage");
}

}  // namespace
}  // namespace tarvo
