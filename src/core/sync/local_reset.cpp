#include "core/sync/local_reset.h"

#include "core/composition/planner_repository_provider.h"
#include "data/local/connection/app_database.h"
#include "data/services/cloud_document_layout.h"
#include "data/services/sync_apply.h"
#include "data/services/sync_service.h"
#include "platform/firebase/firestore_clients.h"
#include "platform/log.h"
#include "platform/preferences.h"
#include "platform/run_detached.h"

namespace tarvo {

namespace {

const QString kOwnerKey = QStringLiteral("current_db_owner_uid");

// The rows of `owner` whose "updatedAt" is at or after `since` (every row when none), as their documents.
std::vector<cloudlayout::CloudWrite> rowsChangedSince(SqlSession& s, const QString& owner,
                                                      const std::optional<QString>& since) {
  auto changed = [&since](const QString& stamp) { return !since || syncapply::compareStamps(stamp, *since) >= 0; };
  std::vector<cloudlayout::CloudWrite> writes;
  for (const auto& row : s.select<LocalCycle>()) {
    if (changed(row.updatedAt)) writes.push_back(cloudlayout::cycleFromRow(owner, row));
  }
  for (const auto& row : s.select<LocalWeeklyTemplate>()) {
    if (!changed(row.updatedAt)) continue;
    if (auto w = cloudlayout::weeklyTemplateFromRow(owner, row)) writes.push_back(std::move(*w));
  }
  for (const auto& row : s.select<LocalTimeBlock>()) {
    if (changed(row.updatedAt)) writes.push_back(cloudlayout::timeBlockFromRow(owner, row));
  }
  for (const auto& row : s.select<LocalSleepData>()) {
    if (changed(row.updatedAt)) writes.push_back(cloudlayout::sleepFromRow(owner, row));
  }
  for (const auto& row : s.select<LocalReview>()) {
    // The settings row is rewritten by every download; the settings travel through their own pushes.
    if (row.id == QStringLiteral("__settings__") || !changed(row.updatedAt)) continue;
    if (auto w = cloudlayout::reviewFromRow(owner, row)) writes.push_back(std::move(*w));
  }
  return writes;
}

QCoro::Task<> sendQueued(std::shared_ptr<firestore::FirestoreClient> client, firestore::WriteBatch batch) {
  try {
    QCoro::Task<> commit = client->commit(std::move(batch));
    co_await commit;
  } catch (const std::exception& e) {
    logLine(QStringLiteral("LocalReset: a write kept for the previous owner failed: ") + QString::fromUtf8(e.what()));
  }
}

// Writes what of `owner` may not be in the cloud into that user's queue, and waits until the file has it.
QCoro::Task<int> queueForPreviousOwner(AppDatabase& database, PreferencesStore& preferences,
                                       std::shared_ptr<FirestoreClients> clients, QString owner) {
  const std::optional<QString> since = preferences.getString(syncedThroughKeyForUid(owner));
  QCoro::Task<std::vector<cloudlayout::CloudWrite>> read =
      database.run([owner, since](SqlSession& s) { return rowsChangedSince(s, owner, since); });
  std::vector<cloudlayout::CloudWrite> writes = co_await read;
  std::shared_ptr<firestore::FirestoreClient> client = clients->clientFor(owner);
  for (std::size_t first = 0; first < writes.size(); first += firestore::WriteBatch::kMaxWrites) {
    // Guarded: a row that waits there until that user is back leaves alone a newer cloud document made
    // meanwhile on another device.
    firestore::WriteBatch batch;
    batch.setGuarded();
    const std::size_t last = std::min(writes.size(), first + firestore::WriteBatch::kMaxWrites);
    for (std::size_t i = first; i < last; ++i) writes[i].addTo(batch);
    runDetached(sendQueued(client, std::move(batch)), QStringLiteral("LocalReset: previous owner's rows"));
  }
  // Pushes handed over before (a sign-out's) are covered too.
  QCoro::Task<> stored = client->waitUntilStored();
  co_await stored;
  co_return static_cast<int>(writes.size());
}

}  // namespace

QString migrationCompleteKeyForUid(const QString& uid) {
  return QStringLiteral("firestore_to_local_migration_complete_") + uid;
}

QCoro::Task<> clearLocalPlannerDb(AppDatabase& database) {
  for (TableId table : {TableId::LocalTimeBlocks, TableId::LocalCycles, TableId::LocalWeeklyTemplates,
                        TableId::LocalSleep, TableId::LocalReviews}) {
    co_await database.deleteAll(table);
  }
}

QCoro::Task<> resetLocalPlannerStateForUser(AppDatabase& database, PreferencesStore& preferences, QString uid,
                                            std::shared_ptr<FirestoreClients> clients) {
  const std::optional<QString> previous = preferences.getString(kOwnerKey);
  if (clients && previous && !previous->isEmpty() && *previous != uid) {
    QCoro::Task<int> queue = queueForPreviousOwner(database, preferences, clients, *previous);
    const int queued = co_await queue;
    preferences.setInt(kRowsQueuedForPreviousOwnerKey, queued);
    logLine(QStringLiteral("LocalReset: %1 rows of the previous owner %2 kept in that user's queue")
                .arg(queued)
                .arg(*previous));
  }
  co_await clearLocalPlannerDb(database);
  preferences.remove(migrationCompleteKeyForUid(uid));
  preferences.remove(localFirstKeyForUid(uid));
  preferences.setString(kOwnerKey, uid);
}

}  // namespace tarvo
