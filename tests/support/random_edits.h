#pragma once

// Random planner edits whose values carry a counter, for the kill and random sync tests, and the reading of
// that counter back from a row.

#include "data/repositories/planner_repository_interface.h"

#include <qcoro/qcorotask.h>

#include <QRandomGenerator>
#include <QString>

#include <optional>
#include <set>

namespace tarvo {
class LocalPlannerRepository;
}

namespace tarvo::testing {

struct EditDone {
  qint64 counter;
  QString path;  // "<collection>/<document id>"
  bool deletion;
};

// One edit through `repository` (a block made, edited or deleted; sleep hours; a template field; a review
// answer; the first cycle's goal), its value carrying `counter`; live blocks are looked up in `local`. The
// task completes when the repository's call has. A deletion's path goes into `issuedDeletions` (when given)
// as the call starts: its local tombstone may reach the cloud even when the call never completes.
QCoro::Task<EditDone> randomEdit(std::shared_ptr<PlannerRepositoryInterface> repository,
                                 std::shared_ptr<LocalPlannerRepository> local, QRandomGenerator* random,
                                 qint64 counter, std::set<QString>* issuedDeletions = nullptr);

// The seed of a random run: TARVO_SYNC_SEED when it holds a number, else a fresh one (the tests print it on
// failure, so that the run can be made again).
quint32 syncSeedFromEnvironment();

// The counter a row's value carries (rows as localPlannerData/cloudPlannerData give them); -1 for none.
qint64 counterOf(const QString& path, const Json& row);

}  // namespace tarvo::testing
