#include "data/services/firebase_bootstrap_provider.h"

namespace tarvo {

const Provider<FirebaseBootstrap*> firebaseBootstrapProvider(QStringLiteral("firebaseBootstrapProvider"),
                                                             [](Ref&) { return &FirebaseBootstrap::shared(); });

}  // namespace tarvo
