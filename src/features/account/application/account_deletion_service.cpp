/*
 * Sends the account deletion calls to the backend and mirrors their outcome in a per-user
 * preference. Scheduling and cancelling touch the preference after the backend call has returned,
 * so a failure that is thrown leaves it as it was. The client and the user are looked up through
 * callbacks at the moment of use.
 */
#include "features/account/application/account_deletion_service.h"

#include "core/session/account_deletion_pending_provider.h"
#include "core/session/auth_providers.h"
#include "core/theme/theme_mode_provider.h"
#include "data/services/firebase_bootstrap_provider.h"
#include "platform/firebase/functions/callable_client.h"
#include "platform/preferences.h"

namespace tarvo {

AccountDeletionService::AccountDeletionService(std::shared_ptr<PreferencesStore> preferences,
                                               std::function<CallableClient*()> functions,
                                               std::function<std::optional<QString>()> currentUid)
    : preferences_(std::move(preferences)), functions_(std::move(functions)), currentUid_(std::move(currentUid)) {}

// An answer that is not an object is turned into a FirebaseFunctionsException with code
// "internal", so callers can handle it like a failure of the function itself.
QCoro::Task<Json> AccountDeletionService::callForMap(QString name, Json data) {
  CallableClient* functions = functions_();
  const Json answer = co_await functions->call(name, std::move(data));
  if (!answer.is_object()) {
    throw FirebaseFunctionsException(QStringLiteral("internal"), QStringLiteral("Response is not valid JSON object."));
  }
  co_return answer;
}

QCoro::Task<Json> AccountDeletionService::prepareAccountDeletion() {
  co_return co_await callForMap(QStringLiteral("prepareAccountDeletion"), Json{{"dryRun", true}});
}

QCoro::Task<Json> AccountDeletionService::scheduleAccountDeletion() {
  const Json answer = co_await callForMap(QStringLiteral("scheduleAccountDeletion"), Json::object());
  // The uid is asked for after the wait; with nobody signed in then, no mark is written but the
  // answer is still returned.
  if (const std::optional<QString> uid = currentUid_()) preferences_->setBool(deletionPendingKeyForUid(*uid), true);
  co_return answer;
}

QCoro::Task<> AccountDeletionService::cancelAccountDeletion() {
  try {
    // Calls the client directly rather than through callForMap, because the answer is dropped and
    // its shape does not matter.
    CallableClient* functions = functions_();
    (void)co_await functions->call(QStringLiteral("cancelAccountDeletion"), Json::object());
  } catch (const FirebaseFunctionsException& e) {
    if (e.code() != QStringLiteral("not-found")) throw;
  }
  clearLocalPendingFlag();
}

void AccountDeletionService::clearLocalPendingFlag() {
  if (const std::optional<QString> uid = currentUid_()) preferences_->remove(deletionPendingKeyForUid(*uid));
}

const Provider<std::shared_ptr<AccountDeletionService>> accountDeletionServiceProvider(
    QStringLiteral("accountDeletionServiceProvider"), [](Ref& ref) {
      std::shared_ptr<PreferencesStore> preferences = ref.watch(sharedPrefsProvider);
      // The callbacks capture a copy because they run after the builder has returned. They read
      // rather than watch, so a new client does not rebuild the service.
      Ref handle = ref;
      return std::make_shared<AccountDeletionService>(
          preferences, [handle]() mutable { return handle.read(backendFunctionsProvider); },
          [handle]() mutable -> std::optional<QString> {
            const std::optional<AuthUser> user = currentAuthUser(handle);
            return user ? std::optional<QString>(user->uid) : std::nullopt;
          });
    });

}  // namespace tarvo
