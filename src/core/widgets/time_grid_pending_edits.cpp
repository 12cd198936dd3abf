/*
 * Keeps the new times of moved blocks in a table shared with the coroutines that await their
 * writes, and lays them over the stored blocks on request. A hold enters its edit, awaits the
 * write, then marks the edit written or removes it; a store answer clears the marked ones.
 */
#include "core/widgets/time_grid_pending_edits.h"

#include <QHash>

#include <exception>

namespace tarvo {

struct TimeGridPendingEdits::State {
  struct Edit {
    QDateTime start, end;
    quint64 ticket = 0;
    bool written = false;
  };
  std::function<void()> changed;
  QHash<QString, Edit> edits;  // by block id
  quint64 lastTicket = 0;
};

TimeGridPendingEdits::TimeGridPendingEdits(std::function<void()> changed) : state_(std::make_shared<State>()) {
  state_->changed = std::move(changed);
}

QCoro::Task<bool> TimeGridPendingEdits::hold(QString blockId, QDateTime start, QDateTime end, QCoro::Task<bool> write) {
  // The owner (and this object) may be gone when the write ends; only the state is reached then.
  std::weak_ptr<State> weak = state_;
  // The ticket tells apart two holds of one block: if ticket 2 replaces ticket 1 while the first
  // write still runs, that write finds 2 at its end and leaves the newer edit alone.
  const quint64 ticket = ++state_->lastTicket;
  state_->edits.insert(blockId, {start, end, ticket, false});
  state_->changed();
  bool written = false;
  std::exception_ptr failure;
  try {
    written = co_await std::move(write);
  } catch (...) {
    failure = std::current_exception();
  }
  if (const std::shared_ptr<State> state = weak.lock()) {
    const auto it = state->edits.find(blockId);
    if (it != state->edits.end() && it->ticket == ticket) {
      if (written) {
        // The drawn times stay the same here, so no new layout is asked for.
        it->written = true;
      } else {
        state->edits.erase(it);
        state->changed();
      }
    }
  }
  if (failure) std::rethrow_exception(failure);
  co_return written;
}

void TimeGridPendingEdits::storeAnswered() {
  // Edits still unwritten outlast the answer, which may predate them.
  for (auto it = state_->edits.begin(); it != state_->edits.end();) it = it->written ? state_->edits.erase(it) : ++it;
}

QList<PlannerTimeBlock> TimeGridPendingEdits::shown(const QList<PlannerTimeBlock>& stored) const {
  if (state_->edits.isEmpty()) return stored;
  QList<PlannerTimeBlock> out = stored;
  for (PlannerTimeBlock& block : out) {
    const auto it = state_->edits.constFind(block.id);
    if (it == state_->edits.constEnd()) continue;
    block.startAt = it->start;
    block.endAt = it->end;
  }
  return out;
}

}  // namespace tarvo
