#include "core/sync/local_reset.h"

#include "data/local/connection/app_database.h"
#include "data/repositories/planner_repository_provider.h"
#include "platform/preferences.h"

namespace tarvo {

QString migrationCompleteKeyForUid(const QString& uid) {
  return QStringLiteral("firestore_to_local_migration_complete_") + uid;
}

QCoro::Task<> clearLocalPlannerDb(AppDatabase& database) {
  for (TableId table : {TableId::LocalTimeBlocks, TableId::LocalCycles, TableId::LocalWeeklyTemplates,
                        TableId::LocalSleep, TableId::LocalReviews}) {
    co_await database.deleteAll(table);
  }
}

QCoro::Task<> resetLocalPlannerStateForUser(AppDatabase& database, PreferencesStore& preferences, QString uid) {
  co_await clearLocalPlannerDb(database);
  preferences.remove(migrationCompleteKeyForUid(uid));
  preferences.remove(localFirstKeyForUid(uid));
  preferences.setString(QStringLiteral("current_db_owner_uid"), uid);
}

}  // namespace tarvo
