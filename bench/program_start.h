#pragma once

// Starting a program as the start-up benchmarks do: a fresh configuration and data folder (a temporary
// HOME with its XDG folders), none of the inherited backend settings (TARVO_*, FIREBASE_*, FIRESTORE_*)
// but the benchmark's own environment entries, standard output watched for a line that marks the
// moment to measure, and the peak memory once the program has ended.

#include <QString>
#include <QTemporaryDir>
#include <QtGlobal>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace tarvo::bench {

struct ProgramStart {
  double markMs = 0;  // from the start to the marking line
  double peakRssMb = 0;
  double cpuMs = 0;  // the processor time of the whole run (user and system, every thread), to its exit
};

struct StartOptions {
  // The line (without its newline) whose arrival is measured.
  std::string mark = "first frame";
  // Entries "NAME=value" added to the environment; `prepareHome` may write files into the new HOME first
  // and return more entries.
  std::vector<std::string> environment;
  std::function<std::vector<std::string>(const QString& home)> prepareHome;
};

// Starts `program`, waits for `mark` on its standard output and for its exit. Throws when it shows no mark
// within a minute.
inline ProgramStart startProgram(const char* program, const StartOptions& options = {}) {
  QTemporaryDir home;
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    const std::string entry(*e);
    bool dropped = false;
    for (const char* prefix :
         {"HOME=", "XDG_CONFIG_HOME=", "XDG_DATA_HOME=", "XDG_CACHE_HOME=", "TARVO_", "FIREBASE_", "FIRESTORE_"})
      dropped = dropped || entry.rfind(prefix, 0) == 0;
    if (dropped) continue;
    env.push_back(entry);
  }
  env.push_back("HOME=" + home.path().toStdString());
  env.push_back("XDG_CONFIG_HOME=" + (home.path() + QStringLiteral("/config")).toStdString());
  env.push_back("XDG_DATA_HOME=" + (home.path() + QStringLiteral("/data")).toStdString());
  env.push_back("XDG_CACHE_HOME=" + (home.path() + QStringLiteral("/cache")).toStdString());
  env.insert(env.end(), options.environment.begin(), options.environment.end());
  if (options.prepareHome) {
    const std::vector<std::string> more = options.prepareHome(home.path());
    env.insert(env.end(), more.begin(), more.end());
  }
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);

  int out[2];
  if (pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  // TARVO_START_LOG names a file that collects the programs' standard error (to see why a start failed).
  const char* errorLog = std::getenv("TARVO_START_LOG");
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errorLog && *errorLog ? errorLog : "/dev/null",
                                   O_WRONLY | O_CREAT | O_APPEND, 0600);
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

  ProgramStart result;
  const std::string mark = options.mark + "\n";
  std::string seen;
  bool shown = false;
  while (!shown) {
    pollfd p{out[0], POLLIN, 0};
    if (poll(&p, 1, 60000) <= 0) break;
    char buffer[256];
    const ssize_t n = read(out[0], buffer, sizeof buffer);
    if (n <= 0) break;
    seen.append(buffer, size_t(n));
    if (seen.find(mark) != std::string::npos) {
      result.markMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
      shown = true;
    }
  }
  close(out[0]);
  if (!shown) kill(pid, SIGKILL);
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  if (!shown) throw std::runtime_error(std::string(program) + " never printed \"" + options.mark + "\"");
  result.peakRssMb = double(usage.ru_maxrss) / 1024.0;
  result.cpuMs = (double(usage.ru_utime.tv_sec) + double(usage.ru_stime.tv_sec)) * 1000.0 +
                 (double(usage.ru_utime.tv_usec) + double(usage.ru_stime.tv_usec)) / 1000.0;
  return result;
}

inline double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  if (n == 0) return 0;
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// The figures of a benchmark that starts the application and the empty window alternately, `rounds` times
// each after one start of each for the page cache.
struct AlternatingStarts {
  std::vector<double> appMs, appRss, appCpuMs, emptyMs, emptyRss, emptyCpuMs;

  void run(int rounds, const char* app, const StartOptions& appOptions, const char* empty) {
    startProgram(empty);
    startProgram(app, appOptions);
    for (int i = 0; i < rounds; ++i) {
      const ProgramStart e = startProgram(empty);
      const ProgramStart a = startProgram(app, appOptions);
      emptyMs.push_back(e.markMs);
      emptyRss.push_back(e.peakRssMb);
      appMs.push_back(a.markMs);
      appRss.push_back(a.peakRssMb);
      emptyCpuMs.push_back(e.cpuMs);
      appCpuMs.push_back(a.cpuMs);
    }
  }
};

// Counters of the medians: <app>_ms and empty_ms, their ratio, the same for the peak memory, and each
// program's processor time to its exit (steadier than the times when other work shares the processors).
template <typename State>
void reportStarts(State& state, const AlternatingStarts& starts, const std::string& app) {
  state.counters[app + "_ms"] = median(starts.appMs);
  state.counters["empty_first_frame_ms"] = median(starts.emptyMs);
  state.counters[app + "_ratio"] = median(starts.appMs) / median(starts.emptyMs);
  state.counters["app_peak_rss_mb"] = median(starts.appRss);
  state.counters["empty_peak_rss_mb"] = median(starts.emptyRss);
  state.counters["rss_ratio"] = median(starts.appRss) / median(starts.emptyRss);
  state.counters["app_cpu_ms"] = median(starts.appCpuMs);
  state.counters["empty_cpu_ms"] = median(starts.emptyCpuMs);
}

// The body of a start-up benchmark: `app` (with `appOptions`) and `empty` started alternately,
// TARVO_FIRST_FRAME_ROUNDS times each (default 10); the iteration's time is the application's median and
// the counters are reportStarts' under `name`.
template <typename State>
void measureStarts(State& state, const char* app, const StartOptions& appOptions, const char* empty,
                   const std::string& name) {
  const int asked = qEnvironmentVariableIntValue("TARVO_FIRST_FRAME_ROUNDS");
  const int rounds = asked > 0 ? asked : 10;
  AlternatingStarts starts;
  for (auto _ : state) {
    try {
      starts.run(rounds, app, appOptions, empty);
    } catch (const std::exception& e) {
      state.SkipWithError(e.what());
      return;
    }
    state.SetIterationTime(median(starts.appMs) / 1000.0);
  }
  reportStarts(state, starts, name);
}

}  // namespace tarvo::bench
