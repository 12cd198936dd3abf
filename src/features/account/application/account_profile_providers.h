#pragma once

#include "platform/json.h"
#include "platform/providers/provider_container.h"

#include <optional>

namespace tarvo {

// The signed-in user's profile document ("users/<uid>") as the account screens show it; none until it has
// been read. Sign-out invalidates it, so that the next user never sees the previous user's profile.
extern const StateProvider<std::optional<Json>> accountProfileProvider;

// The signed-in user's deletion request ("deletionRequests/<uid>"); none while there is none or it has not
// been read. Sign-out invalidates it.
extern const StateProvider<std::optional<Json>> deletionRequestProvider;

}  // namespace tarvo
