#pragma once

#include "support/ui_harness.h"

#include <QQuickItem>

namespace tarvo::testing {

// The landing page makes the sections below its hero after its first frame, a piece at a time between frames,
// so they show up in the scene before they are whole. True once all of them are made, shown and laid out below
// the hero (the page can be scrolled to them).
inline bool landingSectionsMade(UiHarness& ui) {
  const QQuickItem* sections = ui.find(QStringLiteral("landingLowerSections"));
  const QQuickItem* scroll = ui.find(QStringLiteral("landingScroll"));
  return sections && scroll && sections->property("status").toInt() == 1 /* Loader.Ready */ && sections->height() > 0 &&
         sections->y() > 0 && scroll->property("contentHeight").toReal() >= sections->y() + sections->height();
}

}  // namespace tarvo::testing
