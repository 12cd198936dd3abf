#include "features/auth/services/auth_service.h"

#include "core/external_sync/google_calendar_providers.h"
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
    co_await signOutOfGoogle();
    if (const std::shared_ptr<AuthClient> auth = ref_.read(firebaseAuthProvider)) co_await auth->signOut();
  } catch (...) {
    logLine(QStringLiteral("Sign-Out failed: ") + runtime::describeError(std::current_exception()));
    throw;
  }
}

QCoro::Task<> AuthService::signOutOfGoogle() {
  try {
    const std::shared_ptr<GoogleSignInClient> google = ref_.read(sharedGoogleSignInProvider);
    co_await google->signOut();
  } catch (...) {
    logLine(QStringLiteral("Google Sign-Out failed (non-blocking): ") +
            runtime::describeError(std::current_exception()));
  }
}

const Provider<std::shared_ptr<AuthService>> authServiceProvider(QStringLiteral("authServiceProvider"), [](Ref& ref) {
  return std::make_shared<AuthService>(ref);
});

}  // namespace tarvo
