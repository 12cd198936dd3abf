/*
 * Sends each line to the installed sink or to stderr, with one mutex guarding the sink slot.
 */
#include "platform/log.h"

#include <QMutex>
#include <QMutexLocker>

#include <cstdio>

namespace tarvo {
namespace {

QMutex& sinkMutex() {
  static QMutex mutex;
  return mutex;
}

LogSink& sinkSlot() {
  static LogSink sink;
  return sink;
}

}  // namespace

void logLine(const QString& line) {
  // Copied under the lock but called outside it, so a sink may itself log or replace the sink
  // without deadlock.
  LogSink sink;
  {
    QMutexLocker lock(&sinkMutex());
    sink = sinkSlot();
  }
  if (sink) {
    sink(line);
    return;
  }
  const QByteArray utf8 = line.toUtf8();
  std::fprintf(stderr, "%s\n", utf8.constData());
  std::fflush(stderr);
}

LogSink setLogSink(LogSink sink) {
  QMutexLocker lock(&sinkMutex());
  LogSink previous = std::move(sinkSlot());
  sinkSlot() = std::move(sink);
  return previous;
}

}  // namespace tarvo
