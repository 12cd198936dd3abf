#pragma once

#include "data/models/planner_time_block.h"
#include "platform/providers/provider_container.h"
#include "platform/widget_bridge/home_widget_bridge.h"

#include <qcoro/qcorotask.h>

#include <QDateTime>
#include <QList>

#include <memory>

namespace tarvo {

// Writes the home-screen widget's snapshot of today's blocks. Neither operation ever fails: a failure
// (on this desktop host every call, since it has no widget) is logged with the error and its context.
class WidgetBridgeService {
 public:
  explicit WidgetBridgeService(std::shared_ptr<HomeWidgetBridge> bridge);

  // Today's blocks of the list (by local start date, sorted by start) as "today_blocks", plus
  // "updated_at" and "is_signed_in" "true"; then asks the widget to reload.
  QCoro::Task<> writeTodaySnapshot(QList<PlannerTimeBlock> blocks, QDateTime now);
  // Removes "today_blocks", sets "is_signed_in" to "false" and asks the widget to reload.
  QCoro::Task<> clearSnapshot();

 private:
  std::shared_ptr<HomeWidgetBridge> bridge_;
};

// The home-screen widget's native side (tests override it).
extern const Provider<std::shared_ptr<HomeWidgetBridge>> homeWidgetBridgeProvider;
// The one WidgetBridgeService; watches nothing else.
extern const Provider<std::shared_ptr<WidgetBridgeService>> widgetBridgeServiceProvider;

}  // namespace tarvo
