#pragma once

#include "data/models/planner_time_block.h"
#include "data/utils/iso8601.h"

#include <QDate>
#include <QDateTime>
#include <QTime>

namespace tarvo::testing {

// A local wall-clock date-time (a wall time skipped by a clock change lands after the gap).
inline QDateTime at(const QDate& day, int hour, int minute = 0, int second = 0) {
  return localDateTime(day, QTime(hour, minute, second));
}

inline PlannerTimeBlock makeBlock(const QString& id, const QDateTime& start, const QDateTime& end,
                                  const QString& category = QStringLiteral("impact_direct"),
                                  const QString& title = QStringLiteral("Block")) {
  PlannerTimeBlock b;
  b.id = id;
  b.title = title;
  b.category = category;
  b.priority = 2;
  b.startAt = start;
  b.endAt = end;
  b.status = QStringLiteral("planned");
  return b;
}

}  // namespace tarvo::testing
