/*
 * Takes pictures of a window, either read back from the screen after a normal frame or rendered
 * anew, and compares two pictures pixel by pixel. Both sources are converted to RGB32, so equal
 * colours compare equal whatever format the grab came in.
 */
#include "support/presented_frame.h"

#include "support/ui_harness.h"

#include <QPixmap>
#include <QQuickWindow>
#include <QScreen>
#include <QSignalSpy>

namespace tarvo::testing {

QImage presentedFrame(UiHarness& ui) {
  QQuickWindow* window = ui.window();
  ui.settle();
  // Watching starts after settling and before the update request, so swaps from earlier frames are
  // not counted.
  QSignalSpy swapped(window, &QQuickWindow::frameSwapped);
  window->update();
  ui.waitFor([&] { return !swapped.isEmpty(); });
  return window->screen()->grabWindow(window->winId()).toImage().convertToFormat(QImage::Format_RGB32);
}

QImage fullyRedrawnFrame(UiHarness& ui) {
  return ui.window()->grabWindow().convertToFormat(QImage::Format_RGB32);
}

double differingShare(const QImage& a, const QImage& b) {
  // Sizes are equal past the first test, so checking one picture for null covers both and keeps
  // the division below from dividing by zero.
  if (a.size() != b.size() || a.isNull()) return 1.0;
  const QImage x = a.convertToFormat(QImage::Format_RGB32);
  const QImage y = b.convertToFormat(QImage::Format_RGB32);
  qint64 differing = 0;
  for (int row = 0; row < x.height(); ++row) {
    const auto* p = reinterpret_cast<const QRgb*>(x.constScanLine(row));
    const auto* q = reinterpret_cast<const QRgb*>(y.constScanLine(row));
    // Each comparison adds 0 or 1: 5 differing pixels in a 10 by 10 picture give 0.05.
    for (int col = 0; col < x.width(); ++col) differing += p[col] != q[col];
  }
  return double(differing) / (double(x.width()) * x.height());
}

}  // namespace tarvo::testing

namespace tarvo::testing {

QRect differingBounds(const QImage& a, const QImage& b) {
  if (a.size() != b.size()) return {};
  const QImage x = a.convertToFormat(QImage::Format_RGB32);
  const QImage y = b.convertToFormat(QImage::Format_RGB32);
  // Starts null, and uniting with a null rectangle gives the other one. Differences at (2, 3) and
  // (5, 4) end as x 2, y 3, width 4, height 2.
  QRect bounds;
  for (int row = 0; row < x.height(); ++row) {
    const auto* p = reinterpret_cast<const QRgb*>(x.constScanLine(row));
    const auto* q = reinterpret_cast<const QRgb*>(y.constScanLine(row));
    for (int col = 0; col < x.width(); ++col)
      if (p[col] != q[col]) bounds |= QRect(col, row, 1, 1);
  }
  return bounds;
}

}  // namespace tarvo::testing
