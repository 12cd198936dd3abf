#pragma once

#include "data/services/firebase_bootstrap.h"
#include "platform/providers/provider_container.h"

namespace tarvo {

// The backend start-up of this process (its ready flag and last error). Tests override it.
extern const Provider<FirebaseBootstrap*> firebaseBootstrapProvider;

// The callable-functions client of the backend's functions region (functionsForBackendRegion), for the
// screens that call functions. Reading it before the backend has started throws FirebaseException
// "no-app". Tests override it with their own client.
extern const Provider<CallableClient*> backendFunctionsProvider;

}  // namespace tarvo
