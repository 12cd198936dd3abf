#pragma once

#include "data/models/planner_time_block.h"
#include "platform/providers/provider_container.h"
#include "platform/widget_bridge/home_widget_bridge.h"

#include <qcoro/qcorotask.h>

#include <QDateTime>
#include <QList>

#include <memory>

namespace tarvo {

// Writes the home-screen widget's snapshot of today's blocks into the widget's app group. Neither
// operation ever fails: a failure is logged with the error and where it happened, and the app group is
// tried again at the next call when setting it failed.
class WidgetBridgeService {
 public:
  static inline const QString kProviderName = QStringLiteral("TarvoWidgetProvider");
  static inline const QString kWidgetKind = QStringLiteral("TarvoWidget");

  WidgetBridgeService(std::shared_ptr<HomeWidgetBridge> bridge, QString appGroup);

  // The blocks of the list that start on the local day of `now`, sorted by start, as "today_blocks"; `now`
  // as local time without a zone in "updated_at"; "is_signed_in" "true"; then asks the widget to reload.
  QCoro::Task<> writeTodaySnapshot(QList<PlannerTimeBlock> blocks, QDateTime now);
  // Removes "today_blocks", sets "is_signed_in" to "false" and asks the widget to reload ("updated_at"
  // keeps the time of the last write).
  QCoro::Task<> clearSnapshot();

  // The "today_blocks" text: the blocks sorted by start instant, each {"id","t","s","e","c"} with the
  // times as the block holds them (UTC with "Z", or local time without a zone), compact.
  static QString buildTodayBlocksJson(QList<PlannerTimeBlock> blocks);

 private:
  QCoro::Task<> ensureAppGroup();

  std::shared_ptr<HomeWidgetBridge> bridge_;
  QString appGroup_;
  bool appGroupSet_ = false;
};

// The home-screen widget's storage (tests override it).
extern const Provider<std::shared_ptr<HomeWidgetBridge>> homeWidgetBridgeProvider;
// The one WidgetBridgeService; created on first read, never rebuilt.
extern const Provider<std::shared_ptr<WidgetBridgeService>> widgetBridgeServiceProvider;

}  // namespace tarvo
