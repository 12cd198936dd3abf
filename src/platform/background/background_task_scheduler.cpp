/*
 * Runs the application's tasks in the background through systemd user timers. schedule() writes a
 * service and a timer file and then has systemd load and enable them; cancel() disables the timer,
 * removes the files and reloads. The files are written before schedule() returns and a write
 * failure throws, but the systemctl commands run detached, and their failures reach problem_ and
 * the signals instead. Without a systemctl function in the options, only the files are handled.
 */
#include "platform/background/background_task_scheduler.h"

#include "platform/log.h"
#include "platform/process/process_wait.h"
#include "platform/run_detached.h"

#include <QCoreApplication>
#include <QDir>
#include <QPointer>
#include <QProcess>
#include <QSaveFile>
#include <QStandardPaths>

#include <stdexcept>

namespace tarvo {

namespace {

// An argument of a unit file's Exec line: double-quoted, with what systemd reads specially escaped (the
// backslash and the quote, "%" specifiers, "$" variables) and line breaks and other control characters
// written as escapes, so that the line stays one line and systemd hands over exactly this text.
QString execQuoted(const QString& value) {
  // For example, the text 5$ "x" becomes "5$$ \"x\"", outer quotes included.
  QString out = QStringLiteral("\"");
  for (const QChar c : value) {
    if (c == QLatin1Char('\\')) {
      out += QStringLiteral("\\\\");
    } else if (c == QLatin1Char('"')) {
      out += QStringLiteral("\\\"");
    } else if (c == QLatin1Char('%')) {
      out += QStringLiteral("%%");
    } else if (c == QLatin1Char('$')) {
      out += QStringLiteral("$$");
    } else if (c == QLatin1Char('\n')) {
      out += QStringLiteral("\\n");
    } else if (c.unicode() < 0x20 || c.unicode() == 0x7f) {
      // The code is padded to two hex digits, as the \x escape needs: a tab becomes \x09.
      out += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
    } else {
      out += c;
    }
  }
  return out + QLatin1Char('"');
}

// QSaveFile writes to a temporary file and replaces the target only in commit(), so systemd never
// reads a half-written unit and a failed write leaves the old file in place.
void writeUnit(const QString& path, const QString& text) {
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly) || file.write(text.toUtf8()) < 0 || !file.commit()) {
    throw std::runtime_error(QStringLiteral("could not write %1: %2").arg(path, file.errorString()).toStdString());
  }
}

}  // namespace

BackgroundTaskScheduler::Options BackgroundTaskScheduler::defaults() {
  Options o;
  o.program = QCoreApplication::applicationFilePath();
  // A folder chosen this way returns before systemctl is set, so units are written there but no
  // command is sent to systemd.
  const QString chosen = qEnvironmentVariable("TARVO_SYSTEMD_USER_DIR");
  if (!chosen.isEmpty()) {
    o.unitFolder = chosen;
    return o;
  }
  o.unitFolder =
      QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/systemd/user");
  o.systemctl = &BackgroundTaskScheduler::runSystemctl;
  return o;
}

QCoro::Task<QString> BackgroundTaskScheduler::runSystemctl(QStringList arguments) {
  arguments.prepend(QStringLiteral("--user"));
  const QString command = QStringLiteral("systemctl ") + arguments.join(QLatin1Char(' '));
  if (QStandardPaths::findExecutable(QStringLiteral("systemctl")).isEmpty()) {
    co_return command + QStringLiteral(": systemctl is not installed");
  }
  // The process deletes itself when it ends, so the pointer may become null during the wait;
  // QPointer makes the check before kill() possible.
  QPointer<QProcess> process = new QProcess();
  process->setProcessChannelMode(QProcess::MergedChannels);
  process->setStandardInputFile(QProcess::nullDevice());
  // An empty result means success; a failed start, a timeout and a bad exit each return a message
  // beginning with the command.
  const ProcessEnd end =
      co_await startAndWait(process.data(), QStringLiteral("systemctl"), arguments, std::chrono::seconds(60));
  if (end.failedToStart) co_return command + QStringLiteral(": ") + end.output;
  if (!end.ended) {
    if (process) process->kill();  // it deletes itself once it has ended
    co_return command + QStringLiteral(": no answer within 60 seconds");
  }
  if (!end.succeeded()) {
    // The output includes the error channel because the channels are merged. simplified() joins
    // its lines into one for the log.
    const QString said = end.output.simplified();
    const QString how = end.status != QProcess::NormalExit ? QStringLiteral("ended by a signal")
                                                           : QStringLiteral("exit status %1").arg(end.exitCode);
    co_return command + QStringLiteral(": ") + (said.isEmpty() ? how : said);
  }
  co_return QString();
}

