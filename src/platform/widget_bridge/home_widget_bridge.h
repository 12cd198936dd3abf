#pragma once

#include "platform/runtime/channels.h"

#include <qcoro/qcorotask.h>

#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <optional>
#include <stdexcept>

namespace tarvo {

// A widget storage call that could not be carried out (no app group set, a folder or file that cannot be
// written).
class HomeWidgetStorageError : public std::runtime_error {
 public:
  explicit HomeWidgetStorageError(const QString& message) : std::runtime_error(message.toStdString()) {}
};

// The home-screen widget's side of the application. There is no widget host on this desktop, so the
// storage shared with the widget (its app group) is a file of ours: the keys as one JSON object in
// <data folder>/<app group id>/widget_snapshot.json, readable by the user only and replaced whole at each
// write; a reload request is recorded (provider, kind and time) in widget_reload.json beside it. Launch
// links (a click on the widget opens the application with a link) come through the host's channel
// "tarvo/home_widget" when it has one, else from the host's launch-link channel (the command line's link,
// then those of later starts), or, in a process without a host, from the command line.
class HomeWidgetBridge {
 public:
  static inline const QString kChannel = QStringLiteral("tarvo/home_widget");
  static inline const QString kSnapshotFileName = QStringLiteral("widget_snapshot.json");
  static inline const QString kReloadFileName = QStringLiteral("widget_reload.json");

  // `arguments`: the process's command line (the program first), searched for a launch link. `dataFolder`:
  // where app-group folders are made (empty: the application's data folder).
  explicit HomeWidgetBridge(QStringList arguments = {}, QString dataFolder = {});
  virtual ~HomeWidgetBridge() = default;

  // Selects the app group whose storage the next calls use; creates its folder (user-only). Throws
  // HomeWidgetStorageError when the folder cannot be made.
  virtual QCoro::Task<> setAppGroup(QString groupId);
  // Stores a text under the key in the group's storage; none removes the key. Throws
  // HomeWidgetStorageError without an app group or when the file cannot be written.
  virtual QCoro::Task<> saveWidgetData(QString key, std::optional<QString> value);
  // Asks the widget named by provider (hosts that name it by class) and kind to reload its data.
  virtual QCoro::Task<> updateWidget(QString provider, QString kind);
  // The link the application was launched with, or none.
  virtual QCoro::Task<std::optional<QUrl>> initialLaunchLink();
  // Starts the delivery of launch links that arrive while the application runs (one per widget click).
  virtual void subscribeLaunchLinks(std::function<void(const QUrl&)> onLink);
  // Stops that delivery.
  virtual void unsubscribeLaunchLinks();

  // The app group's folder ("" before setAppGroup).
  QString groupFolder() const { return groupFolder_; }

  // The first argument after the program that reads as a link with a scheme (not an option, nor the value
  // of one).
  static std::optional<QUrl> launchLinkFromArguments(const QStringList& arguments);

 private:
  static QString launchLinkChannel() { return kChannel + QStringLiteral("/launch_links"); }
  void writeJsonFile(const QString& fileName, const QByteArray& json) const;

  QStringList arguments_;
  QString dataFolder_;
  QString groupFolder_;
};

}  // namespace tarvo
