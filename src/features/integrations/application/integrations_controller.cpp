/*
 * Connects and disconnects Google Calendar, sends today's time blocks to it and keeps a background
 * flush task in step with the connection. The connection is recorded twice, as a stored flag per
 * uid and as provider state for the running app, and setConnectedFlag() writes both. Connecting
 * also clears the reconnect mark and starts a flush of the queue, while disconnecting empties the
 * queue. afterSignIn() and afterSignOut() adjust only the task. Connecting and syncing turn demo
 * accounts away before they reach the adapter.
 */
#include "features/integrations/application/integrations_controller.h"

#include "core/composition/planner_repository_provider.h"
#include "core/external_sync/google_calendar_providers.h"
#include "core/session/auth_providers.h"
#include "core/session/demo_mode_provider.h"
#include "core/session/demo_persona_table_provider.h"
#include "core/theme/theme_mode_provider.h"
#include "platform/backend_config_provider.h"
#include "platform/background/background_task_scheduler.h"
#include "platform/clock_provider.h"
#include "platform/log.h"
#include "platform/run_detached.h"

namespace tarvo {

const Provider<std::shared_ptr<IntegrationsController>> integrationsControllerProvider(
    QStringLiteral("integrationsControllerProvider"),
    [](Ref& ref) { return std::make_shared<IntegrationsController>(ref); });

bool IntegrationsController::isDemoAccount() {
  const auto user = currentAuthUser(ref_);
  if (!user) return false;
  // An account of the persona table, or one whose token makes it a read-only demo account.
  return ref_.read(demoPersonaTableProvider).isDemoAccount(user->email, user->uid) ||
         ref_.read(demoModeProvider).isDemoReadOnly();
}

QCoro::Task<bool> IntegrationsController::connectGoogleCalendar() {
  // A false result covers a demo account, a refused grant and a failure alike; the failure is also
  // logged.
  if (isDemoAccount()) co_return false;
  try {
    const std::shared_ptr<GoogleCalendarAdapter> adapter = ref_.read(googleCalendarAdapterProvider);
    QCoro::Task<bool> connect = adapter->connect();
    const bool granted = co_await connect;
    // Without a grant nothing is recorded or scheduled.
    if (granted) {
      QCoro::Task<> flag = setConnectedFlag(true);
      co_await flag;
      QCoro::Task<> clear = clearReconnectFlagAndFlushQueue();
      co_await clear;
      scheduleBackgroundFlush(true);
    }
    co_return granted;
  } catch (const std::exception& e) {
    logLine(QStringLiteral("connectGoogleCalendar failed: ") + calendarErrorText(std::current_exception()));
  }
  co_return false;
}

QCoro::Task<> IntegrationsController::disconnectGoogleCalendar() {
  try {
    const std::shared_ptr<GoogleCalendarAdapter> adapter = ref_.read(googleCalendarAdapterProvider);
    QCoro::Task<> disconnect = adapter->disconnect();
    co_await disconnect;
  } catch (const std::exception&) {
    // A failure in the adapter is only logged, so the local side below is still taken down: flag,
    // task and queue.
    logLine(QStringLiteral("disconnectGoogleCalendar failed: ") + calendarErrorText(std::current_exception()));
  }
  QCoro::Task<> flag = setConnectedFlag(false);
  co_await flag;
  scheduleBackgroundFlush(false);
  const std::shared_ptr<ExternalSyncQueueStore> queue = ref_.read(externalSyncQueueStoreProvider);
  QCoro::Task<> clear = queue->clearAll();
  co_await clear;
}

QCoro::Task<SyncTodayBlocksResult> IntegrationsController::syncTodayBlocks() {
  // Here a demo account raises an error, unlike connecting, which returns false.
  if (isDemoAccount()) throw IntegrationsDemoError();
  const std::shared_ptr<GoogleCalendarAdapter> adapter = ref_.read(googleCalendarAdapterProvider);
  const std::shared_ptr<PlannerRepositoryInterface> repository = ref_.read(plannerRepositoryProvider);
  const QDate today = ref_.read(clockProvider)->now().date();
  QCoro::Task<QList<PlannerTimeBlock>> read = repository->getTimeBlocksForDay(today);
  const QList<PlannerTimeBlock> blocks = co_await read;
  SyncTodayBlocksResult result;
  for (const PlannerTimeBlock& block : blocks) {
    // The exception is kept and rethrown below to sort it by type, so one failing block does not
    // stop those after it.
    std::exception_ptr error;
    try {
      QCoro::Task<bool> sync = adapter->syncTimeBlock(block, repository);
      co_await sync;
    } catch (...) {
      error = std::current_exception();
    }
    if (!error) {
      ++result.synced;
      continue;
    }
    // If 2 of 5 blocks throw, one of them a GoogleCalendarStateError, the result is synced 3,
    // failed 2 and needsReconnect true.
    ++result.failed;
    try {
      std::rethrow_exception(error);
    } catch (const GoogleCalendarStateError&) {
      result.needsReconnect = true;
      logLine(QStringLiteral("syncTodayBlocks: block ") + block.id + QStringLiteral(" needs reconnect: ") +
              calendarErrorText(error));
    } catch (...) {
      logLine(QStringLiteral("syncTodayBlocks: block ") + block.id + QStringLiteral(" failed: ") +
              calendarErrorText(error));
    }
  }
  // Stored once after the loop, however many blocks asked for it.
  if (result.needsReconnect) {
    const auto user = currentAuthUser(ref_);
    if (user) {
      try {
        const auto store = ref_.read(googleCalendarReconnectStoreProvider);
        QCoro::Task<> flag = store->setNeedsReconnect(user->uid, true);
        co_await flag;
        // Set after the store has taken the flag; if storing throws, the state stays as it was and
        // the caller still gets the result.
        ref_.setState(googleCalendarNeedsReconnectProvider, true);
      } catch (const std::exception&) {
        logLine(QStringLiteral("syncTodayBlocks: failed to persist reconnect flag: ") +
                calendarErrorText(std::current_exception()));
      }
    }
  }
  co_return result;
}

void IntegrationsController::scheduleBackgroundFlush(bool on) {
  const QString task = ref_.read(backendConfigProvider)->calendarSyncTaskName;
  // A scheduler error is logged and goes no further, so it cannot make a connect or a sign-in
  // fail.
  try {
    const std::shared_ptr<BackgroundTaskScheduler> scheduler = ref_.read(backgroundTaskSchedulerProvider);
    if (on) {
      scheduler->schedule(task, kBackgroundFlushInterval);
    } else {
      scheduler->cancel(task);
    }
  } catch (const std::exception& e) {
    logLine(QStringLiteral("Background tasks: the calendar flush could not be ") +
            (on ? QStringLiteral("scheduled: ") : QStringLiteral("cancelled: ")) + QString::fromUtf8(e.what()));
  }
}

void IntegrationsController::afterSignOut(const QString& uid) {
  const std::shared_ptr<PreferencesStore> preferences = ref_.read(sharedPrefsProvider);
  // The key for an empty uid serves as the common beginning of the accounts' keys, so the uid has
  // to stay at the end of the key.
  const QString prefix = googleCalendarConnectedKeyForUid(QString());
  const QString own = googleCalendarConnectedKeyForUid(uid);
  for (const QString& key : preferences->keys()) {
    // The task is shared by the accounts on the device: if A signs out while B's flag is still
    // true, it stays scheduled. The key of the account signing out does not count.
    if (key.startsWith(prefix) && key != own && preferences->getFlag(key).value_or(false)) return;
  }
  scheduleBackgroundFlush(false);
}

void IntegrationsController::afterSignIn(const QString& uid) {
  if (ref_.read(sharedPrefsProvider)->getFlag(googleCalendarConnectedKeyForUid(uid)).value_or(false)) {
    scheduleBackgroundFlush(true);
  }
}

QCoro::Task<> IntegrationsController::setConnectedFlag(bool value) {
  // With nobody signed in there is no uid to store under, and only the provider state changes.
  if (const auto user = currentAuthUser(ref_)) {
    ref_.read(sharedPrefsProvider)->setBool(googleCalendarConnectedKeyForUid(user->uid), value);
  }
  ref_.setState(googleCalendarConnectedProvider, value);
  co_return;
}

QCoro::Task<> IntegrationsController::clearReconnectFlagAndFlushQueue() {
  const auto user = currentAuthUser(ref_);
  if (!user) co_return;
  const auto store = ref_.read(googleCalendarReconnectStoreProvider);
  QCoro::Task<> clear = store->setNeedsReconnect(user->uid, false);
  co_await clear;
  ref_.setState(googleCalendarNeedsReconnectProvider, false);
  const CalendarQueueFlush flush = ref_.read(googleCalendarQueueFlushProvider);
  // The flush is not awaited, so connecting does not wait for the queue; it starts after the
  // reconnect mark has been cleared.
  runDetached(flush(), QStringLiteral("IntegrationsController flush"));
}

}  // namespace tarvo
