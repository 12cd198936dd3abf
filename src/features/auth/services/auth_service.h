#pragma once

#include "platform/providers/provider_container.h"

#include <qcoro/qcorotask.h>

#include <memory>

namespace tarvo {

// The authentication service. Here it holds the one sign-out that every caller uses (account menu,
// sample routines, account screen, demo exit); sign-in, sign-up and linking come with the sign-in work.
class AuthService {
 public:
  explicit AuthService(Ref ref);

  // In this order: stops the real-time sync, sets the migration-gate and pending-deletion flags to false,
  // drops the account profile and the repository stack (built again for nobody), signs the Google client
  // out (its refresh token revoked and forgotten; a failure only logged), signs out of Firebase
  // Authentication. A failure is logged as "Sign-Out failed: " + error and thrown to the caller; what was
  // done before it stays done.
  QCoro::Task<> signOut();

 private:
  QCoro::Task<> signOutOfGoogle();

  Ref ref_;
};

// The application's one AuthService.
extern const Provider<std::shared_ptr<AuthService>> authServiceProvider;

}  // namespace tarvo
