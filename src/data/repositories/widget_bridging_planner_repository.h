#pragma once

#include "data/repositories/forwarding_planner_repository.h"

#include <memory>

namespace tarvo {

class WidgetBridgeService;

// Outermost layer of every signed-in stack that is not a demo account: forwards every operation
// unchanged. The snapshot rewrite after time-block writes comes with the widget snapshot work.
class WidgetBridgingPlannerRepository final : public ForwardingPlannerRepository {
 public:
  WidgetBridgingPlannerRepository(std::shared_ptr<PlannerRepositoryInterface> inner,
                                  std::shared_ptr<WidgetBridgeService> widgetBridge)
      : ForwardingPlannerRepository(std::move(inner)), widgetBridge_(std::move(widgetBridge)) {}

  const std::shared_ptr<WidgetBridgeService>& widgetBridge() const { return widgetBridge_; }

 private:
  std::shared_ptr<WidgetBridgeService> widgetBridge_;
};

}  // namespace tarvo
