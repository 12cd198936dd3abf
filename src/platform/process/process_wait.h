#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <chrono>

namespace tarvo {

// How a process started by startAndWait came out of its wait.
struct ProcessEnd {
  bool ended = false;          // it ended within the wait
  bool failedToStart = false;  // it never ran; `output` holds why
  int exitCode = 0;
  QProcess::ExitStatus status = QProcess::NormalExit;
  QString output;  // what it wrote on its read channel, read when it ended (or why it could not start)

  bool succeeded() const { return ended && status == QProcess::NormalExit && exitCode == 0; }
};

// Starts `process` (set up by the caller, owned from here on) and waits until it ends, fails to start or
// `wait` has passed. The process deletes itself once it has ended; one still running after the wait keeps
// running (hold a QPointer to it to stop it). The wait runs on a timer of its own rather than through the
// process's signals: the coroutine library's connection to those can be called after the wait it served is
// over.
QCoro::Task<ProcessEnd> startAndWait(QProcess* process, QString program, QStringList arguments,
                                     std::chrono::milliseconds wait);

}  // namespace tarvo
