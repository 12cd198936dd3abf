#pragma once

#include "features/cycle_report/domain/cycle_reflection_excerpt.h"

#include <QDate>
#include <QList>

namespace tarvo {

// Picks a bounded sample of a cycle's excerpts that reaches across its 13 weeks and the six reflection
// fields: at most 8 from each week-and-field bucket, spread evenly over the bucket.
class CycleReportExcerptSampler {
 public:
  static constexpr int kPerBucket = 8;

  // At most `limit` excerpts sorted by date, oldest first. When the limit covers every excerpt, all are
  // returned whatever their dates; otherwise excerpts outside the cycle's 91 days are never picked.
  static QList<CycleReflectionExcerpt> balancedByWeekAndField(const QList<CycleReflectionExcerpt>& excerpts,
                                                              const QDate& cycleStart, int limit);
};

}  // namespace tarvo
