#pragma once

#include "platform/firebase/firestore_clients.h"

#include <memory>

namespace tarvo::testing {

// Document store clients of the Firestore emulator (the fixture's, or `host`) for the users of `auth`, in
// `projectId`, with back-offs and time limits short enough for tests. Queue files go into `queueFolder`
// (empty: in memory).
std::shared_ptr<FirestoreClients> emulatorClients(std::shared_ptr<AuthClient> auth, const QString& projectId,
                                                  const QString& queueFolder = QString(),
                                                  const QString& host = QString());

// The same settings for a single client.
firestore::ClientSettings emulatorClientSettings(const QString& projectId, const QString& host = QString());

}  // namespace tarvo::testing
