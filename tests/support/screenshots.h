#pragma once

// Pictures of a screen in every look a user can give it: light and dark, a large and a narrow window,
// English and Korean. Each look gets a fresh UiHarness; the picture is saved as
// <folder>/<name>-<light|dark>-<width>x<height>-<locale>.png, where the folder is $TARVO_SCREENSHOT_DIR when
// set (run under Xvfb with QT_QPA_PLATFORM=xcb to see the style's effects), else a temporary folder. A QML
// warning while rendering fails the test.
//
//   shootEveryLook("search-results", {}, [](UiHarness& ui) { ui.loadPage("SearchPage", {{"q", "gym"}}); ... });

#include "support/ui_harness.h"

#include <QString>

#include <QSize>

#include <functional>
#include <vector>

namespace tarvo::testing {

struct ScreenLook {
  bool dark = false;
  QSize size;
  QString locale;
};

// Light and dark, 1280x820 and 420x860, English and Korean.
std::vector<ScreenLook> everyLook();
// What a visitor of the landing page and the demo sees: Korean at 390x844, 1366x768 and 1920x1080, English at
// the first two, each light and dark.
std::vector<ScreenLook> visitorLooks();

void shootLooks(const QString& name, const UiHarnessOptions& base, const std::vector<ScreenLook>& looks,
                const std::function<void(UiHarness&)>& render);
void shootEveryLook(const QString& name, const UiHarnessOptions& base, const std::function<void(UiHarness&)>& render);

}  // namespace tarvo::testing
