#include "end_of_run.h"

#include <QByteArray>

#include <mutex>
#include <stdexcept>

#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>

extern char** environ;

namespace tarvo::testing {
namespace {

// Reads "<script>\t<folder>" lines until the pipe ends, then stops them in reverse. It closes every
// descriptor it inherited but its input, so a reader of the program's output (CTest, a pipe into tail)
// sees the end of it when the program ends.
const char kWatcher[] = R"sh(
for fd in $(ls /proc/$$/fd); do [ "$fd" -gt 2 ] && eval "exec $fd>&-"; done
exec 1>/dev/null 2>&1
trap '' INT TERM HUP
stops=()
while IFS= read -r line; do stops+=("$line"); done
for ((i = ${#stops[@]} - 1; i >= 0; i--)); do
  script=${stops[i]%%$'\t'*}
  folder=${stops[i]#*$'\t'}
  [ -d "$folder" ] || continue
  "$script" stop "$folder" </dev/null
  rm -rf "$folder"
done
)sh";

int watcherInput() {
  static std::once_flag started;
  static int input = -1;
  std::call_once(started, [] {
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) throw std::runtime_error("stopWhenThisProcessEnds: no pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, ends[0], STDIN_FILENO);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
    char* argv[] = {const_cast<char*>("bash"), const_cast<char*>("-c"), const_cast<char*>(kWatcher), nullptr};
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, "/bin/bash", &actions, &attributes, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    close(ends[0]);
    if (spawned != 0) {
      close(ends[1]);
      throw std::runtime_error("stopWhenThisProcessEnds: the watcher did not start");
    }
    input = ends[1];
  });
  return input;
}

}  // namespace

void stopWhenThisProcessEnds(const QString& script, const QString& stateFolder) {
  const QByteArray line = script.toLocal8Bit() + '\t' + stateFolder.toLocal8Bit() + '\n';
  const int input = watcherInput();
  static std::mutex writing;
  const std::lock_guard lock(writing);
  if (write(input, line.constData(), size_t(line.size())) != line.size())
    throw std::runtime_error("stopWhenThisProcessEnds: the watcher did not take the stop");
}

}  // namespace tarvo::testing
