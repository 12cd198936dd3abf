#pragma once

#include "platform/firebase/firestore_clients.h"
#include "platform/providers/provider_container.h"

#include <memory>

namespace tarvo {

// The document store clients of the default backend app's users (one per user id, durable write queues in
// the application's data folder), or null while the backend has not started. Tests override it with
// clients of their own: another authentication client, the emulator, a queue folder of their own.
extern const Provider<std::shared_ptr<FirestoreClients>> firestoreClientsProvider;

}  // namespace tarvo
