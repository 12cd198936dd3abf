/*
 * Loads the signed-in user's profile from the authentication account and the user document, and
 * writes the nickname back to that document. Both paths check for a user first and for started
 * clients second, so being signed out gives the same error either way. setDisplayName does not
 * itself invalidate accountProfileProvider, so the loaded value stays until an invalidation or an
 * authentication event.
 */
#include "features/account/application/account_profile_providers.h"

#include "core/session/auth_providers.h"
#include "data/services/cloud_document_layout.h"
#include "data/services/firestore_clients_provider.h"
#include "features/account/domain/account_display_identity.h"
#include "platform/clock_provider.h"
#include "platform/firebase/firestore_clients.h"

#include <stdexcept>

namespace tarvo {

namespace {

std::runtime_error noAuthenticatedUser() { return std::runtime_error("No authenticated user"); }

std::shared_ptr<FirestoreClients> requireClients(std::shared_ptr<FirestoreClients> clients) {
  if (!clients) throw std::runtime_error("the backend has not started");
  return clients;
}

}  // namespace

// Takes the shared pointers by value so that both objects stay alive while the read is suspended.
// The user is copied before the wait, so the document is paired with the account it was requested
// for.
QCoro::Task<AccountProfileData> loadAccountProfile(std::shared_ptr<AuthClient> auth,
                                                   std::shared_ptr<FirestoreClients> clients) {
  const std::optional<AuthUser> user = auth ? auth->currentUser() : std::nullopt;
  if (!user) throw noAuthenticatedUser();
  const std::shared_ptr<firestore::FirestoreClient> store = requireClients(clients)->clientFor(user->uid);
  const firestore::DocumentReference document = cloudlayout::userDocument(user->uid);
  const firestore::DocumentSnapshot snapshot = co_await store->getDocument(document);
  co_return buildAccountProfile(*user, snapshot.data());
}

const NotifierProvider<AccountProfileNotifier> accountProfileProvider(
    QStringLiteral("accountProfileProvider"), [](Ref& ref) {
      (void)ref.watch(authStateProvider);
      // The watched authentication state only triggers a rebuild; loadAccountProfile asks the
      // client itself for the user. What it throws ends up in the task, not in this builder.
      return AccountProfileNotifier::start(
          loadAccountProfile(ref.read(firebaseAuthProvider), ref.read(firestoreClientsProvider)),
          QStringLiteral("accountProfileProvider"));
    });

QCoro::Task<> AccountProfileController::setDisplayName(std::optional<QString> name) const {
  // The provider reads all happen before the co_await at the end, so the suspended write works on
  // locals alone.
  const std::shared_ptr<AuthClient> auth = ref_.read(firebaseAuthProvider);
  const std::optional<AuthUser> user = auth ? auth->currentUser() : std::nullopt;
  if (!user) throw noAuthenticatedUser();
  const std::shared_ptr<FirestoreClients> clients = requireClients(ref_.read(firestoreClientsProvider));
  const std::optional<QString> normalized = normalizeAccountDisplayName(name);
  // A name that normalizes to none sends the delete marker, because leaving the key out of a merge
  // would keep the old nickname.
  const Json fields{{"updatedAt", toStd(cloudlayout::utcStamp(ref_.read(clockProvider)->now()))},
                    {"displayName", normalized ? Json(toStd(*normalized)) : firestore::deleteField()}};
  const std::shared_ptr<firestore::FirestoreClient> store = clients->clientFor(user->uid);
  const firestore::DocumentReference document = cloudlayout::userDocument(user->uid);
  co_await store->merge(document, fields);
}

const Provider<std::shared_ptr<const AccountProfileController>> accountProfileControllerProvider(
    QStringLiteral("accountProfileControllerProvider"),
    [](Ref& ref) { return std::make_shared<const AccountProfileController>(ref); });

}  // namespace tarvo
