#pragma once

// One device of the sync tests: its own SQLite file, local and synced repositories, sync service and
// document store clients for a FakeAuthClient, against the Firestore emulator.

#include "data/local/connection/app_database.h"
#include "data/repositories/local_planner_repository.h"
#include "data/repositories/synced_planner_repository.h"
#include "data/services/sync_service.h"
#include "platform/firebase/firestore_clients.h"
#include "platform/server_clock.h"
#include "support/async.h"
#include "support/fake_auth_client.h"

#include <QElapsedTimer>
#include <QTemporaryDir>

#include <initializer_list>
#include <memory>

namespace tarvo::testing {

// Runs the event loop in steps until `check()` holds (it may await) or `timeoutMs` of event-loop time
// pass (by default: until the test's overall deadline).
template <typename F>
bool eventually(F check, int timeoutMs = kUntilTestDeadline) {
  if (timeoutMs == kUntilTestDeadline) timeoutMs = msUntilTestDeadline();
  QElapsedTimer elapsed;
  elapsed.start();
  for (;;) {
    if (check()) return true;
    if (elapsed.elapsed() > timeoutMs) return false;
    spinUntil([] { return false; }, 50);
  }
}

// A FirestoreClient that passes the security rules (the emulator's owner), to look at and change the
// cloud as another party would.
std::unique_ptr<firestore::FirestoreClient> ownerClient(const QString& projectId, const QString& host = QString());
// Deletes a document outright (the REST interface of the emulator, as its owner).
void ownerDeleteDocument(const QString& projectId, const QString& documentPath);
// Replaces a document with `fields` in the store's own value form ({"title": {"stringValue": "x"}, "g":
// {"geoPointValue": {...}}}), past the security rules: for documents no client of the planner can write.
// `host`: the emulator's "host:port", the shared one when empty.
void ownerPatchDocument(const QString& projectId, const QString& documentPath, const Json& fields,
                        const QString& host = QString());

// A read-write transaction of the emulator's owner that has read `documentPaths` and not ended: the store
// keeps those documents locked, so a write of one of them waits for the lock until the store gives it up
// ("aborted: Transaction lock timeout"). Rolled back by release() or the destructor.
class HeldDocuments {
 public:
  HeldDocuments(const QString& projectId, const QStringList& documentPaths, const QString& host = QString());
  ~HeldDocuments();
  HeldDocuments(const HeldDocuments&) = delete;
  HeldDocuments& operator=(const HeldDocuments&) = delete;
  void release();

 private:
  QString base_;
  QString transaction_;
};

// Complete documents as a device writes them (every field a local row keeps, stamped 2026-03-30), for
// filling the cloud from outside: a 15-minute planned block starting at `startMs`, and a day's sleep.
Json fullBlockDocument(const QString& id, const QString& title, qint64 startMs);
Json fullSleepDocument(const QDate& day, double hours);

class SyncDevice {
 public:
  // `clock` null: the system clock. `folder` (store and queue files) empty: a temporary folder of its own;
  // a device made again over the same folder is the same device restarted.
  // `followServerTime`: the repository and the service stamp with `clock` corrected to the store's time, as
  // the application does (ServerClock fed by the clients' reports); else with `clock` as it is.
  SyncDevice(const QString& projectId, std::shared_ptr<FakeAuthClient> auth, const Clock* clock = nullptr,
             SyncService::Options options = {}, const QString& host = QString(), const QString& folder = QString(),
             bool followServerTime = false);
  ~SyncDevice();

  const Clock& clock() const { return *clock_; }
  // The corrected clock when following the store's time, else null.
  std::shared_ptr<ServerClock> serverClock;
  std::shared_ptr<FakeAuthClient> auth;
  std::shared_ptr<FirestoreClients> clients;
  std::shared_ptr<AppDatabase> db;
  std::shared_ptr<LocalPlannerRepository> local;
  std::shared_ptr<SyncService> service;

  // The synced repository of `uid` over this device's store and service.
  std::shared_ptr<SyncedPlannerRepository> synced(const QString& uid) const;
  // Downloads, then starts real-time sync for `uid` (as the sync notifier does) and waits until every
  // listener has had its first snapshot. A download that cannot reach the store (a connection that has just
  // come back is still waiting to reconnect) or that it does not answer in time (a busy machine) is made
  // again, up to the test's deadline, as the sync notifier's start does.
  void downloadAndStart(const QString& uid);
  // Lets pushes, writes and applies settle: no push waits for its timer, every write of `uid`'s client has
  // been accepted, nothing is applied.
  void settle(const QString& uid);

 private:
  QTemporaryDir dir_;
  QString folder_;
  const Clock* clock_;
  std::shared_ptr<void> serverTimeWatch_;
};

// Settles each device for `uid`, then compares its store with `uid`'s cloud documents (read as `owner`):
// the first difference found, empty when every device holds what the cloud holds.
QString differenceFromCloud(firestore::FirestoreClient& owner, const QString& uid,
                            std::initializer_list<SyncDevice*> devices);

}  // namespace tarvo::testing