// Keeps ASCII letters, digits, dot, underscore and hyphen, so a task name cannot add a folder to
// the path: "sync/all" gives "tarvoplanner-sync_all".
QString BackgroundTaskScheduler::unitBase(const QString& task) const {
  QString safe;
  for (const QChar c : task) {
    const bool kept = (c >= QLatin1Char('a') && c <= QLatin1Char('z')) ||
                      (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) ||
                      (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('.') ||
                      c == QLatin1Char('_') || c == QLatin1Char('-');
    safe += kept ? c : QLatin1Char('_');
  }
  return QStringLiteral("tarvoplanner-") + safe;
}

QString BackgroundTaskScheduler::serviceFile(const QString& task) const {
  return QDir(options_.unitFolder).filePath(unitBase(task) + QStringLiteral(".service"));
}

QString BackgroundTaskScheduler::timerFile(const QString& task) const {
  return QDir(options_.unitFolder).filePath(unitBase(task) + QStringLiteral(".timer"));
}

void BackgroundTaskScheduler::schedule(const QString& task, std::chrono::minutes every) {
  if (!QDir().mkpath(options_.unitFolder)) {
    throw std::runtime_error(QStringLiteral("could not make %1").arg(options_.unitFolder).toStdString());
  }
  const QString base = unitBase(task);
  // One arg() call fills all places in a single pass; chained calls could take a "%" sequence
  // inside the quoted texts for a place marker. The task is passed with its original name, not the
  // one made for the file.
  writeUnit(serviceFile(task), QStringLiteral("[Unit]\n"
                                              "Description=Tarvo Planner background task %1\n"
                                              "\n"
                                              "[Service]\n"
                                              "Type=oneshot\n"
                                              "ExecStart=/usr/bin/env %2 --background-task %3\n")
                                   .arg(base, execQuoted(options_.program), execQuoted(task)));
  // The first run comes five minutes after the user's systemd starts, later ones count from the
  // last activation. With 15 minutes, both %2 places become 15. Chaining arg() works here because
  // unitBase() leaves no "%" in the name.
  writeUnit(timerFile(task), QStringLiteral("[Unit]\n"
                                            "Description=Runs %1 every %2 minutes\n"
                                            "\n"
                                            "[Timer]\n"
                                            "OnStartupSec=5min\n"
                                            "OnUnitActiveSec=%2min\n"
                                            "Persistent=true\n"
                                            "\n"
                                            "[Install]\n"
                                            "WantedBy=timers.target\n")
                                 .arg(base)
                                 .arg(every.count()));
  // The reload must come first, or systemd would not know the new files when asked to enable the
  // timer.
  askSystemd({{QStringLiteral("daemon-reload")},
              {QStringLiteral("enable"), QStringLiteral("--now"), base + QStringLiteral(".timer")}});
  logLine(QStringLiteral("Background tasks: ") + base + QStringLiteral(".timer written to ") + options_.unitFolder);
}

void BackgroundTaskScheduler::cancel(const QString& task) {
  const QString base = unitBase(task);
  if (!isScheduled(task)) return;
  // The timer is disabled while its files are still there (systemd needs them to undo the enabling); then
  // the files go and systemd forgets them.
  const QString timer = timerFile(task);
  // Both paths are copied into the callback, which can run after the scheduler is gone.
  const QString service = serviceFile(task);
  askSystemd({{QStringLiteral("disable"), QStringLiteral("--now"), base + QStringLiteral(".timer")},
              {QStringLiteral("daemon-reload")}},
             [timer, service] {
               QFile::remove(timer);
               QFile::remove(service);
             });
  logLine(QStringLiteral("Background tasks: ") + base + QStringLiteral(".timer removed from ") + options_.unitFolder);
}

bool BackgroundTaskScheduler::isScheduled(const QString& task) const {
  // One file is enough, so cancel() also cleans up when only half of the pair exists.
  return QFile::exists(timerFile(task)) || QFile::exists(serviceFile(task));
}

void BackgroundTaskScheduler::askSystemd(QList<QStringList> commands, std::function<void()> afterFirst) {
  // With no systemd to wait for, the follow-up step runs at once, before the call returns.
  if (!options_.systemctl) {
    if (afterFirst) afterFirst();
    return;
  }
  ++running_;
  // The coroutine gets its data as parameters, which are copied into its frame. Captures would be
  // lost with the temporary lambda at the first suspension.
  runDetached(
      [](QPointer<BackgroundTaskScheduler> self, std::function<QCoro::Task<QString>(QStringList)> systemctl,
         QList<QStringList> commands, std::function<void()> afterFirst) -> QCoro::Task<> {
        QString failure;
        for (qsizetype i = 0; i < commands.size(); ++i) {
          failure = co_await systemctl(commands.at(i));
          // Runs even when the first command failed, so cancel() removes the files in that case
          // too; the remaining commands are then skipped.
          if (i == 0 && afterFirst) afterFirst();
          if (!failure.isEmpty()) break;
        }
        // The scheduler may have been destroyed during the waits, so its members are touched only
        // after this check.
        if (!self) co_return;
        --self->running_;
        if (!failure.isEmpty()) logLine(QStringLiteral("Background tasks: ") + failure);
        // A successful batch clears an earlier problem. problemChanged() is emitted only when the
        // text differs, commandsEnded() after each batch.
        if (failure != self->problem_) {
          self->problem_ = failure;
          emit self->problemChanged();
        }
        emit self->commandsEnded();
      }(QPointer<BackgroundTaskScheduler>(this), options_.systemctl, std::move(commands), std::move(afterFirst)),
      QStringLiteral("BackgroundTaskScheduler.systemctl"));
}

const Provider<std::shared_ptr<BackgroundTaskScheduler>> backgroundTaskSchedulerProvider(
    QStringLiteral("backgroundTaskSchedulerProvider"),
    [](Ref&) { return std::make_shared<BackgroundTaskScheduler>(BackgroundTaskScheduler::defaults()); });

}  // namespace tarvo
