#include "data/services/sync_service.h"

#include "data/repositories/planner_repository_provider.h"
#include "platform/log.h"

namespace tarvo {

const Provider<std::shared_ptr<SyncService>> syncServiceProvider(QStringLiteral("syncServiceProvider"), [](Ref& ref) {
  auto service = std::make_shared<SyncService>(ref.watch(appDatabaseProvider));
  ref.onDispose([service] {
    service->stopRealtimeSync();
    logLine(QStringLiteral("SyncService: realtime sync stopped"));
  });
  return service;
});

SyncService::SyncService(std::shared_ptr<AppDatabase> database) : database_(std::move(database)) {}

void SyncService::stopRealtimeSync() { realtimeUid_.reset(); }

}  // namespace tarvo
