// Baseline for the start-up benchmark: an empty Qt Quick window in the same style as the application. It
// prints "first frame" when its first frame is on screen and exits. Built with TARVO_MATERIAL_ROOT its root
// is the Material style's pane (the controls and the style loaded, as every screen of the application has
// them); otherwise a plain item.
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTimer>

#include <cstdio>

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QUICK_CONTROLS_STYLE")) qputenv("QT_QUICK_CONTROLS_STYLE", "Material");
  QGuiApplication app(argc, argv);
  QQuickView window;
  window.setResizeMode(QQuickView::SizeRootObjectToView);
  window.resize(1280, 820);
  window.setColor(Qt::white);
  QObject::connect(
      &window, &QQuickWindow::frameSwapped, &window,
      [] {
        std::fputs("first frame\n", stdout);
        std::fflush(stdout);
        QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
      },
      Qt::SingleShotConnection);
  QQmlComponent component(window.engine());
#ifdef TARVO_MATERIAL_ROOT
  component.setData("import QtQuick\nimport QtQuick.Controls\nimport QtQuick.Controls.Material\nPane {}\n",
                    QUrl(QStringLiteral("qrc:/empty.qml")));
#else
  component.setData("import QtQuick\nItem {}\n", QUrl(QStringLiteral("qrc:/empty.qml")));
#endif
  auto* root = qobject_cast<QQuickItem*>(component.create());
  if (!root) return 1;
  window.setContent(QUrl(), &component, root);
  window.resize(1280, 820);
  window.show();
  return app.exec();
}
