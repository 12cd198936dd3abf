#include "features/auth/services/auth_service.h"

#include "core/sync/migration_gate_ready_provider.h"
#include "data/repositories/planner_repository_provider.h"
#include "data/services/sync_service.h"
#include "features/account/application/account_deletion_pending_provider.h"
#include "features/auth/application/auth_providers.h"
#include "platform/log.h"
#include "platform/runtime/error_hook.h"

namespace tarvo {

AuthService::AuthService(Ref ref) : ref_(std::move(ref)) {}

QCoro::Task<> AuthService::signOut() {
  try {
    ref_.read(syncServiceProvider)->stopRealtimeSync();
    ref_.setState(migrationGateReadyProvider, false);
    ref_.setState(accountDeletionPendingProvider, false);
    ref_.invalidate(plannerRepositoryProvider);
    if (const std::shared_ptr<AuthClient> auth = ref_.read(firebaseAuthProvider)) co_await auth->signOut();
  } catch (...) {
    logLine(QStringLiteral("Sign-Out failed: ") + runtime::describeError(std::current_exception()));
    throw;
  }
}

const Provider<std::shared_ptr<AuthService>> authServiceProvider(QStringLiteral("authServiceProvider"), [](Ref& ref) {
  return std::make_shared<AuthService>(ref);
});

}  // namespace tarvo
