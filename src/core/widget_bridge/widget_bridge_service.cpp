#include "core/widget_bridge/widget_bridge_service.h"

#include "platform/json.h"
#include "platform/log.h"
#include "platform/runtime/error_hook.h"

#include <QCoreApplication>

#include <algorithm>

namespace tarvo {

const Provider<std::shared_ptr<HomeWidgetBridge>> homeWidgetBridgeProvider(QStringLiteral("homeWidgetBridgeProvider"),
                                                                           [](Ref&) {
                                                                             return std::make_shared<HomeWidgetBridge>(
                                                                                 QCoreApplication::arguments());
                                                                           });

const Provider<std::shared_ptr<WidgetBridgeService>> widgetBridgeServiceProvider(
    QStringLiteral("widgetBridgeServiceProvider"),
    [](Ref& ref) { return std::make_shared<WidgetBridgeService>(ref.read(homeWidgetBridgeProvider)); });

namespace {

QString isoUtc(const QDateTime& t) { return t.toUTC().toString(Qt::ISODateWithMs); }

}  // namespace

WidgetBridgeService::WidgetBridgeService(std::shared_ptr<HomeWidgetBridge> bridge) : bridge_(std::move(bridge)) {}

QCoro::Task<> WidgetBridgeService::writeTodaySnapshot(QList<PlannerTimeBlock> blocks, QDateTime now) {
  auto bridge = bridge_;
  try {
    const QDate today = now.toLocalTime().date();
    QList<PlannerTimeBlock> todays;
    for (const PlannerTimeBlock& b : blocks) {
      if (b.startAt.toLocalTime().date() == today) todays << b;
    }
    std::stable_sort(todays.begin(), todays.end(), [](const auto& a, const auto& b) { return a.startAt < b.startAt; });
    Json list = Json::array();
    for (const PlannerTimeBlock& b : todays) {
      list.push_back(Json{{"id", toStd(b.id)},
                          {"t", toStd(b.title)},
                          {"s", toStd(isoUtc(b.startAt))},
                          {"e", toStd(isoUtc(b.endAt))},
                          {"c", toStd(b.category)}});
    }
    co_await bridge->saveWidgetData(QStringLiteral("today_blocks"), toQ(list.dump()));
    co_await bridge->saveWidgetData(QStringLiteral("updated_at"), isoUtc(now));
    co_await bridge->saveWidgetData(QStringLiteral("is_signed_in"), QStringLiteral("true"));
    co_await bridge->updateWidget();
  } catch (...) {
    logLine(QStringLiteral("WidgetBridgeService.writeTodaySnapshot failed: ") +
            runtime::describeError(std::current_exception()) + QStringLiteral("\n") +
            QStringLiteral("WidgetBridgeService.writeTodaySnapshot"));
  }
}

QCoro::Task<> WidgetBridgeService::clearSnapshot() {
  auto bridge = bridge_;
  try {
    co_await bridge->saveWidgetData(QStringLiteral("today_blocks"), std::nullopt);
    co_await bridge->saveWidgetData(QStringLiteral("is_signed_in"), QStringLiteral("false"));
    co_await bridge->updateWidget();
  } catch (...) {
    logLine(QStringLiteral("WidgetBridgeService.clearSnapshot failed: ") +
            runtime::describeError(std::current_exception()) + QStringLiteral("\n") +
            QStringLiteral("WidgetBridgeService.clearSnapshot"));
  }
}

}  // namespace tarvo
