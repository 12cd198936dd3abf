#pragma once

#include "platform/clock.h"
#include "platform/json.h"

#include <QDateTime>
#include <QString>

namespace tarvo {

// One cycle of thirteen weeks (12 planning weeks and a strategy week). A plain value.
struct PlannerCycle {
  QString id;  // "cycle_" + cycle number
  QString title;
  int cycleIndex = 1;
  QDateTime startDate;  // first day, local midnight
  QDateTime endDate;    // last day: start + 90 days; both ends belong to the cycle
  QString status;       // "planned", or "active" for the first-run cycle
  QString goal;
  Json goalTodos = Json::array();   // list of {"id", "text", "done"}, in display order; not checked here
  Json habitItems = Json::array();  // list of {"id", "text"}, in display order; not checked here

  // A cycle from a cloud document's id and data map. Missing or null keys take their defaults ("Cycle",
  // index 1, "planned", empty goal, empty lists); missing or unparsable dates take the clock's current time.
  // Lists are handed on unchanged, whatever their elements. A value of the wrong type throws MapTypeError.
  static PlannerCycle fromMap(const QString& id, const Json& map, const Clock& clock = systemClock());

  bool operator==(const PlannerCycle&) const = default;
};

}  // namespace tarvo
