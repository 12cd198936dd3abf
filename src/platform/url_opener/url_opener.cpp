#include "platform/url_opener/url_opener.h"

#include "platform/runtime/channels.h"
#include "platform/runtime/url_launcher.h"

#include <qcoro/qcorosignal.h>
#include <qcoro/qcorotimer.h>

#include <QPointer>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>
#include <QVariantMap>

#include <chrono>
#include <memory>
#include <optional>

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
  auto verdict = std::make_shared<std::optional<bool>>();
  // Ends the wait: at once when the opener has ended or could not start, else after kOpenerVerdictWait.
  QPointer<QTimer> decided = new QTimer();
  decided->setSingleShot(true);
  const auto decide = [verdict, decided](bool opened) {
    if (!verdict->has_value()) *verdict = opened;
    if (decided) decided->start(0);
  };
  auto* process = new QProcess();
  QObject::connect(process, &QProcess::finished, process, [process, decide](int exitCode, QProcess::ExitStatus status) {
    decide(status == QProcess::NormalExit && exitCode == 0);
    process->deleteLater();
  });
  QObject::connect(process, &QProcess::errorOccurred, process, [process, decide](QProcess::ProcessError error) {
    if (error != QProcess::FailedToStart) return;
    decide(false);
    process->deleteLater();
  });
  process->setStandardInputFile(QProcess::nullDevice());
  process->setStandardOutputFile(QProcess::nullDevice());
  process->setStandardErrorFile(QProcess::nullDevice());
  decided->start(kOpenerVerdictWait);
  process->start(opener, {url.toString(QUrl::FullyEncoded)});
  // Awaited as a timer, not through its timeout signal: that signal is private and carries no usable
  // argument for a connection made by the coroutine library.
  if (!verdict->has_value()) co_await decided.data();
  delete decided.data();
  // Still running after the wait: it has the page (it deletes itself when it ends).
  co_return verdict->value_or(true);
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
