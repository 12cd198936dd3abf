#pragma once

#include "data/repositories/planner_repository_interface.h"
#include "platform/providers/provider_container.h"

#include <memory>

namespace tarvo {

class AppDatabase;

// The local database created at start-up and injected into the container.
extern const Provider<std::shared_ptr<AppDatabase>> appDatabaseProvider;

// The LocalPlannerRepository on the database (watches appDatabaseProvider and clockProvider).
extern const Provider<std::shared_ptr<PlannerRepositoryInterface>> localPlannerRepositoryProvider;

}  // namespace tarvo
