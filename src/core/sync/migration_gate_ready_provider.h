#pragma once

#include "platform/providers/provider_container.h"

namespace tarvo {

// True once the migration gate has finished for the signed-in user; false at start and after sign-out.
// The redirect rules read it.
extern const StateProvider<bool> migrationGateReadyProvider;

}  // namespace tarvo
