// The home screen on the real QML scene over a real SQLite file: tiles, search, the language toggle and
// the theme and account menus, sign-out, the sample routines for ordinary and demo accounts, the banners
// and the guide openers, driven with mouse events and checked against the router, the stored
// preferences and the authentication.

#include "core/composition/planner_repository_provider.h"
#include "core/external_sync/google_calendar_providers.h"
#include "core/pages/app_routes.h"
#include "core/session/auth_providers.h"
#include "core/sync/migration_gate_ready_provider.h"
#include "core/sync/sync_provider.h"
#include "core/widgets/message_bar.h"
#include "data/repositories/planner_text_index.h"
#include "data/services/cloud_document_layout.h"
#include "data/services/firestore_clients_provider.h"
#include "features/home/presentation/home_page_state.h"
#include "platform/backend_config_provider.h"
#include "support/emulator_clients.h"
#include "support/log_capture.h"
#include "support/qt_printers.h"
#include "support/sync_harness.h"
#include "support/ui_harness.h"

#include <gtest/gtest.h>

#include <QQmlProperty>

namespace tarvo {
namespace {

using testing::UiHarness;
using testing::UiHarnessOptions;

// Tall enough that the whole list shows without scrolling.
const QSize kTallWindow(1280, 2400);
// The cloud project of these tests on the Firestore emulator: home starts sync for the user past the gate.
const QString kHomeProject = QStringLiteral("demo-tarvo-home");

// An English, ordinary signed-in user by default. A test that needs something else changes the
// returned options or pushes further overrides behind the two set here. The subtitle pair holds
// Korean first and English second.
UiHarnessOptions homeOptions(QString locale = QStringLiteral("en"), Json claims = Json::object()) {
  BackendConfig config;
  config.websiteBase = QStringLiteral("https://tarvo.example/");
  config.developerSubtitle = {QStringLiteral("만든 사람"), QStringLiteral("Who made it")};
  return {.windowSize = kTallWindow,
          .locale = std::move(locale),
          .claims = std::move(claims),
          .overrides = {backendConfigProvider.overrideWithValue(std::make_shared<const BackendConfig>(config)),
                        firestoreClientsProvider.overrideWith([](Ref& ref) -> std::shared_ptr<FirestoreClients> {
                          // The clients are built from the authentication of the same container,
                          // so the page's cloud access follows the user whom the test signs in and
                          // out. Nothing is built until something reads the provider.
                          return testing::emulatorClients(ref.read(firebaseAuthProvider), kHomeProject);
                        })}};
}

// Brings the page up in a fixed order: token project, the test's own preparation, the gate, the
// location and then the page. A test asserts `page` before it goes on, since the constructor
// itself reports no failure to load.
struct Home {
  // `prepare` runs on the harness before the page loads.
  explicit Home(UiHarnessOptions options = homeOptions(), const std::function<void(UiHarness&)>& prepare = {})
      : ui(std::move(options)) {
    // Tokens have to name the same project as the Firestore clients, and this has to be set before
    // the page loads, because loading it may start sync at once.
    ui.auth().setTokenProject(kHomeProject);
    // An empty function is skipped. Whatever a test plants here, such as a database trigger, is in
    // place before the first download can run.
    if (prepare) prepare(ui);
    ui.container().setState(migrationGateReadyProvider, true);
    // The location is set by hand because the page is loaded directly by name. Tests that compare
    // `location()` or the depth of the stack start from this single entry.
    router().go(QStringLiteral("/home"));
    page = ui.loadPage(QStringLiteral("HomePage"));
    ui.runFor(50);  // a frame: the flows place their tiles
  }
  AppRouter& router() { return *ui.container().read(appRouterProvider); }
  // A missing item gives a marker text instead of a null dereference, so a failed comparison
  // prints which name was not found and the test runs on.
  QString text(const QString& name) {
    QQuickItem* item = ui.find(name);
    return item ? item->property("text").toString() : QStringLiteral("<missing %1>").arg(name);
  }
  // Asks whether the item exists, not whether it is visible. Where an item can exist and be
  // hidden, as with `homeLeading`, the tests also ask `isVisible()`.
  bool shown(const QString& name) { return ui.find(name) != nullptr; }
  // An index past the end gives null, so tests that walk through repeated items check their number
  // first.
  QQuickItem* nth(const QString& name, int index) {
    const QList<QQuickItem*> items = ui.findAll(name);
    return index < items.size() ? items.at(index) : nullptr;
  }

