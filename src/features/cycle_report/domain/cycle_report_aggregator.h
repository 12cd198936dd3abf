#pragma once

#include "data/repositories/planner_repository_interface.h"
#include "features/cycle_report/domain/cycle_report_digest.h"

#include <qcoro/qcorotask.h>

#include <QDate>

namespace tarvo {

// Reads one cycle's templates, blocks and sleep through the repository contract and condenses them into a
// digest. A failing read fails the build with that error; nothing partial is returned.
class CycleReportAggregator {
 public:
  explicit CycleReportAggregator(PlannerRepositoryInterface& repository) : repository_(repository) {}

  // The digest of the 91 days starting on `cycleStart`. Throws WeekKeyError for a stored week key that is
  // not a date.
  QCoro::Task<CycleReportDigest> build(QDate cycleStart);

  // The digest of data already read: the cycle's templates by week key, the blocks from the day before the
  // cycle to its end and the stored sleep hours.
  static CycleReportDigest assemble(const QDate& cycleStart, const WeeklyTemplates& templates,
                                    const QList<PlannerTimeBlock>& blocks, const SleepHours& sleepHours);

 private:
  PlannerRepositoryInterface& repository_;
};

}  // namespace tarvo
