/*
 * Drives account deletion as one coroutine, run(), that waits in turn for two dialogs and two
 * backend calls. Each dialog is a model that collects input and ends with its `finished` signal,
 * which answerOf() turns into the awaited answer; `stage` tells the page which dialog to show.
 * Step 1 proves the user's identity, step 2 shows the prepared summary, and only a yes to both
 * schedules the deletion. The page can be destroyed during any wait, so the coroutines check a
 * guarded pointer before they touch members again.
 */
#include "features/account/presentation/account_deletion_flow_state.h"

#include "core/locale/locale_provider.h"
#include "core/pages/app_routes.h"
#include "core/session/account_deletion_pending_provider.h"
#include "core/session/auth_providers.h"
#include "core/widgets/message_bar.h"
#include "data/services/sync_service.h"
#include "features/account/application/account_deletion_service.h"
#include "features/auth/services/auth_service.h"
#include "features/demo/application/demo_read_only_guard.h"
#include "platform/firebase/auth/auth_exception.h"
#include "platform/router/app_router.h"
#include "platform/run_detached.h"
#include "platform/runtime/error_hook.h"

#include <qcoro/qcorosignal.h>

namespace tarvo {

QString reauthErrorText(const QString& code, bool korean) {
  if (code == QStringLiteral("wrong-password") || code == QStringLiteral("invalid-credential")) {
    return korean ? QStringLiteral("비밀번호가 올바르지 않습니다.") : QStringLiteral("Incorrect password.");
  }
  if (code == QStringLiteral("too-many-requests")) {
    return korean ? QStringLiteral("시도 횟수 초과. 잠시 후 다시 시도해주세요.")
                  : QStringLiteral("Too many attempts. Try again later.");
  }
  if (code == QStringLiteral("network-request-failed")) {
    return korean ? QStringLiteral("네트워크 연결을 확인해주세요.") : QStringLiteral("Check your network connection.");
  }
  // An unmapped code is shown as it is: "user-disabled" reads "Auth failed: user-disabled".
  return (korean ? QStringLiteral("인증 실패: ") : QStringLiteral("Auth failed: ")) + code;
}

// ---- step 1 -----------------------------------------------------------------------------------------

DeleteStep1Model::DeleteStep1Model(bool korean, bool hasPassword, bool googleLinked, std::shared_ptr<AuthService> auth,
                                   QObject* parent)
    : QObject(parent),
      korean_(korean),
      hasPassword_(hasPassword),
      googleLinked_(googleLinked),
      auth_(std::move(auth)) {}

bool DeleteStep1Model::confirmOk() const {
  const QString word = confirmation_.trimmed();
  // Case matters: " DELETE " passes, "delete" does not.
  return word == QStringLiteral("DELETE") || word == QStringLiteral("삭제");
}

bool DeleteStep1Model::canProceed() const {
  if (busy_ || !confirmOk()) return false;
  // An account with a password needs only a typed one here, since submit() has it checked; an
  // account without one must have passed verify() first.
  return hasPassword_ ? !password_.isEmpty() : verified_;
}

QString DeleteStep1Model::title() const { return text("계정 삭제 확인", "Confirm Account Deletion"); }
QString DeleteStep1Model::prompt() const {
  return text("DELETE 또는 삭제를 입력하여 계속하세요.", "Type DELETE or 삭제 to continue.");
}
QString DeleteStep1Model::confirmationLabel() const { return text("확인 텍스트", "Confirmation text"); }
QString DeleteStep1Model::passwordLabel() const { return text("현재 비밀번호", "Current password"); }
QString DeleteStep1Model::identityText() const {
  if (verified_) return text("✓ 신원 인증 완료", "✓ Identity verified");
  // Apple is the fallback whenever Google is not linked, here as in verifyText() and
  // reauthenticate().
  return googleLinked_ ? text("Google 계정으로 신원을 인증해주세요.", "Verify your identity with Google.")
                       : text("Apple 계정으로 신원을 인증해주세요.", "Verify your identity with Apple.");
}
QString DeleteStep1Model::verifyText() const {
  if (busy_) return text("인증 중...", "Verifying...");
  return googleLinked_ ? text("Google로 인증", "Verify with Google") : text("Apple로 인증", "Verify with Apple");
}
QString DeleteStep1Model::cancelText() const { return text("취소", "Cancel"); }
QString DeleteStep1Model::nextText() const {
  return busy_ && hasPassword_ ? text("인증 중...", "Verifying...") : text("다음", "Next");
}

void DeleteStep1Model::setConfirmation(const QString& text) {
  if (confirmation_ == text) return;
  confirmation_ = text;
  // canProceed and verifyEnabled are derived from this text, so their bindings need the signal as
  // well.
  emit changed();
}

void DeleteStep1Model::setPassword(const QString& text) {
  if (password_ == text) return;
  password_ = text;
  emit changed();
}

void DeleteStep1Model::cancel() {
  // Ignored during a re-authentication; otherwise the dialog could close with false and a password
  // check that then succeeds would emit `finished` again.
  if (!busy_) emit finished(false);
}

void DeleteStep1Model::fail(std::exception_ptr error) {
  try {
    std::rethrow_exception(error);
  } catch (const FirebaseAuthException& e) {
    // A cancelled sign-in is not shown as an error: error_ stays empty, as reauthenticate() left
    // it.
    if (e.code() != QStringLiteral("user-cancelled")) error_ = reauthErrorText(e.code(), korean_);
  } catch (...) {
    error_ = runtime::describeError(std::current_exception());
  }
  busy_ = false;
  emit changed();
}

void DeleteStep1Model::submit() {
  if (!canProceed()) return;
  if (verified_) {
    emit finished(true);
    return;
  }
  // Getting past canProceed() without verified_ means that the account has a password and one was
  // typed, so the password path is the right one.
  runDetached(reauthenticate(false), QStringLiteral("DeleteStep1.submit"));
}

void DeleteStep1Model::verify() {
  if (!verifyEnabled() || verified_) return;
  runDetached(reauthenticate(true), QStringLiteral("DeleteStep1.verify"));
}

QCoro::Task<> DeleteStep1Model::reauthenticate(bool social) {
  // The dialog's model may be destroyed while a sign-in is pending. What the calls need is copied
  // into the coroutine frame, and `self` is tested before any member is used again.
  QPointer<DeleteStep1Model> self(this);
  // Set before the first wait, so a second click on either button is turned away.
  busy_ = true;
  error_.clear();
  emit changed();
  const std::shared_ptr<AuthService> auth = auth_;
  const QString password = password_;  // exactly as typed
  try {
    if (!social) {
      co_await auth->reauthenticateWithEmail(password);
    } else if (googleLinked_) {
      co_await auth->reauthenticateWithGoogle();
    } else {
      co_await auth->reauthenticateWithApple();
    }
  } catch (...) {
    if (self) fail(std::current_exception());
    co_return;
  }
  if (!self) co_return;
  busy_ = false;
  if (social) verified_ = true;
  emit changed();
  // A browser proof leaves the dialog open for "Next", while a password closes it at once. The
  // signal comes last because it lets run() continue, and no member is used after it.
  if (!social) emit finished(true);
}

// ---- step 2 -----------------------------------------------------------------------------------------

namespace {

QString summaryText(const Json& summary, const char* key) {
  const auto it = summary.find(key);
  // A missing or non-text field gives empty text, which hides the account and uid lines but leaves
  // the date lines with their label alone.
  if (it == summary.end() || !it->is_string()) return {};
  return toQ(it->get<std::string>());
}

QString plainValue(const Json& value) {
  if (value.is_string()) return toQ(value.get<std::string>());
  // Text is returned above without going through dump(), which would put quotes around it; a
  // number such as 12 becomes "12".
  return toQ(value.dump());
}

}  // namespace

DeleteStep2Model::DeleteStep2Model(bool korean, const Json& summary, QObject* parent)
    : QObject(parent),
      korean_(korean),
      uid_(summaryText(summary, "uid")),
      email_(summaryText(summary, "email")),
      scheduled_(summaryText(summary, "scheduledDeleteAt")),
      deadline_(summaryText(summary, "canCancelUntil")) {
  const auto counts = summary.find("collectionCounts");
  if (counts != summary.end() && counts->is_object()) {
    for (auto it = counts->begin(); it != counts->end(); ++it) {
      // Gives lines such as "  tasks: 12". Both values go into one arg() call, so a "%2" inside a
      // key is not replaced.
      countLines_ << QStringLiteral("  %1: %2").arg(toQ(it.key()), plainValue(it.value()));
    }
  }
}

QString DeleteStep2Model::title() const { return text("삭제 대상 확인", "Deletion Summary"); }
QString DeleteStep2Model::accountLine() const {
  return email_.isEmpty() ? QString() : text("계정: ", "Account: ") + email_;
}
QString DeleteStep2Model::uidLine() const { return uid_.isEmpty() ? QString() : QStringLiteral("UID: ") + uid_; }
QString DeleteStep2Model::scheduledLine() const { return text("삭제 예정일: ", "Scheduled deletion: ") + scheduled_; }
QString DeleteStep2Model::deadlineLine() const { return text("취소 가능 기한: ", "Cancel deadline: ") + deadline_; }
QString DeleteStep2Model::countsHeading() const { return text("삭제 대상 데이터:", "Data to be deleted:"); }
QString DeleteStep2Model::warning() const {
  // The 14 days are fixed text, separate from the dates in the summary, so a change of the
  // backend's period must be made here and in scheduleText() too.
  return text("⚠ 14일 후 계정과 모든 데이터가 영구 삭제됩니다.\n보류 기간 동안 플래너를 사용할 수 없습니다.",
              "⚠ After 14 days your account and all data will be permanently deleted.\n"
              "The planner is unavailable during this period.");
}
QString DeleteStep2Model::cancelText() const { return text("취소", "Cancel"); }
QString DeleteStep2Model::scheduleText() const { return text("14일 보류 삭제 예약", "Schedule 14-Day Deletion"); }

// ---- the flow ---------------------------------------------------------------------------------------

AccountDeletionFlowState::AccountDeletionFlowState(QObject* parent) : PageState(parent) {}

AccountDeletionFlowState::~AccountDeletionFlowState() = default;

bool AccountDeletionFlowState::korean() const {
  // A page that is not ready has its texts in English, without the container being read.
  return isReady() && container().read(localeProvider) == QStringLiteral("ko");
}

void AccountDeletionFlowState::showMessage(const QString& text) {
  container().read(messageBarProvider)->show({.text = text, .durationMs = 6000});
}

void AccountDeletionFlowState::setRunning(bool running) {
  if (running_ == running) return;
  running_ = running;
  emit changed();
}

void AccountDeletionFlowState::begin() {
  // active_ covers the whole run, including the open dialogs; running_ covers the backend calls
  // and stays set after a successful schedule, so the flow cannot be started again then.
  if (active_ || running_ || !isReady()) return;
  runGuarded(run(), QStringLiteral("AccountDeletionFlow"));
}

template <typename Model>
QCoro::Task<bool> AccountDeletionFlowState::answerOf(Model* model) {
  // Only a `finished` emitted after this wait begins is seen, so run() starts waiting right after
  // it announces the stage.
  const bool answer = co_await qCoro(model, &Model::finished);
  co_return answer;
}

namespace {

// What a successful schedule changes, whether or not the page is still there.
void enterPendingDeletion(ProviderContainer& container) {
  if (const std::shared_ptr<SyncService> sync = container.read(syncServiceProvider)) sync->stopRealtimeSync();
  container.setState(accountDeletionPendingProvider, true);
}

}  // namespace

QCoro::Task<> AccountDeletionFlowState::run() {
  QPointer<PageState> self = guardedSelf();
  // The coroutine holds its own share of the container, so the result of a schedule can be
  // recorded after the page has gone.
  const std::shared_ptr<ProviderContainer> shared = containerPointer();
  active_ = true;
  // Clears active_ on every way out of the coroutine, exceptions included. The flag lives in the
  // page, so it is written only while the page exists.
  struct Inactive {
    QPointer<PageState> page;
    bool* flag;
    ~Inactive() {
      if (page) *flag = false;
    }
  } inactive{self, &active_};

  const bool blocked = co_await showDemoReadOnlyDialog(*shared);
  if (blocked || !self) co_return;
  const std::shared_ptr<AuthClient> auth = shared->read(firebaseAuthProvider);
  const std::optional<AuthUser> user = auth ? auth->currentUser() : std::nullopt;
  if (!user) {
    showMessage(text("계정 정보를 불러오지 못했습니다.", "Failed to load account info. Please try again."));
    co_return;
  }
  step1_ = std::make_unique<DeleteStep1Model>(korean(), user->hasProvider(QStringLiteral("password")),
                                              user->hasProvider(kGoogleProviderId), shared->read(authServiceProvider));
  stage_ = QStringLiteral("step1");
  emit changed();
  const bool proven = co_await answerOf(step1_.get());
  if (!self) co_return;
  // Closing a dialog clears only the stage. The model stays alive until a later run replaces it or
  // the page goes, so the signal that resumed this coroutine still has its sender.
  stage_.clear();
  emit changed();
  if (!proven) co_return;

  setRunning(true);
  const std::shared_ptr<AccountDeletionService> service = shared->read(accountDeletionServiceProvider);
  Json summary;
  try {
    summary = co_await service->prepareAccountDeletion();
  } catch (...) {
    // With the page gone there is nowhere to show the message, so the failure is dropped.
    if (!self) co_return;
    showMessage(text("삭제 준비 실패: ", "Failed to prepare deletion: ") +
                runtime::describeError(std::current_exception()));
    setRunning(false);
    co_return;
  }
  if (!self) co_return;
  // The button's flag drops while step 2 is open; active_ still keeps begin() from starting a
  // second run.
  setRunning(false);
  step2_ = std::make_unique<DeleteStep2Model>(korean(), summary);
  stage_ = QStringLiteral("step2");
  emit changed();
  const bool schedule = co_await answerOf(step2_.get());
  if (!self) co_return;
  stage_.clear();
  emit changed();
  if (!schedule) co_return;

  setRunning(true);
  try {
    co_await service->scheduleAccountDeletion();
  } catch (...) {
    if (!self) co_return;
    showMessage(text("삭제 예약 실패: ", "Failed to schedule deletion: ") +
                runtime::describeError(std::current_exception()));
    setRunning(false);
    co_return;
  }
  // Done before the page is checked, because the backend has already accepted the schedule.
  enterPendingDeletion(*shared);
  if (!self) co_return;
  // The running flag stays set: the page is left.
  shared->read(appRouterProvider)->go(QStringLiteral("/pending-deletion"));
}

}  // namespace tarvo
