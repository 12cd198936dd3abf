#include "platform/widget_bridge/home_widget_bridge.h"

#include "platform/runtime/command_line.h"
#include "platform/runtime/launch_links.h"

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
  if (runtime::hasChannel(runtime::kLaunchLinksChannel)) {
    const QString link =
        runtime::invokeChannel(runtime::kLaunchLinksChannel, QStringLiteral("initialLaunchLink")).toString();
    if (link.isEmpty()) co_return std::nullopt;
    co_return QUrl(link, QUrl::StrictMode);
  }
  co_return launchLinkFromArguments(arguments_);
}

void HomeWidgetBridge::subscribeLaunchLinks(std::function<void(const QUrl&)> onLink) {
  const QString replyChannel = launchLinkChannel();
  // The reply channel is in place before the host is asked, since the host sends waiting links at once.
  runtime::registerChannel(replyChannel, [onLink](const QString&, const QVariant& link) {
    onLink(QUrl(link.toString(), QUrl::StrictMode));
    return QVariant();
  });
  try {
    if (runtime::hasChannel(kChannel) || !runtime::hasChannel(runtime::kLaunchLinksChannel)) {
      runtime::invokeChannel(kChannel, QStringLiteral("listenLaunchLinks"), replyChannel);
    } else {
      runtime::invokeChannel(runtime::kLaunchLinksChannel, QStringLiteral("listen"), replyChannel);
    }
  } catch (...) {
    runtime::unregisterChannel(replyChannel);
    throw;
  }
}

void HomeWidgetBridge::unsubscribeLaunchLinks() { runtime::unregisterChannel(launchLinkChannel()); }

std::optional<QUrl> HomeWidgetBridge::launchLinkFromArguments(const QStringList& arguments) {
  const std::optional<QString> link = runtime::HostCommandLine::parse(arguments).launchLink();
  if (!link) return std::nullopt;
  return QUrl(*link, QUrl::StrictMode);
}

}  // namespace tarvo
