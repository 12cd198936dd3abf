#pragma once

#include "platform/json.h"
#include "platform/providers/provider_container.h"

#include <qcoro/qcorotask.h>

#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace tarvo {

class CallableClient;
class PreferencesStore;

// The application's side of an account deletion: the three backend functions and this device's pending
// flag (the preference deletionPendingKeyForUid(uid)). The backend writes the request document and deletes
// the account when the waiting period is over; nothing here writes a cloud document.
class AccountDeletionService {
 public:
  // `functions` gives the callable-functions client when a call is made (the backend may start later);
  // `currentUid` the user signed in at that moment.
  AccountDeletionService(std::shared_ptr<PreferencesStore> preferences, std::function<CallableClient*()> functions,
                         std::function<std::optional<QString>()> currentUid);

  // The summary of what would be deleted ("uid", "email", "scheduledDeleteAt", "canCancelUntil",
  // "collectionCounts"); nothing is deleted. An answer that is not a map fails.
  QCoro::Task<Json> prepareAccountDeletion();
  // Schedules the deletion, then marks it pending on this device for the user signed in then.
  QCoro::Task<Json> scheduleAccountDeletion();
  // Cancels the deletion ("not-found", nothing to cancel, counts as done), then removes the pending mark.
  // Any other failure is thrown and the mark stays.
  QCoro::Task<> cancelAccountDeletion();
  // Removes the signed-in user's pending mark.
  void clearLocalPendingFlag();

 private:
  QCoro::Task<Json> callForMap(QString name, Json data);

  std::shared_ptr<PreferencesStore> preferences_;
  std::function<CallableClient*()> functions_;
  std::function<std::optional<QString>()> currentUid_;
};

extern const Provider<std::shared_ptr<AccountDeletionService>> accountDeletionServiceProvider;

}  // namespace tarvo
