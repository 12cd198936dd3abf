/*
 * Renders a screen once for each look in a list and saves every picture as a PNG. The lists come
 * from nested loops, and shootLooks() gives each entry a new harness, runs the caller's render
 * step, lets animations run out and grabs the window. A fatal failure ends the remaining looks,
 * while a failed save or a QML warning is recorded and the next look still runs.
 */
#include "support/screenshots.h"

#include "support/qt_printers.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QTemporaryDir>

namespace tarvo::testing {
namespace {

QString folder() {
  const QString dir = qEnvironmentVariable("TARVO_SCREENSHOT_DIR");
  if (!dir.isEmpty()) {
    QDir().mkpath(dir);
    return dir;
  }
  // Static, so all pictures of one process share the folder, which is deleted when the process
  // exits.
  static QTemporaryDir temp;
  return temp.path();
}

}  // namespace

std::vector<ScreenLook> everyLook() {
  std::vector<ScreenLook> looks;
  // 2 themes x 2 sizes x 2 locales make 8 looks, the light 1280x820 English one first.
  for (const bool dark : {false, true}) {
    for (const QSize size : {QSize(1280, 820), QSize(420, 860)}) {
      for (const QString& locale : {QStringLiteral("en"), QStringLiteral("ko")}) looks.push_back({dark, size, locale});
    }
  }
  return looks;
}

std::vector<ScreenLook> visitorLooks() {
  std::vector<ScreenLook> looks;
  // Each theme has 3 Korean and 2 English looks, 10 in all.
  for (const bool dark : {false, true}) {
    for (const QSize size : {QSize(390, 844), QSize(1366, 768), QSize(1920, 1080)})
      looks.push_back({dark, size, QStringLiteral("ko")});
    for (const QSize size : {QSize(390, 844), QSize(1366, 768)}) looks.push_back({dark, size, QStringLiteral("en")});
  }
  return looks;
}

void shootLooks(const QString& name, const UiHarnessOptions& base, const std::vector<ScreenLook>& looks,
                const std::function<void(UiHarness&)>& render) {
  for (const ScreenLook& look : looks) {
    // A fresh copy per look; the theme, window size and locale set in `base` are overwritten,
    // everything else in it is kept.
    UiHarnessOptions options = base;
    options.dark = look.dark;
    options.windowSize = look.size;
    options.locale = look.locale;
    UiHarness ui(options);
    // For example "<folder>/search-results-dark-420x860-ko.png".
    const QString file = QStringLiteral("%1/%2-%3-%4x%5-%6.png")
                             .arg(folder(), name, look.dark ? QStringLiteral("dark") : QStringLiteral("light"))
                             .arg(look.size.width())
                             .arg(look.size.height())
                             .arg(look.locale);
    SCOPED_TRACE(file.toStdString());
    render(ui);
    // An ASSERT inside render() only leaves render(), so without this check a half-built screen
    // would be pictured.
    if (::testing::Test::HasFatalFailure()) return;
    ui.runFor(400);  // animations settle
    const QImage image = ui.view().grabWindow();
    ASSERT_FALSE(image.isNull());
    EXPECT_TRUE(image.save(file));
    EXPECT_EQ(ui.screen().warningTexts(), QStringList());
  }
}

void shootEveryLook(const QString& name, const UiHarnessOptions& base, const std::function<void(UiHarness&)>& render) {
  shootLooks(name, base, everyLook(), render);
}

}  // namespace tarvo::testing
