#pragma once

#include "data/repositories/forwarding_planner_repository.h"

#include <QString>

#include <memory>

namespace tarvo {

class SyncService;

// The local-first repository of a signed-in user: the local repository, with each write to be pushed to
// the cloud through the one SyncService. Here it forwards every operation to the local repository; the
// pushes come with the cloud sync work (until then writes stay local, as they do whenever real-time sync
// is not running for the user).
class SyncedPlannerRepository final : public ForwardingPlannerRepository {
 public:
  SyncedPlannerRepository(std::shared_ptr<PlannerRepositoryInterface> local, std::shared_ptr<SyncService> syncService,
                          QString uid)
      : ForwardingPlannerRepository(std::move(local)), syncService_(std::move(syncService)), uid_(std::move(uid)) {}

  const std::shared_ptr<SyncService>& syncService() const { return syncService_; }
  const QString& uid() const { return uid_; }

 private:
  std::shared_ptr<SyncService> syncService_;
  QString uid_;
};

}  // namespace tarvo
