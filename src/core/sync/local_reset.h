#pragma once

#include <qcoro/qcorotask.h>

#include <QString>

namespace tarvo {

class AppDatabase;
class PreferencesStore;

// The preference that marks the one-time copy of a user's cloud data into the local store as finished.
QString migrationCompleteKeyForUid(const QString& uid);

// Empties the five planner tables (time blocks, cycles, weekly templates, sleep, reviews with the settings
// row), one statement each, in that order, without a transaction. The calendar export queue is kept.
QCoro::Task<> clearLocalPlannerDb(AppDatabase& database);

// Hands the local store to `uid`: empties the planner tables, removes that user's migration-complete and
// local-first flags (other users' flags stay) and records `uid` under "current_db_owner_uid". A failing
// step stops the reset and fails the call, so the owner is recorded only after the tables are empty.
QCoro::Task<> resetLocalPlannerStateForUser(AppDatabase& database, PreferencesStore& preferences, QString uid);

}  // namespace tarvo
