/*
 * Detects software rendering and, in that case, redirects one QML file of the Material style to
 * the application's own. The redirect is a URL interceptor on the engine, which asks
 * softwareElevationStandIn() about each QML file it resolves.
 */
#include "core/theme/software_elevation.h"

#include <QtGui/private/qguiapplication_p.h>
#include <qpa/qplatformintegration.h>
#include <QQmlAbstractUrlInterceptor>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QSGRendererInterface>

namespace tarvo {
namespace {

// Matched as a path ending, because the part before it depends on where the Qt modules are
// installed.
const QString kStyleEffectPath = QStringLiteral("/QtQuick/Controls/Material/impl/ElevationEffect.qml");

class SoftwareElevationInterceptor : public QQmlAbstractUrlInterceptor {
 public:
  QUrl intercept(const QUrl& url, DataType type) override {
    return type == QmlFile ? softwareElevationStandIn(url) : url;
  }
};

}  // namespace

bool sceneDrawnInSoftware() {
  if (QQuickWindow::graphicsApi() == QSGRendererInterface::Software) return true;
  if (qEnvironmentVariable("QT_QUICK_BACKEND") == QLatin1String("software") ||
      QQuickWindow::sceneGraphBackend() == QLatin1String("software"))
    return true;
  // Reached when no software backend was chosen explicitly. A missing platform integration counts
  // as not software, so ask after the application object exists.
  const QPlatformIntegration* integration = QGuiApplicationPrivate::platformIntegration();
  return integration && !integration->hasCapability(QPlatformIntegration::OpenGL);
}

QUrl softwareElevationStandIn(const QUrl& url) {
  if (!url.path().endsWith(kStyleEffectPath)) return url;
  return QUrl(QStringLiteral("qrc:/tarvo/software/SoftwareElevationEffect.qml"));
}

void useSoftwareElevationWhereNeeded(QQmlEngine* engine) {
  if (!engine || !sceneDrawnInSoftware()) return;
  static const char kInstalled[] = "tarvoSoftwareElevation";
  // The mark is a dynamic property on the engine itself; without it a second call would install a
  // second interceptor.
  if (engine->property(kInstalled).toBool()) return;
  engine->setProperty(kInstalled, true);
  // The engine does not own its interceptors: this one lives as long as the engine.
  auto* interceptor = new SoftwareElevationInterceptor;
  QObject::connect(engine, &QObject::destroyed, [interceptor] { delete interceptor; });
  engine->addUrlInterceptor(interceptor);
}

}  // namespace tarvo
