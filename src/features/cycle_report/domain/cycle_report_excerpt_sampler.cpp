/*
 * Reduces a cycle's excerpts to a bounded sample. Each excerpt goes into a bucket for its week and
 * field, large buckets are thinned, and rounds over the buckets then take one excerpt at a time
 * until the limit is reached or nothing is left. The result is sorted by date again, because the
 * rounds collect it in bucket order.
 */
#include "features/cycle_report/domain/cycle_report_excerpt_sampler.h"

#include "data/utils/planner_date_utils.h"
#include "features/cycle_report/domain/cycle_report_time_record.h"
#include "features/cycle_report/domain/reflection_fields.h"

#include <algorithm>
#include <array>

namespace tarvo {

// Takes its own copy, so the caller's list keeps its order. The stable sort leaves excerpts of the
// same day in the order they came in.
QList<CycleReflectionExcerpt> sortedByDate(QList<CycleReflectionExcerpt> excerpts) {
  std::stable_sort(excerpts.begin(), excerpts.end(),
                   [](const CycleReflectionExcerpt& a, const CycleReflectionExcerpt& b) { return a.date < b.date; });
  return excerpts;
}

QList<CycleReflectionExcerpt> CycleReportExcerptSampler::balancedByWeekAndField(
    const QList<CycleReflectionExcerpt>& excerpts, const QDate& cycleStart, int limit) {
  if (excerpts.isEmpty()) return {};
  // Nothing has to be left out, so the day check and the thinning below are skipped.
  if (limit >= excerpts.size()) return sortedByDate(excerpts);

  constexpr int kFields = 6;
  std::array<std::array<QList<CycleReflectionExcerpt>, kFields>, kCycleWeeks> buckets;
  const int fallbackField = reflectionFieldIndex(QStringLiteral("reflection_wins"));
  for (const auto& excerpt : excerpts) {
    const qint64 day = cycleStart.daysTo(excerpt.date);
    // Must come before the bucket index: a day outside the cycle would index past the weeks. Day
    // 20 falls in week 20 / 7 = 2.
    if (day < 0 || day > kCycleLastDayOffset) continue;
    // An unknown field key gives -1 and is counted with the wins.
    const int field = reflectionFieldIndex(excerpt.fieldKey);
    buckets[size_t(day / 7)][size_t(field < 0 ? fallbackField : field)].append(excerpt);
  }
  for (auto& week : buckets) {
    for (auto& list : week) {
      list = sortedByDate(std::move(list));
      const qsizetype n = list.size();
      if (n <= kPerBucket) continue;
      QList<CycleReflectionExcerpt> thinned;
      // Even steps through the sorted bucket: with n = 20 the positions are 0, 2, 5, 7, 10, 12, 15
      // and 17.
      for (qsizetype i = 0; i < kPerBucket; ++i) thinned.append(list.at(i * n / kPerBucket));
      list = std::move(thinned);
    }
  }

  QList<CycleReflectionExcerpt> result;
  std::array<std::array<qsizetype, kFields>, kCycleWeeks> taken{};
  bool moved = true;
  // A round that takes nothing means every bucket is used up, which ends the loop below the limit.
  // A limit of 0 or less gives an empty list.
  while (result.size() < limit && moved) {
    moved = false;
    for (size_t w = 0; w < buckets.size() && result.size() < limit; ++w) {
      for (size_t f = 0; f < size_t(kFields) && result.size() < limit; ++f) {
        if (taken[w][f] >= buckets[w][f].size()) continue;
        result.append(buckets[w][f].at(taken[w][f]++));
        moved = true;
      }
    }
  }
  return sortedByDate(std::move(result));
}

}  // namespace tarvo
