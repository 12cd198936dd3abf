/*
 * Adds up the minutes each category spends within a range. Seconds are dropped per block before
 * adding, so two blocks of 90 seconds give 2 minutes.
 */
#include "core/utils/minutes_by_category.h"

#include "core/utils/managed_sleep_rules.h"
#include "core/utils/time_block_day_segments.h"

namespace tarvo {

CategoryMinutes minutesByCategory(const QList<PlannerTimeBlock>& blocks, const QDateTime& start, const QDateTime& end) {
  CategoryMinutes result;
  for (const auto& b : blocks) {
    if (isManagedSleepCategory(b.category)) continue;
    const qint64 minutes = overlapMinutes(b, start, end);
    if (minutes >= 1) result[b.category] += double(minutes);
  }
  return result;
}

}  // namespace tarvo
