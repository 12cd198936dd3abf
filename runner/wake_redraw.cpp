#include "wake_redraw.h"

#include <QtQuick/private/qquickwindow_p.h>
#include <QtQuick/private/qsgabstractsoftwarerenderer_p.h>
#include <QDBusConnectionInterface>
#include <QGuiApplication>
#include <QQuickWindow>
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

void redrawWholeWindow(QWindow* window) {
  auto* quick = qobject_cast<QQuickWindow*>(window);
  if (!quick) {
    window->requestUpdate();
    return;
  }
  // Qt Quick's software renderer paints and presents only the parts of the scene that changed, so a plain
  // update request presents nothing: the whole scene is marked changed first.
  if (quick->rendererInterface() && quick->rendererInterface()->graphicsApi() == QSGRendererInterface::Software) {
    if (QSGRenderer* renderer = QQuickWindowPrivate::get(quick)->renderer)
      static_cast<QSGAbstractSoftwareRenderer*>(renderer)->markDirty();
  }
  quick->update();
}

void WakeRedraw::onPrepareForSleep(bool sleeping) {
  if (sleeping) return;
  QTimer::singleShot(kDelayMs, Qt::PreciseTimer, this, [] {
    for (QWindow* window : QGuiApplication::topLevelWindows()) {
      if (window->isVisible()) redrawWholeWindow(window);
    }
  });
}

}  // namespace tarvo::host
