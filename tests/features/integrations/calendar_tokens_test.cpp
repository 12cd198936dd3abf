// The calendar export's Google tokens, through the real desktop Google sign-in and the Google stand-in on a
// loopback port, over a real SQLite file: an access token that runs out during a flush is refreshed on the
// way and asks the user nothing; a token Google refuses early, or consent taken back, stops the flush and
// shows the reconnect banner on the home screen, whose button leads to the integrations screen, where
// "Reconnect" goes through the consent page (a test browser) and the kept rows reach the calendar. No log
// line holds a token, a code or an Authorization header.

#include "core/auth/desktop_google_sign_in.h"
#include "core/composition/planner_repository_provider.h"
#include "core/external_sync/google_calendar_providers.h"
#include "core/pages/app_routes.h"
#include "core/sync/migration_gate_ready_provider.h"
#include "data/repositories/local_planner_repository.h"
#include "platform/backend_config_provider.h"
#include "platform/firebase/http_json.h"

#include "core/external_sync/calendar_test_env.h"
#include "support/consent_browser.h"
#include "support/log_capture.h"
#include "support/ui_harness.h"

#include <gtest/gtest.h>

#include <QNetworkAccessManager>
#include <QRegularExpression>

namespace tarvo {
namespace {

using testing::await;
using testing::UiHarness;
using testing::UiHarnessOptions;

const QDateTime kNow(QDate(2026, 3, 30), QTime(9, 0));
const QString kEmail = QStringLiteral("planner-user@example.com");

// Home and the integrations screen for user u1 (local-first, export switched on), whose Google client is
// the desktop sign-in against the stand-in, its browser a test client answering the consent page.
struct TokenFlow {
  TokenFlow()
      : config(configFor(google)),
        signIn(std::make_shared<DesktopGoogleSignIn>(signInOptions(*config, browser))),
        ui(UiHarnessOptions{
            .now = kNow,
            .windowSize = QSize(1100, 1400),
            .overrides = {backendConfigProvider.overrideWithValue(config),
                          sharedGoogleSignInProvider.overrideWith(
                              [this](Ref&) -> std::shared_ptr<GoogleSignInClient> { return signIn; })}}) {
    ui.preferences().setBool(QStringLiteral("is_local_first_user_u1"), true);
    ui.preferences().setBool(googleCalendarConnectedKeyForUid(QStringLiteral("u1")), true);
    ui.container().setState(googleCalendarConnectedProvider, true);
  }

  static std::shared_ptr<const BackendConfig> configFor(const testing::LoopbackGoogle& google) {
    BackendConfig c;
    c.websiteBase = QStringLiteral("https://tarvo.example/");
    c.googleStandinHost = google.host();
    return std::make_shared<const BackendConfig>(c);
  }
  static DesktopGoogleSignIn::Options signInOptions(const BackendConfig& config,
                                                    std::shared_ptr<testing::ConsentBrowser> browser) {
    DesktopGoogleSignIn::Options o =
        DesktopGoogleSignIn::optionsFor(config, std::make_shared<InMemorySecretStore>(), std::move(browser));
    // Renewed a second before it runs out: the stand-in's tokens here live two seconds.
    o.expiryMargin = std::chrono::seconds(1);
    return o;
  }

  // An admin call of the stand-in (outage, token lifetime, expired tokens, revoked consent).
  void admin(const QString& action, const Json& body) {
    QNetworkRequest request(QUrl(QStringLiteral("http://%1/google-admin/%2").arg(google.host(), action)));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    ASSERT_EQ(
        await(httpPost(network, request, QByteArray::fromStdString(body.dump()), std::chrono::seconds(10))).status,
        200);
  }
  // Signed in to Google with calendar access, as the switch's connect does (two consent pages).
  void connectGoogle() {
    ASSERT_TRUE(await(ui.container().read(googleCalendarAdapterProvider)->connect()));
    codes << browser->code;
  }
  void queueBlocks(int count) {
    const auto local =
        std::dynamic_pointer_cast<LocalPlannerRepository>(ui.container().read(localPlannerRepositoryProvider));
    ASSERT_TRUE(local);
    for (int i = 0; i < count; ++i) {
      const QDateTime start = kNow.addDays(1).addSecs(i * 3600);
      const QString id = await(local->insertTimeBlock(QStringLiteral("Block %1").arg(i), QStringLiteral("growth"),
                                                      start, start.addSecs(1800), 2));
      await(ui.container().read(externalSyncQueueStoreProvider)->enqueue(id, kNow.addSecs(i), "upsert"));
    }
  }
  void flush() { await(ui.container().read(googleCalendarQueueFlushProvider)()); }
  // Past the migration gate (the planner's routes are open; sync starts and fails: there is no cloud store).
  void openHome() {
    ui.container().setState(migrationGateReadyProvider, true);
    ui.container().read(appRouterProvider)->go(QStringLiteral("/home"));
    ASSERT_TRUE(ui.loadPage(QStringLiteral("HomePage")));
    ui.runFor(50);
  }
  bool bannerShown() { return ui.find(QStringLiteral("googleCalendarReconnectBanner")) != nullptr; }
  QStringList queueAttempts() {
    QStringList out;
    for (const QStringList& r : ui.file().rows("SELECT t.title, q.attempts FROM local_external_sync_queue q "
                                               "JOIN local_time_blocks t ON t.id = q.block_id ORDER BY q.enqueued_at"))
      out << r.join('|');
    return out;
  }
  int liveEvents() { return int(google.google.liveEvents(kEmail).size()); }
  int requestsTo(const QString& path, int status = 0) {
    int n = 0;
    for (const Json& e : google.google.requestLog()) {
      if (toQ(e.value("path", std::string())).startsWith(path) && (status == 0 || e.value("status", 0) == status)) ++n;
    }
    return n;
  }
  // No line holds an Authorization header, a token or a code (the stand-in makes them of 32 hex digits).
  void expectNoSecretIn(const QStringList& lines) {
    static const QRegularExpression longWord(QStringLiteral("[0-9a-fA-F]{32}"));
    for (const QString& line : lines) {
      EXPECT_FALSE(line.contains(QStringLiteral("Authorization"), Qt::CaseInsensitive)) << line.toStdString();
      EXPECT_FALSE(line.contains(QStringLiteral("Bearer"))) << line.toStdString();
      EXPECT_FALSE(line.contains(longWord)) << line.toStdString();
      for (const QString& code : codes) EXPECT_FALSE(!code.isEmpty() && line.contains(code)) << line.toStdString();
    }
  }

