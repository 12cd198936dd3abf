/*
 * Runs the login page's actions: each checks that it may start, sets the busy flag, and hands a
 * coroutine to runGuarded(). The coroutine calls the authentication service, turns a failure into
 * a message in the current language, and at its end navigates to "/home" or shows the message
 * before it clears the flag. busy_ is shared by the e-mail, Google and Apple sign-ins, so one
 * running call keeps the others from starting. The retry of the keyring removal has its own flag
 * and can run beside them.
 */
#include "features/auth/presentation/login_page_state.h"

#include "core/locale/locale_provider.h"
#include "core/pages/app_routes.h"
#include "core/session/auth_providers.h"
#include "core/widgets/message_bar.h"
#include "data/services/firebase_bootstrap_provider.h"
#include "features/auth/presentation/login_texts.h"
#include "features/auth/services/auth_service.h"
#include "platform/firebase/auth/auth_exception.h"
#include "platform/log.h"
#include "platform/runtime/error_hook.h"

namespace tarvo {

LoginPageState::LoginPageState(QObject* parent) : PageState(parent) {}

void LoginPageState::onReady() {
  follow(
      localeProvider, [this] { emit changed(); }, QStringLiteral("LoginPage.locale"));
  // The subscription is stored in a member so that it lasts beyond this method; its callback uses
  // this page.
  if (const std::shared_ptr<AuthClient> auth = container().read(firebaseAuthProvider)) {
    // The notice is kept by the client until a listener hears it, so it is said once, here.
    removalRefusals_ = auth->sessionRemovalRefused([this](const SessionRemovalRefused&) {
      removalRefused_ = true;
      emit changed();
    });
  }
  emit changed();
}

// isReady() is tested first because the getters can be read before there is a container; English
// is the answer until then.
bool LoginPageState::korean() const { return isReady() && container().read(localeProvider) == QStringLiteral("ko"); }

QString LoginPageState::text(const char* ko, const char* en) const { return QString::fromUtf8(korean() ? ko : en); }

QString LoginPageState::title() const {
  return signUpMode_ ? text("계정 만들기", "Create account") : text("로그인", "Sign in");
}
QString LoginPageState::emailLabel() const { return text("이메일", "Email"); }
QString LoginPageState::passwordLabel() const { return text("비밀번호", "Password"); }
QString LoginPageState::confirmLabel() const { return text("비밀번호 확인", "Confirm password"); }
QString LoginPageState::submitText() const {
  // The idle button carries the same words as the title, so it follows the sign-up mode without a
  // text of its own.
  return busy_ ? text("잠시만 기다려주세요...", "Please wait...") : title();
}
QString LoginPageState::switchText() const {
  return signUpMode_ ? text("이미 계정이 있으신가요? 로그인", "Already have an account? Sign in")
                     : text("계정이 없으신가요? 생성하기", "No account yet? Create one");
}
QString LoginPageState::orText() const { return text("또는", "or"); }
QString LoginPageState::googleText() const { return text("Google로 로그인", "Sign in with Google"); }
QString LoginPageState::appleText() const { return text("Apple로 로그인", "Sign in with Apple"); }

QString LoginPageState::keyringNotice() const {
  if (!removalRefused_) return {};
  return text(
      "로그아웃되었지만 키링이 저장된 로그인 정보를 지우지 못했습니다(잠겨 있을 수 있습니다). 이 정보로 다시 "
      "로그인되지는 않습니다.",
      "You are signed out, but the keyring refused to remove your saved sign-in (it may be locked). It will not "
      "sign you in again.");
}
QString LoginPageState::retryRemovalText() const {
  return retryingRemoval_ ? text("지우는 중...", "Removing...") : text("다시 지우기", "Remove it now");
}

void LoginPageState::retrySessionRemoval() {
  // The retry makes sense only while a refusal is on record, and one attempt runs at a time.
  if (!isReady() || !removalRefused_ || retryingRemoval_) return;
  retryingRemoval_ = true;
  emit changed();
  runGuarded(runRetryRemoval(), QStringLiteral("LoginPage.retrySessionRemoval"));
}

// Asks the client again and reports the outcome. The refusal mark goes only when the client
// answers true; otherwise the notice stays and the user can try again.
QCoro::Task<> LoginPageState::runRetryRemoval() {
  QPointer<PageState> self = guardedSelf();
  const std::shared_ptr<AuthClient> auth = container().read(firebaseAuthProvider);
  // Stays false when there is no client or the call throws, so both cases take the same path as a
  // renewed refusal.
  bool removed = false;
  try {
    if (auth) removed = co_await auth->retrySessionRemoval();
  } catch (...) {
    if (self) logLine(QStringLiteral("LoginPage: removing the saved sign-in failed: ") +
                      runtime::describeError(std::current_exception()));
  }
  if (!self) co_return;
  retryingRemoval_ = false;
  if (removed) {
    removalRefused_ = false;
    showMessage(text("저장된 로그인 정보를 키링에서 지웠습니다.", "The saved sign-in was removed from the keyring."));
  } else {
    showMessage(text("키링이 다시 거절했습니다. 키링의 잠금을 풀고 다시 시도해주세요.",
                     "The keyring refused again. Unlock it and try once more."));
  }
  emit changed();
}

void LoginPageState::toggleMode() {
  // The mode is fixed while a call runs, so the form does not change under a sign-in or sign-up
  // that is under way.
  if (busy_) return;
  signUpMode_ = !signUpMode_;
  emit changed();
}

void LoginPageState::showMessage(const QString& message, int durationMs) {
  container().read(messageBarProvider)->show({.text = message, .durationMs = durationMs});
}

void LoginPageState::setBusy(bool busy) {
  // An unchanged value emits nothing, which spares the page a needless re-read of its texts.
  if (busy_ == busy) return;
  busy_ = busy;
  emit changed();
}

// Returns true when the action must stop. Because it also shows a message, the callers test it
// last, after the ready and busy checks: a press during a running call stays silent.
bool LoginPageState::refuseWithoutBackend() {
  if (container().read(firebaseBootstrapProvider)->isInitialized()) return false;
  showMessage(QStringLiteral("Firebase is not configured yet."));
  return true;
}

void LoginPageState::submit(const QString& emailField, const QString& passwordField, const QString& confirmation) {
  if (!isReady() || busy_ || refuseWithoutBackend()) return;
  const QString email = emailField.trimmed();
  // The password is trimmed as well, so " abc123 " is sent as "abc123"; the confirmation gets the
  // same treatment below, or equal entries could differ.
  const QString password = passwordField.trimmed();
  if (email.isEmpty() || password.isEmpty()) {
    showMessage(text("이메일과 비밀번호를 입력해주세요.", "Email and password are required."));
    return;
  }
  if (!looksLikeEmail(email)) {
    showMessage(text("올바른 이메일 형식이 아닙니다.", "Please enter a valid email address."));
    return;
  }
  // size() counts UTF-16 units after trimming: "abcde" is refused with 5, "abcdef" passes with 6,
  // and a character outside the basic plane counts as 2.
  if (password.size() < 6) {
    showMessage(text("비밀번호는 6자 이상이어야 합니다.", "Password must be at least 6 characters."));
    return;
  }
  if (signUpMode_) {
    if (const std::optional<QString> message =
            validateSignUpConfirmPassword(confirmation.trimmed(), korean(), password)) {
      showMessage(*message);
      return;
    }
  }
  // Set after the checks, so a refused entry leaves the form usable, and before the task starts,
  // so a second press is turned away.
  setBusy(true);
  runGuarded(runSubmit(email, password), QStringLiteral("LoginPage.submit"));
}

// The parameters are taken by value because the coroutine outlives submit() and its local strings.
// The container and the service are held by shared pointers for the same reason: the page may
// close during the wait.
QCoro::Task<> LoginPageState::runSubmit(QString email, QString password) {
  QPointer<PageState> self = guardedSelf();
  std::shared_ptr<ProviderContainer> container = containerPointer();
  std::shared_ptr<AuthService> auth = container->read(authServiceProvider);
  QString message;
  bool signedIn = false;
  try {
    // The mode is read once, here, to choose between creating an account and signing in; the two
    // calls share the rest of the method.
    QCoro::Task<UserCredential> call =
        signUpMode_ ? auth->signUpWithEmail(email, password) : auth->signInWithEmail(email, password);
    (void)co_await call;
    signedIn = true;
  } catch (const FirebaseAuthException& e) {
    // The message needs the page's language, so it is built only while the page still exists.
    if (self) message = authErrorMessage(e.code(), korean());
  } catch (const LocalStoreUnwritableError& e) {
    // Thrown when the local store cannot be written; the text names the folder, or "(none)" when
    // the error carries no folder.
    if (self) {
      const QString folder = e.folder().isEmpty() ? text("(없음)", "(none)") : e.folder();
      message = text("데이터 폴더에 쓸 수 없어 계정을 만들지 않았습니다: %1",
                     "The data folder cannot be written, so no account was created: %1")
                    .arg(folder);
    }
  } catch (...) {
    if (self) {
      const QString error = runtime::describeError(std::current_exception());
      logLine(QStringLiteral("Email Sign-In unexpected error: ") + error);
      message = text("로그인 실패: ", "Sign-in failed: ") + error;
    }
  }
  if (!self) co_return;
  // At most one of the two lines acts: a message is set only in a handler, and there signedIn is
  // still false.
  if (signedIn) container->read(appRouterProvider)->go(QStringLiteral("/home"));
  if (!message.isEmpty()) showMessage(message);
  setBusy(false);
}

void LoginPageState::signInWithGoogle() {
  if (!isReady() || busy_ || refuseWithoutBackend()) return;
  setBusy(true);
  runGuarded(runProvider(Provider::google), QStringLiteral("LoginPage.google"));
}

void LoginPageState::signInWithApple() {
  if (!isReady() || busy_ || refuseWithoutBackend()) return;
  setBusy(true);
  runGuarded(runProvider(Provider::apple), QStringLiteral("LoginPage.apple"));
}

// Same course as runSubmit() for both providers, which differ in the call, the error texts and
// what a cancelled choice shows. An unexpected failure shows its description after a prefix naming
// the provider.
QCoro::Task<> LoginPageState::runProvider(Provider provider) {
  QPointer<PageState> self = guardedSelf();
  std::shared_ptr<ProviderContainer> container = containerPointer();
  std::shared_ptr<AuthService> auth = container->read(authServiceProvider);
  const bool google = provider == Provider::google;
  QString message;
  // The default display time in milliseconds; the longer advice about linking accounts raises it
  // to 5000.
  int durationMs = 4000;
  bool signedIn = false;
  try {
    QCoro::Task<UserCredential> call = google ? auth->signInWithGoogle() : auth->signInWithApple();
    (void)co_await call;
    signedIn = true;
  } catch (const FirebaseAuthException& e) {
    if (self) {
      if (e.code() == QStringLiteral("account-exists-with-different-credential")) {
        // Puts the form in sign-in mode, since the advice is to use the existing account. No
        // signal is sent here: setBusy(false) at the end emits changed(), as busy_ is still true.
        signUpMode_ = false;
        durationMs = 5000;
        message = google ? text(
                               "이 이메일은 이미 비밀번호 계정으로 가입되어 있습니다. 이메일로 로그인 후 설정에서 "
                               "Google을 연동해주세요.",
                               "This email is already registered with a password. Sign in with email, then link "
                               "Google in settings.")
                         : text(
                               "이 이메일은 이미 다른 로그인 방식으로 가입되어 있습니다. 기존 방식으로 로그인한 뒤 "
                               "계정 설정에서 Apple 계정을 연결해주세요.",
                               "This email is already registered with another sign-in method. Sign in with the "
                               "existing method, then link Apple in Account Settings.");
      } else if (google) {
        // A cancelled Google choice has a text in the general table and is therefore shown, unlike
        // Apple's two cancel codes in the next branch, which leave the message empty.
        message = authErrorMessage(e.code(), korean());
      } else if (e.code() != QStringLiteral("web-context-canceled") && e.code() != QStringLiteral("user-cancelled")) {
        message = appleAuthErrorMessage(e.code(), korean());
      }
    }
  } catch (...) {
    if (self) {
      const QString error = runtime::describeError(std::current_exception());
      if (google) {
        logLine(QStringLiteral("Google Sign-In unexpected error: ") + error);
        message = text("Google 로그인 실패: ", "Google sign-in failed: ") + error;
      } else {
        message = text("Apple 로그인 실패: ", "Apple sign-in failed: ") + error;
      }
    }
  }
  // From here on members are used, so a page closed during the sign-in ends the task without
  // navigating.
  if (!self) co_return;
  if (signedIn) container->read(appRouterProvider)->go(QStringLiteral("/home"));
  if (!message.isEmpty()) showMessage(message, durationMs);
  setBusy(false);
}

}  // namespace tarvo
