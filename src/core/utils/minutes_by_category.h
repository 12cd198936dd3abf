#pragma once

#include "core/utils/insertion_ordered_map.h"
#include "data/models/planner_time_block.h"

#include <QDateTime>
#include <QList>

namespace tarvo {

// Minutes per category key, in the order of each category's first contributing block.
using CategoryMinutes = InsertionOrderedMap<double>;

// The minutes each category spends inside [start, end): every block except managed sleep adds its
// overlapMinutes with the range when that is at least 1. Categories without a counted minute are absent;
// "sleep" counts like any other category (callers that do not want it remove it).
CategoryMinutes minutesByCategory(const QList<PlannerTimeBlock>& blocks, const QDateTime& start, const QDateTime& end);

}  // namespace tarvo
