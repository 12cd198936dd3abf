#include "support/log_capture.h"

#include <QMutexLocker>

namespace tarvo::testing {

LogCapture::LogCapture() {
  previous_ = setLogSink([this](const QString& line) {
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
