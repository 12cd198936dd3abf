#pragma once

#include "platform/firebase/auth/auth_client.h"
#include "platform/providers/provider_container.h"

#include <memory>

namespace tarvo {

// What the application does when the service itself ends the signed-in session (the account was deleted
// or disabled, its tokens revoked): real-time sync stops, the gate and pending-deletion flags drop, the
// account providers are read afresh and the user goes to "/". The local planner data stays as it is: such
// a report may be false or passing (an emulator restarted without its data, a service fault) and the
// local store may be the user's only copy; it is reset only when another user signs in on this device.
//
// Only when the service said that the account itself is gone ("user-not-found") does that user's part of
// this device go too: the durable write queue (closed, then deleted with its "-wal" and "-shm" files; its
// writes can never be accepted) and the user's flags (userFlagKeys). One log line names what was removed.
class SessionEndHandler {
 public:
  SessionEndHandler(Ref ref, std::shared_ptr<AuthClient> auth);

  void handle(const SessionEndedByService& notice);

 private:
  Ref ref_;
  AuthSubscription subscription_;
};

// The application's one handler; the root keeps it listened from start-up on, so that it exists (and
// hears a notice kept from the restore of the saved session) whatever screen is shown.
extern const Provider<std::shared_ptr<SessionEndHandler>> sessionEndHandlerProvider;

}  // namespace tarvo
