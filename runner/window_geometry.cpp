/*
 * Keeps the window's rectangle in an INI file and turns it back into one that fits the screens
 * present at the next start. restoreWindow ties the steps together: it collects the available
 * areas, loads the saved rectangle and applies what restoredWindowGeometry computes. That
 * computation takes plain rectangles and asks Qt for no screen, so it can be run without a
 * display.
 */
#include "window_geometry.h"

#include <QGuiApplication>
#include <QScreen>
#include <QSettings>
#include <QStandardPaths>
#include <QWindow>

namespace tarvo::host {

namespace {

const QString kGeometryKey = QStringLiteral("window/geometry");

// Rectangles that don't overlap intersect to an empty one, which counts 0. The width is widened
// first so that the product is not computed in int.
qint64 area(const QRect& r) { return r.isEmpty() ? 0 : qint64(r.width()) * r.height(); }

// Shrinking comes first, so that after the right and bottom edges are pulled in the left and top
// ones can fit too. On a 1920x1080 screen at the origin, an 800 wide window at x 1800 has its
// right edge at 2599; moved to 1919, it starts at x 1120.
QRect fitInto(QRect window, const QRect& screen) {
  window.setWidth(qMin(window.width(), screen.width()));
  window.setHeight(qMin(window.height(), screen.height()));
  if (window.right() > screen.right()) window.moveRight(screen.right());
  if (window.bottom() > screen.bottom()) window.moveBottom(screen.bottom());
  if (window.left() < screen.left()) window.moveLeft(screen.left());
  if (window.top() < screen.top()) window.moveTop(screen.top());
  return window;
}

}  // namespace

QRect restoredWindowGeometry(const std::optional<QRect>& saved, const QList<QRect>& availableScreens,
                             QSize defaultSize) {
  if (availableScreens.isEmpty()) return saved && !saved->isEmpty() ? *saved : QRect(QPoint(0, 0), defaultSize);
  if (!saved || saved->isEmpty()) {
    // The default size stays whole; on a smaller screen it starts at the screen's corner.
    const QRect& screen = availableScreens.first();
    QRect window(QPoint(0, 0), defaultSize);
    window.moveCenter(screen.center());
    if (window.left() < screen.left()) window.moveLeft(screen.left());
    if (window.top() < screen.top()) window.moveTop(screen.top());
    return window;
  }
  const QRect* best = &availableScreens.first();
  qint64 bestArea = 0;
  // Only a strictly larger share replaces the choice: on a tie the earlier screen wins, and with
  // no overlap the first one stays.
  for (const QRect& screen : availableScreens) {
    const qint64 shared = area(screen.intersected(*saved));
    if (shared > bestArea) {
      bestArea = shared;
      best = &screen;
    }
  }
  return fitInto(*saved, *best);
}

QString hostSettingsPath() {
  return QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation) + QStringLiteral("/host.ini");
}

std::optional<QRect> loadWindowGeometry(const QString& settingsPath) {
  const QSettings settings(settingsPath, QSettings::IniFormat);
  const QRect geometry = settings.value(kGeometryKey).toRect();
  // A missing or unreadable value converts to a null rectangle, which is empty too, so a first
  // start ends here.
  if (geometry.isEmpty()) return std::nullopt;
  return geometry;
}

void saveWindowGeometry(const QString& settingsPath, const QRect& geometry) {
  QSettings settings(settingsPath, QSettings::IniFormat);
  settings.setValue(kGeometryKey, geometry);
  settings.sync();
}

void restoreWindow(QWindow& window, const QString& settingsPath) {
  QList<QRect> screens;
  for (const QScreen* screen : QGuiApplication::screens()) screens << screen->availableGeometry();
  window.setGeometry(restoredWindowGeometry(loadWindowGeometry(settingsPath), screens));
}

}  // namespace tarvo::host
