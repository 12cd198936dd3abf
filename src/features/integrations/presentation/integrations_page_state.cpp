/*
 * Feeds the integrations screen from the providers and runs its two actions, the calendar switch
 * and today's sync. Each followed provider and the scheduler's problem signal lead to refresh(),
 * which rereads every shown value and emits changed(). The two invokable methods check their
 * guards and hand a coroutine to runGuarded. The coroutine raises its own flag, busy_ or syncing_,
 * before its first co_await, and the guard turns further calls away while that flag is up. The
 * page may be gone when an await ends, so members are touched afterwards only if the guarded
 * pointer still holds.
 */
#include "features/integrations/presentation/integrations_page_state.h"

#include "core/external_sync/google_calendar_providers.h"
#include "core/locale/locale_provider.h"
#include "core/session/auth_providers.h"
#include "core/session/demo_mode_provider.h"
#include "core/widgets/message_bar.h"
#include "platform/background/background_task_scheduler.h"

namespace tarvo {

namespace {

// The keys are the same in both languages and only the values differ. syncToday() also looks up
// "reconnect" here for its message button, so renaming that key would leave the button without a
// label.
QVariantMap integrationsTexts(bool ko) {
  auto t = [ko](const char* k, const char* e) { return QString::fromUtf8(ko ? k : e); };
  return {
      {QStringLiteral("title"), t("연동", "Integrations")},
      {QStringLiteral("demoNotice"), t("데모 계정에서는 외부 캘린더 연동을 사용할 수 없습니다.",
                                       "External calendar integrations are unavailable for demo accounts.")},
      {QStringLiteral("googleDescription"),
       t("선택한 시간블럭을 Google Calendar로 내보냅니다. 로그인 시점이 아니라 지금 이 화면에서만 캘린더 권한을 "
         "요청합니다.",
         "Exports selected time blocks to Google Calendar. Calendar permission is requested here, not at login.")},
      {QStringLiteral("syncToday"), t("오늘 블럭 지금 동기화", "Sync today's blocks now")},
      {QStringLiteral("comingSoon"), t("곧 지원 예정입니다.", "Coming soon.")},
      {QStringLiteral("reconnect"), t("다시 연동", "Reconnect")},
  };
}

}  // namespace

void IntegrationsPageState::onReady() {
  follow(
      localeProvider, [this] { refresh(); }, QStringLiteral("IntegrationsPage.locale"));
  follow(
      googleCalendarConnectedProvider, [this] { refresh(); }, QStringLiteral("IntegrationsPage.connected"));
  follow(
      googleCalendarNeedsReconnectProvider, [this] { refresh(); }, QStringLiteral("IntegrationsPage.reconnect"));
  // refresh() reads neither this provider nor demoModeProvider itself. Following them makes it ask
  // the controller's isDemoAccount() again when the account or the demo mode changes.
  follow(
      authStateProvider, [this] { refresh(); }, QStringLiteral("IntegrationsPage.authState"));
  follow(
      demoModeProvider, [this] { refresh(); }, QStringLiteral("IntegrationsPage.demoMode"));
  const std::shared_ptr<BackgroundTaskScheduler> scheduler = container().read(backgroundTaskSchedulerProvider);
  // The scheduler's problem arrives as a Qt signal and not as a provider value, so it needs a
  // connection of its own. With this page as the receiver, Qt drops the connection when the page
  // is destroyed.
  connect(scheduler.get(), &BackgroundTaskScheduler::problemChanged, this, &IntegrationsPageState::refresh);
  refresh();
}

void IntegrationsPageState::refresh() {
  // Only the exact value "ko" gives Korean; every other locale gets the English texts.
  isKorean_ = container().read(localeProvider) == QStringLiteral("ko");
  texts_ = integrationsTexts(isKorean_);
  isDemo_ = container().read(integrationsControllerProvider)->isDemoAccount();
  connected_ = container().read(googleCalendarConnectedProvider);
  needsReconnect_ = container().read(googleCalendarNeedsReconnectProvider);
  const QString problem = container().read(backgroundTaskSchedulerProvider)->problem();
  // An empty problem stays empty, without the prefix, because the property reports "nothing
  // failed" that way. The scheduler's own words are appended untranslated in both languages.
  backgroundProblem_ = problem.isEmpty() ? QString()
                       : isKorean_
                           ? QStringLiteral("백그라운드 내보내기 예약을 systemd가 거절했습니다: ") + problem
                           : QStringLiteral("systemd refused the background export's timer: ") + problem;
  emit changed();
}

void IntegrationsPageState::showMessage(const QString& text, bool persistent, QString actionLabel,
                                        std::function<void()> action) {
  BarMessage m;
  m.text = text;
  m.persistent = persistent;
  m.actionLabel = std::move(actionLabel);
  m.action = std::move(action);
  container().read(messageBarProvider)->show(std::move(m));
}

void IntegrationsPageState::toggleGoogleCalendar(bool on) {
  // isDemo_ is the value of the last refresh(), not a fresh question to the controller. connected_
  // is not checked, because "Reconnect" calls this with true while the export is already on.
  if (!isReady() || isDemo_ || busy_) {
    emit changed();  // the switch goes back to the connected state
    return;
  }
  runGuarded(toggle(on), QStringLiteral("IntegrationsPage.toggleGoogleCalendar"));
}

QCoro::Task<> IntegrationsPageState::toggle(bool on) {
  QPointer<PageState> self = guardedSelf();
  // The coroutine holds its own reference, so the controller outlives the suspension even if the
  // page is closed meanwhile.
  const std::shared_ptr<IntegrationsController> controller = container().read(integrationsControllerProvider);
  busy_ = true;
  emit changed();
  std::exception_ptr error;
  try {
    if (on) {
      QCoro::Task<bool> connect = controller->connectGoogleCalendar();
      const bool ok = co_await connect;
      // A failed connect comes back as false and not as an exception, so this is where the user is
      // told about it.
      if (self && !ok) {
        showMessage(isKorean_ ? QStringLiteral("Google Calendar 연동을 완료하지 못했습니다.")
                              : QStringLiteral("Could not complete Google Calendar connection."));
      }
    } else {
      QCoro::Task<> disconnect = controller->disconnectGoogleCalendar();
      co_await disconnect;
    }
  } catch (...) {
    // The exception is held back so that the flag is reset first; it is rethrown at the end for
    // runGuarded.
    error = std::current_exception();
  }
  if (self) {
    busy_ = false;
    // Runs after success and failure alike: it rereads the connected state and emits changed(),
    // which puts the switch back when the connect did not succeed.
    refresh();
  }
  if (error) std::rethrow_exception(error);
}

void IntegrationsPageState::syncTodayBlocksNow() {
  // Unlike a refused toggle this emits nothing, since there is no moved switch to put back.
  if (!isReady() || isDemo_ || syncing_) return;
  runGuarded(syncToday(), QStringLiteral("IntegrationsPage.syncTodayBlocksNow"));
}

// Exceptions derived from std::exception end here as a message, IntegrationsDemoError among them,
// whereas toggle() passes its errors on.
QCoro::Task<> IntegrationsPageState::syncToday() {
  QPointer<PageState> self = guardedSelf();
  const std::shared_ptr<IntegrationsController> controller = container().read(integrationsControllerProvider);
  syncing_ = true;
  emit changed();
  try {
    QCoro::Task<SyncTodayBlocksResult> sync = controller->syncTodayBlocks();
    const SyncTodayBlocksResult r = co_await sync;
    if (!self) co_return;
    if (r.needsReconnect) {
      // Each arg() fills the lowest numbered placeholder left, so synced must come before failed:
      // 3 and 2 give "(3 synced / 2 failed)".
      const QString text = isKorean_ ? QStringLiteral(
                                           "Google Calendar 연결이 만료되었습니다. 다시 연동해 주세요. "
                                           "(완료 %1 / 실패 %2)")
                                           .arg(r.synced)
                                           .arg(r.failed)
                                     : QStringLiteral(
                                           "Google Calendar connection expired. Please reconnect. "
                                           "(%1 synced / %2 failed)")
                                           .arg(r.synced)
                                           .arg(r.failed);
      // The message is persistent and its button may be pressed after the page has closed, so the
      // action holds a QPointer and then does nothing.
      QPointer<IntegrationsPageState> page(this);
      showMessage(text, true, texts_.value(QStringLiteral("reconnect")).toString(), [page] {
        if (page) page->toggleGoogleCalendar(true);
      });
    } else {
      showMessage(isKorean_ ? QStringLiteral("%1개 동기화 완료 / %2개 실패").arg(r.synced).arg(r.failed)
                            : QStringLiteral("%1 synced / %2 failed").arg(r.synced).arg(r.failed));
    }
  } catch (const std::exception& e) {
    if (self) {
      showMessage((isKorean_ ? QStringLiteral("동기화 중 오류가 발생했습니다: ") : QStringLiteral("Sync failed: ")) +
                  QString::fromUtf8(e.what()));
    }
  }
  if (self) {
    // changed() is enough here: if the sync altered the reconnect flag, the followed provider
    // brings its own refresh().
    syncing_ = false;
    emit changed();
  }
}

}  // namespace tarvo
