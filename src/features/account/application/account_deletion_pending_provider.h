#pragma once

#include "platform/providers/provider_container.h"

namespace tarvo {

// True while the signed-in user's account deletion is pending; false at start, at sign-out and when the
// deletion is cancelled. The redirect rules read it.
extern const StateProvider<bool> accountDeletionPendingProvider;

}  // namespace tarvo
