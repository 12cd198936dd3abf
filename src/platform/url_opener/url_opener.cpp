#include "platform/url_opener/url_opener.h"

#include "platform/process/process_wait.h"
#include "platform/runtime/channels.h"
#include "platform/runtime/url_launcher.h"

#include <QProcess>
#include <QStandardPaths>
#include <QVariantMap>

#include <chrono>

namespace tarvo {
namespace {

bool ask(const QString& method, const QUrl& url, bool (*direct)(const QUrl&)) {
  if (!runtime::hasChannel(runtime::kUrlLauncherChannel)) return direct(url);
  const QVariant answer = runtime::invokeChannel(
      runtime::kUrlLauncherChannel, method, QVariantMap{{QStringLiteral("url"), url.toString(QUrl::FullyEncoded)}});
  return answer.toBool();
}

// Long enough for the desktop's opener to give up when nothing can show the page; an opener still running
// after it has handed the page to a browser (or runs the browser itself).
constexpr std::chrono::seconds kOpenerVerdictWait{5};

bool isWebAddress(const QUrl& url) {
  const QString scheme = url.scheme().toLower();
  return scheme == QStringLiteral("http") || scheme == QStringLiteral("https");
}

// Runs the desktop's opener (xdg-open) and takes its exit status for the answer. Its own output is
// dropped: its error names the whole address, and a sign-in's address holds the state.
QCoro::Task<bool> openWithDesktopOpener(QString opener, QUrl url) {
  auto* process = new QProcess();
  process->setStandardInputFile(QProcess::nullDevice());
  process->setStandardOutputFile(QProcess::nullDevice());
  process->setStandardErrorFile(QProcess::nullDevice());
  const ProcessEnd end = co_await startAndWait(process, opener, {url.toString(QUrl::FullyEncoded)}, kOpenerVerdictWait);
  // Still running after the wait: it has the page (it deletes itself when it ends).
  co_return end.ended ? end.succeeded() : !end.failedToStart;
}

}  // namespace

QCoro::Task<bool> SystemUrlOpener::canLaunch(QUrl url) {
  co_return ask(QStringLiteral("canLaunch"), url, &runtime::canLaunchUrl);
}

QCoro::Task<bool> SystemUrlOpener::launch(QUrl url) {
  // Web pages through the desktop's opener, whose answer says whether a browser took the page (the
  // desktop services only say that the opener started).
  if (isWebAddress(url) && runtime::canLaunchUrl(url)) {
    const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (!opener.isEmpty()) co_return co_await openWithDesktopOpener(opener, url);
  }
  co_return ask(QStringLiteral("launch"), url, &runtime::launchUrl);
}

const Provider<std::shared_ptr<UrlOpener>> urlOpenerProvider(QStringLiteral("urlOpenerProvider"),
                                                             [](Ref&) -> std::shared_ptr<UrlOpener> {
                                                               return std::make_shared<SystemUrlOpener>();
                                                             });

}  // namespace tarvo
