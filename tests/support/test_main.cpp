// Entry point of every test executable: a GUI application on the offscreen platform, so tests can use
// the real event loop, QML and timers.

#include <gtest/gtest.h>

#include <QGuiApplication>

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  ::testing::InitGoogleTest(&argc, argv);
  // As in the host: the page viewer's web engine shares the scene's graphics context.
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  QGuiApplication app(argc, argv);
  return RUN_ALL_TESTS();
}
