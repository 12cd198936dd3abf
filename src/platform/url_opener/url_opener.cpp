#include "platform/url_opener/url_opener.h"

#include "platform/runtime/channels.h"
#include "platform/runtime/url_launcher.h"

#include <QVariantMap>

namespace tarvo {
namespace {

bool ask(const QString& method, const QUrl& url, bool (*direct)(const QUrl&)) {
  if (!runtime::hasChannel(runtime::kUrlLauncherChannel)) return direct(url);
  const QVariant answer = runtime::invokeChannel(
      runtime::kUrlLauncherChannel, method, QVariantMap{{QStringLiteral("url"), url.toString(QUrl::FullyEncoded)}});
  return answer.toBool();
}

}  // namespace

QCoro::Task<bool> SystemUrlOpener::canLaunch(QUrl url) {
  co_return ask(QStringLiteral("canLaunch"), url, &runtime::canLaunchUrl);
}

QCoro::Task<bool> SystemUrlOpener::launch(QUrl url) {
  co_return ask(QStringLiteral("launch"), url, &runtime::launchUrl);
}

const Provider<std::shared_ptr<UrlOpener>> urlOpenerProvider(QStringLiteral("urlOpenerProvider"),
                                                             [](Ref&) -> std::shared_ptr<UrlOpener> {
                                                               return std::make_shared<SystemUrlOpener>();
                                                             });

}  // namespace tarvo
