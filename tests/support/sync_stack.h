#pragma once

// One device of the application as the sync tests run it: its own SQLite file, write-queue folder and
// preferences, a real authentication client on the Authentication emulator, document store clients on the
// Firestore emulator (directly or through a proxy), and the application's providers over all of them. Also
// the comparison of what the local stores and the cloud hold.

#include "core/sync/sync_state.h"
#include "data/repositories/planner_repository_interface.h"
#include "platform/firebase/firestore/firestore_client.h"
#include "platform/json.h"
#include "platform/preferences.h"
#include "platform/providers/provider_container.h"

#include <QString>
#include <QTemporaryDir>

#include <map>
#include <memory>

namespace tarvo {
class AppDatabase;
class FirestoreClients;
class InMemorySecretStore;
class RestAuthClient;
class SyncNotifier;
class SyncService;
}  // namespace tarvo

namespace tarvo::testing {

class SyncStack {
 public:
  // `folder`: where the device keeps its files (empty: a temporary folder of its own; give the same folder
  // again to start the same device anew). `firestoreHost`: empty for the fixture's emulator.
  // `overrides`: more providers of the test's own (a URL opener, backend settings), after the stack's.
  explicit SyncStack(const QString& projectId, const QString& folder = QString(),
                     const QString& firestoreHost = QString(), std::vector<ProviderOverride> overrides = {});
  ~SyncStack();

  void signUp(const QString& email, const QString& password);
  void signIn(const QString& email, const QString& password);
  // What the sign-in seed step and the migration gate leave for a local-first user: the store owned by the
  // user, the local-first flag, the gate open. Sync then starts; waits until it runs.
  void enterPlanner();
  void signOut();

  QString uid() const;
  PlannerRepositoryInterface& repository();
  SyncState syncState();
  SyncNotifier& notifier();
  SyncService& service();
  AppDatabase& database() { return *database_; }
  FirestoreClients& clients() { return *clients_; }
  ProviderContainer& container() { return *container_; }
  // The container as a page state started on it keeps it.
  std::shared_ptr<ProviderContainer> containerPointer() { return container_; }
  RestAuthClient& auth() { return *auth_; }
  PreferencesStore& preferences() { return *preferences_; }
  // Where the authentication client keeps its session (in memory, as a keyring would).
  InMemorySecretStore& secretStore() { return *secrets_; }
  // Waits until nothing of this device is on its way: no push waiting, every queued write accepted, no
  // apply running.
  void settle();

 private:
  QTemporaryDir temp_;
  QString folder_;
  std::shared_ptr<InMemorySecretStore> secrets_;
  std::shared_ptr<RestAuthClient> auth_;
  std::shared_ptr<FirestoreClients> clients_;
  std::shared_ptr<AppDatabase> database_;
  std::shared_ptr<PreferencesStore> preferences_;
  std::shared_ptr<ProviderContainer> container_;
};

// The planner data of a local store and of a user's cloud documents, as comparable values by
// "collection/id": every field the sync rule reads (the user settings and the calendar link excluded).
std::map<QString, Json> localPlannerData(AppDatabase& database);
std::map<QString, Json> cloudPlannerData(firestore::FirestoreClient& owner, const QString& uid);
// Empty when the two are the same; else a description of the first differences.
QString plannerDataDifference(const std::map<QString, Json>& a, const std::map<QString, Json>& b);

}  // namespace tarvo::testing
