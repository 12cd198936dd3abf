#include "features/auth/presentation/auth_gate_page_state.h"

#include "app/app_scope.h"
#include "data/services/firebase_bootstrap_provider.h"
#include "features/auth/application/auth_providers.h"

namespace tarvo {

AuthGatePageState::AuthGatePageState(QObject* parent) : QObject(parent) {}

void AuthGatePageState::componentComplete() {
  container_ = &AppScope::containerFor(this);
  if (container_->read(firebaseBootstrapProvider)->isInitialized()) {
    authSubscription_ = container_->listen(authStateProvider, [this] { update(); });
  }
  update();
}

void AuthGatePageState::update() {
  QString next;
  if (!container_->read(firebaseBootstrapProvider)->isInitialized()) {
    next = QStringLiteral("setup");
  } else {
    const AuthState state = container_->read(authStateProvider);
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
