#include "platform/boot_time.h"

#include <QFile>

#include <time.h>

namespace tarvo {

BootTime bootTime() {
  // The kernel names each boot afresh; the name holds for as long as this process runs.
  static const QString bootId = [] {
    QFile file(QStringLiteral("/proc/sys/kernel/random/boot_id"));
    if (!file.open(QIODevice::ReadOnly)) return QString();
    return QString::fromLatin1(file.readAll()).trimmed();
  }();
  timespec since{};
  if (bootId.isEmpty() || clock_gettime(CLOCK_BOOTTIME, &since) != 0) return {};
  return BootTime{bootId, static_cast<qint64>(since.tv_sec) * 1000 + since.tv_nsec / 1000000};
}

}  // namespace tarvo
