#pragma once

// What the window last presented: the next frame is drawn as the scene graph's renderer would draw it
// anyway (only what it takes to be changed), then read back from the window's surface. Unlike
// QQuickWindow::grabWindow(), which redraws the whole scene, this shows what a user sees, stale parts
// included.

#include <QImage>
#include <QRect>

namespace tarvo::testing {

class UiHarness;

QImage presentedFrame(UiHarness& ui);
// The whole scene drawn afresh (nothing kept from earlier frames), for comparison with what was presented.
QImage fullyRedrawnFrame(UiHarness& ui);
// The share of pixels in which two pictures of the same size differ (1 when their sizes differ).
double differingShare(const QImage& a, const QImage& b);
// The smallest rectangle holding every pixel in which they differ (empty when none, or sizes differ).
QRect differingBounds(const QImage& a, const QImage& b);

}  // namespace tarvo::testing
