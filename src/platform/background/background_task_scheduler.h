#pragma once

#include "platform/providers/provider_container.h"

#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>

namespace tarvo {

// The background task scheduler of this desktop, a layer of our own over systemd's user timers. A task is
// two unit files in the user's unit folder: "tarvoplanner-<task>.service", which runs
// `<program> --background-task <task>` (through /usr/bin/env, so that systemd takes any program path as a
// plain quoted argument), and "tarvoplanner-<task>.timer", which starts it every interval
// (the first run a few minutes after login, a run missed while the machine was off made up at the next
// boot). The task's name is reduced to letters, digits, '.', '_' and '-' in the file names.
class BackgroundTaskScheduler {
 public:
  struct Options {
    // Where the unit files go: $XDG_CONFIG_HOME/systemd/user by default, or TARVO_SYSTEMD_USER_DIR.
    QString unitFolder;
    // The host executable the service runs.
    QString program;
    // Asks systemd to pick the units up (systemctl --user daemon-reload, enable/disable --now); only for the
    // user's own unit folder, never for a folder that TARVO_SYSTEMD_USER_DIR names.
    std::function<void(QStringList arguments)> systemctl;
  };

  static Options defaults();
  explicit BackgroundTaskScheduler(Options options) : options_(std::move(options)) {}

  // Writes (or rewrites) the task's units and enables the timer. Throws std::runtime_error naming the file
  // that could not be written.
  void schedule(const QString& task, std::chrono::minutes every);
  // Disables the task's timer and removes both units; nothing happens when there are none.
  void cancel(const QString& task);

  QString serviceFile(const QString& task) const;
  QString timerFile(const QString& task) const;

 private:
  QString unitBase(const QString& task) const;

  Options options_;
};

extern const Provider<std::shared_ptr<BackgroundTaskScheduler>> backgroundTaskSchedulerProvider;

}  // namespace tarvo
