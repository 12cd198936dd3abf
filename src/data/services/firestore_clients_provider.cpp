#include "data/services/firestore_clients_provider.h"

#include "platform/firebase/firebase_app.h"

namespace tarvo {

const Provider<std::shared_ptr<FirestoreClients>> firestoreClientsProvider(
    QStringLiteral("firestoreClientsProvider"), [](Ref&) -> std::shared_ptr<FirestoreClients> {
      FirebaseApp* app = FirebaseApp::app();
      if (!app) return nullptr;
      // The app keeps its clients for the rest of the process.
      return {std::shared_ptr<void>(), &app->firestore()};
    });

}  // namespace tarvo
