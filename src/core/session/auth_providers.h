#pragma once

#include "platform/firebase/auth/auth_client.h"
#include "platform/providers/provider_container.h"

#include <memory>
#include <optional>

namespace tarvo {

// Firebase Authentication of the default backend app, or null while the backend has not started.
extern const Provider<std::shared_ptr<AuthClient>> firebaseAuthProvider;

// The authentication state as the screens follow it: whether the first event has arrived, and the
// signed-in user then (or none). Every sign-in and sign-out event counts as a change, even when the
// user is the same.
struct AuthState {
  bool hasValue = false;
  std::optional<AuthUser> user;
  quint64 event = 0;

  bool operator==(const AuthState&) const = default;
};

class AuthStateNotifier final : public StateNotifier<AuthState> {
 public:
  explicit AuthStateNotifier(std::shared_ptr<AuthClient> auth);

 private:
  std::shared_ptr<AuthClient> auth_;
  AuthSubscription subscription_;
};

// The stream of the signed-in user (an event at start and at every sign-in and sign-out). Without a
// started backend it holds "nobody signed in" at once.
extern const NotifierProvider<AuthStateNotifier> authStateProvider;

// The user signed in right now (read, not watched).
std::optional<AuthUser> currentAuthUser(Ref& ref);

}  // namespace tarvo
