#pragma once

#include "support/ui_harness.h"

#include <QQuickItem>

namespace tarvo::testing {

// The landing page makes the sections below its hero after its first frame, a piece at a time between frames,
// so they show up in the scene before they are whole. True once all of them are made.
inline bool landingSectionsMade(UiHarness& ui) {
  const QQuickItem* sections = ui.find(QStringLiteral("landingLowerSections"));
  return sections && sections->property("status").toInt() == 1;  // Loader.Ready
}

}  // namespace tarvo::testing
