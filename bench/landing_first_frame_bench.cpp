// The landing page as a first-time visitor meets it: the time from starting the program to the first frame
// drawn with "/" (the landing page) on top, next to an empty Material Qt Quick window started alike in the
// same run. Every start has a temporary HOME holding only a usable backend configuration (no session, no
// backend running: the landing page needs none). Run it with a display
// (xvfb-run -a build/bench/landing_first_frame_bench); TARVO_FIRST_FRAME_ROUNDS sets the starts of each
// (default 10). Two baselines, each in its own alternation: a plain empty Qt Quick window and an empty
// window of the Material style.
#include "program_start.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>

namespace {

using namespace tarvo::bench;

std::vector<std::string> backendConfiguration(const QString& home) {
  const QString path = home + QStringLiteral("/backend.json");
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly)) throw std::runtime_error("cannot write the backend settings");
  file.write(R"({"firebase": {"projectId": "demo-tarvo-planner", "apiKey": "demo-api-key",)"
             R"( "appId": "1:000000000000:ios:0000000000000000"}})");
  return {"TARVO_BACKEND_CONFIG=" + path.toStdString()};
}

const StartOptions kLanding{
    .mark = "first frame at /", .environment = {"TARVO_EXIT_AT_LOCATION=/"}, .prepareHome = backendConfiguration};

void BM_LandingFirstFrameAgainstAnEmptyWindow(benchmark::State& state) {
  measureStarts(state, TARVO_HOST_PATH, kLanding, TARVO_EMPTY_WINDOW_PATH, "landing_first_frame");
}
BENCHMARK(BM_LandingFirstFrameAgainstAnEmptyWindow)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// The same next to an empty window of the Material style: what any screen of the application loads before
// its own content (the controls and the style) is in the baseline too.
void BM_LandingFirstFrameAgainstAnEmptyMaterialWindow(benchmark::State& state) {
  measureStarts(state, TARVO_HOST_PATH, kLanding, TARVO_MATERIAL_WINDOW_PATH, "landing_first_frame");
}
BENCHMARK(BM_LandingFirstFrameAgainstAnEmptyMaterialWindow)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
