/*
 * Runs a process and ends the coroutine's wait through one timer: it fires after `wait`, or at
 * once when a signal handler has filled the shared result.
 */
#include "platform/process/process_wait.h"

#include <qcoro/qcorotimer.h>

#include <QPointer>
#include <QTimer>

#include <memory>

namespace tarvo {

QCoro::Task<ProcessEnd> startAndWait(QProcess* process, QString program, QStringList arguments,
                                     std::chrono::milliseconds wait) {
  auto end = std::make_shared<ProcessEnd>();
  QPointer<QTimer> decided = new QTimer();
  decided->setSingleShot(true);
  QObject::connect(process, &QProcess::finished, process,
                   [process, end, decided](int exitCode, QProcess::ExitStatus status) {
                     end->ended = true;
                     end->exitCode = exitCode;
                     end->status = status;
                     end->output = QString::fromLocal8Bit(process->readAll());
                     if (decided) decided->start(0);
                     process->deleteLater();
                   });
  QObject::connect(process, &QProcess::errorOccurred, process, [process, end, decided](QProcess::ProcessError error) {
    // Other errors are left to finished, which is not emitted when the start fails.
    if (error != QProcess::FailedToStart) return;
    end->failedToStart = true;
    end->output = process->errorString();
    if (decided) decided->start(0);
    process->deleteLater();
  });
  decided->start(wait);
  process->start(program, arguments);
  // A failed start may already be reported inside start(); then there is nothing to wait for.
  if (!end->ended && !end->failedToStart) co_await decided.data();
  // This clears the QPointer, so a process that ends later finds no timer to start.
  delete decided.data();
  co_return *end;
}

}  // namespace tarvo
