/*
 * Keeps the account screen's values in step with four followed providers and runs the person's
 * actions as coroutines. The refresh methods copy provider state into members and signal changes;
 * the profile refresh also feeds the nickname field unless an edit or a save is under way. Actions
 * that start a flow check readiness first, then pass the flow to runGuarded. The nickname,
 * password and Google flows await the demo dialog, raise a busy flag, await the backend and report
 * in the message bar. A successful nickname or link flow invalidates the profile provider, so new
 * data returns through the same refresh path.
 */
#include "features/account/presentation/account_settings_page_state.h"

#include "core/external_sync/google_calendar_providers.h"
#include "core/locale/locale_provider.h"
#include "core/pages/app_routes.h"
#include "core/session/demo_mode_provider.h"
#include "core/widgets/message_bar.h"
#include "features/account/application/account_profile_providers.h"
#include "features/account/domain/account_display_identity.h"
#include "features/account/presentation/account_settings_texts.h"
#include "features/auth/services/auth_service.h"
#include "features/demo/application/demo_read_only_guard.h"
#include "platform/backend_config_provider.h"
#include "platform/firebase/auth/auth_exception.h"
#include "platform/runtime/error_hook.h"

namespace tarvo {

namespace {

QString failureText(std::exception_ptr error) { return runtime::describeError(error); }

}  // namespace

// Registers the same refresh methods that are then called once directly, so the page starts from
// the providers' current values. The language comes first because the profile texts are built with
// isKorean_.
void AccountSettingsPageState::onReady() {
  follow(
      localeProvider, [this] { refreshLanguage(); }, QStringLiteral("AccountSettingsPage.locale"));
  follow(
      demoModeProvider, [this] { refreshDemo(); }, QStringLiteral("AccountSettingsPage.demoMode"));
  follow(
      accountProfileProvider, [this] { refreshProfile(); }, QStringLiteral("AccountSettingsPage.profile"));
  follow(
      googleCalendarNeedsReconnectProvider, [this] { refreshCalendar(); },
      QStringLiteral("AccountSettingsPage.calendarReconnect"));
  refreshLanguage();
  refreshDemo();
  refreshProfile();
  refreshCalendar();
}

// Unlike the demo and calendar refreshes, this one has no equality check: texts_ starts empty, so
// the first run must fill it even when the language equals the initial false of isKorean_.
void AccountSettingsPageState::refreshLanguage() {
  isKorean_ = container().read(localeProvider) == QStringLiteral("ko");
  texts_ = accountSettingsTexts(isKorean_);
  emit languageChanged();
  refreshProfile();  // the sign-in methods and the joined date have language forms
}

// Signals only on a real change. Since isDemo_ starts false, a page opened outside demo mode emits
// nothing here.
void AccountSettingsPageState::refreshDemo() {
  const bool demo = container().read(demoModeProvider).isDemoReadOnly();
  if (demo == isDemo_) return;
  isDemo_ = demo;
  emit demoChanged();
}

void AccountSettingsPageState::refreshCalendar() {
  const bool needsReconnect = container().read(googleCalendarNeedsReconnectProvider);
  if (needsReconnect == calendarNeedsReconnect_) return;
  calendarNeedsReconnect_ = needsReconnect;
  emit calendarChanged();
}

// Copies the provider's three states into the flags and rebuilds the derived texts only when there
// is a value. Without one, the texts keep their previous content, so the page must go by
// hasProfile_ and profileFailed_ and not by whether a text is empty.
void AccountSettingsPageState::refreshProfile() {
  const AsyncValue<AccountProfileData> profile = container().read(accountProfileProvider);
  // While it is read again (after a save, a link, a token refresh) the page keeps showing what it has.
  if (profile.isLoading() && hasProfile_) return;
  profileLoading_ = profile.isLoading();
  profileFailed_ = profile.hasError();
  hasProfile_ = profile.hasValue();
  if (const std::optional<AccountProfileData>& data = profile.valueOrNone()) {
    // A dash stands for an empty e-mail, as it does below for an empty list of sign-in methods, so
    // neither row is blank.
    emailText_ = data->email.isEmpty() ? QStringLiteral("-") : data->email;
    QStringList labels;
    for (const QString& id : data->providerIds) labels << providerLabel(id, isKorean_);
    signInMethodsText_ = labels.isEmpty() ? QStringLiteral("-") : labels.join(QStringLiteral(", "));
    joinedText_ = buildJoinedDateText(data->creationTime, data->createdAt, isKorean_);
    hasPasswordProvider_ = data->hasPasswordProvider();
    googleLinked_ = data->isGoogleLinked();
  }
  emit profileChanged();
  // The nickname has its own signal and its own conditions for being overwritten, so it is handled
  // after the read-only profile fields.
  if (profile.hasValue()) syncDisplayNameField(profile.value().displayName);
}

// Brings the stored name into the field without overwriting the person's work. nicknameEdited_
// stays set from the first edit until a save or removal succeeds, and a running save sets the
// field itself when it ends.
void AccountSettingsPageState::syncDisplayNameField(const std::optional<QString>& displayName) {
  if (nicknameEdited_ || nicknameSaving_) return;
  const QString value = normalizeAccountDisplayName(displayName).value_or(QString());
  // Both values must match before the update is skipped. This spares the field a needless
  // replacement, which would move its cursor, each time the profile is read again with the same
  // name.
  if (lastSyncedNickname_ == value && nickname_ == value) return;
  lastSyncedNickname_ = value;
  replaceNickname(value);
}

void AccountSettingsPageState::replaceNickname(const QString& text) {
  nickname_ = text;
  emit nicknameReplaced();
}

// Takes the member flag by reference so that all busy flags share one signal. The reference points
// into this object, so a flow may call it after an await only once it knows the page still exists.
void AccountSettingsPageState::setBusy(bool& flag, bool value) {
  if (flag == value) return;
  flag = value;
  emit busyChanged();
}

void AccountSettingsPageState::setDeletionRunning(bool running) { setBusy(deletionRunning_, running); }

// An empty text means there is nothing to say; linkGoogleFlow relies on this when the person
// cancels the Google dialog.
void AccountSettingsPageState::showMessage(const QString& text) {
  if (text.isEmpty()) return;
  container().read(messageBarProvider)->show(BarMessage{text});
}

// Emits no signal: the caller gets the kept text as the return value, and nicknameReplaced() is
// left for texts that the page itself puts in. The edit mark is set even when the new text was
// refused, and from then on profile refreshes leave the field alone.
QString AccountSettingsPageState::editNickname(const QString& text) {
  nickname_ = limitGraphemes(nickname_, text);
  nicknameEdited_ = true;
  return nickname_;
}

// ---- nickname ------------------------------------------------------------------------------------------

void AccountSettingsPageState::saveNickname() {
  if (!isReady() || nicknameSaving_) return;
  runGuarded(saveNicknameFlow(), QStringLiteral("AccountSettingsPage.saveNickname"));
}

QCoro::Task<> AccountSettingsPageState::saveNicknameFlow() {
  // The page can be destroyed during any await below. The QPointer then turns null, while the
  // separately held container stays usable for work that must finish without the page.
  QPointer<PageState> self = guardedSelf();
  const std::shared_ptr<ProviderContainer> container = containerPointer();
  QCoro::Task<bool> guard = showDemoReadOnlyDialog(*container);
  // A true result from the dialog ends the flow. No flag has been raised yet, so there is nothing
  // to undo, and the same holds for the early returns below.
  if (co_await guard || !self) co_return;
  // No value means that no nickname is left after normalizing; passed on to setDisplayName, it
  // removes the stored one. As an example for the length check, 13 emoji of two units each are 13
  // characters in the field but 26 units here.
  const std::optional<QString> name = normalizeAccountDisplayName(nickname_);
  // Counted in UTF-16 units, as stored: a name the field let through can still be too long here.
  if (name && name->size() > kNicknameMaxLength) {
    showMessage(isKorean_ ? QStringLiteral("닉네임은 24자 이하로 입력해주세요.")
                          : QStringLiteral("Nickname must be 24 characters or fewer."));
    co_return;
  }
  // A missing name is compared as the empty text, so saving an empty field when no nickname is
  // stored counts as no change and makes no backend call.
  if (name.value_or(QString()) == lastSyncedNickname_) {
    showMessage(isKorean_ ? QStringLiteral("변경된 닉네임이 없습니다.")
                          : QStringLiteral("No nickname changes to save."));
    co_return;
  }
  setBusy(nicknameSaving_, true);
  const std::shared_ptr<const AccountProfileController> controller = container->read(accountProfileControllerProvider);
  // The exception is kept instead of being reported inside the handler, because the message needs
  // the page and the check for that comes after the profile has been invalidated.
  std::exception_ptr failure;
  try {
    QCoro::Task<> save = controller->setDisplayName(name);
    co_await save;
  } catch (...) {
    failure = std::current_exception();
  }
  // The profile is read again even when the page has gone, so that the home screen shows the new name.
  if (!failure) container->invalidate(accountProfileProvider);
  if (!self) co_return;
  if (failure) {
    showMessage((isKorean_ ? QStringLiteral("닉네임 저장 중 오류가 발생했습니다: ")
                           : QStringLiteral("Error saving nickname: ")) +
                failureText(failure));
  } else {
    // The saved name becomes the new baseline and the edit mark is dropped, so later profile reads
    // may update the field again. When the reread profile brings the same name,
    // syncDisplayNameField finds both values equal and does nothing.
    lastSyncedNickname_ = name.value_or(QString());
    nicknameEdited_ = false;
    replaceNickname(lastSyncedNickname_);
    showMessage(name ? (isKorean_ ? QStringLiteral("닉네임을 저장했습니다.") : QStringLiteral("Nickname saved."))
                     : (isKorean_ ? QStringLiteral("닉네임을 제거했습니다.") : QStringLiteral("Nickname removed.")));
  }
  setBusy(nicknameSaving_, false);
}

void AccountSettingsPageState::removeNickname() {
  if (!isReady() || nicknameSaving_) return;
  runGuarded(removeNicknameFlow(), QStringLiteral("AccountSettingsPage.removeNickname"));
}

// Follows the same steps as saveNicknameFlow but always sends an empty optional, so no length or
// change check is needed.
QCoro::Task<> AccountSettingsPageState::removeNicknameFlow() {
  QPointer<PageState> self = guardedSelf();
  const std::shared_ptr<ProviderContainer> container = containerPointer();
  QCoro::Task<bool> guard = showDemoReadOnlyDialog(*container);
  if (co_await guard || !self) co_return;
  // With nothing stored and only blanks typed, clearing the field is enough and the backend is not
  // called. Typed text without a stored nickname still goes through the full removal.
  if (lastSyncedNickname_.isEmpty() && nickname_.trimmed().isEmpty()) {
    replaceNickname(QString());
    co_return;
  }
  setBusy(nicknameSaving_, true);
  const std::shared_ptr<const AccountProfileController> controller = container->read(accountProfileControllerProvider);
  std::exception_ptr failure;
  try {
    QCoro::Task<> remove = controller->setDisplayName(std::nullopt);
    co_await remove;
  } catch (...) {
    failure = std::current_exception();
  }
  if (!failure) container->invalidate(accountProfileProvider);
  if (!self) co_return;
  if (failure) {
    showMessage((isKorean_ ? QStringLiteral("닉네임 제거 중 오류가 발생했습니다: ")
                           : QStringLiteral("Error removing nickname: ")) +
                failureText(failure));
  } else {
    lastSyncedNickname_.clear();
    nicknameEdited_ = false;
    replaceNickname(QString());
    showMessage(isKorean_ ? QStringLiteral("닉네임을 제거했습니다.") : QStringLiteral("Nickname removed."));
  }
  setBusy(nicknameSaving_, false);
}

// ---- password ------------------------------------------------------------------------------------------

void AccountSettingsPageState::changePassword(const QString& current, const QString& next,
                                              const QString& confirmation) {
  if (!isReady() || passwordChanging_) return;
  runGuarded(changePasswordFlow(current, next, confirmation), QStringLiteral("AccountSettingsPage.changePassword"));
}

// The texts are taken by value because the coroutine outlives the call that started it; references
// to the caller's strings could dangle after the first await.
QCoro::Task<> AccountSettingsPageState::changePasswordFlow(QString currentIn, QString nextIn, QString confirmationIn) {
  QPointer<PageState> self = guardedSelf();
  const std::shared_ptr<ProviderContainer> container = containerPointer();
  QCoro::Task<bool> guard = showDemoReadOnlyDialog(*container);
  if (co_await guard || !self) co_return;
  // Trimming comes before the checks, and the trimmed texts are what is sent. A new password of
  // "abc12" plus one space therefore counts as 5 and is refused by the minimum of 6.
  const QString current = currentIn.trimmed();
  const QString next = nextIn.trimmed();
  const QString confirmation = confirmationIn.trimmed();
  if (current.isEmpty() || next.isEmpty() || confirmation.isEmpty()) {
    showMessage(isKorean_ ? QStringLiteral("현재 비밀번호와 새 비밀번호를 모두 입력해주세요.")
                          : QStringLiteral("Please enter current and new passwords."));
    co_return;
  }
  if (next.size() < 6) {
    showMessage(isKorean_ ? QStringLiteral("새 비밀번호는 6자 이상이어야 합니다.")
                          : QStringLiteral("New password must be at least 6 characters."));
    co_return;
  }
  // Compared last, so a password that is too short is reported as such even when the confirmation
  // differs too.
  if (next != confirmation) {
    showMessage(isKorean_ ? QStringLiteral("새 비밀번호가 일치하지 않습니다.")
                          : QStringLiteral("New passwords do not match."));
    co_return;
  }
  setBusy(passwordChanging_, true);
  const std::shared_ptr<AuthService> auth = container->read(authServiceProvider);
  QString message;
  bool changed = false;
  try {
    QCoro::Task<> change = auth->changePassword(current, next);
    co_await change;
    changed = true;
  } catch (const FirebaseAuthException& e) {
    message = passwordChangeErrorMessage(e.code(), isKorean_);
  } catch (...) {
    message = (isKorean_ ? QStringLiteral("비밀번호 변경 중 오류가 발생했습니다: ")
                         : QStringLiteral("Error changing password: ")) +
              failureText(std::current_exception());
  }
  if (!self) co_return;
  // The fields are emptied only after success; a failed attempt leaves the typed texts in place
  // for another try.
  if (changed) {
    emit passwordFieldsCleared();
    message = isKorean_ ? QStringLiteral("비밀번호가 변경되었습니다.") : QStringLiteral("Password has been updated.");
  }
  showMessage(message);
  setBusy(passwordChanging_, false);
}

// ---- Google --------------------------------------------------------------------------------------------

void AccountSettingsPageState::linkGoogle() {
  if (!isReady() || googleLinking_) return;
  runGuarded(linkGoogleFlow(), QStringLiteral("AccountSettingsPage.linkGoogle"));
}

QCoro::Task<> AccountSettingsPageState::linkGoogleFlow() {
  QPointer<PageState> self = guardedSelf();
  const std::shared_ptr<ProviderContainer> container = containerPointer();
  QCoro::Task<bool> guard = showDemoReadOnlyDialog(*container);
  if (co_await guard || !self) co_return;
  setBusy(googleLinking_, true);
  const std::shared_ptr<AuthService> auth = container->read(authServiceProvider);
  QString message;
  bool linked = false;
  try {
    QCoro::Task<UserCredential> link = auth->linkGoogleAccount();
    (void)co_await link;
    linked = true;
  } catch (const FirebaseAuthException& e) {
    message = linkGoogleErrorMessage(e.code(), e.message(), isKorean_);
  } catch (...) {
    message =
        (isKorean_ ? QStringLiteral("계정 연결 중 오류가 발생했습니다: ") : QStringLiteral("Error linking account: ")) +
        failureText(std::current_exception());
  }
  // googleLinked_ is not set here. It changes when the reread profile reaches refreshProfile, and
  // invalidating before the page check keeps the provider current even if the page has gone.
  if (linked) container->invalidate(accountProfileProvider);
  if (!self) co_return;
  if (linked) {
    message = isKorean_ ? QStringLiteral("Google 계정이 연결되었습니다.")
                        : QStringLiteral("Google account linked successfully.");
  }
  showMessage(message);
  setBusy(googleLinking_, false);
}

// ---- sign-out, navigation ------------------------------------------------------------------------------

void AccountSettingsPageState::signOut() {
  if (!isReady() || signingOut_) return;
  runGuarded(signOutFlow(), QStringLiteral("AccountSettingsPage.signOut"));
}

// This flow skips the demo dialog, so signing out also works in demo mode.
QCoro::Task<> AccountSettingsPageState::signOutFlow() {
  QPointer<PageState> self = guardedSelf();
  const std::shared_ptr<ProviderContainer> container = containerPointer();
  setBusy(signingOut_, true);
  const std::shared_ptr<AuthService> auth = container->read(authServiceProvider);
  std::exception_ptr failure;
  try {
    QCoro::Task<> leave = auth->signOut();
    co_await leave;
  } catch (...) {
    failure = std::current_exception();
  }
  if (!self) co_return;
  // On success the app moves to the root route and signingOut_ stays set, so further calls on this
  // page return early. Only a failure clears the flag, to allow another try.
  if (!failure) {
    container->read(appRouterProvider)->go(QStringLiteral("/"));
    co_return;
  }
  showMessage((isKorean_ ? QStringLiteral("로그아웃 실패: ") : QStringLiteral("Sign out failed: ")) +
              failureText(failure));
  setBusy(signingOut_, false);
}

void AccountSettingsPageState::openIntegrations() {
  runSafely(QStringLiteral("AccountSettingsPage.openIntegrations"),
            [&] { container().read(appRouterProvider)->push(QStringLiteral("/integrations")); });
}

void AccountSettingsPageState::openLegal(const QString& kind) {
  if (!isReady()) return;
  runGuarded(openLegalFlow(kind), QStringLiteral("AccountSettingsPage.openLegal"));
}

// Any kind other than "terms" opens the privacy page. With "terms" in Korean the file is
// "terms_ko.html"; with "privacy" in English it is "privacy_en.html".
QCoro::Task<> AccountSettingsPageState::openLegalFlow(QString kind) {
  const bool terms = kind == QStringLiteral("terms");
  const QString file = QStringLiteral("%1_%2.html")
                           .arg(terms ? QStringLiteral("terms") : QStringLiteral("privacy"),
                                isKorean_ ? QStringLiteral("ko") : QStringLiteral("en"));
  const QString title = terms ? (isKorean_ ? QStringLiteral("이용약관") : QStringLiteral("Terms of Service"))
                              : (isKorean_ ? QStringLiteral("개인정보처리방침") : QStringLiteral("Privacy Policy"));
  const QUrl address = container().read(backendConfigProvider)->websitePage(file);
  const std::shared_ptr<AppRouter> router = container().read(appRouterProvider);
  const QVariantMap params{{QStringLiteral("url"), address.toString(QUrl::FullyEncoded)},
                           {QStringLiteral("title"), title}};
  // The page's result is not used; awaiting it keeps a failure to open the page inside this flow,
  // which runGuarded runs.
  QCoro::Task<QVariant> shown = router->pushPage(QStringLiteral("LegalPage"), params);
  (void)co_await shown;
}

// When there is no earlier page to return to, the button leads to the home route instead of doing
// nothing.
void AccountSettingsPageState::goBack() {
  runSafely(QStringLiteral("AccountSettingsPage.goBack"), [&] {
    const std::shared_ptr<AppRouter> router = container().read(appRouterProvider);
    if (router->canPop()) {
      router->pop();
    } else {
      router->go(QStringLiteral("/home"));
    }
  });
}

// Only emits the request. deletionRunning_ is set from outside through setDeletionRunning(), and
// while it is set no second request goes out.
void AccountSettingsPageState::requestAccountDeletion() {
  if (!isReady() || deletionRunning_) return;
  emit accountDeletionRequested();
}

}  // namespace tarvo
