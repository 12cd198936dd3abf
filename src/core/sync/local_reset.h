#pragma once

#include <qcoro/qcorotask.h>

#include <QString>

#include <memory>

namespace tarvo {

class AppDatabase;
class FirestoreClients;
class PreferencesStore;

// The preference that marks the one-time copy of a user's cloud data into the local store as finished.
QString migrationCompleteKeyForUid(const QString& uid);
// The preference holding how many rows the last change of owner handed to the previous owner's queue.
inline const QString kRowsQueuedForPreviousOwnerKey = QStringLiteral("rows_queued_for_previous_owner");

// Empties the five planner tables (time blocks, cycles, weekly templates, sleep, reviews with the settings
// row), one statement each, in that order, without a transaction. The calendar export queue is kept.
QCoro::Task<> clearLocalPlannerDb(AppDatabase& database);

// Hands the local store to `uid`: empties the planner tables, removes that user's migration-complete and
// local-first flags (other users' flags stay) and records `uid` under "current_db_owner_uid". A failing
// step stops the reset and fails the call, so the owner is recorded only after the tables are empty.
//
// When the store belonged to another user and `clients` is given, nothing of that user is lost first: every
// planner row changed since the previous owner's in-step stamp (syncedThroughKeyForUid; every row when there
// is none) is written into the previous owner's durable queue as the document it makes, and the reset waits
// until the queue file holds them (and every push handed over before). They go out when that user next
// signs in. The count is logged and kept under kRowsQueuedForPreviousOwnerKey for the diagnostics.
QCoro::Task<> resetLocalPlannerStateForUser(AppDatabase& database, PreferencesStore& preferences, QString uid,
                                            std::shared_ptr<FirestoreClients> clients = nullptr);

}  // namespace tarvo
