/*
 * Exposes the backend's authentication client to the provider graph and turns its event stream
 * into a state that can be watched. The notifier is built on the client provider, while
 * currentAuthUser() asks the client directly and so does not depend on an event having arrived.
 */
#include "core/session/auth_providers.h"

#include "platform/firebase/firebase_app.h"

namespace tarvo {

// The pointer shares an empty owner, so it tests as non-null but never deletes the client.
const Provider<std::shared_ptr<AuthClient>> firebaseAuthProvider(QStringLiteral("firebaseAuthProvider"),
                                                                 [](Ref&) -> std::shared_ptr<AuthClient> {
                                                                   FirebaseApp* app = FirebaseApp::app();
                                                                   if (!app) return nullptr;
                                                                   // The app keeps its client for the
                                                                   // rest of the process.
                                                                   return {std::shared_ptr<void>(), &app->auth()};
                                                                 });

const NotifierProvider<AuthStateNotifier> authStateProvider(QStringLiteral("authStateProvider"), [](Ref& ref) {
  return std::make_shared<AuthStateNotifier>(ref.watch(firebaseAuthProvider));
});

AuthStateNotifier::AuthStateNotifier(std::shared_ptr<AuthClient> auth)
    : StateNotifier<AuthState>(auth ? AuthState{} : AuthState{true, std::nullopt, 0}), auth_(std::move(auth)) {
  if (!auth_) return;
  subscription_ = auth_->authStateChanges([this](const std::optional<AuthUser>& user) {
    // The counter makes two events with the same user compare unequal, for example event 1 and
    // event 2 after signing in again.
    publish(AuthState{true, user, state().event + 1});
  });
}

std::optional<AuthUser> currentAuthUser(Ref& ref) {
  const auto auth = ref.read(firebaseAuthProvider);
  return auth ? auth->currentUser() : std::nullopt;
}

}  // namespace tarvo
