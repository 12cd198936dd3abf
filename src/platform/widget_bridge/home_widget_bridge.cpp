/*
 * Stores texts by key for a widget, records its reload requests and passes on the links that open
 * the application. setAppGroup has to succeed before either storage call, because it sets
 * groupFolder_, which both check before writeJsonFile builds a path from it. The launch-link
 * methods need no group: they ask a host channel, and only the initial link can come from the
 * argument list. No coroutine here awaits anything, so each has finished its work when it returns
 * to the caller.
 */
#include "platform/widget_bridge/home_widget_bridge.h"

#include "platform/runtime/command_line.h"
#include "platform/runtime/launch_links.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QStandardPaths>
#include <QVariantMap>

namespace tarvo {

namespace {

constexpr QFileDevice::Permissions kUserOnlyFile = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
constexpr QFileDevice::Permissions kUserOnlyFolder =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;

}  // namespace

HomeWidgetBridge::HomeWidgetBridge(QStringList arguments, QString dataFolder)
    : arguments_(std::move(arguments)), dataFolder_(std::move(dataFolder)) {}

QCoro::Task<> HomeWidgetBridge::setAppGroup(QString groupId) {
  // The id becomes one folder name directly under the root. A separator or ".." would lead
  // elsewhere, and "." would make the root itself the group folder.
  if (groupId.isEmpty() || groupId.contains(QLatin1Char('/')) || groupId.contains(QLatin1Char('\\')) ||
      groupId == QStringLiteral(".") || groupId == QStringLiteral("..")) {
    throw HomeWidgetStorageError(QStringLiteral("not a usable app group id: ") + groupId);
  }
  const QString root =
      dataFolder_.isEmpty() ? QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) : dataFolder_;
  // QDir would take an empty root as the working directory.
  if (root.isEmpty()) throw HomeWidgetStorageError(QStringLiteral("no data folder for the widget storage"));
  const QString folder = QDir(root).filePath(groupId);
  if (!QDir().mkpath(folder) || !QFile::setPermissions(folder, kUserOnlyFolder)) {
    throw HomeWidgetStorageError(QStringLiteral("cannot make the widget storage folder ") + folder);
  }
  // Set last, so a failed call leaves the previously selected group in use.
  groupFolder_ = folder;
  co_return;
}

void HomeWidgetBridge::writeJsonFile(const QString& fileName, const QByteArray& json) const {
  const QString path = QDir(groupFolder_).filePath(fileName);
  QSaveFile file(path);
  // QSaveFile fills a temporary file and commit() renames it over the target, so a failure before
  // that leaves the old file as it was. The permissions are narrowed before the text is written.
  if (!file.open(QIODevice::WriteOnly) || !file.setPermissions(kUserOnlyFile) || file.write(json) != json.size() ||
      !file.commit()) {
    throw HomeWidgetStorageError(QStringLiteral("cannot write ") + path + QStringLiteral(": ") + file.errorString());
  }
}

QCoro::Task<> HomeWidgetBridge::saveWidgetData(QString key, std::optional<QString> value) {
  if (groupFolder_.isEmpty()) throw HomeWidgetStorageError(QStringLiteral("no app group is set"));
  QJsonObject stored;
  QFile current(QDir(groupFolder_).filePath(kSnapshotFileName));
  // The first save finds no file, so stored stays empty and the write below creates it. The other
  // keys are read back because the whole object is rewritten.
  if (current.open(QIODevice::ReadOnly)) {
    // A file that is not a JSON object (damaged by hand) starts over.
    const QJsonDocument doc = QJsonDocument::fromJson(current.readAll());
    if (doc.isObject()) stored = doc.object();
  }
  if (value) {
    stored.insert(key, *value);
  } else {
    stored.remove(key);
  }
  writeJsonFile(kSnapshotFileName, QJsonDocument(stored).toJson(QJsonDocument::Indented));
  co_return;
}

QCoro::Task<> HomeWidgetBridge::updateWidget(QString provider, QString kind) {
  if (groupFolder_.isEmpty()) throw HomeWidgetStorageError(QStringLiteral("no app group is set"));
  const QJsonObject reload{{QStringLiteral("provider"), provider},
                           {QStringLiteral("kind"), kind},
                           {QStringLiteral("at"), QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs)}};
  writeJsonFile(kReloadFileName, QJsonDocument(reload).toJson(QJsonDocument::Indented));
  co_return;
}

QCoro::Task<std::optional<QUrl>> HomeWidgetBridge::initialLaunchLink() {
  if (runtime::hasChannel(kChannel)) {
    const QVariant link = runtime::invokeChannel(kChannel, QStringLiteral("initialLaunchLink"));
    // An empty answer is final: once kChannel exists, neither the launch-link channel nor the
    // arguments are tried.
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
    // The launch-link channel is used only when it is the sole one of the two; with neither
    // registered, the request still goes to kChannel.
    if (runtime::hasChannel(kChannel) || !runtime::hasChannel(runtime::kLaunchLinksChannel)) {
      runtime::invokeChannel(kChannel, QStringLiteral("listenLaunchLinks"), replyChannel);
    } else {
      runtime::invokeChannel(runtime::kLaunchLinksChannel, QStringLiteral("listen"), replyChannel);
    }
  } catch (...) {
    // Otherwise the callback would stay registered for a subscription that the caller sees fail.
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
