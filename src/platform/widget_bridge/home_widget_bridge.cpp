#include "platform/widget_bridge/home_widget_bridge.h"

#include <QCoreApplication>
#include <QVariantMap>

namespace tarvo {

HomeWidgetBridge::HomeWidgetBridge(QStringList arguments) : arguments_(std::move(arguments)) {}

QCoro::Task<> HomeWidgetBridge::saveWidgetData(QString key, std::optional<QString> value) {
  QVariantMap args{{QStringLiteral("key"), key}};
  if (value) args.insert(QStringLiteral("value"), *value);
  runtime::invokeChannel(kChannel, QStringLiteral("saveWidgetData"), args);
  co_return;
}

QCoro::Task<> HomeWidgetBridge::updateWidget() {
  runtime::invokeChannel(kChannel, QStringLiteral("updateWidget"));
  co_return;
}

QCoro::Task<std::optional<QUrl>> HomeWidgetBridge::initialLaunchLink() {
  if (runtime::hasChannel(kChannel)) {
    const QVariant link = runtime::invokeChannel(kChannel, QStringLiteral("initialLaunchLink"));
    if (!link.isValid() || link.toString().isEmpty()) co_return std::nullopt;
    co_return QUrl(link.toString());
  }
  co_return launchLinkFromArguments(arguments_);
}

void HomeWidgetBridge::subscribeLaunchLinks(std::function<void(const QUrl&)> onLink) {
  const QString replyChannel = launchLinkChannel();
  runtime::invokeChannel(kChannel, QStringLiteral("listenLaunchLinks"), replyChannel);
  runtime::registerChannel(replyChannel, [onLink](const QString&, const QVariant& link) {
    onLink(QUrl(link.toString()));
    return QVariant();
  });
}

void HomeWidgetBridge::unsubscribeLaunchLinks() { runtime::unregisterChannel(launchLinkChannel()); }

std::optional<QUrl> HomeWidgetBridge::launchLinkFromArguments(const QStringList& arguments) {
  for (qsizetype i = 1; i < arguments.size(); ++i) {
    const QString& arg = arguments.at(i);
    if (arg.startsWith(QLatin1Char('-'))) continue;
    const QUrl url(arg, QUrl::StrictMode);
    if (url.isValid() && url.scheme().size() > 1 && arg.contains(QLatin1Char(':'))) return url;
  }
  return std::nullopt;
}

}  // namespace tarvo
