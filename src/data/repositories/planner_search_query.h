#pragma once

#include "data/repositories/planner_search_types.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

namespace tarvo {

// The rules by which texts are compared with a query: both sides trimmed and lower-cased, and a query
// must keep at least two UTF-16 code units (two letters of Korean or Latin text).
class PlannerSearchQuery {
 public:
  static QString normalize(const QString& text);
  static bool isSearchable(const QString& text);
  // Whether the normalised text contains the (already normalised) query; never for an empty query.
  static bool matches(const QString& text, const QString& normalizedQuery);
  // The results nearest to today first: by the distance in calendar days between the result's date and
  // today; at equal distance the later date first; then the earlier start; then the title by UTF-16 code
  // units. The sort is stable, so results equal under all four rules keep their order.
  static QList<PlannerSearchResult> sortByProximity(QList<PlannerSearchResult> results, const QDateTime& now);

  // What the order looks at of one result (start as epoch milliseconds, blocks only).
  struct ProximityKey {
    QDate date;
    std::optional<qint64> startMs;
    const QString* title = nullptr;
  };
  // Whether `a` goes before `b` in the order of sortByProximity.
  static bool nearer(const ProximityKey& a, const ProximityKey& b, const QDate& today);
};

}  // namespace tarvo
