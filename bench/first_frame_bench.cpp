// Start-up as the user feels it: the time from starting the program to its first frame on screen, and the
// program's peak memory until then. The application host (TarvoPlanner, a first start without backend
// settings) and the baseline, an empty Qt Quick window, are started alternately, so both see the same
// machine load. Run it with a display (xvfb-run -a build/bench/first_frame_bench). TARVO_FIRST_FRAME_ROUNDS
// sets the number of starts of each (default 10); every start has a fresh configuration and data folder.
// TARVO_FIRST_FRAME_HOST names another build's host to measure (for a figure before and after a change).
#include <benchmark/benchmark.h>

#include <QByteArray>
#include <QList>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

struct Start {
  double firstFrameMs = 0;
  double peakRssMb = 0;
};

// Starts the program with TARVO_EXIT_AFTER_FIRST_FRAME, waits for its "first frame" line and for its exit.
Start startOnce(const char* program) {
  QTemporaryDir home;
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    const std::string entry(*e);
    if (entry.rfind("XDG_CONFIG_HOME=", 0) == 0 || entry.rfind("XDG_DATA_HOME=", 0) == 0) continue;
    env.push_back(entry);
  }
  env.push_back("TARVO_EXIT_AFTER_FIRST_FRAME=1");
  env.push_back("XDG_CONFIG_HOME=" + (home.path() + QStringLiteral("/config")).toStdString());
  env.push_back("XDG_DATA_HOME=" + (home.path() + QStringLiteral("/data")).toStdString());
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);

  int out[2];
  if (pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  char* argv[] = {const_cast<char*>(program), nullptr};
  pid_t pid = 0;
  const auto started = std::chrono::steady_clock::now();
  const int spawned = posix_spawn(&pid, program, &actions, nullptr, argv, envp.data());
  posix_spawn_file_actions_destroy(&actions);
  close(out[1]);
  if (spawned != 0) {
    close(out[0]);
    throw std::runtime_error(std::string("cannot start ") + program);
  }

  Start result;
  std::string seen;
  bool shown = false;
  while (!shown) {
    pollfd p{out[0], POLLIN, 0};
    if (poll(&p, 1, 60000) <= 0) break;
    char buffer[256];
    const ssize_t n = read(out[0], buffer, sizeof buffer);
    if (n <= 0) break;
    seen.append(buffer, size_t(n));
    if (seen.find("first frame\n") != std::string::npos) {
      result.firstFrameMs =
          std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
      shown = true;
    }
  }
  close(out[0]);
  if (!shown) kill(pid, SIGKILL);
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  if (!shown) throw std::runtime_error(std::string(program) + " showed no frame");
  result.peakRssMb = double(usage.ru_maxrss) / 1024.0;
  return result;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

void BM_FirstFrameAgainstAnEmptyWindow(benchmark::State& state) {
  const int asked = qEnvironmentVariableIntValue("TARVO_FIRST_FRAME_ROUNDS");
  const int rounds = asked > 0 ? asked : 10;
  const QByteArray otherHost = qgetenv("TARVO_FIRST_FRAME_HOST");
  const char* host = otherHost.isEmpty() ? TARVO_HOST_PATH : otherHost.constData();
  std::vector<double> appMs, appRss, emptyMs, emptyRss;
  for (auto _ : state) {
    try {
      // One start of each before measuring, so both find the libraries in the page cache.
      startOnce(TARVO_EMPTY_WINDOW_PATH);
      startOnce(host);
      for (int i = 0; i < rounds; ++i) {
        const Start empty = startOnce(TARVO_EMPTY_WINDOW_PATH);
        const Start app = startOnce(host);
        emptyMs.push_back(empty.firstFrameMs);
        emptyRss.push_back(empty.peakRssMb);
        appMs.push_back(app.firstFrameMs);
        appRss.push_back(app.peakRssMb);
      }
    } catch (const std::exception& e) {
      state.SkipWithError(e.what());
      return;
    }
    state.SetIterationTime(median(appMs) / 1000.0);
  }
  state.counters["app_first_frame_ms"] = median(appMs);
  state.counters["empty_first_frame_ms"] = median(emptyMs);
  state.counters["first_frame_ratio"] = median(appMs) / median(emptyMs);
  state.counters["app_peak_rss_mb"] = median(appRss);
  state.counters["empty_peak_rss_mb"] = median(emptyRss);
  state.counters["rss_ratio"] = median(appRss) / median(emptyRss);
}
BENCHMARK(BM_FirstFrameAgainstAnEmptyWindow)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
