// Pictures of the home screen in every look: plain, with the reconnect banner, with the sync error banner,
// and with each menu open.

#include "core/external_sync/google_calendar_providers.h"
#include "core/pages/app_routes.h"
#include "core/sync/migration_gate_ready_provider.h"
#include "platform/backend_config_provider.h"
#include "support/screenshots.h"

#include <gtest/gtest.h>

namespace tarvo {
namespace {

using testing::UiHarness;
using testing::UiHarnessOptions;

UiHarnessOptions homeOptions() {
  BackendConfig config;
  config.websiteBase = QStringLiteral("https://tarvo.example/");
  config.developerSubtitle = {QStringLiteral("만든 사람"), QStringLiteral("Who made it")};
  return {.overrides = {backendConfigProvider.overrideWithValue(std::make_shared<const BackendConfig>(config))}};
}

// The gate stays closed, so sync does not start (these pictures have no cloud store).
void openHome(UiHarness& ui) {
  ui.container().read(appRouterProvider)->go(QStringLiteral("/home"));
  ASSERT_TRUE(ui.loadPage(QStringLiteral("HomePage")));
  ui.runFor(50);
}

TEST(HomeScreenshots, PlainWithTheBannerAndWithEachMenuOpen) {
  testing::shootEveryLook(QStringLiteral("home"), homeOptions(), openHome);
  testing::shootEveryLook(QStringLiteral("home-reconnect"), homeOptions(), [](UiHarness& ui) {
    openHome(ui);
    ui.container().setState(googleCalendarNeedsReconnectProvider, true);
    ASSERT_TRUE(ui.waitFor([&] { return ui.find(QStringLiteral("googleCalendarReconnectBanner")) != nullptr; }));
  });
  // Past the gate, sync starts and fails: the harness has no cloud store.
  testing::shootEveryLook(QStringLiteral("home-sync-error"), homeOptions(), [](UiHarness& ui) {
    ui.container().setState(migrationGateReadyProvider, true);
    openHome(ui);
    ASSERT_TRUE(ui.waitFor([&] { return ui.find(QStringLiteral("syncErrorBanner")) != nullptr; }));
  });
  struct Menu {
    const char* button;
    const char* row;  // a row of the open menu
  };
  for (const Menu menu : {Menu{"homeThemeButton", "themeDarkRow"}, Menu{"homeAccountButton", "accountSettingsRow"}}) {
    testing::shootEveryLook(QStringLiteral("home-") + QString::fromLatin1(menu.button), homeOptions(),
                            [&](UiHarness& ui) {
                              openHome(ui);
                              QQuickItem* button = ui.find(QString::fromLatin1(menu.button));
                              ASSERT_TRUE(button);
                              ui.click(button);
                              ASSERT_TRUE(ui.waitFor([&] { return ui.find(QString::fromLatin1(menu.row)) != nullptr; }))
                                  << "the menu is open";
                              ui.runFor(300);  // the menu's opening transition
                            });
  }
}

}  // namespace
}  // namespace tarvo
