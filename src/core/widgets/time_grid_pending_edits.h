#pragma once

// Blocks moved or resized on a time grid whose writes the store has not answered yet. From the release on
// the grid draws such a block at its new times, so it does not jump back while the write waits its turn,
// and a gesture started meanwhile begins where the last one left the block:
//   - a write that does not happen (refused, nobody signed in, failed) gives the block back to the store's
//     times at once;
//   - a write that happened keeps its times until the store's next answer, which wins.
//
//   TimeGridPendingEdits edits_{[this] { refreshGrid(); }};
//   runDetached(discardOutcome(edits_.hold(block.id, start, end, runWriteAction(...))), name);  // a release
//   in.blocks = edits_.shown(blocks_);                                                          // each layout
//   edits_.storeAnswered();                                                                     // each answer

#include "data/models/planner_time_block.h"

#include <qcoro/qcorotask.h>

#include <QDateTime>
#include <QList>
#include <QString>

#include <functional>
#include <memory>

namespace tarvo {

class TimeGridPendingEdits {
 public:
  // `changed` lays the grid out again (called when what `shown` gives changes outside a store answer).
  explicit TimeGridPendingEdits(std::function<void()> changed);

  // Shows block `blockId` from `start` to `end` at once and until `write` (true: written) has ended, then
  // as above; a later hold of the same block takes its place. Gives the write's outcome.
  QCoro::Task<bool> hold(QString blockId, QDateTime start, QDateTime end, QCoro::Task<bool> write);
  // The store answered: the edits already written give way to it.
  void storeAnswered();
  // The store's blocks with the held times.
  QList<PlannerTimeBlock> shown(const QList<PlannerTimeBlock>& stored) const;

 private:
  struct State;
  std::shared_ptr<State> state_;
};

}  // namespace tarvo
