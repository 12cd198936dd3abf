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

#include <functional>

namespace tarvo::testing {

void shootEveryLook(const QString& name, const UiHarnessOptions& base, const std::function<void(UiHarness&)>& render);

}  // namespace tarvo::testing
