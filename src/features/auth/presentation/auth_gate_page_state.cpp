#include "features/auth/presentation/auth_gate_page_state.h"

#include "data/services/firebase_bootstrap_provider.h"
#include "features/auth/application/auth_providers.h"

namespace tarvo {

AuthGatePageState::AuthGatePageState(QObject* parent) : PageState(parent) {}

void AuthGatePageState::onReady() {
  if (container().read(firebaseBootstrapProvider)->isInitialized()) {
    follow(
        authStateProvider, [this] { update(); }, QStringLiteral("AuthGatePage.authState"));
  }
  update();
}

void AuthGatePageState::update() {
  QString next;
  if (!container().read(firebaseBootstrapProvider)->isInitialized()) {
    next = QStringLiteral("setup");
  } else {
    const AuthState state = container().read(authStateProvider);
    if (!state.hasValue) {
      next = QStringLiteral("loading");
    } else {
      next = state.user ? QStringLiteral("migrationGate") : QStringLiteral("landing");
    }
  }
  if (next == view_) return;
  view_ = next;
  emit viewChanged();
}

}  // namespace tarvo
