#pragma once

#include "platform/providers/provider_container.h"

#include <QString>

#include <memory>
#include <optional>

namespace tarvo {

class AppDatabase;

// The one service that mirrors a signed-in user's data between the cloud store and the local store.
// Here it holds only what the rest of the application already relies on: which user it mirrors (none
// yet: the mirroring comes with the cloud sync work) and stopping real-time sync.
class SyncService {
 public:
  explicit SyncService(std::shared_ptr<AppDatabase> database);

  // The user whose data is mirrored in real time, or none.
  std::optional<QString> realtimeUid() const { return realtimeUid_; }
  void stopRealtimeSync();

  const std::shared_ptr<AppDatabase>& database() const { return database_; }

 private:
  std::shared_ptr<AppDatabase> database_;
  std::optional<QString> realtimeUid_;
};

// The one SyncService, over the database of appDatabaseProvider (watched); disposing it stops real-time
// sync and logs "SyncService: realtime sync stopped".
extern const Provider<std::shared_ptr<SyncService>> syncServiceProvider;

}  // namespace tarvo
