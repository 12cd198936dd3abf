#pragma once

#include "platform/clock.h"
#include "platform/json.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace tarvo {

// One block of planned time, as it crosses the repository contract. A plain value: built whole, never
// changed afterwards (build a new one instead).
struct PlannerTimeBlock {
  QString id;        // UUID v4 for blocks made here, "starter_..." for the first-run block, or a cloud doc id
  QString title;     // may be empty
  QString category;  // a category key or a managed-sleep category
  int priority = 2;  // 1..10 for blocks written by the local store
  QDateTime startAt;
  QDateTime endAt;
  QString status;  // "planned" or "deleted"
  std::optional<QString> notes;
  std::optional<QString> externalEventId;
  std::optional<QString> syncHash;

  // Whole minutes from start to end, truncated toward zero (negative when the end precedes the start).
  qint64 durationMinutes() const;
  // Length in 15-minute slots: minutes / 15 rounded half away from zero, at least 1.
  int durationSlots() const;

  // A block from a cloud document's id and data map. Missing or null keys take their defaults ("Untitled",
  // "impact_direct", priority 2, "planned", no notes / event id / hash); missing or unparsable times take the
  // clock's current time. A value of the wrong type throws MapTypeError.
  static PlannerTimeBlock fromMap(const QString& id, const Json& map, const Clock& clock = systemClock());

  bool operator==(const PlannerTimeBlock&) const = default;
};

// Slot count of a duration in whole minutes: rounded half away from zero, at least 1.
int slotsForMinutes(qint64 minutes);

}  // namespace tarvo
