#include "wake_redraw.h"

#include <QDBusConnectionInterface>
#include <QGuiApplication>
#include <QTimer>
#include <QWindow>

#include <cstdio>

namespace tarvo::host {

WakeRedraw::WakeRedraw(QDBusConnection bus, QObject* parent) : QObject(parent) {
  const bool present = bus.isConnected() && bus.interface() && bus.interface()->isServiceRegistered(kService).value();
  listening_ = present && bus.connect(kService, kPath, kInterface, QStringLiteral("PrepareForSleep"), this,
                                      SLOT(onPrepareForSleep(bool)));
  if (!listening_) {
    std::fputs("host: no logind on the system bus; windows are not drawn again after the machine sleeps\n", stderr);
  }
}

void WakeRedraw::onPrepareForSleep(bool sleeping) {
  if (sleeping) return;
  QTimer::singleShot(kDelayMs, Qt::PreciseTimer, this, [] {
    for (QWindow* window : QGuiApplication::topLevelWindows()) {
      if (window->isVisible()) window->requestUpdate();
    }
  });
}

}  // namespace tarvo::host
