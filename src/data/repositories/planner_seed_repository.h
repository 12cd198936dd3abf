#pragma once

#include "platform/clock.h"
#include "platform/firebase/auth/auth_types.h"

#include <qcoro/qcorotask.h>

#include <memory>

namespace tarvo {

class FirestoreClients;

// Gives a newly signed-in account its first cloud documents: the user document with the seeding marker
// ("seedVersion" 1), the first cycle with its thirteen week records and one starter block, written as one
// batch (cloudlayout::seed) through the user's own client. An account already seeded costs one read.
class PlannerSeedRepository {
 public:
  // `clock` must outlive every call.
  explicit PlannerSeedRepository(std::shared_ptr<FirestoreClients> clients, const Clock& clock = systemClock());

  // Completes when the seed is written or found present. Read and commit errors reach the caller; as the
  // writes travel in one batch, a failed commit writes none of them. A "seedVersion" that is no integer,
  // or a "createdAt" that is neither text nor a store timestamp, fails with MapTypeError.
  QCoro::Task<> ensureInitialData(AuthUser user);

 private:
  std::shared_ptr<FirestoreClients> clients_;
  const Clock& clock_;
};

}  // namespace tarvo
