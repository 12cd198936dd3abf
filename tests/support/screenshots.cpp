#include "support/screenshots.h"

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
  static QTemporaryDir temp;
  return temp.path();
}

}  // namespace

void shootEveryLook(const QString& name, const UiHarnessOptions& base, const std::function<void(UiHarness&)>& render) {
  for (const bool dark : {false, true}) {
    for (const QSize size : {QSize(1280, 820), QSize(420, 860)}) {
      for (const QString& locale : {QStringLiteral("en"), QStringLiteral("ko")}) {
        UiHarnessOptions options = base;
        options.dark = dark;
        options.windowSize = size;
        options.locale = locale;
        UiHarness ui(options);
        const QString file = QStringLiteral("%1/%2-%3-%4x%5-%6.png")
                                 .arg(folder(), name, dark ? QStringLiteral("dark") : QStringLiteral("light"))
                                 .arg(size.width())
                                 .arg(size.height())
                                 .arg(locale);
        SCOPED_TRACE(file.toStdString());
        render(ui);
        if (::testing::Test::HasFatalFailure()) return;
        ui.runFor(400);  // animations settle
        const QImage image = ui.view().grabWindow();
        ASSERT_FALSE(image.isNull());
        EXPECT_TRUE(image.save(file));
        EXPECT_EQ(ui.screen().warningTexts(), QStringList());
      }
    }
  }
}

}  // namespace tarvo::testing
