#pragma once

#include <QString>

namespace tarvo {

// The machine's count of time since it started, its sleep included. Setting the clock does not move it, and
// every process of one boot reads the same count: two readings of one boot tell how much time passed between
// them, however the clock was set meanwhile (and after a restart of the application too).
struct BootTime {
  QString bootId;  // names the boot the count is of; empty when the system does not tell (no count then)
  qint64 ms = 0;   // milliseconds since that boot
};

BootTime bootTime();

}  // namespace tarvo
