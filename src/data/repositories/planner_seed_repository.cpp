/*
 * Reads the account's user document and, unless it already carries the seeding marker, commits the
 * starting documents in one batch; the read comes first because the seed takes over a creation
 * time already stored.
 */
#include "data/repositories/planner_seed_repository.h"

#include "data/services/cloud_document_layout.h"
#include "platform/firebase/firestore_clients.h"

namespace tarvo {

PlannerSeedRepository::PlannerSeedRepository(std::shared_ptr<FirestoreClients> clients, const Clock& clock)
    : clients_(std::move(clients)), clock_(clock) {}

QCoro::Task<> PlannerSeedRepository::ensureInitialData(AuthUser user) {
  const QDateTime now = clock_.now();
  std::shared_ptr<firestore::FirestoreClient> client = clients_->clientFor(user.uid);
  QCoro::Task<firestore::DocumentSnapshot> read = client->getDocument(cloudlayout::userDocument(user.uid));
  const firestore::DocumentSnapshot existing = co_await read;
  // A missing document becomes an empty map, whose version counts as 0, so a new account goes on
  // to be seeded.
  const Json stored = existing.exists() ? existing.data() : Json::object();
  if (cloudlayout::isSeeded(stored)) co_return;
  firestore::WriteBatch batch;
  for (const auto& write : cloudlayout::seed(user.uid, user.email.value_or(QString()), stored, now)) write.addTo(batch);
  QCoro::Task<> commit = client->commit(std::move(batch));
  co_await commit;
}

}  // namespace tarvo
