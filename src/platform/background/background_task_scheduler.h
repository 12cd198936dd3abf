#pragma once

#include "platform/providers/provider_container.h"

#include <qcoro/qcorotask.h>

#include <QObject>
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
//
// systemd is asked one command after another (daemon-reload, then enable or disable); the first that fails
// stops the rest and becomes the scheduler's problem (a text for the integrations screen), which the next
// run of commands that all succeed clears.
class BackgroundTaskScheduler : public QObject {
  Q_OBJECT

 public:
  struct Options {
    // Where the unit files go: $XDG_CONFIG_HOME/systemd/user by default, or TARVO_SYSTEMD_USER_DIR.
    QString unitFolder;
    // The host executable the service runs.
    QString program;
    // Asks systemd to pick the units up (systemctl --user daemon-reload, enable/disable --now); only for the
    // user's own unit folder, never for a folder that TARVO_SYSTEMD_USER_DIR names. Completes with what went
    // wrong, or an empty text.
    std::function<QCoro::Task<QString>(QStringList arguments)> systemctl;
  };

  static Options defaults();
  // Runs `systemctl --user <arguments>` (the first systemctl on PATH) and completes with what went wrong
  // ("systemctl --user <arguments>: <what it said>"), or an empty text.
  static QCoro::Task<QString> runSystemctl(QStringList arguments);
  explicit BackgroundTaskScheduler(Options options) : options_(std::move(options)) {}

  // Writes (or rewrites) the task's units and enables the timer. Throws std::runtime_error naming the file
  // that could not be written; systemd's answer arrives later (problem()).
  void schedule(const QString& task, std::chrono::minutes every);
  // Disables the task's timer and removes both units (once systemd has answered the disabling); nothing
  // happens when there are none.
  void cancel(const QString& task);
  // True when the task's units are in the unit folder.
  bool isScheduled(const QString& task) const;

  // The last failure of systemctl ("systemctl --user enable --now …: <what it said>"), or empty.
  QString problem() const { return problem_; }
  // True while commands to systemd are still running.
  bool busy() const { return running_ > 0; }

 Q_SIGNALS:
  void problemChanged();
  // The commands of one schedule or cancel have all ended.
  void commandsEnded();

 public:
  QString serviceFile(const QString& task) const;
  QString timerFile(const QString& task) const;

 private:
  QString unitBase(const QString& task) const;
  // Runs the commands one after another, stopping at the first failure; `afterFirst` runs once the first
  // has ended, whatever its outcome (at once without systemctl).
  void askSystemd(QList<QStringList> commands, std::function<void()> afterFirst = {});

  Options options_;
  QString problem_;
  int running_ = 0;
};

extern const Provider<std::shared_ptr<BackgroundTaskScheduler>> backgroundTaskSchedulerProvider;

}  // namespace tarvo
