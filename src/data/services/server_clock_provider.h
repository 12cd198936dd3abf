#pragma once

#include "platform/clock.h"
#include "platform/providers/provider_container.h"

#include <memory>

namespace tarvo {

// The clock every stamp of planner data is taken from: clockProvider's clock corrected by the offset to the
// document store's time, learnt from the times the store's clients report (ServerClock). Without a backend,
// or while the local clock is within a second of the store's, it reads as clockProvider's clock.
extern const Provider<std::shared_ptr<const Clock>> serverClockProvider;

}  // namespace tarvo
