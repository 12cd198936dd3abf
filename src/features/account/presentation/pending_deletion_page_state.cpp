/*
 * Turns the followed deletion request into a status word, two dates and the page's texts, and runs
 * the two actions, cancelling and signing out. Provider changes arrive in requestChanged(), which
 * re-reads the snapshot and emits changed(); the text getters then compute their answers from the
 * stored status, dates and busy flags. left_ is the latch shared by the ways out: once it is set,
 * later request changes are ignored. The asynchronous steps take guardedSelf() first and test it
 * after a wait, because the page may be destroyed meanwhile.
 */
#include "features/account/presentation/pending_deletion_page_state.h"

#include "core/locale/locale_provider.h"
#include "core/pages/app_routes.h"
#include "core/session/account_deletion_pending_provider.h"
#include "core/session/auth_providers.h"
#include "features/account/application/account_deletion_service.h"
#include "features/account/application/deletion_request_provider.h"
#include "features/auth/services/auth_service.h"
#include "platform/firebase/auth/auth_exception.h"
#include "platform/log.h"
#include "platform/router/app_router.h"
#include "platform/run_detached.h"
#include "platform/runtime/error_hook.h"

namespace tarvo {

namespace {

// The codes with which the service ends a session itself (the application-wide handler takes over).
bool endsTheSession(const QString& code) {
  return code == QStringLiteral("user-not-found") || code == QStringLiteral("user-disabled") ||
         code == QStringLiteral("user-token-expired") || code == QStringLiteral("invalid-user-token");
}

}  // namespace

PendingDeletionPageState::PendingDeletionPageState(QObject* parent) : PageState(parent) {}

void PendingDeletionPageState::onReady() {
  // A language change alters no stored member: the texts are chosen when they are read, so the
  // signal alone is enough.
  follow(
      localeProvider, [this] { emit changed(); }, QStringLiteral("PendingDeletionPage.locale"));
  follow(
      deletionRequestProvider, [this] { requestChanged(); }, QStringLiteral("PendingDeletionPage.request"));
  // Takes the value the provider already holds, without waiting for its next change.
  requestChanged();
}

bool PendingDeletionPageState::korean() const {
  // Before the page is ready the container is not read, and the answer is false, so early reads
  // get the English texts.
  return isReady() && container().read(localeProvider) == QStringLiteral("ko");
}

QString PendingDeletionPageState::text(const char* ko, const char* en) const {
  return QString::fromUtf8(korean() ? ko : en);
}

QString PendingDeletionPageState::title() const { return text("계정 삭제 예정", "Account Deletion Scheduled"); }

QString PendingDeletionPageState::statusText() const {
  if (requestStatus_ == QStringLiteral("error")) {
    return text("삭제 요청 정보를 불러오지 못했습니다.", "Failed to load deletion request info.");
  }
  if (requestStatus_ == QStringLiteral("none")) {
    return text("현재 예약된 삭제 요청이 없습니다.", "No pending deletion request found.");
  }
  // What remains is "loading", which has no status text; the dates are not filled in yet.
  if (requestStatus_ != QStringLiteral("request")) return {};
  return korean() ? QStringLiteral("이 계정과 모든 데이터는 %1에 영구 삭제됩니다.").arg(scheduledDate_)
                  : QStringLiteral("Your account and all data will be permanently deleted on %1.").arg(scheduledDate_);
}

QString PendingDeletionPageState::deadlineText() const {
  if (requestStatus_ != QStringLiteral("request")) return {};
  return korean() ? QStringLiteral("취소 가능 기한: %1까지").arg(deadlineDate_)
                  : QStringLiteral("You can cancel until: %1").arg(deadlineDate_);
}

QString PendingDeletionPageState::graceText() const {
  return text("삭제 보류 기간 동안 플래너를 사용할 수 없습니다.\n삭제를 취소하거나 로그아웃할 수 있습니다.",
              "The planner is unavailable during the grace period.\nYou can cancel the deletion or sign out.");
}

QString PendingDeletionPageState::cancelText() const {
  return cancelling_ ? text("취소 중...", "Cancelling...") : text("계정 삭제 취소하기", "Cancel Account Deletion");
}

QString PendingDeletionPageState::signOutText() const {
  return signingOut_ ? text("로그아웃 중...", "Signing out...") : text("로그아웃", "Sign out");
}

// Maps the snapshot to one status, in a fixed order: loading wins over an error, and an error over
// a request. An error leaves seenRequest_ as it was, so the sequence request, error, none still
// counts as a request that disappeared and leads off the page.
void PendingDeletionPageState::requestChanged() {
  if (left_) return;
  const DeletionRequestSnapshot snapshot = container().read(deletionRequestProvider);
  if (snapshot.loading) {
    requestStatus_ = QStringLiteral("loading");
  } else if (!snapshot.error.isEmpty()) {
    requestStatus_ = QStringLiteral("error");
  } else if (snapshot.request) {
    seenRequest_ = true;
    requestStatus_ = QStringLiteral("request");
    scheduledDate_ = formatDeletionDate(snapshot.request->scheduledDeleteAt);
    deadlineDate_ = formatDeletionDate(snapshot.request->canCancelUntil);
  } else {
    requestStatus_ = QStringLiteral("none");
    if (seenRequest_) {
      // Set before the account check starts, so that a further change during its wait cannot start
      // a second one.
      left_ = true;
      runGuarded(leaveAfterAccountCheck(), QStringLiteral("PendingDeletionPage.requestGone"));
    }
  }
  emit changed();
}

// Waits for the account lookup and then leaves, unless the failure shows that the session is over.
// Other failures, such as a lost network, are logged and do not keep the user here. Without a
// client there is nothing to ask and the page leaves at once.
QCoro::Task<> PendingDeletionPageState::leaveAfterAccountCheck() {
  QPointer<PageState> self = guardedSelf();
  if (const std::shared_ptr<AuthClient> auth = container().read(firebaseAuthProvider)) {
    try {
      co_await auth->reload();
    } catch (const FirebaseAuthException& e) {
      // A deleted or disabled account: the session is over and the handler has taken the user to "/".
      if (endsTheSession(e.code())) co_return;
      logLine(QStringLiteral("PendingDeletionPage: account check failed, leaving anyway: ") + e.code());
    } catch (const std::exception& e) {
      logLine(QStringLiteral("PendingDeletionPage: account check failed, leaving anyway: ") +
              QString::fromUtf8(e.what()));
    }
  }
  if (!self) co_return;
  leave();
}

void PendingDeletionPageState::leave() {
  left_ = true;
  // Both marks are cleared before the navigation, so whatever "/account" builds already reads the
  // deletion as not pending.
  container().setState(accountDeletionPendingProvider, false);
  container().read(accountDeletionServiceProvider)->clearLocalPendingFlag();
  container().read(appRouterProvider)->go(QStringLiteral("/account"));
}

void PendingDeletionPageState::cancel() {
  if (cancelling_) return;
  // A QCoro task runs up to its first wait when called, so cancelling_ is already true on return
  // and a second press is ignored.
  runGuarded(runCancel(), QStringLiteral("PendingDeletionPage.cancel"));
}

QCoro::Task<> PendingDeletionPageState::runCancel() {
  QPointer<PageState> self = guardedSelf();
  cancelling_ = true;
  message_.clear();
  emit changed();
  const std::shared_ptr<AccountDeletionService> service = container().read(accountDeletionServiceProvider);
  std::exception_ptr failure;
  try {
    co_await service->cancelAccountDeletion();
  } catch (...) {
    // Kept for later so that success and failure share one check of the page and one reset of the
    // button.
    failure = std::current_exception();
  }
  if (!self) co_return;
  cancelling_ = false;
  if (failure) {
    message_ = text("취소 실패: ", "Cancel failed: ") + runtime::describeError(failure);
    emit changed();
    co_return;
  }
  emit changed();
  // After a successful cancellation the request may still be reported as gone; the latch makes
  // requestChanged() ignore that.
  left_ = true;
  container().setState(accountDeletionPendingProvider, false);
  container().read(appRouterProvider)->go(QStringLiteral("/account"));
}

void PendingDeletionPageState::signOut() {
  if (signingOut_) return;
  runGuarded(runSignOut(), QStringLiteral("PendingDeletionPage.signOut"));
}

QCoro::Task<> PendingDeletionPageState::runSignOut() {
  QPointer<PageState> self = guardedSelf();
  signingOut_ = true;
  emit changed();
  const std::shared_ptr<AuthService> auth = container().read(authServiceProvider);
  // Holds the container across the wait, so the router can still be read from it afterwards.
  std::shared_ptr<ProviderContainer> keep = containerPointer();
  try {
    co_await auth->signOut();
  } catch (...) {
    // The service has logged it; only the button comes back.
    if (self) {
      signingOut_ = false;
      emit changed();
    }
    co_return;
  }
  // After success the page may already be gone, and then no navigation is made from here.
  if (!self) co_return;
  left_ = true;
  keep->read(appRouterProvider)->go(QStringLiteral("/"));
}

}  // namespace tarvo
