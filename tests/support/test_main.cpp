// Entry point of every test executable: a GUI application on the offscreen platform, so tests can use
// the real event loop, QML and timers. Background task units are written to a temporary folder.

#include "support/test_deadline.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QQuickWindow>
#include <QTemporaryDir>

namespace {

// Every test's waits share one deadline, which starts with the test.
class TestDeadlineListener : public ::testing::EmptyTestEventListener {
  void OnTestStart(const ::testing::TestInfo&) override { tarvo::testing::restartTestDeadline(); }
};

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // The controls' style of the application (its host sets the same), also when a test is run by itself.
  if (qEnvironmentVariableIsEmpty("QT_QUICK_CONTROLS_STYLE")) qputenv("QT_QUICK_CONTROLS_STYLE", "Material");
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::UnitTest::GetInstance()->listeners().Append(new TestDeadlineListener);
  if (qEnvironmentVariable("TARVO_TEST_SCENE_RENDERER") == QLatin1String("software")) {
    // As the host on a display without hardware OpenGL: the software renderer, and no shared OpenGL context
    // made by the application object (the page viewer's module makes it when a viewer first opens).
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
  } else {
    // As in the host: the page viewer's web engine shares the scene's graphics context.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    // The offscreen platform has no OpenGL to draw with, and Qt Quick falls back to its software renderer
    // at the first window; said up front, the engines know it before they load any screen (the raised
    // Material controls then take the elevation effect that renderer draws, as in the host).
    if (qEnvironmentVariable("QT_QPA_PLATFORM") == QLatin1String("offscreen"))
      QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
  }
  QGuiApplication app(argc, argv);
  // Background task units go to a folder of the run, and systemd is never asked to load them.
  QTemporaryDir units;
  if (qEnvironmentVariableIsEmpty("TARVO_SYSTEMD_USER_DIR")) qputenv("TARVO_SYSTEMD_USER_DIR", units.path().toUtf8());
  return RUN_ALL_TESTS();
}
