/*
 * Exposes two process-wide objects as raw pointers the providers do not own; the functions client
 * is looked up when its provider's lambda runs, not at static initialization.
 */
#include "data/services/firebase_bootstrap_provider.h"

namespace tarvo {

const Provider<FirebaseBootstrap*> firebaseBootstrapProvider(QStringLiteral("firebaseBootstrapProvider"),
                                                             [](Ref&) { return &FirebaseBootstrap::shared(); });

const Provider<CallableClient*> backendFunctionsProvider(QStringLiteral("backendFunctionsProvider"),
                                                         [](Ref&) { return &functionsForBackendRegion(); });

}  // namespace tarvo
