/*
 * Builds Firestore client settings aimed at the emulator and makes the clients that use them for
 * the users of one AuthClient.
 */
#include "support/emulator_clients.h"

#include "support/emulator_hosts.h"

namespace tarvo::testing {

firestore::ClientSettings emulatorClientSettings(const QString& projectId, const QString& host) {
  firestore::ClientSettings s;
  s.projectId = projectId;
  // The lookup runs only for an empty host, so a caller that names one needs neither the variable
  // nor the fixture file. Otherwise its exception passes through emulatorClients() too.
  s.emulatorHost = host.isEmpty() ? firestoreEmulatorHost() : host;
  s.retryBackoff = firestore::Backoff{std::chrono::milliseconds(100), 1.5, std::chrono::milliseconds(1000)};
  s.readTimeout = std::chrono::seconds(20);
  s.commitTimeout = std::chrono::seconds(20);
  return s;
}

std::shared_ptr<FirestoreClients> emulatorClients(std::shared_ptr<AuthClient> auth, const QString& projectId,
                                                  const QString& queueFolder, const QString& host) {
  FirestoreClients::Options options;
  options.settings = emulatorClientSettings(projectId, host);
  options.queueFolder = queueFolder;
  return std::make_shared<FirestoreClients>(std::move(options), std::move(auth));
}

}  // namespace tarvo::testing
