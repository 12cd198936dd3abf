// Start-up as the user feels it: the time from starting the program to its first frame on screen, and the
// program's peak memory until then. The application host (TarvoPlanner, a first start without backend
// settings) and a baseline are started alternately, so both see the same machine load. Two baselines, each
// in its own alternation: a plain empty Qt Quick window and an empty window of the Material style. Run it
// with a display (xvfb-run -a build/bench/first_frame_bench). TARVO_FIRST_FRAME_ROUNDS sets the number of
// starts of each (default 10); every start has a fresh configuration and data folder.
// TARVO_FIRST_FRAME_HOST names another build's host to measure (for a figure before and after a change).
#include "program_start.h"

#include <benchmark/benchmark.h>

#include <QByteArray>

namespace {

using namespace tarvo::bench;

void BM_FirstFrameAgainstAnEmptyWindow(benchmark::State& state) {
  const QByteArray otherHost = qgetenv("TARVO_FIRST_FRAME_HOST");
  measureStarts(state, otherHost.isEmpty() ? TARVO_HOST_PATH : otherHost.constData(),
                {.environment = {"TARVO_EXIT_AFTER_FIRST_FRAME=1"}}, TARVO_EMPTY_WINDOW_PATH, "app_first_frame");
}
BENCHMARK(BM_FirstFrameAgainstAnEmptyWindow)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// The same next to an empty window of the Material style, whose controls and style every screen loads too.
void BM_FirstFrameAgainstAnEmptyMaterialWindow(benchmark::State& state) {
  const QByteArray otherHost = qgetenv("TARVO_FIRST_FRAME_HOST");
  measureStarts(state, otherHost.isEmpty() ? TARVO_HOST_PATH : otherHost.constData(),
                {.environment = {"TARVO_EXIT_AFTER_FIRST_FRAME=1"}}, TARVO_MATERIAL_WINDOW_PATH, "app_first_frame");
}
BENCHMARK(BM_FirstFrameAgainstAnEmptyMaterialWindow)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
