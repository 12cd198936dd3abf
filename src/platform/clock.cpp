/*
 * Gives the process one shared system clock, created on the first call.
 */
#include "platform/clock.h"

namespace tarvo {

const Clock& systemClock() {
  static const SystemClock clock;
  return clock;
}

}  // namespace tarvo