  UiHarness ui;
  QQuickItem* page = nullptr;
};

TEST(HomePageUiTest, TilesReplaceTheLocationAndSearchIsPushedOnTop) {
  Home home;
  ASSERT_TRUE(home.page);
  // QML reports broken bindings as warnings and carries on, so a page that loaded can still be
  // faulty. Joining the texts puts them all into the failure message.
  EXPECT_TRUE(home.ui.screen().warningTexts().isEmpty()) << home.ui.screen().warningTexts().join('\n').toStdString();

  // Search goes on top of home, and back returns.
  home.ui.click(home.ui.find("homeSearchButton"));
  EXPECT_EQ(home.router().location(), "/search");
  EXPECT_EQ(home.router().stack().size(), 2u);
  home.router().pop();
  EXPECT_EQ(home.router().location(), "/home");

  // The order is that of the tiles on the screen: entry i belongs to the tile that `nth` returns
  // for i. The count is asserted first, so no index in the loop reaches a null tile.
  const char* routes[] = {"/twelve-plan", "/cycle", "/daily", "/stats", "/review-week"};
  ASSERT_EQ(home.ui.findAll("navTile").size(), 5);
  for (int i = 0; i < 5; ++i) {
    SCOPED_TRACE(routes[i]);
    // The tile clicked in the round before replaced the location, so each round starts from /home
    // again. Without this a dead tile would still be caught by its route, but the stack check
    // would no longer start from home.
    home.router().go(QStringLiteral("/home"));
    home.ui.click(home.nth("navTile", i));
    EXPECT_EQ(home.router().location(), routes[i]);
    EXPECT_EQ(home.router().stack().size(), 1u) << "a tile replaces the location";
  }
}

// Once home's first frame is on screen the search's text index is built in the background, so that the first
// search does not have to read every text.
TEST(HomePageUiTest, AfterTheFirstFrameTheSearchIndexIsBuiltInTheBackground) {
  Home home;
  ASSERT_TRUE(home.page);
  // Read from the page's own container, so this is the repository whose index the page fills and
  // not a second one.
  const std::shared_ptr<PlannerRepositoryInterface> repository = home.ui.container().read(plannerRepositoryProvider);
  PlannerTextIndex* index = repository->textIndex();
  ASSERT_NE(index, nullptr);
  // The test makes no search, so the index can become ready only through work that the page
  // started itself. The wait lets the event loop run that work.
  EXPECT_TRUE(home.ui.waitFor([&] { return index->isReady(); }));
}

// The greeting and the account menu take the nickname of the user document once the profile has it.
TEST(HomePageUiTest, TheGreetingTakesTheStoredNickname) {
  UiHarnessOptions options = homeOptions();
  // A fresh id for each run keeps documents left on the emulator by an earlier run out of this
  // test.
  options.uid = QStringLiteral("nick-") + firestore::generateDocumentId();
  // Written and awaited before the page loads, so the profile finds the document at its first
  // read. The spaces around the name check that it is trimmed: "  Mina  " has to greet as "Mina".
  testing::await(testing::ownerClient(kHomeProject)
                     ->set(cloudlayout::userDocument(*options.uid), Json{{"displayName", "  Mina  "}}));
  Home home(options);
  ASSERT_TRUE(home.page);
  // The nickname arrives from the cloud some time after the page has loaded, hence the long limit.
  // Until then the greeting may show another name, which is why this waits for the full text and
  // not for the item.
  ASSERT_TRUE(home.ui.waitFor([&] { return home.text("heroGreeting") == "Rooting for your flow today, Mina"; }, 15000))
      << home.text("heroGreeting").toStdString();
  const QString email = home.ui.auth().currentUser()->email.value_or(QString());
  // The label joins the nickname and the address as "Mina(address)". The address is taken from the
  // signed-in user, so the check does not depend on what the harness gives to a custom uid.
  EXPECT_EQ(home.page->findChild<HomePageState*>()->accountLabel(), QStringLiteral("Mina(%1)").arg(email));
}

TEST(HomePageUiTest, TheLanguageToggleIsStoredAndEveryTextSwitches) {
  Home home;
  ASSERT_TRUE(home.page);
  EXPECT_EQ(home.text("homeLocaleFace"), "EN");
  EXPECT_EQ(home.text("heroGreeting"), "Rooting for your flow today, u1");
  EXPECT_EQ(home.text("footerTermsLink"), "Terms of Service");
  EXPECT_EQ(home.nth("navTile", 0)->property("label").toString(), "Tarvo Plan");

  home.ui.click(home.ui.find("homeLocaleToggle"));
  home.ui.settle();
  // The preference is checked together with the texts, because a switch that changed the screen
  // but was not stored would be lost at the next start. The texts checked come from different
  // places: greeting, footer, tile model and sample cards.
  EXPECT_EQ(home.ui.preferences().getString("app_locale"), std::optional<QString>("ko"));
  EXPECT_EQ(home.text("homeLocaleFace"), "한");
  EXPECT_EQ(home.text("heroGreeting"), "오늘의 기분 좋은 몰입을 응원해요, u1");
  EXPECT_EQ(home.text("footerTermsLink"), "이용약관");
  EXPECT_EQ(home.nth("navTile", 0)->property("label").toString(), "12주 전체 계획");
  EXPECT_EQ(home.nth("sampleCard", 1)->property("title").toString(), "학업 루틴");

  // The second click has to lead back to English, so the toggle alternates between two languages
  // and both ways are stored.
  home.ui.click(home.ui.find("homeLocaleToggle"));
  home.ui.settle();
  EXPECT_EQ(home.ui.preferences().getString("app_locale"), std::optional<QString>("en"));
  EXPECT_EQ(home.text("homeLocaleFace"), "EN");
}

TEST(HomePageUiTest, WhenTheCloudCannotBeSetUpEveryTextStillShowsInTheLanguageAndSwitches) {
  // The page's start stops at the sync it cannot make; what the screen shows must not depend on it.
  struct Case {
    const char* locale;
    const char* subtitle;
    const char* switchedSubtitle;
  };
  // Both directions are run, so a text that stays fixed in either language fails at the start or
  // after the switch. The subtitles are the pair from `homeOptions`, which shows that configured
  // texts follow the language too.
  const Case cases[] = {{"ko", "만든 사람", "Who made it"}, {"en", "Who made it", "만든 사람"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.locale);
    UiHarnessOptions options = homeOptions(c.locale);
    // `homeOptions` already overrides this provider. The test counts on the entry pushed later
    // taking effect, so that every read of the clients throws.
    options.overrides.push_back(firestoreClientsProvider.overrideWith([](Ref&) -> std::shared_ptr<FirestoreClients> {
      throw std::runtime_error("The cloud store cannot be set up.");
    }));
    Home home(std::move(options));
    ASSERT_TRUE(home.page);
    EXPECT_EQ(home.ui.find("developerLink")->property("subtitle").toString(), QString::fromUtf8(c.subtitle));
    EXPECT_EQ(home.text("homeLocaleFace"), std::string_view(c.locale) == "ko" ? "한" : "EN");

    home.ui.click(home.ui.find("homeLocaleToggle"));
    home.ui.settle();
    EXPECT_EQ(home.ui.find("developerLink")->property("subtitle").toString(), QString::fromUtf8(c.switchedSubtitle));
    // Asked at the end, so it covers the load as well as the switch: the failed sync must not
    // leave a binding that reads a missing value.
    EXPECT_EQ(home.ui.screen().warningTexts(), QStringList());
  }
}

TEST(HomePageUiTest, ThemeRowsSetAndStoreTheMode) {
  Home home;
  ASSERT_TRUE(home.page);
  struct Case {
    const char* row;
    const char* stored;
    const char* icon;
  };
  // Each row sets a mode different from that of the case before, so a row that did nothing would
  // leave the previous value stored and fail. The automatic mode is stored as "system", not under
  // the name of its row.
  const Case cases[] = {{"themeDarkRow", "dark", "dark_mode"},
                        {"themeAutoRow", "system", "brightness_auto"},
                        {"themeLightRow", "light", "light_mode"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.row);
    // Every case opens the menu anew, because choosing a row closes it.
    home.ui.click(home.ui.find("homeThemeButton"));
    ASSERT_TRUE(home.shown(c.row)) << "the menu is open";
    // A row acts at once, whatever the time since opening.
    home.ui.click(home.ui.find(c.row));
    home.ui.settle();
    // Any row would do as the sign of an open menu. The light row is asked for in all three cases,
    // whichever row was clicked.
    EXPECT_FALSE(home.shown("themeLightRow")) << "the row closed the menu";
    EXPECT_EQ(home.ui.preferences().getString("theme_mode"), std::optional<QString>(c.stored));
    // The button's icon shows the chosen mode, so "system" has an icon of its own instead of that
    // of the light or dark look it resolves to.
    EXPECT_EQ(home.ui.find("homeThemeIcon")->property("name").toString(), c.icon);
  }
}

TEST(HomePageUiTest, AnOpenMenuTakesEveryPressAndClosesOnlyAfterItsGuard) {
  Home home;
  ASSERT_TRUE(home.page);
  // The guard counts from this click. The clock moves only where the test advances it, so the
  // presses below come at exactly 0, 500 and 501 ms.
  home.ui.click(home.ui.find("homeAccountButton"));
  ASSERT_TRUE(home.shown("accountLabelRow"));
  EXPECT_EQ(home.ui.find("accountLabelRow")->property("text").toString(), "u1@example.org");

  // Presses outside the panel within the guard keep it open and reach nothing beneath.
  QQuickItem* tile = home.nth("navTile", 0);
  // The point is taken once and pressed in window coordinates, so each press goes to whatever lies
  // on top there: the menu's layer while it is open, the tile otherwise.
  const QPointF onTile = home.ui.toWindow(tile);
  home.ui.press(onTile);
  home.ui.release(onTile);
  EXPECT_TRUE(home.shown("accountLabelRow"));
  home.ui.clock().advance(500);
  home.ui.press(onTile);
  home.ui.release(onTile);
  EXPECT_TRUE(home.shown("accountLabelRow")) << "the layer closes only after more than 500 ms";
  // The point lies over the first tile, so a press that went through the layer would have moved
  // the router to /twelve-plan.
  EXPECT_EQ(home.router().location(), "/home");

  // The label row does nothing.
  home.ui.click(home.ui.find("accountLabelRow"));
  EXPECT_TRUE(home.shown("accountLabelRow"));

  // 500 + 1 = 501 ms since opening, the first moment at which a press on the layer closes the
  // menu.
  home.ui.clock().advance(1);
  home.ui.press(onTile);
  home.ui.release(onTile);
  EXPECT_FALSE(home.shown("accountLabelRow"));
  EXPECT_EQ(home.router().location(), "/home") << "the closing press does nothing else";

  // Account settings is pushed on top.
  home.ui.click(home.ui.find("homeAccountButton"));
  home.ui.click(home.ui.find("accountSettingsRow"));
  // The row was clicked right after opening with no time passed on the clock, so the guard holds
  // back presses on the layer but not the rows.
  EXPECT_FALSE(home.shown("accountLabelRow"));
  EXPECT_EQ(home.router().location(), "/account");
  EXPECT_EQ(home.router().stack().size(), 2u);
}

TEST(HomePageUiTest, SignOutGoesToTheGateOrReportsTheFailureInTheLanguage) {
  for (const char* locale : {"en", "ko"}) {
    SCOPED_TRACE(locale);
    Home home(homeOptions(locale));
    ASSERT_TRUE(home.page);
    // The first attempt is made to fail and the second to succeed in the same session, which also
    // shows that a failure leaves the page able to try again.
    home.ui.auth().failSignOutWith(QStringLiteral("network down"));
    home.ui.click(home.ui.find("homeAccountButton"));
    home.ui.click(home.ui.find("signOutRow"));
    const auto messages = home.ui.container().read(messageBarProvider);
    ASSERT_TRUE(home.ui.waitFor([&] { return messages->showing(); }));
    // The words before the colon follow the language, while the reason is passed on as the
    // authentication gave it: "network down" stays English in the Korean message.
    EXPECT_EQ(messages->text(), QString::fromUtf8(std::string_view(locale) == "en" ? "Sign out failed: network down"
                                                                                   : "로그아웃 실패: network down"));
    // A failed sign-out leaves both the session and the location as they were, so the user is not
    // put out of a session that still exists.
    EXPECT_TRUE(home.ui.auth().currentUser().has_value());
    EXPECT_EQ(home.router().location(), "/home");
    EXPECT_FALSE(home.shown("signOutRow")) << "the menu closed before signing out";

    // Clearing the failure lets the next attempt through. The menu has to be opened again, because
    // the first attempt closed it.
    home.ui.auth().failSignOutWith(std::nullopt);
    home.ui.click(home.ui.find("homeAccountButton"));
    home.ui.click(home.ui.find("signOutRow"));
    ASSERT_TRUE(home.ui.waitFor([&] { return !home.ui.auth().currentUser().has_value(); }));
    // Waited for apart from the sign-out, since the session may end before the router has moved.
    ASSERT_TRUE(home.ui.waitFor([&] { return home.router().location() != "/home"; }));
    // Compares the bottom of the stack and not the current location, because the gate may already
    // have led further by the time this is read.
    EXPECT_EQ(home.router().stack().front().location, "/") << "the gate (then the landing page) follows";
    // The constructor had set this to true, so sign-out has to put it back. Otherwise the next
    // user would start out as already past the gate.
    EXPECT_FALSE(home.ui.container().read(migrationGateReadyProvider));
  }
}

// A Google client that records its sign-out, or refuses it.
class SignOutRecordingGoogle final : public GoogleSignInClient {
 public:
  // Read when `signOut()` runs, so a test sets it before the click on the sign-out row.
  bool refuse = false;
  int signOuts = 0;
  std::optional<GoogleAccount> currentUser() const override { return std::nullopt; }
  QCoro::Task<std::optional<GoogleAccount>> signInSilently() override { co_return std::nullopt; }
  QCoro::Task<std::optional<GoogleAccount>> signIn() override { co_return std::nullopt; }
  QCoro::Task<bool> requestScopes(QStringList) override { co_return false; }
  QCoro::Task<std::optional<HttpHeaders>> authHeaders() override { co_return std::nullopt; }
  QCoro::Task<> signOut() override {
    // Counted before the possible refusal, so a refused attempt counts as well and the test can
    // expect 1 in both cases. The exception reaches the caller when it awaits the task.
    ++signOuts;
    if (refuse) throw std::runtime_error("keyring locked");
    co_return;
  }
};

TEST(HomePageUiTest, SignOutAlsoSignsTheGoogleClientOutAndGoesOnWhenThatFails) {
  for (const bool refuse : {false, true}) {
    SCOPED_TRACE(refuse ? "Google sign-out refused" : "Google signed out");
    // Created before the page, so that it is listening when sign-out writes its line.
    testing::LogCapture log;
    // The test keeps its own pointer to the concrete type to read the count afterwards. The
    // provider is handed the same object as the interface type it holds.
    auto google = std::make_shared<SignOutRecordingGoogle>();
    google->refuse = refuse;
    UiHarnessOptions options = homeOptions();
    options.overrides.push_back(
        sharedGoogleSignInProvider.overrideWithValue(std::shared_ptr<GoogleSignInClient>(google)));
    Home home(std::move(options));
    ASSERT_TRUE(home.page);
    home.ui.click(home.ui.find("homeAccountButton"));
    home.ui.click(home.ui.find("signOutRow"));
    // The wait is the same whether Google refused or not: the app's own session ends in both
    // cases.
    ASSERT_TRUE(home.ui.waitFor([&] { return !home.ui.auth().currentUser().has_value(); }));
    EXPECT_EQ(google->signOuts, 1);
    // A refusal leaves exactly one line, with the exception's text at its end. A normal sign-out
    // must leave none, hence the empty list.
    EXPECT_EQ(
        log.linesStartingWith(QStringLiteral("Google Sign-Out failed")),
        refuse ? QStringList{QStringLiteral("Google Sign-Out failed (non-blocking): keyring locked")} : QStringList());
  }
}

TEST(HomePageUiTest, ASampleAsksAnOrdinaryUserBeforeSigningOut) {
  for (const char* locale : {"en", "ko"}) {
    SCOPED_TRACE(locale);
    Home home(homeOptions(locale));
    ASSERT_TRUE(home.page);
    // The Korean samples use the same persona names with "kr-" in front, so the first card leads
    // to "developer" or "kr-developer".
    const QString persona = std::string_view(locale) == "en" ? "developer" : "kr-developer";

    home.ui.click(home.nth("sampleCard", 0));
    ASSERT_TRUE(home.ui.waitFor([&] { return home.shown("sampleCancelButton"); }));
    // A press outside does not dismiss it.
    home.ui.click(home.ui.find("homeSearchButton"));
    // The search button lies outside the dialog. Had the press gone through, the location would be
    // /search; had it dismissed the dialog, the Cancel button would be gone.
    EXPECT_TRUE(home.shown("sampleCancelButton"));
    EXPECT_EQ(home.router().location(), "/home");

    home.ui.click(home.ui.find("sampleCancelButton"));
    ASSERT_TRUE(home.ui.waitFor([&] { return !home.shown("sampleCancelButton"); }));
    // Lets pending work finish before the session is checked, so that a sign-out started by
    // mistake would have time to show.
    home.ui.settle();
    EXPECT_TRUE(home.ui.auth().currentUser().has_value()) << "Cancel keeps the session";
    EXPECT_EQ(home.router().location(), "/home");

    home.ui.click(home.nth("sampleCard", 0));
    ASSERT_TRUE(home.ui.waitFor([&] { return home.shown("sampleConfirmButton"); }));
    home.ui.click(home.ui.find("sampleConfirmButton"));
    ASSERT_TRUE(home.ui.waitFor([&] { return home.router().location().startsWith("/demo"); }));
    EXPECT_EQ(home.router().location(), "/demo?persona=" + persona);
    // Checked without a wait, so the session has to be over by the time the router reaches /demo.
    EXPECT_FALSE(home.ui.auth().currentUser().has_value());
  }
}

TEST(HomePageUiTest, ADemoAccountShowsItsMarkersAndSwitchesSamplesWithoutAsking) {
  // The token claim `demoReadOnly` alone makes this a demo account; the other options are those of
  // the ordinary tests.
  Home home(homeOptions(QStringLiteral("en"), Json{{"demoReadOnly", true}}));
  ASSERT_TRUE(home.page);
  // Both markers are waited for together, since they need not be there as soon as the page has
  // loaded.
  ASSERT_TRUE(home.ui.waitFor([&] { return home.shown("demoExitButton") && home.shown("demoModeBanner"); }));
  EXPECT_TRUE(home.ui.find("homeLeading")->isVisible());

  home.ui.click(home.nth("sampleCard", 2));
  ASSERT_TRUE(home.ui.waitFor([&] { return home.router().location().startsWith("/demo"); }));
  // Reaching /demo without a click on a confirm button already shows that nothing was asked. This
  // also rules out a dialog left open behind the new location.
  EXPECT_FALSE(home.shown("sampleConfirmButton"));
  EXPECT_EQ(home.router().location(), "/demo?persona=professional");

  // An ordinary account shows neither marker.
  Home ordinary;
  ASSERT_TRUE(ordinary.page);
  EXPECT_FALSE(ordinary.shown("demoExitButton"));
  EXPECT_FALSE(ordinary.shown("demoModeBanner"));
  // The slot of an ordinary account may be absent or exist hidden. Either passes; a visible one
  // fails.
  EXPECT_FALSE(ordinary.ui.find("homeLeading") && ordinary.ui.find("homeLeading")->isVisible());
}

TEST(HomePageUiTest, ADemoAccountsTitleStaysWholeBesideTheExitOnANarrowWindow) {
  struct Case {
    QSize window;
    bool labelShown;
  };
  // One window on each side of the bar width of 500 at which the label appears: 390 leaves the
  // arrow alone, 1280 has room for the label.
  for (const Case& c : {Case{QSize(390, 844), false}, Case{QSize(1280, 820), true}}) {
    SCOPED_TRACE(c.window.width());
    UiHarnessOptions options = homeOptions(QStringLiteral("ko"), Json{{"demoReadOnly", true}});
    options.windowSize = c.window;
    Home home(std::move(options));
    ASSERT_TRUE(home.page);
    ASSERT_TRUE(home.ui.waitFor([&] { return home.shown("demoExitButton"); }));
    // The exit control has just appeared and takes room in the bar, so a frame has to pass before
    // the widths are measured.
    home.ui.runFor(50);
    QQuickItem* title = home.ui.find("homeTitle");
    ASSERT_TRUE(title);
    // The implicit width holds a pixel of slack beyond the text's advance.
    EXPECT_GE(title->width(), title->implicitWidth() - 1) << "the whole of \"Tarvo Planner\" shows";
    QQuickItem* exit = home.ui.find("demoExitButton");
    // The right edge of the exit must not pass the left edge of the title. Both are mapped to the
    // scene because the items' own coordinates are relative to their parents.
    EXPECT_LE(exit->mapToScene(QPointF(exit->width(), 0)).x(), title->mapToScene(QPointF(0, 0)).x());
    EXPECT_EQ(home.shown("demoExitLabel"), c.labelShown);

    // The arrow alone still leads out of demo mode.
    home.ui.click(exit);
    ASSERT_TRUE(home.ui.waitFor([&] { return home.shown("demoExitKeep"); }));
    home.ui.click(home.ui.find("demoExitKeep"));
    EXPECT_TRUE(home.ui.waitFor([&] { return !home.shown("demoExitKeep"); }));
    // The exit asks before it acts, and choosing to stay closes the dialog with the session still
    // there.
    EXPECT_TRUE(home.ui.auth().currentUser().has_value());
  }
}

TEST(HomePageUiTest, TheReconnectBannerFollowsItsFlag) {
  Home home;
  ASSERT_TRUE(home.page);
  EXPECT_FALSE(home.shown("googleCalendarReconnectBanner"));
  // The page watches this provider, so setting the flag is enough and no calendar call has to fail
  // first.
  home.ui.container().setState(googleCalendarNeedsReconnectProvider, true);
  ASSERT_TRUE(home.ui.waitFor([&] { return home.shown("googleCalendarReconnectBanner"); }));
  home.ui.click(home.ui.find("reconnectButton"));
  EXPECT_EQ(home.router().location(), "/integrations");
  // Reconnecting was pushed on top of home, so `pop()` returns. The visit itself does not clear
  // the flag; the next line does, and the banner has to follow.
  home.router().pop();
  home.ui.container().setState(googleCalendarNeedsReconnectProvider, false);
  ASSERT_TRUE(home.ui.waitFor([&] { return !home.shown("googleCalendarReconnectBanner"); }));
}

TEST(HomePageUiTest, TheSyncErrorBannerShowsAFailedDownloadAndLeavesOnceARetrySucceeds) {
  struct Case {
    const char* locale;
    const char* atStart;     // the banner's text after the start's download
    const char* afterRetry;  // after a retry that failed again
  };
  // In English the start's text ends with advice that the retry's text lacks, so the two show
  // which attempt the banner speaks of. Korean uses one fixed text for both.
  const Case cases[] = {
      {"en",
       "Cloud data exists but local planner rows are still empty after download. Retry sync repair before opening "
       "planner.",
       "Cloud data exists but local planner rows are still empty after download."},
      {"ko", "클라우드 데이터를 이 기기에 내려받지 못했습니다. 빈 플래너를 열기 전에 다시 동기화하세요.",
       "클라우드 데이터를 이 기기에 내려받지 못했습니다. 빈 플래너를 열기 전에 다시 동기화하세요."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.locale);
    // The user's cloud holds two blocks; the local store loses what the download writes, so the check after
    // the download refuses to open an empty planner.
    const QString uid = QStringLiteral("home") + firestore::generateDocumentId();
    firestore::WriteBatch batch;
    for (const char* id : {"b1", "b2"})
      batch.set(cloudlayout::timeBlockDocument(uid, QString::fromLatin1(id)),
                testing::fullBlockDocument(QString::fromLatin1(id), QStringLiteral("cloud"), 1774857600000));
    // The blocks are committed in one batch before the page exists, so the start's download meets
    // both.
    testing::await(testing::ownerClient(kHomeProject)->commit(std::move(batch)));
    UiHarnessOptions options = homeOptions(c.locale);
    options.uid = uid;
    // The trigger deletes every row right after its insert. The download's writes therefore
    // succeed without an error while the table stays empty, which is the state the check has to
    // notice.
    Home home(std::move(options), [](UiHarness& ui) {
      testing::await(ui.database().run([](SqlSession& session) {
        session.execute(
            QStringLiteral("CREATE TRIGGER lose AFTER INSERT ON local_time_blocks BEGIN "
                           "DELETE FROM local_time_blocks WHERE id = NEW.id; END"));
      }));
    });
    ASSERT_TRUE(home.page);
    ASSERT_TRUE(home.ui.waitFor([&] { return home.shown("syncErrorBanner"); }, 20000));
    EXPECT_EQ(home.text("syncErrorText"), QString::fromUtf8(c.atStart));

    // A retry that fails again brings the banner back with the retry's text.
    const auto state = [&] { return home.ui.container().read(syncProvider); };
    home.ui.click(home.ui.find("syncRetryButton"));
    // The state is still `error` from the attempt before. Without first waiting for `downloading`,
    // the next wait would be met at once by the old error and the retry would go untested.
    ASSERT_TRUE(home.ui.waitFor([&] { return state().status == SyncStatus::downloading; }, 20000));
    ASSERT_TRUE(home.ui.waitFor([&] { return state().status == SyncStatus::error; }, 20000));
    ASSERT_TRUE(home.ui.waitFor([&] { return home.shown("syncErrorBanner"); }));
    EXPECT_EQ(home.text("syncErrorText"), QString::fromUtf8(c.afterRetry));

    // Once the store keeps the rows, a retry brings them down, real-time sync runs and the banner leaves.
    testing::await(
        home.ui.database().run([](SqlSession& session) { session.execute(QStringLiteral("DROP TRIGGER lose")); }));
    home.ui.click(home.ui.find("syncRetryButton"));
    ASSERT_TRUE(home.ui.waitFor([&] { return state().status == SyncStatus::syncing; }, 20000));
    home.ui.settle();
    EXPECT_FALSE(home.shown("syncErrorBanner"));
    // Read from the database file itself, so the two blocks are known to be stored and not merely
    // reported as synced.
    EXPECT_EQ(home.ui.file().rows("SELECT id FROM local_time_blocks ORDER BY id").size(), 2);
  }
}

TEST(HomePageUiTest, GuideLinksOpenTheViewerOnTheWebsitePageOfLanguageAndTheme) {
  struct Case {
    const char* locale;
    bool dark;
    const char* link;
    const char* url;
    const char* title;
  };
  // Language and theme vary independently, and the two pages name their files differently: the
  // manual has a suffix in both languages, while the developer page has "_en" in English and none
  // in Korean.
  const Case cases[] = {
      {"en", true, "manualLink", "https://tarvo.example/manual_en.html?theme=dark", "UserGuide"},
      {"ko", false, "manualLink", "https://tarvo.example/manual_ko.html?theme=light", "유저가이드"},
      {"ko", true, "developerLink", "https://tarvo.example/developer.html?theme=dark", "개발자 페이지"},
      {"en", false, "developerLink", "https://tarvo.example/developer_en.html?theme=light", "About Developer"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.link) + " " + c.locale);
    UiHarnessOptions options = homeOptions(c.locale);
    // Set before the page is built, since the theme goes into the address as its `theme` parameter
    // when the link is clicked.
    options.dark = c.dark;
    Home home(std::move(options));
    ASSERT_TRUE(home.page);
    if (std::string_view(c.link) == "developerLink")
      EXPECT_EQ(home.ui.find(c.link)->property("subtitle").toString(),
                std::string_view(c.locale) == "ko" ? "만든 사람" : "Who made it");
    home.ui.click(home.ui.find(c.link));
    // The check stops at what the router was given, the component and its parameters, so no
    // website has to answer.
    const RouterPage* top = home.router().top();
    ASSERT_TRUE(top);
    EXPECT_EQ(top->component, "LegalPage");
    EXPECT_EQ(top->params.value("url").toString(), c.url);
    EXPECT_EQ(top->params.value("title").toString(), QString::fromUtf8(c.title));
  }
}

TEST(HomePageUiTest, GridAndCardsTakeTheirWidthsFromTheList) {
  struct Case {
    QSize window;
    int tilesInFirstRow;
    int stepsInFirstRow;
  };
  // Five is the whole set of tiles, so the wide window holds them in one row. At 420 the tiles
  // stand two to a row and the steps one, which makes the page longer, hence the greater height.
  const Case cases[] = {{{1280, 2400}, 5, 3}, {{420, 4000}, 2, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.window.width());
    UiHarnessOptions options = homeOptions();
    options.windowSize = c.window;
    Home home(std::move(options));
    ASSERT_TRUE(home.page);
    // Counts the items at the height of the first one. With no items the loop does not run and the
    // result is 0, which fails against each expected number.
    auto firstRow = [&](const QString& name) {
      const QList<QQuickItem*> items = home.ui.findAll(name);
      int n = 0;
      // `qFuzzyCompare` compares relative to the size of the values and is of no use near zero.
      // The first row may lie at y = 0, so 1 is added to both sides.
      for (QQuickItem* item : items) n += qFuzzyCompare(item->y() + 1, items.first()->y() + 1) ? 1 : 0;
      return n;
    };
    EXPECT_EQ(firstRow("navTile"), c.tilesInFirstRow);
    EXPECT_EQ(firstRow("stepTile"), c.stepsInFirstRow);
    for (QQuickItem* item : home.ui.findAll("navTile")) EXPECT_LE(item->width(), 200.0);
  }
}

}  // namespace
}  // namespace tarvo
