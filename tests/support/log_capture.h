#pragma once

#include "platform/log.h"

#include <QMutex>
#include <QStringList>

namespace tarvo::testing {

// Captures every log line written while it lives, so a test can compare them exactly.
class LogCapture {
 public:
  LogCapture();
  ~LogCapture();
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  QStringList lines() const;
  // Lines that start with the given prefix, in order.
  QStringList linesStartingWith(const QString& prefix) const;
  void clear();

 private:
  mutable QMutex mutex_;
  QStringList lines_;
  LogSink previous_;
};

}  // namespace tarvo::testing
