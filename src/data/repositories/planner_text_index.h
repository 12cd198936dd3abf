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
// against texts folded once. Reading every text once takes a while, so the index is built ahead of the
// search (buildAhead, started after the first frame and by a search that finds it unbuilt); until it is
// ready a search takes the plain reads instead of waiting for it.
class PlannerTextIndex {
 public:
  virtual ~PlannerTextIndex() = default;
  // `normalizedQuery` is trimmed, lower-cased and at least two code units long. An index not yet built
  // is built first, whole.
  virtual QCoro::Task<PlannerTextMatches> matchText(QString normalizedQuery) = 0;
  // Builds the index off the calling thread in small steps that leave room for the store's other work;
  // done at once when the index is ready or another build is under way. Errors end it quietly (a search
  // then builds the index itself).
  virtual QCoro::Task<> buildAhead() = 0;
  // True once the index is built (by buildAhead or a match): a match then reads only changed rows.
  virtual bool isReady() const = 0;
};

}  // namespace tarvo
