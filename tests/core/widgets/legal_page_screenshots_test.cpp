// The page viewer in every look (support/screenshots.h), showing the user guide that the local backend's
// stand-in serves (its own page files, from a loopback web server), as the home screen opens it: the page of the
// language, with the theme of the moment.

#include "tarvo_test_paths.h"
#include "core/locale/locale_provider.h"
#include "core/theme/theme_mode_provider.h"
#include "platform/backend_config_provider.h"
#include "support/loopback_web_server.h"
#include "support/screenshots.h"
#include "widget_scene.h"

#include <gtest/gtest.h>

#include <QFile>

namespace tarvo {
namespace {

using testing::LoopbackWebServer;
using testing::UiHarness;
using testing::UiHarnessOptions;

// The web engine starts processes of its own; on a busy machine its first page takes many seconds.
constexpr int kWebWaitMs = 60000;

TEST(LegalPageScreenshots, TheUserGuideOfTheStandIn) {
  LoopbackWebServer site;
  for (const char* name : {"manual_en.html", "manual_ko.html"}) {
    QFile file(QStringLiteral(TARVO_SOURCE_DIR "/tools/backend-standin/website/") + QString::fromLatin1(name));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << name;
    site.setPage(QStringLiteral("/site/") + QString::fromLatin1(name),
                 {200, "text/html; charset=utf-8", file.readAll()});
  }
  BackendConfig config;
  config.websiteBase = site.url(QStringLiteral("/site/")).toString();
  const UiHarnessOptions options{
      .overrides = {backendConfigProvider.overrideWithValue(std::make_shared<const BackendConfig>(config))}};
  testing::shootEveryLook(QStringLiteral("viewer-user-guide"), options, [&](UiHarness& ui) {
    const bool korean = ui.container().read(localeProvider) == QStringLiteral("ko");
    const bool dark = ui.container().read(themeModeProvider) == ThemeMode::dark;
    const QString address =
        config.websiteBase + (korean ? "manual_ko.html" : "manual_en.html") + "?theme=" + (dark ? "dark" : "light");
    ASSERT_TRUE(ui.loadPage(
        QStringLiteral("LegalPage"),
        {{"url", address}, {"title", korean ? QStringLiteral("유저가이드") : QStringLiteral("UserGuide")}}));
    QQuickItem* web = nullptr;
    ASSERT_TRUE(ui.waitFor(
        [&] {
          return (web = testing::webViewBelow(ui.window()->contentItem())) && !web->property("loading").toBool() &&
                 web->property("title").toString().startsWith(QStringLiteral("Tarvo Planner"));
        },
        kWebWaitMs))
        << "the stand-in's page is shown";
    ui.runFor(500);  // the page's first paint
  });
}

}  // namespace
}  // namespace tarvo
