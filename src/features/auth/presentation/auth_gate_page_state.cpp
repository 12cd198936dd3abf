/*
 * Chooses the screen for "/" from the backend's readiness and the last user taken. Users come in
 * by two ways, an authentication event or the silence timer, and both pass through take() to
 * update(), which derives the view and signals when it differs.
 */
#include "features/auth/presentation/auth_gate_page_state.h"

#include "core/session/auth_providers.h"
#include "data/services/firebase_bootstrap_provider.h"

#include <QTimer>

namespace tarvo {

const StateProvider<std::chrono::milliseconds> authGateSilencePeriodProvider(
    QStringLiteral("authGateSilencePeriodProvider"), [](Ref&) { return std::chrono::milliseconds(4000); });

AuthGatePageState::AuthGatePageState(QObject* parent) : PageState(parent) {}

void AuthGatePageState::onReady() {
  // Without a backend no timer is made and nothing is followed, so silence_ stays null and
  // update() answers "setup".
  if (container().read(firebaseBootstrapProvider)->isInitialized()) {
    silence_ = new QTimer(this);
    silence_->setSingleShot(true);
    silence_->setInterval(container().read(authGateSilencePeriodProvider));
    connect(silence_, &QTimer::timeout, this, [this] { onSilence(); });
    silence_->start();
    follow(
        authStateProvider, [this] { onAuthEvent(); }, QStringLiteral("AuthGatePage.authState"));
    onAuthEvent();
  }
  update();
}

void AuthGatePageState::onAuthEvent() {
  const AuthState state = container().read(authStateProvider);
  // A repeated notification with the same event number is dropped, so it neither restarts the
  // countdown nor replaces the user.
  if (!state.hasValue || (hasValue_ && state.event == lastEvent_)) return;
  lastEvent_ = state.event;
  silence_->start();
  take(state.user);
}

void AuthGatePageState::onSilence() {
  const std::shared_ptr<AuthClient> auth = container().read(firebaseAuthProvider);
  take(auth ? auth->currentUser() : std::nullopt);
}

void AuthGatePageState::take(std::optional<AuthUser> user) {
  hasValue_ = true;
  user_ = std::move(user);
  update();
}

void AuthGatePageState::update() {
  QString next;
  QString gateUser;
  if (!container().read(firebaseBootstrapProvider)->isInitialized()) {
    next = QStringLiteral("setup");
  } else if (!hasValue_) {
    next = QStringLiteral("loading");
  } else if (user_) {
    next = QStringLiteral("migrationGate");
    gateUser = user_->uid;
  } else {
    next = QStringLiteral("landing");
  }
  // A new event for the same uid ends here, so the page keeps its migration gate.
  if (next == view_ && gateUser == gateUser_) return;
  view_ = next;
  gateUser_ = gateUser;
  emit viewChanged();
}

}  // namespace tarvo