  testing::LoopbackGoogle google;
  std::shared_ptr<testing::ConsentBrowser> browser = std::make_shared<testing::ConsentBrowser>();
  std::shared_ptr<const BackendConfig> config;
  std::shared_ptr<DesktopGoogleSignIn> signIn;
  QNetworkAccessManager network;
  QStringList codes;
  UiHarness ui;
};

TEST(CalendarTokens, ATokenRunningOutDuringAFlushIsRenewedWithoutTheBanner) {
  TokenFlow f;
  f.admin(QStringLiteral("token-lifetime"), {{"seconds", 2}});
  testing::LogCapture logs;
  f.connectGoogle();
  // Eight rows a quarter of a second apart: the flush outlives the first token.
  f.queueBlocks(8);
  f.openHome();
  const int tokenRequests = f.requestsTo(QStringLiteral("/token"));
  f.flush();
  EXPECT_GT(f.requestsTo(QStringLiteral("/token")), tokenRequests) << "the token was renewed during the flush";
  EXPECT_EQ(f.requestsTo(QStringLiteral("/calendar/"), 401), 0);
  EXPECT_EQ(f.liveEvents(), 8);
  EXPECT_TRUE(f.queueAttempts().isEmpty());
  EXPECT_FALSE(f.ui.container().read(googleCalendarNeedsReconnectProvider));
  EXPECT_EQ(f.ui.preferences().getBool(QStringLiteral("google_calendar_needs_reconnect_u1")).value_or(false), false);
  f.ui.runFor(50);
  EXPECT_FALSE(f.bannerShown());
  f.expectNoSecretIn(logs.lines());
}

TEST(CalendarTokens, RefusedAccessShowsTheBannerAndItsReconnectWritesTheKeptRows) {
  for (const char* refusal : {"expire-tokens", "revoke-consent"}) {
    SCOPED_TRACE(refusal);
    TokenFlow f;
    testing::LogCapture logs;
    f.connectGoogle();
    f.queueBlocks(3);
    f.openHome();
    EXPECT_FALSE(f.bannerShown());

    // Google refuses the token it gave: the flush stops at the first row and the banner comes.
    f.admin(QString::fromLatin1(refusal), {{"email", toStd(kEmail)}});
    f.flush();
    EXPECT_EQ(f.queueAttempts(), (QStringList{"Block 0|1", "Block 1|0", "Block 2|0"}));
    EXPECT_EQ(f.liveEvents(), 0);
    EXPECT_EQ(f.ui.preferences().getBool(QStringLiteral("google_calendar_needs_reconnect_u1")), true);
    ASSERT_TRUE(f.ui.waitFor([&] { return f.bannerShown(); }));

    // The banner's button opens the integrations screen, whose switch still shows the export on.
    f.ui.click(f.ui.find(QStringLiteral("reconnectButton")));
    EXPECT_EQ(f.ui.container().read(appRouterProvider)->location(), QStringLiteral("/integrations"));
    ASSERT_TRUE(f.ui.loadPage(QStringLiteral("IntegrationsSettingsPage")));
    ASSERT_TRUE(f.ui.waitFor([&] { return f.ui.find(QStringLiteral("googleCalendarReconnectButton")) != nullptr; }));
    EXPECT_TRUE(f.ui.find(QStringLiteral("googleCalendarSwitch"))->property("checked").toBool());

    // Reconnect: the consent page once more, then the kept rows are written, each once.
    const int opened = int(f.browser->opened.size());
    f.ui.click(f.ui.find(QStringLiteral("googleCalendarReconnectButton")));
    ASSERT_TRUE(f.ui.waitFor([&] { return f.queueAttempts().isEmpty(); }, 15000));
    f.codes << f.browser->code;
    EXPECT_EQ(f.browser->opened.size(), opened + 1);
    EXPECT_EQ(f.liveEvents(), 3);
    EXPECT_FALSE(f.ui.container().read(googleCalendarNeedsReconnectProvider));
    EXPECT_EQ(f.ui.preferences().getBool(QStringLiteral("google_calendar_needs_reconnect_u1")), false);
    ASSERT_TRUE(f.ui.waitFor([&] { return f.ui.find(QStringLiteral("googleCalendarReconnectButton")) == nullptr; }));
    EXPECT_TRUE(f.ui.find(QStringLiteral("googleCalendarSwitch"))->property("checked").toBool());

    // Back home: no banner.
    f.ui.container().read(appRouterProvider)->pop();
    EXPECT_EQ(f.ui.container().read(appRouterProvider)->location(), QStringLiteral("/home"));
    ASSERT_TRUE(f.ui.loadPage(QStringLiteral("HomePage")));
    f.ui.runFor(50);
    EXPECT_FALSE(f.bannerShown());
    f.expectNoSecretIn(logs.lines());
  }
}

}  // namespace
}  // namespace tarvo
