#include "data/repositories/local_store_providers.h"

#include "data/local/connection/app_database.h"
#include "data/repositories/local_planner_repository.h"
#include "data/services/server_clock_provider.h"

namespace tarvo {

const Provider<std::shared_ptr<AppDatabase>> appDatabaseProvider(
    QStringLiteral("appDatabaseProvider"),
    Provider<std::shared_ptr<AppDatabase>>::injected(QStringLiteral("appDatabaseProvider"),
                                                     QStringLiteral("AppDatabase")));

const Provider<std::shared_ptr<PlannerRepositoryInterface>> localPlannerRepositoryProvider(
    QStringLiteral("localPlannerRepositoryProvider"), [](Ref& ref) -> std::shared_ptr<PlannerRepositoryInterface> {
      std::shared_ptr<AppDatabase> db = ref.watch(appDatabaseProvider);
      // Its stamps follow the document store's time.
      std::shared_ptr<const Clock> clock = ref.watch(serverClockProvider);
      // The repository refers to the database and the clock; its owner keeps both alive as long as it lives.
      return std::shared_ptr<LocalPlannerRepository>(new LocalPlannerRepository(*db, *clock),
                                                     [db, clock](LocalPlannerRepository* repo) { delete repo; });
    });

}  // namespace tarvo
