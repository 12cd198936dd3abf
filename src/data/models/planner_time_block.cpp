/*
 * Turns cloud maps into time blocks and measures their length, going from milliseconds to whole
 * minutes to 15-minute slots.
 */
#include "data/models/planner_time_block.h"

#include "data/models/map_fields.h"

#include <limits>

namespace tarvo {

int slotsForMinutes(qint64 minutes) {
  // Half away from zero on minutes / 15, done in integers so that huge durations stay exact.
  const qint64 whole = minutes / 15;
  const qint64 rest = minutes % 15;  // same sign as minutes
  qint64 count = whole;
  if (rest >= 8) ++count;
  if (rest <= -8) --count;
  if (count < 1) return 1;
  if (count > std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
  return int(count);
}

// Partial minutes are dropped before slots are counted: 22 min 59 s counts as 22 minutes, so 1
// slot.
qint64 PlannerTimeBlock::durationMinutes() const { return startAt.msecsTo(endAt) / 60000; }

int PlannerTimeBlock::durationSlots() const { return slotsForMinutes(durationMinutes()); }

PlannerTimeBlock PlannerTimeBlock::fromMap(const QString& id, const Json& map, const Clock& clock) {
  mapfield::requireMap(map);
  PlannerTimeBlock b;
  b.id = id;
  b.title = mapfield::text(map, "title").value_or(QStringLiteral("Untitled"));
  b.category = mapfield::text(map, "category").value_or(QStringLiteral("impact_direct"));
  b.priority = mapfield::integer(map, "priority").value_or(2);
  const auto start = mapfield::isoDateTime(map, "startAt");
  const auto end = mapfield::isoDateTime(map, "endAt");
  // One clock reading serves both ends, so a block with neither time has zero length.
  const QDateTime now = (start && end) ? QDateTime() : clock.now();
  b.startAt = start.value_or(now);
  b.endAt = end.value_or(now);
  b.status = mapfield::text(map, "status").value_or(QStringLiteral("planned"));
  b.notes = mapfield::text(map, "notes");
  b.externalEventId = mapfield::text(map, "externalEventId");
  b.syncHash = mapfield::text(map, "syncHash");
  return b;
}

}  // namespace tarvo
