#pragma once

// After the machine wakes from sleep, every visible window is drawn again: some graphics drivers hand
// back an empty surface, and a window that was not asked to draw would stay blank. logind announces sleep
// and wake with the signal PrepareForSleep(bool) on the system bus.

#include <QDBusConnection>
#include <QObject>

class QWindow;

namespace tarvo::host {

// Draws the window again as a whole and presents it (a Qt Quick window on any of its renderers, or a plain
// window through its update request).
void redrawWholeWindow(QWindow* window);

class WakeRedraw : public QObject {
  Q_OBJECT

 public:
  static inline const QString kService = QStringLiteral("org.freedesktop.login1");
  static inline const QString kPath = QStringLiteral("/org/freedesktop/login1");
  static inline const QString kInterface = QStringLiteral("org.freedesktop.login1.Manager");
  // The wait after the wake before the windows are drawn, so the display is back.
  static constexpr int kDelayMs = 600;

  // Without logind on `bus` it logs that once and does nothing.
  explicit WakeRedraw(QDBusConnection bus = QDBusConnection::systemBus(), QObject* parent = nullptr);

  bool listening() const { return listening_; }

 private slots:
  void onPrepareForSleep(bool sleeping);

 private:
  bool listening_ = false;
};

}  // namespace tarvo::host
