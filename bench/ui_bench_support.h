#pragma once

// What the benchmarks of real pages share: the process set-up (offscreen unless a platform is named, the basic
// render loop, the build tree's QML module, the Material style) and waiting for the next frame. The basic
// render loop draws on this thread, so a frame is done when frameSwapped is emitted.

#include "tarvo_test_paths.h"
#include "support/ui_harness.h"

#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>

#include <functional>

namespace tarvo::bench {

// Asks for a frame of the harness's window and waits (on the event loop, 10 s at most) until it is shown.
inline bool waitForFrame(testing::UiHarness& ui) {
  bool framed = false;
  QObject::connect(
      ui.window(), &QQuickWindow::frameSwapped, ui.page(), [&] { framed = true; }, Qt::SingleShotConnection);
  ui.window()->update();
  return ui.waitFor([&] { return framed; }, 10000);
}

// The items in a tree of Qt Quick items, its root included (what a page or a grid has to create and the
// scene graph to visit).
inline int itemCount(const QQuickItem* root) {
  if (!root) return 0;
  int count = 1;
  for (const QQuickItem* child : root->childItems()) count += itemCount(child);
  return count;
}

// The main() of a page benchmark: sets the process up, creates the application, runs `prepare` (stores to
// fill), the benchmarks named on the command line, then `finish` (harnesses to destroy while the
// application exists).
inline int runUiBenchmarks(int argc, char** argv, const std::function<void()>& prepare = {},
                           const std::function<void()>& finish = {}) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  qputenv("QSG_RENDER_LOOP", "basic");
  qputenv("QML_IMPORT_PATH", TARVO_QML_IMPORT_DIR);
  qputenv("QT_QUICK_CONTROLS_STYLE", "Material");
  QGuiApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  if (prepare) prepare();
  benchmark::RunSpecifiedBenchmarks();
  if (finish) finish();
  benchmark::Shutdown();
  return 0;
}

}  // namespace tarvo::bench
