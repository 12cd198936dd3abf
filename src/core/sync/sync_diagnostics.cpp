#include "core/sync/sync_diagnostics.h"

#include "core/composition/planner_repository_provider.h"
#include "core/session/auth_providers.h"
#include "core/sync/local_reset.h"
#include "core/sync/migration_gate_ready_provider.h"
#include "core/sync/sync_provider.h"
#include "core/theme/theme_mode_provider.h"
#include "data/services/firestore_clients_provider.h"
#include "data/services/sync_service.h"
#include "platform/log.h"
#include "platform/preferences.h"

namespace tarvo {

namespace {

QString orNull(const std::optional<QString>& value) { return value.value_or(QStringLiteral("null")); }
QString boolText(bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); }

// A map as "{key: value, ...}".
QString mapText(const Json& map) {
  QStringList parts;
  for (auto it = map.begin(); it != map.end(); ++it) {
    const QString value =
        it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString::fromStdString(it->dump());
    parts << QString::fromStdString(it.key()) + QStringLiteral(": ") + value;
  }
  return QStringLiteral("{") + parts.join(QStringLiteral(", ")) + QStringLiteral("}");
}

}  // namespace

Json readWebBuildDiagnostics() { return Json{{"platform", "native"}}; }

QString SyncDiagnostics::toLogLine() const {
  return QStringLiteral("[SyncDiagnostics] reason=") + reason + QStringLiteral(" uid=") + orNull(uid) +
         QStringLiteral(" email=") + orNull(email) + QStringLiteral(" prefs={current_db_owner_uid=") +
         orNull(databaseOwner) + QStringLiteral(",is_local_first_user=") + boolText(localFirst) + QLatin1Char(',') +
         migrationCompleteKey + QLatin1Char('=') + boolText(migrationComplete) +
         QStringLiteral(",migrationGateReady=") + boolText(migrationGateReady) +
         QStringLiteral(",rowsQueuedForPreviousOwner=") + QString::number(rowsQueuedForPreviousOwner) +
         QStringLiteral("} localCounts=") + localCounts.toText() + QStringLiteral(" serverCounts=") +
         serverCounts.toText() + QStringLiteral(" serverCountError=") + orNull(serverCountError) +
         QStringLiteral(" skippedDocuments=") + QString::number(skippedDocuments) + QStringLiteral(" sync={status=") +
         syncStatusName(sync.status) + QStringLiteral(",progress=") + QString::number(sync.progress) +
         QStringLiteral(",total=") + QString::number(sync.total) + QStringLiteral(",error=") +
         orNull(sync.errorMessage) + QStringLiteral(",realtimeActiveUid=") + orNull(realtimeActiveUid) +
         QStringLiteral("} web=") + mapText(platform);
}

QCoro::Task<SyncDiagnostics> collectSyncDiagnostics(ProviderContainer& container, QString reason) {
  SyncDiagnostics d;
  d.reason = reason;
  const std::shared_ptr<AuthClient> auth = container.read(firebaseAuthProvider);
  const std::optional<AuthUser> user = auth ? auth->currentUser() : std::nullopt;
  if (user) {
    d.uid = user->uid;
    d.email = user->email;
  }
  const std::shared_ptr<PreferencesStore> preferences = container.read(sharedPrefsProvider);
  const std::shared_ptr<AppDatabase> database = container.read(appDatabaseProvider);
  std::shared_ptr<FirestoreClients> clients = container.read(firestoreClientsProvider);
  // Everything read from the container is read before the first wait: the line is often written in the
  // background, and the container may be gone (the application closing, a new account's stack) by the time
  // the counts arrive. What is held after this point is held by shared pointer.
  d.migrationGateReady = container.read(migrationGateReadyProvider);
  d.sync = container.read(syncProvider);
  const std::shared_ptr<SyncService> service = container.read(syncServiceProvider);
  d.realtimeActiveUid = service->activeUid();
  if (user) d.skippedDocuments = service->skippedDocumentCount(user->uid);

  QCoro::Task<PlannerDataCounts> local = readLocalPlannerCounts(database);
  d.localCounts = co_await local;
  if (user) {
    try {
      if (!clients) throw std::runtime_error("the cloud store is not available: the backend has not started");
      QCoro::Task<PlannerDataCounts> server = readFirestorePlannerCounts(clients->clientFor(user->uid), user->uid);
      d.serverCounts = co_await server;
    } catch (const std::exception& e) {
      d.serverCounts = PlannerDataCounts{};
      d.serverCountError = QString::fromUtf8(e.what());
    }
  }
  d.databaseOwner = preferences->getString(QStringLiteral("current_db_owner_uid"));
  d.localFirst = user && isUserLocalFirst(*preferences, user->uid);
  d.migrationCompleteKey = migrationCompleteKeyForUid(user ? user->uid : QString());
  d.migrationComplete = user && preferences->getFlag(d.migrationCompleteKey).value_or(false);
  d.rowsQueuedForPreviousOwner = preferences->getInt(kRowsQueuedForPreviousOwnerKey).value_or(0);
  d.platform = readWebBuildDiagnostics();
  co_return d;
}

QCoro::Task<> logSyncDiagnostics(ProviderContainer& container, QString reason) {
  QString line;
  try {
    QCoro::Task<SyncDiagnostics> collect = collectSyncDiagnostics(container, reason);
    const SyncDiagnostics d = co_await collect;
    line = d.toLogLine();
  } catch (const std::exception& e) {
    line = QStringLiteral("[SyncDiagnostics] failed reason=") + reason + QStringLiteral(" error=") +
           QString::fromUtf8(e.what());
  }
  logLine(line);
}

}  // namespace tarvo
