// Host executable: creates the application object and the main window, registers the native channels and
// loads the TarvoApp module, whose root element fills the window.

#include "host_plugins.h"
#include "launch_links.h"
#include "marked_text.h"
#include "platform/runtime/bundled_fonts.h"
#include "platform/runtime/command_line.h"
#include "platform/runtime/local_time_zone.h"
#include "scene_renderer.h"
#include "single_instance.h"
#include "tarvo_application.h"
#include "wake_redraw.h"
#include "web_engine_sandbox.h"
#include "window_geometry.h"

#include <QDir>
#include <QFileInfo>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQmlProperty>
#include <QQuickItem>
#include <QQuickView>
#include <QStandardPaths>
#include <QTimer>

#include <atomic>
#include <cstdio>
#include <memory>
#include <optional>

namespace {

using tarvo::runtime::HostCommandLine;

// Where the TarvoApp module lives: next to the executable after installation, in the build tree otherwise.
QStringList moduleImportPaths() {
  QStringList paths;
  const QString exeDir = QCoreApplication::applicationDirPath();
  for (const QString& candidate : {exeDir + QStringLiteral("/../qml"), QStringLiteral(TARVO_BUILD_QML_DIR)}) {
    if (QFileInfo::exists(candidate + QStringLiteral("/TarvoApp/qmldir"))) paths << QDir(candidate).absolutePath();
  }
  return paths;
}

// Once the application reports ready and its animations have settled, the window is saved to the file
// and the program ends (for looking at screens without a desktop).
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

// With TARVO_CLOSE_AFTER_FIRST_FRAME set, the window is closed (as by its close button) once its first
// frame is on screen: the host tests check that closing the window ends the program.
void closeAfterFirstFrameWhenAsked(QQuickView* window) {
  if (qEnvironmentVariableIsEmpty("TARVO_CLOSE_AFTER_FIRST_FRAME")) return;
  QObject::connect(
      window, &QQuickWindow::frameSwapped, window, [window] { QTimer::singleShot(0, window, &QWindow::close); },
      Qt::SingleShotConnection);
}

// A later start's command line reached the running host: its window comes to the front and its link opens.
void takeLaterStart(QQuickView* window, tarvo::host::LaunchLinks* links, const QStringList& arguments) {
  std::printf("Another start handed over its command line\n");
  std::fflush(stdout);
  if (window->windowStates() & Qt::WindowMinimized) window->showNormal();
  window->show();
  window->raise();
  window->requestActivate();
  if (const std::optional<QString> link = HostCommandLine::parse(arguments).launchLink()) links->forward(*link);
}

// With TARVO_EXIT_AFTER_FIRST_FRAME set, the host prints "first frame" once the window's first frame is on
// screen and exits: the start-up benchmark measures the time to that line and the peak memory.
void exitAfterFirstFrameWhenAsked(QQuickView* window) {
  if (qEnvironmentVariableIsEmpty("TARVO_EXIT_AFTER_FIRST_FRAME")) return;
  QObject::connect(
      window, &QQuickWindow::frameSwapped, window,
      [] {
        std::fputs("first frame\n", stdout);
        std::fflush(stdout);
        QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
      },
      Qt::SingleShotConnection);
}

// True when a visible item of the scene is named `name`.
bool visibleItemNamed(QQuickItem* item, const QString& name) {
  if (!item->isVisible()) return false;
  if (item->objectName() == name) return true;
  for (QQuickItem* child : item->childItems()) {
    if (visibleItemNamed(child, name)) return true;
  }
  return false;
}

// The location is on top when the router has it there, and "/home" also when the sign-in gate at "/" shows
// the home page in place (a returning user's start). "/" counts once the gate shows the landing page: until
// the first authentication value it shows a progress indicator.
bool locationShown(QQuickView* window, QObject* root, const QString& wanted) {
  if (wanted == QLatin1String("/"))
    return root->property("location").toString() == wanted &&
           visibleItemNamed(window->contentItem(), QStringLiteral("landingPage"));
  if (root->property("location").toString() == wanted) return true;
  return wanted == QLatin1String("/home") && visibleItemNamed(window->contentItem(), QStringLiteral("homePage"));
}

// With TARVO_EXIT_AT_LOCATION set (a location such as "/" or "/home"), the host prints "first frame at " and
// the location once the first frame is on screen whose scene was taken after the application reported
// ready with that location on top, and exits: the start-up benchmarks measure the time to that line. The
// scene is checked on this thread right before it is handed to the renderer, and the frame is followed to
// its swap on the renderer's thread (the same thread when rendering is not threaded).
void exitAtLocationWhenAsked(QQuickView* window, QObject* root) {
  const QString wanted = qEnvironmentVariable("TARVO_EXIT_AT_LOCATION");
  if (wanted.isEmpty()) return;
  struct Marks {
    std::atomic<bool> shown{false};       // the scene of the next synchronisation has the location on top
    std::atomic<bool> handedOver{false};  // a frame with that scene is being rendered
    std::atomic<bool> printed{false};
  };
  auto marks = std::make_shared<Marks>();
  QObject::connect(window, &QQuickWindow::afterAnimating, window, [window, root, wanted, marks] {
    if (!marks->shown && root->property("ready").toBool() && locationShown(window, root, wanted)) marks->shown = true;
  });
  QObject::connect(
      window, &QQuickWindow::afterSynchronizing, window, [marks] { marks->handedOver = marks->shown.load(); },
      Qt::DirectConnection);
  const QByteArray line = "first frame at " + wanted.toUtf8() + '\n';
  QObject::connect(
      window, &QQuickWindow::frameSwapped, window,
      [marks, line] {
        if (!marks->handedOver || marks->printed.exchange(true)) return;
        std::fputs(line.constData(), stdout);
        std::fflush(stdout);
        QMetaObject::invokeMethod(
            qApp, [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
      },
      Qt::DirectConnection);
  // A change of either asks for a frame, in which it is checked.
  QQmlProperty(root, QStringLiteral("ready")).connectNotifySignal(window, SLOT(update()));
  QQmlProperty(root, QStringLiteral("location")).connectNotifySignal(window, SLOT(update()));
}

// "--background-task <name>": the module is loaded without a window and runs the task, which quits the
// application (status 0) when it has ended. No single-instance hand-over: a running window is left alone.
int runBackgroundTask(QCoreApplication& app, const QString& name) {
  QQmlEngine engine;
  for (const QString& path : moduleImportPaths()) engine.addImportPath(path);
  QQmlComponent component(&engine);
  component.setData("import TarvoApp\nBackgroundTaskRun {}\n", QUrl(QStringLiteral("qrc:/runner/background.qml")));
  std::unique_ptr<QObject> run(component.createWithInitialProperties({{QStringLiteral("taskName"), name}}));
  if (!run) {
    std::fprintf(stderr, "Could not load the application module:\n%s\n", qUtf8Printable(component.errorString()));
    return 1;
  }
  return app.exec();
}

int reportCommandLineError(const QString& program, const QString& error) {
  std::fprintf(stderr, "%s: %s\nTry '%s --help' for the options.\n", qUtf8Printable(program), qUtf8Printable(error),
               qUtf8Printable(program));
  return 2;
}

// "--help", "--version" and mistakes in the application's own options are answered before the application
// object exists, so they work without a display. Returns the exit code when the program is to end here.
std::optional<int> answeredWithoutWindow(const QStringList& arguments) {
  const HostCommandLine line = HostCommandLine::parse(arguments, false);
  const QString program = QFileInfo(arguments.value(0, QStringLiteral("TarvoPlanner"))).fileName();
  if (!line.error.isEmpty()) return reportCommandLineError(program, line.error);
  if (line.help) {
    std::fputs(qUtf8Printable(HostCommandLine::usage(program)), stdout);
    return 0;
  }
  if (line.version) {
    std::printf("Tarvo Planner %s\n", TARVO_VERSION);
    return 0;
  }
  return std::nullopt;
}

bool backgroundTaskAsked(const QStringList& arguments) {
  return HostCommandLine::parse(arguments, false).backgroundTask.has_value();
}

// The command line as given, before the application object (and Qt's own options) take it over.
QStringList givenArguments(int argc, char** argv) {
  QStringList arguments;
  for (int i = 0; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
  return arguments;
}

}  // namespace

int main(int argc, char** argv) {
  tarvo::runtime::pinLocalTimeZone();
  const QStringList given = givenArguments(argc, argv);
  if (const std::optional<int> exitCode = answeredWithoutWindow(given)) return *exitCode;
  // A background run has no window, and often no display.
  if (backgroundTaskAsked(given)) qputenv("QT_QPA_PLATFORM", "offscreen");
  QCoreApplication::setOrganizationName(QStringLiteral("Tarvo"));
  QCoreApplication::setApplicationName(QStringLiteral("Tarvo Planner"));
  if (qEnvironmentVariableIsEmpty("QT_QUICK_CONTROLS_STYLE")) qputenv("QT_QUICK_CONTROLS_STYLE", "Material");
  // Before anything can load the web engine (the page viewer's module loads it with its first page).
  if (const QString note = tarvo::host::switchOffWebEngineSandboxForRoot(); !note.isEmpty())
    std::fprintf(stderr, "%s\n", qUtf8Printable(note));
  // Chosen before the application object exists, which sets up OpenGL at once when the window is to use it.
  tarvo::host::GraphicsFacts graphics = tarvo::host::readGraphicsFacts(given);
  if (const QString note = tarvo::host::applySceneRenderer(tarvo::host::chooseSceneRenderer(graphics), graphics);
      !note.isEmpty())
    std::fprintf(stderr, "%s\n", qUtf8Printable(note));
  TarvoApplication app(argc, argv);
  // The window system has its own connection now.
  graphics.xServerConnection.reset();
  // The zone pinned above follows a new system zone while the program runs.
  const tarvo::runtime::SystemTimeZoneWatch zoneWatch;
  QGuiApplication::setDesktopFileName(QStringLiteral("tarvoplanner"));
  QGuiApplication::setQuitOnLastWindowClosed(true);

  // Qt has taken its own options (-platform and the like) out of the arguments by now.
  const HostCommandLine commandLine = HostCommandLine::parse(app.arguments());
  if (!commandLine.error.isEmpty())
    return reportCommandLineError(QFileInfo(app.arguments().value(0)).fileName(), commandLine.error);

  if (commandLine.backgroundTask) return runBackgroundTask(app, *commandLine.backgroundTask);

  // One host per user and settings folder; runs that only take a picture or time the start stand alone.
  const bool standAlone = commandLine.screenshotPath || !qEnvironmentVariableIsEmpty("TARVO_EXIT_AFTER_FIRST_FRAME") ||
                          !qEnvironmentVariableIsEmpty("TARVO_EXIT_AT_LOCATION");
  tarvo::host::SingleInstance instance(
      tarvo::host::SingleInstance::serverPathFor(QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation)));
  if (!standAlone) {
    // A link too long for the running host to take is refused on its own; the rest is still handed over.
    QStringList handed = app.arguments();
    const std::optional<QString> link = commandLine.launchLink();
    bool linkLeftOut = false;
    if (link && tarvo::host::SingleInstance::messageBytes(handed) > tarvo::host::SingleInstance::kMaxMessageBytes) {
      handed.removeOne(*link);
      linkLeftOut = true;
    }
    switch (instance.handOver(handed)) {
      case tarvo::host::SingleInstance::HandedOver:
        std::printf("Tarvo Planner is already running; it was brought to the front.\n");
        if (linkLeftOut) {
          std::fprintf(stderr, "The link was not opened: it is longer than the 64 KiB a running Tarvo Planner takes.\n");
          return 1;
        }
        return 0;
      case tarvo::host::SingleInstance::TooLong:
        std::fprintf(stderr,
                     "Tarvo Planner is already running, but this command line is longer than the 64 KiB it takes; "
                     "nothing was handed over.\n");
        return 1;
      case tarvo::host::SingleInstance::NoAnswer:
        std::fprintf(stderr, "Tarvo Planner is already running but did not answer; try again in a moment.\n");
        return 1;
      case tarvo::host::SingleInstance::NoneRunning:
        if (!instance.listen())
          std::fprintf(stderr, "host: later starts will open a second window: %s\n",
                       qUtf8Printable(instance.errorString()));
        break;
    }
  }

  // The large font files are registered while the engine loads the application module below.
  const tarvo::runtime::BundledFontPreload fontPreload;

  tarvo::host::LaunchLinks launchLinks(commandLine.launchLink());
  tarvo::host::registerHostChannels(launchLinks);

  QQuickView window;
  window.setTitle(QStringLiteral("Tarvo Planner"));
  window.setResizeMode(QQuickView::SizeRootObjectToView);
  const QString settingsPath = tarvo::host::hostSettingsPath();
  tarvo::host::restoreWindow(window, settingsPath);
  QObject::connect(&app, &QCoreApplication::aboutToQuit, &window,
                   [&window, settingsPath] { tarvo::host::saveWindowGeometry(settingsPath, window.geometry()); });
  const tarvo::host::WakeRedraw wakeRedraw;
  tarvo::host::MarkedTextCommitFilter markedText;
  window.installEventFilter(&markedText);
  for (const QString& path : moduleImportPaths()) window.engine()->addImportPath(path);
  QObject::connect(window.engine(), &QQmlEngine::quit, &app, &QCoreApplication::quit);
  exitAfterFirstFrameWhenAsked(&window);
  closeAfterFirstFrameWhenAsked(&window);
  QObject::connect(
      &instance, &tarvo::host::SingleInstance::argumentsReceived, &window,
      [&window, &launchLinks](const QStringList& arguments) { takeLaterStart(&window, &launchLinks, arguments); });

  // The Controls module first, on its own: the application module's plug-in then finds the style's fonts
  // set up and takes the capitals out of them before any screen is compiled.
  QQmlComponent controls(window.engine());
  controls.setData("import QtQml\nimport QtQuick.Controls\nQtObject {}\n", QUrl(QStringLiteral("qrc:/runner/controls.qml")));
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
  if (commandLine.screenshotPath) takeScreenshotWhenReady(&window, root, *commandLine.screenshotPath);
  exitAtLocationWhenAsked(&window, root);
  return app.exec();
}
