#pragma once

#include "data/repositories/forwarding_planner_repository.h"
#include "platform/clock.h"

#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace tarvo {

class AppDatabase;
class ExternalSyncQueueStore;
class GoogleCalendarAdapter;
class GoogleCalendarReconnectStore;

// The calendar-export layer of the local-first stack. Each time-block create, update and delete first
// queues the block for the calendar (so a write that returned reaches the calendar even when the process
// ends right after it; a new block's id is chosen here for that) and then, for a block that starts before
// the end of the coming week (past blocks included), writes it 3 s after its last change (a burst of edits
// gives one write). Everything
// else is forwarded unchanged. The functions of the context are asked at each use; a pending write keeps
// the user it was scheduled for and is skipped when someone else (or nobody) is signed in by then.
// Failures of the queueing and of the immediate write never reach the caller; they are logged and the
// block stays queued for the next flush.
class GoogleCalendarSyncingPlannerRepository final : public ForwardingPlannerRepository {
 public:
  static constexpr std::chrono::milliseconds kNearTermDelay{3000};
  // Blocks starting before local midnight of today plus this are written soon after each change.
  static constexpr qint64 kNearTermSeconds = 691200;

  struct Context {
    std::function<std::optional<QString>()> currentUid;
    std::function<bool()> isDemoAccount;
    std::function<bool()> isCalendarConnected;
    std::shared_ptr<AppDatabase> database;
    std::shared_ptr<ExternalSyncQueueStore> queue;
    std::shared_ptr<GoogleCalendarAdapter> adapter;
    std::shared_ptr<GoogleCalendarReconnectStore> reconnect;
    std::shared_ptr<const Clock> clock;
    std::chrono::milliseconds nearTermDelay = kNearTermDelay;
    // Called once a write refused by Google has stored the reconnect flag, so that what shows the flag (the
    // home screen's banner) follows at once.
    std::function<void()> reconnectNeeded;
  };

  GoogleCalendarSyncingPlannerRepository(std::shared_ptr<PlannerRepositoryInterface> inner, Context context);

  QCoro::Task<> createTimeBlock(QString title, QString category, QDateTime startAt, QDateTime endAt,
                                int priority) override;
  QCoro::Task<> updateTimeBlock(QString blockId, QString title, QString category, QDateTime startAt, QDateTime endAt,
                                int priority) override;
  QCoro::Task<> deleteTimeBlock(QString blockId) override;

  const Context& context() const { return context_; }

  // The state the pending writes share (internal).
  struct Shared;

 private:
  bool shouldSync() const;

  Context context_;
  std::shared_ptr<Shared> shared_;
};

}  // namespace tarvo
