/*
 * Hands launch links to the application through two channels: one registered here, where it asks
 * for the start link or says where it listens, and the one it names in "listen". Later links are
 * queued first and sent from the queue, so they keep their order of arrival.
 */
#include "launch_links.h"

#include "platform/runtime/channels.h"
#include "platform/runtime/error_hook.h"
#include "platform/runtime/launch_links.h"

namespace tarvo::host {

LaunchLinks::LaunchLinks(std::optional<QString> initialLink) : initialLink_(std::move(initialLink)) {}

LaunchLinks::~LaunchLinks() {
  // The handler holds a pointer to this object, so it must not outlive it.
  if (runtime::hasChannel(runtime::kLaunchLinksChannel)) runtime::unregisterChannel(runtime::kLaunchLinksChannel);
}

void LaunchLinks::registerChannel() {
  runtime::registerChannel(runtime::kLaunchLinksChannel, [this](const QString& method, const QVariant& arguments) {
    if (method == QStringLiteral("initialLaunchLink")) return QVariant(initialLink_.value_or(QString()));
    if (method == QStringLiteral("listen")) {
      listener_ = arguments.toString();
      deliver();
      return QVariant();
    }
    throw std::invalid_argument("tarvo/launch_links has no method " + method.toStdString());
  });
}

void LaunchLinks::forward(const QString& link) {
  waiting_ << link;
  deliver();
}

void LaunchLinks::deliver() {
  if (listener_.isEmpty() || !runtime::hasChannel(listener_)) return;
  while (!waiting_.isEmpty()) {
    // Taken out before the call, so a link whose delivery throws is reported once and the rest
    // still go out.
    const QString link = waiting_.takeFirst();
    try {
      runtime::invokeChannel(listener_, QStringLiteral("link"), link);
    } catch (...) {
      runtime::reportUncaughtError(std::current_exception(), QStringLiteral("host: launch link ") + link);
    }
  }
}

}  // namespace tarvo::host
