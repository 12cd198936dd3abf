// Host executable: creates the application object and the main window, registers the native channels and
// loads the TarvoApp module, whose root element fills the window.

#include "tarvo_application.h"

#include <QDir>
#include <QFileInfo>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTimer>

#include <cstdio>

namespace {

// Where the TarvoApp module lives: next to the executable after installation, in the build tree otherwise.
QStringList moduleImportPaths() {
  QStringList paths;
  const QString exeDir = QCoreApplication::applicationDirPath();
  for (const QString& candidate : {exeDir + QStringLiteral("/../qml"), QStringLiteral(TARVO_BUILD_QML_DIR)}) {
    if (QFileInfo::exists(candidate + QStringLiteral("/TarvoApp/qmldir"))) paths << QDir(candidate).absolutePath();
  }
  return paths;
}

// "--screenshot=<file.png>": once the application reports ready and its animations have settled, the
// window is saved to the file and the program ends (for looking at screens without a desktop).
QString screenshotPath(const QStringList& arguments) {
  const QString prefix = QStringLiteral("--screenshot=");
  for (const QString& arg : arguments) {
    if (arg.startsWith(prefix)) return arg.mid(prefix.size());
  }
  return {};
}

void takeScreenshotWhenReady(QQuickView* window, QObject* root, const QString& path) {
  auto* poll = new QTimer(window);
  poll->setInterval(100);
  QObject::connect(poll, &QTimer::timeout, window, [window, root, path, poll] {
    if (!root->property("ready").toBool()) return;
    poll->stop();
    // Let the first frames and the theme animation finish before grabbing.
    QTimer::singleShot(800, window, [window, path] {
      const bool saved = window->grabWindow().save(path);
      std::fprintf(saved ? stdout : stderr, "%s %s\n", saved ? "Screenshot saved to" : "Could not save",
                   qUtf8Printable(path));
      QCoreApplication::exit(saved ? 0 : 1);
    });
  });
  poll->start();
}

void registerNativeChannels() {
  // The desktop host has no native plug-ins yet; widget bridge and background scheduling are absent.
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication::setOrganizationName(QStringLiteral("Tarvo"));
  QCoreApplication::setApplicationName(QStringLiteral("Tarvo Planner"));
  if (qEnvironmentVariableIsEmpty("QT_QUICK_CONTROLS_STYLE")) qputenv("QT_QUICK_CONTROLS_STYLE", "Material");
  TarvoApplication app(argc, argv);

  registerNativeChannels();

  QQuickView window;
  window.setTitle(QStringLiteral("Tarvo Planner"));
  window.setResizeMode(QQuickView::SizeRootObjectToView);
  window.resize(1280, 820);
  for (const QString& path : moduleImportPaths()) window.engine()->addImportPath(path);
  QObject::connect(window.engine(), &QQmlEngine::quit, &app, &QCoreApplication::quit);

  QQmlComponent component(window.engine());
  component.setData("import TarvoApp\nTarvoPlannerApp {}\n", QUrl(QStringLiteral("qrc:/runner/main.qml")));
  QObject* root = component.create();
  if (!root) {
    std::fprintf(stderr, "Could not load the application module:\n%s\n", qUtf8Printable(component.errorString()));
    return 1;
  }
  auto* item = qobject_cast<QQuickItem*>(root);
  if (!item) {
    std::fprintf(stderr, "The application root is not a visual item\n");
    return 1;
  }
  window.setContent(QUrl(), &component, item);
  const QVariant title = root->property("title");
  if (title.isValid() && !title.toString().isEmpty()) window.setTitle(title.toString());
  window.show();
  if (const QString shot = screenshotPath(app.arguments()); !shot.isEmpty())
    takeScreenshotWhenReady(&window, root, shot);
  return app.exec();
}
