/*
 * Decides which texts a query hits and in what order the hits are listed, keeping no state between
 * calls. Matching normalises only the text and accepts even a one-character query, so callers must
 * normalise the query and check its length first. Sorting compares small keys against a single
 * "today".
 */
#include "data/repositories/planner_search_query.h"

#include "data/utils/planner_date_utils.h"

#include <algorithm>

namespace tarvo {

bool PlannerSearchResult::isWeeklyPlannerItem() const {
  // A new weekly type must be added here, as the default silently answers false.
  switch (type) {
    case PlannerSearchResultType::weeklyOneThing:
    case PlannerSearchResultType::weeklyMeeting:
    case PlannerSearchResultType::weeklySubgoal:
    case PlannerSearchResultType::weeklyWorkGoal:
    case PlannerSearchResultType::weeklyLifeGoal:
    case PlannerSearchResultType::weeklyGrowthGoal: return true;
    default: return false;
  }
}

QString PlannerSearchQuery::normalize(const QString& text) { return text.trimmed().toLower(); }

bool PlannerSearchQuery::isSearchable(const QString& text) { return normalize(text).size() >= 2; }

bool PlannerSearchQuery::matches(const QString& text, const QString& normalizedQuery) {
  // QString::contains finds an empty string in every text, so an empty query would otherwise match
  // everything.
  if (normalizedQuery.isEmpty()) return false;
  return normalize(text).contains(normalizedQuery);
}

bool PlannerSearchQuery::nearer(const ProximityKey& a, const ProximityKey& b, const QDate& today) {
  const qint64 da = std::abs(today.daysTo(a.date));
  const qint64 db = std::abs(today.daysTo(b.date));
  if (da != db) return da < db;
  // Equal distances mean the same date or mirrored ones: with today the 10th, the 12th goes before
  // the 8th.
  const bool aAhead = a.date > today;
  const bool bAhead = b.date > today;
  if (aAhead != bAhead) return aAhead;
  if (a.startMs && b.startMs && *a.startMs != *b.startMs) return *a.startMs < *b.startMs;
  return *a.title < *b.title;
}

QList<PlannerSearchResult> PlannerSearchQuery::sortByProximity(QList<PlannerSearchResult> results,
                                                               const QDateTime& now) {
  const QDate today = PlannerDateUtils::toLocalCalendarDate(now);
  auto key = [](const PlannerSearchResult& r) {
    // The key borrows the title's address, so it must not outlive the comparison.
    return ProximityKey{r.date, r.startAt ? std::optional<qint64>(r.startAt->toMSecsSinceEpoch()) : std::nullopt,
                        &r.title};
  };
  std::stable_sort(results.begin(), results.end(), [&](const PlannerSearchResult& a, const PlannerSearchResult& b) {
    return nearer(key(a), key(b), today);
  });
  return results;
}

}  // namespace tarvo
