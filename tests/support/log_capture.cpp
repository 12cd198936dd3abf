/*
 * Swaps its own sink in for the current one while the object lives and puts the former back at the
 * end, so nested captures must end in reverse order. The sink and the readers share the line list
 * under one mutex.
 */
#include "support/log_capture.h"

#include <QMutexLocker>

#include <cstdio>

namespace tarvo::testing {

LogCapture::LogCapture() {
  // TARVO_TEST_ECHO_LOG=1 also shows the captured lines on the standard error (to read a run's log).
  const bool echo = qEnvironmentVariableIntValue("TARVO_TEST_ECHO_LOG") == 1;
  previous_ = setLogSink([this, echo](const QString& line) {
    if (echo) std::fprintf(stderr, "%s\n", line.toUtf8().constData());
    QMutexLocker lock(&mutex_);
    lines_ << line;
  });
}

LogCapture::~LogCapture() { setLogSink(std::move(previous_)); }

QStringList LogCapture::lines() const {
  QMutexLocker lock(&mutex_);
  return lines_;
}

QStringList LogCapture::linesStartingWith(const QString& prefix) const {
  QStringList out;
  // Works on the copy from lines(); holding the mutex here as well would deadlock, since it is not
  // recursive.
  for (const QString& line : lines()) {
    if (line.startsWith(prefix)) out << line;
  }
  return out;
}

void LogCapture::clear() {
  QMutexLocker lock(&mutex_);
  lines_.clear();
}

}  // namespace tarvo::testing
