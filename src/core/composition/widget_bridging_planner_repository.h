#pragma once

#include "data/repositories/forwarding_planner_repository.h"
#include "platform/clock.h"

#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace tarvo {

class WidgetBridgeService;

// How the widget-snapshot layer schedules its refresh.
struct WidgetRefreshOptions {
  // The signed-in user's id at this moment (none: nobody); asked when scheduling and when firing.
  std::function<std::optional<QString>()> currentUid;
  std::shared_ptr<const Clock> clock;
  std::chrono::milliseconds delay{500};
};

// Outermost layer of every signed-in stack that is not a demo account: after each time-block create,
// update and delete it rewrites the widget's snapshot of today from the layer below, 500 ms after the
// last such write (a burst gives one snapshot). Everything else is forwarded unchanged. A pending refresh
// keeps the user it was scheduled for and is skipped when that user is no longer signed in; it still
// runs after the stack was replaced. Its failures never reach the caller and are not logged.
class WidgetBridgingPlannerRepository final : public ForwardingPlannerRepository {
 public:
  using Options = WidgetRefreshOptions;

  WidgetBridgingPlannerRepository(std::shared_ptr<PlannerRepositoryInterface> inner,
                                  std::shared_ptr<WidgetBridgeService> widgetBridge, Options options = {});

  QCoro::Task<> createTimeBlock(QString title, QString category, QDateTime startAt, QDateTime endAt,
                                int priority) override;
  QCoro::Task<> updateTimeBlock(QString blockId, QString title, QString category, QDateTime startAt, QDateTime endAt,
                                int priority) override;
  QCoro::Task<> deleteTimeBlock(QString blockId) override;

  const std::shared_ptr<WidgetBridgeService>& widgetBridge() const;

  // The state the pending refresh shares (internal).
  struct Shared;

 private:
  static void scheduleRefresh(const std::shared_ptr<Shared>& shared);

  std::shared_ptr<Shared> shared_;
};

}  // namespace tarvo
