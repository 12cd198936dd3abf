#pragma once

#include "data/services/firebase_bootstrap.h"
#include "platform/providers/provider_container.h"

namespace tarvo {

// The backend start-up of this process (its ready flag and last error). Tests override it.
extern const Provider<FirebaseBootstrap*> firebaseBootstrapProvider;

}  // namespace tarvo
