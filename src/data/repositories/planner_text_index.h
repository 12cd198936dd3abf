#pragma once

#include "data/models/planner_time_block.h"
#include "data/repositories/template_entries.h"

#include <qcoro/qcorotask.h>

#include <QList>
#include <QString>

#include <vector>

namespace tarvo {

// What a text search of the blocks and weekly templates gives.
struct PlannerTextMatches {
  // Exactly what searchTimeBlocksByText gives for the query: live blocks whose lower-cased title or notes
  // contain it, by start.
  QList<PlannerTimeBlock> blocks;
  // What matchTemplateEntries gives for the stored templates (getAllWeeklyTemplates).
  std::vector<WeekEntryMatch> templateEntries;
};

// A repository's own index for text search, an optional capability (PlannerRepositoryInterface::textIndex).
// It answers the same as the plain reads, faster: blocks and template entries are matched in memory
// against texts folded once.
class PlannerTextIndex {
 public:
  virtual ~PlannerTextIndex() = default;
  // `normalizedQuery` is trimmed, lower-cased and at least two code units long.
  virtual QCoro::Task<PlannerTextMatches> matchText(QString normalizedQuery) = 0;
};

}  // namespace tarvo
