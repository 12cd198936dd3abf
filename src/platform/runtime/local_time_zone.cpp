#include "platform/runtime/local_time_zone.h"

#include <cstdlib>
#include <ctime>

namespace tarvo::runtime {

void pinLocalTimeZone() {
  if (std::getenv("TZ") != nullptr) return;
  setenv("TZ", ":/etc/localtime", 0);
  tzset();
}

}  // namespace tarvo::runtime
