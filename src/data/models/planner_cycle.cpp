/*
 * Builds a cycle field by field from a cloud map, letting the field readers reject wrong types and
 * filling each gap with a default.
 */
#include "data/models/planner_cycle.h"

#include "data/models/map_fields.h"

namespace tarvo {

PlannerCycle PlannerCycle::fromMap(const QString& id, const Json& map, const Clock& clock) {
  mapfield::requireMap(map);
  PlannerCycle c;
  c.id = id;
  c.title = mapfield::text(map, "title").value_or(QStringLiteral("Cycle"));
  c.cycleIndex = mapfield::integer(map, "cycleIndex").value_or(1);
  const auto start = mapfield::isoDateTime(map, "startDate");
  const auto end = mapfield::isoDateTime(map, "endDate");
  // The clock is read at most once, so two missing dates get the same instant. With both present
  // the empty value is never used.
  const QDateTime now = (start && end) ? QDateTime() : clock.now();
  c.startDate = start.value_or(now);
  c.endDate = end.value_or(now);
  c.status = mapfield::text(map, "status").value_or(QStringLiteral("planned"));
  c.goal = mapfield::text(map, "goal").value_or(QString());
  c.goalTodos = mapfield::list(map, "goalTodos").value_or(Json::array());
  c.habitItems = mapfield::list(map, "habitItems").value_or(Json::array());
  return c;
}

}  // namespace tarvo
