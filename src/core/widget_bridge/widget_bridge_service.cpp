/*
 * Publishes the day's time blocks, an update time and a sign-in flag as named entries for a
 * home-screen widget, then asks that widget to reload. Writing and clearing follow the same path:
 * make sure the app group is set, save the entries one after another, reload last. An exception at
 * any step skips the remaining steps and goes to the log. The service gets its bridge from the
 * first provider when the second one is read.
 */
#include "core/widget_bridge/widget_bridge_service.h"

#include "core/external_sync/compact_json.h"
#include "data/utils/iso8601.h"
#include "platform/backend_config_provider.h"
#include "platform/log.h"
#include "platform/runtime/error_hook.h"

#include <QCoreApplication>

#include <algorithm>

namespace tarvo {

// The arguments are fetched when the provider is read, not during static initialisation, because
// QCoreApplication has to exist by then.
const Provider<std::shared_ptr<HomeWidgetBridge>> homeWidgetBridgeProvider(QStringLiteral("homeWidgetBridgeProvider"),
                                                                           [](Ref&) {
                                                                             return std::make_shared<HomeWidgetBridge>(
                                                                                 QCoreApplication::arguments());
                                                                           });

const Provider<std::shared_ptr<WidgetBridgeService>> widgetBridgeServiceProvider(
    QStringLiteral("widgetBridgeServiceProvider"), [](Ref& ref) {
      return std::make_shared<WidgetBridgeService>(ref.read(homeWidgetBridgeProvider),
                                                   ref.read(backendConfigProvider)->widgetAppGroup);
    });

namespace {

// Call only from inside a catch block: std::current_exception() is null elsewhere, so there would
// be no error to describe.
void logFailure(const QString& where) {
  logLine(where + QStringLiteral(" failed: ") + runtime::describeError(std::current_exception()) +
          QStringLiteral("\n") + where);
}

}  // namespace

WidgetBridgeService::WidgetBridgeService(std::shared_ptr<HomeWidgetBridge> bridge, QString appGroup)
    : bridge_(std::move(bridge)), appGroup_(std::move(appGroup)) {}

QCoro::Task<> WidgetBridgeService::ensureAppGroup() {
  if (appGroupSet_) co_return;
  QCoro::Task<> set = bridge_->setAppGroup(appGroup_);
  co_await set;
  appGroupSet_ = true;
}

QString WidgetBridgeService::buildTodayBlocksJson(QList<PlannerTimeBlock> blocks) {
  // The list is this function's own copy, so the caller's order stays. QDateTime compares
  // instants, so 09:00 at UTC+2 sorts before 08:00 UTC; blocks with equal starts keep their
  // incoming order.
  std::stable_sort(blocks.begin(), blocks.end(), [](const auto& a, const auto& b) { return a.startAt < b.startAt; });
  QString out = QStringLiteral("[");
  for (const PlannerTimeBlock& b : blocks) {
    // A length above 1 means that something follows the opening bracket, so no comma precedes the
    // first block and an empty list gives "[]".
    if (out.size() > 1) out += QLatin1Char(',');
    CompactJsonWriter w;
    w.beginObject();
    w.key(QStringLiteral("id")).string(b.id);
    w.key(QStringLiteral("t")).string(b.title);
    w.key(QStringLiteral("s")).string(toIso8601(b.startAt));
    w.key(QStringLiteral("e")).string(toIso8601(b.endAt));
    w.key(QStringLiteral("c")).string(b.category);
    w.endObject();
    out += w.text();
  }
  out += QLatin1Char(']');
  return out;
}

QCoro::Task<> WidgetBridgeService::writeTodaySnapshot(QList<PlannerTimeBlock> blocks, QDateTime now) {
  // Once the app group is set, the rest of the coroutine uses this copy, its parameters and static
  // members, and the pointer keeps the bridge alive across the suspensions.
  std::shared_ptr<HomeWidgetBridge> bridge = bridge_;
  try {
    QCoro::Task<> group = ensureAppGroup();
    co_await group;
    const QDate today = now.toLocalTime().date();
    QList<PlannerTimeBlock> todays;
    for (const PlannerTimeBlock& b : blocks) {
      // Only the start decides: a block from 23:00 yesterday to 07:00 today is left out, while one
      // starting at 23:30 today is kept whole.
      if (b.startAt.toLocalTime().date() == today) todays << b;
    }
    const QString json = buildTodayBlocksJson(std::move(todays));
    QCoro::Task<> s1 = bridge->saveWidgetData(QStringLiteral("today_blocks"), json);
    co_await s1;
    // Saved after the blocks, so when saving those throws, the older time stays in place.
    QCoro::Task<> s2 = bridge->saveWidgetData(QStringLiteral("updated_at"), toIsoLocal(now.toLocalTime()));
    co_await s2;
    QCoro::Task<> s3 = bridge->saveWidgetData(QStringLiteral("is_signed_in"), QStringLiteral("true"));
    co_await s3;
    QCoro::Task<> reload = bridge->updateWidget(kProviderName, kWidgetKind);
    co_await reload;
  } catch (...) {
    logFailure(QStringLiteral("WidgetBridgeService.writeTodaySnapshot"));
  }
}

QCoro::Task<> WidgetBridgeService::clearSnapshot() {
  std::shared_ptr<HomeWidgetBridge> bridge = bridge_;
  try {
    QCoro::Task<> group = ensureAppGroup();
    co_await group;
    // The blocks go before the flag changes, so a failure between the two writes leaves no
    // schedule behind.
    QCoro::Task<> s1 = bridge->saveWidgetData(QStringLiteral("today_blocks"), std::nullopt);
    co_await s1;
    QCoro::Task<> s2 = bridge->saveWidgetData(QStringLiteral("is_signed_in"), QStringLiteral("false"));
    co_await s2;
    QCoro::Task<> reload = bridge->updateWidget(kProviderName, kWidgetKind);
    co_await reload;
  } catch (...) {
    logFailure(QStringLiteral("WidgetBridgeService.clearSnapshot"));
  }
}

}  // namespace tarvo
