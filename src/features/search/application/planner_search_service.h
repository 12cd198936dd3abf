#pragma once

#include "data/repositories/planner_repository_interface.h"
#include "data/repositories/planner_search_types.h"

#include <qcoro/qcorotask.h>

#include <QDateTime>
#include <QSet>
#include <QString>

#include <memory>
#include <optional>

namespace tarvo {

// Searches everything the user wrote: time blocks (title and notes), every cycle's goal, goal to-dos and
// habits, and the entries of every weekly template. Each search reads the data afresh: through the
// repository's text index when it has one, else through the plain reads (searchTimeBlocksByText and
// getAllWeeklyTemplates); both give the same response.
class PlannerSearchService {
 public:
  // Results kept per search.
  static constexpr int kMaxResults = 200;

  explicit PlannerSearchService(std::shared_ptr<PlannerRepositoryInterface> repository);

  // The results for the query, nearest to `now` first, at most 200; counted for the current cycle
  // (cycle index 0 when none is given). A query that is not searchable reads nothing. A search holds the
  // repository until it ends, even when the service is gone by then. Repository errors end the search;
  // a template whose week key cannot be read is skipped (its key logged once per service).
  QCoro::Task<PlannerSearchResponse> search(QString query, std::optional<int> currentCycleIndex, QDateTime now) const;

  const std::shared_ptr<PlannerRepositoryInterface>& repository() const { return repository_; }

 private:
  std::shared_ptr<PlannerRepositoryInterface> repository_;
  std::shared_ptr<QSet<QString>> loggedWeekKeys_;
};

}  // namespace tarvo
