#pragma once

// The main window's place and size, kept across runs in the host's own settings file.

#include <QList>
#include <QRect>
#include <QSize>
#include <QString>

#include <optional>

class QWindow;

namespace tarvo::host {

inline constexpr QSize kDefaultWindowSize(1280, 820);

// Where the window opens: the saved geometry moved (and if need be shrunk) into the available area of the
// screen that holds most of it, or of the first screen when it lies on none; without a saved geometry (or
// an empty one) the default size centred on the first screen (at its corner when the screen is smaller).
// Without screens the saved geometry, else the default size at the origin.
QRect restoredWindowGeometry(const std::optional<QRect>& saved, const QList<QRect>& availableScreens,
                             QSize defaultSize = kDefaultWindowSize);

// The host's settings file: "host.ini" in the application's configuration folder.
QString hostSettingsPath();

std::optional<QRect> loadWindowGeometry(const QString& settingsPath);
void saveWindowGeometry(const QString& settingsPath, const QRect& geometry);

// Places the window where restoredWindowGeometry says, over the screens present now.
void restoreWindow(QWindow& window, const QString& settingsPath);

}  // namespace tarvo::host
