/*
 * Gathers the preference keys that various features store per user, so that one call can clear
 * them for a given uid. Other users' flags stay, since the uid is part of the key.
 */
#include "core/session/user_flags.h"

#include "core/composition/planner_repository_provider.h"
#include "core/external_sync/google_calendar_sync_worker.h"
#include "core/session/account_deletion_pending_provider.h"
#include "core/sync/local_reset.h"
#include "data/services/sync_service.h"
#include "platform/firebase/auth/rest_auth_client.h"
#include "platform/preferences.h"

namespace tarvo {

QString startAtMsMigrationKey(const QString& uid) {
  return QStringLiteral("timeblock_startatms_migration_complete_") + uid;
}

// A new per-user flag has to be added here, or removeUserFlags() will leave it behind.
QStringList userFlagKeys(const QString& uid) {
  return {localFirstKeyForUid(uid),
          migrationCompleteKeyForUid(uid),
          startAtMsMigrationKey(uid),
          syncedThroughKeyForUid(uid),
          deletionPendingKeyForUid(uid),
          googleCalendarConnectedKeyForUid(uid),
          GoogleCalendarReconnectStore::keyForUid(uid),
          RestAuthClient::signedOutKey(uid)};
}

QStringList removeUserFlags(PreferencesStore& preferences, const QString& uid) {
  QStringList removed;
  for (const QString& key : userFlagKeys(uid)) {
    // Absent keys are skipped so that the result names just the flags that were really stored.
    if (!preferences.contains(key)) continue;
    preferences.remove(key);
    removed << key;
  }
  return removed;
}

}  // namespace tarvo
