#pragma once

#include "features/account/domain/account_profile.h"
#include "platform/json.h"
#include "platform/providers/async_value.h"
#include "platform/providers/provider_container.h"

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

namespace tarvo {

class AuthClient;
class FirestoreClients;

using AccountProfileNotifier = AsyncValueNotifier<AccountProfileData>;

// The signed-in account's profile: loading, then the value or the error. Read afresh (the authentication
// account and the document "users/<uid>") at every authentication event and every invalidation; the
// nickname actions, Google linking and sign-out invalidate it. Fails with "No authenticated user" when
// nobody is signed in, and with the store's error when the document cannot be read.
extern const NotifierProvider<AccountProfileNotifier> accountProfileProvider;

// Reads the profile of the user signed in on `auth` now.
QCoro::Task<AccountProfileData> loadAccountProfile(std::shared_ptr<AuthClient> auth,
                                                   std::shared_ptr<FirestoreClients> clients);

// Sets or removes the nickname, which lives only in the user document.
class AccountProfileController {
 public:
  explicit AccountProfileController(Ref ref) : ref_(std::move(ref)) {}

  // Merges "displayName" (the name trimmed) and "updatedAt" (now, as a UTC stamp) into "users/<uid>"; a
  // name that is none or blank removes the field. No length check: the account page refuses long names.
  // Fails with "No authenticated user" when nobody is signed in, or with the write's error.
  QCoro::Task<> setDisplayName(std::optional<QString> name) const;

 private:
  mutable Ref ref_;  // reads providers at each call
};

extern const Provider<std::shared_ptr<const AccountProfileController>> accountProfileControllerProvider;

}  // namespace tarvo
