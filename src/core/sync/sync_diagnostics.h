#pragma once

#include "core/sync/sync_state.h"
#include "data/services/sync_snapshots.h"
#include "platform/json.h"

#include <qcoro/qcorotask.h>

#include <QString>

#include <optional>

namespace tarvo {

class ProviderContainer;

// Everything needed to understand a user's sync situation, gathered for one line of the debug log.
struct SyncDiagnostics {
  QString reason;
  std::optional<QString> uid;
  std::optional<QString> email;
  std::optional<QString> databaseOwner;  // preference "current_db_owner_uid"
  bool localFirst = false;
  QString migrationCompleteKey;  // "firestore_to_local_migration_complete_" + uid (no uid with nobody)
  bool migrationComplete = false;
  bool migrationGateReady = false;
  // Rows the last change of owner kept in the previous owner's queue (preference of local_reset.h).
  qint64 rowsQueuedForPreviousOwner = 0;
  PlannerDataCounts localCounts;
  PlannerDataCounts serverCounts;  // all zero with nobody signed in or when the read failed
  std::optional<QString> serverCountError;
  // The user's cloud documents that could not be applied and were skipped (SyncService).
  int skippedDocuments = 0;
  SyncState sync;
  std::optional<QString> realtimeActiveUid;
  Json platform;  // readWebBuildDiagnostics()

  // "[SyncDiagnostics] reason=… uid=… email=… prefs={…,rowsQueuedForPreviousOwner=…} localCounts={…} serverCounts={…}
  // serverCountError=… skippedDocuments=… sync={status=…,progress=…,total=…,error=…,realtimeActiveUid=…}
  // web={platform: native}";
  // a missing value is written "null". Holds no token and no document content.
  QString toLogLine() const;
};

// On this desktop build always {"platform": "native"}.
Json readWebBuildDiagnostics();

// Collects the diagnostics from the container's providers (the preferences, the local database, the sync
// state and service, the gate flag) and the user's cloud counts (each collection limited to 10 s; their
// failure goes into serverCountError). `container` must outlive the call.
QCoro::Task<SyncDiagnostics> collectSyncDiagnostics(ProviderContainer& container, QString reason);
// Collects and logs the line; when collecting fails, logs "[SyncDiagnostics] failed reason=… error=…".
// Never fails.
QCoro::Task<> logSyncDiagnostics(ProviderContainer& container, QString reason);

}  // namespace tarvo
