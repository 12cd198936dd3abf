#pragma once

// The one-time copy of a signed-in user's cloud planner data (cycles, weekly templates, time blocks, sleep,
// reviews) into the local store, after which the screens work local-first. The copy runs in one local
// transaction: either every document of the five collections is written, or nothing is.

#include "data/services/sync_snapshots.h"
#include "platform/clock.h"
#include "platform/json.h"
#include "platform/providers/provider_container.h"

#include <qcoro/qcorotask.h>

#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

namespace tarvo {

class AppDatabase;
class FirestoreClients;
class PreferencesStore;

// One step of the copy, reported after each collection: step 1..5, total 5, the collection's label
// ("Cycles", "Weekly Templates", "Time Blocks", "Sleep", "Reviews").
struct MigrationProgress {
  int step = 0;
  int total = 5;
  QString label;

  bool operator==(const MigrationProgress&) const = default;
};

// A document whose copy failed. Text form: collection + "/" + document id + ": " + message.
struct MigrationFailure {
  QString collection;
  QString docId;
  QString message;

  QString toText() const;
  bool operator==(const MigrationFailure&) const = default;
};

// At least one document failed; the copy was rolled back. Text form: "MigrationException(" + number +
// " failures): " + the failures' texts joined with ", ".
class MigrationException : public std::runtime_error {
 public:
  explicit MigrationException(std::vector<MigrationFailure> failures);
  const std::vector<MigrationFailure>& failures() const { return failures_; }

 private:
  std::vector<MigrationFailure> failures_;
};

// The failure texts of the collection results ("<document id>: <message>") as failures, in collection order:
// split at the first ":", the rest trimmed; a text without ":" is both the document id and the message.
std::vector<MigrationFailure> migrationFailures(const std::vector<SyncCollectionResult>& results);

class MigrationService {
 public:
  struct Options {
    // Limit of each cloud read (the user document, each collection).
    std::chrono::milliseconds readLimit = std::chrono::seconds(15);
  };

  MigrationService(std::shared_ptr<AppDatabase> database, std::shared_ptr<PreferencesStore> preferences,
                   std::shared_ptr<FirestoreClients> clients, const Clock& clock, Options options);
  MigrationService(std::shared_ptr<AppDatabase> database, std::shared_ptr<PreferencesStore> preferences,
                   std::shared_ptr<FirestoreClients> clients)
      : MigrationService(std::move(database), std::move(preferences), std::move(clients), systemClock(), Options{}) {}

  // The user's "firestore_to_local_migration_complete_<uid>" when set, else the global
  // "firestore_to_local_migration_complete" when set, else false.
  bool isMigrationCompleteForUser(const QString& uid) const;

  // Copies the five collections unless the copy is complete for `uid` ("migration_skipped_complete") or the
  // user has no cloud user document ("migration_no_user_doc", then marked complete). `onProgress` is called
  // after each collection, from inside the transaction. A failed user-document read goes to the caller as
  // it is; a failure inside the copy rolls every local write back, is logged as "Migration failed: " + the
  // error and thrown; documents the local store fails to write end in MigrationException. A document that
  // cannot be copied (a field of another type, a number that is not finite or out of range, a value this
  // client does not read) is left out, logged ("Migration: document skipped <path>: <error>", naming the
  // field, never the value) and listed in its collection's `skipped`; the copy goes on.
  QCoro::Task<FirestoreToLocalSyncResult> migrateIfNeededWithResult(
      QString uid, std::function<void(const MigrationProgress&)> onProgress = {});

 private:
  std::shared_ptr<AppDatabase> database_;
  std::shared_ptr<PreferencesStore> preferences_;
  std::shared_ptr<FirestoreClients> clients_;
  const Clock& clock_;
  Options options_;
};

// The one MigrationService, over appDatabaseProvider, sharedPrefsProvider and firestoreClientsProvider.
extern const Provider<std::shared_ptr<MigrationService>> migrationServiceProvider;

}  // namespace tarvo
