#pragma once

#include "platform/runtime/channels.h"

#include <qcoro/qcorotask.h>

#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <optional>

namespace tarvo {

// The home-screen widget's native side, reached through the host's channel "tarvo/home_widget": shared
// storage of the widget's app group, widget reload, and launch links (a click on the widget opens the
// application with a link). A host without that channel (this desktop host) makes the storage, reload and
// subscription calls fail with runtime::ChannelNotRegistered. Launch links then come from the host's
// launch-link channel (the command line's link, then those of later starts), or, in a process without a
// host, from the command line.
class HomeWidgetBridge {
 public:
  static inline const QString kChannel = QStringLiteral("tarvo/home_widget");

  // `arguments`: the process's command line (the program first), searched for a launch link.
  explicit HomeWidgetBridge(QStringList arguments = {});
  virtual ~HomeWidgetBridge() = default;

  // Stores a text under the key in the shared storage; none removes the key.
  virtual QCoro::Task<> saveWidgetData(QString key, std::optional<QString> value);
  // Asks the widget to reload its data.
  virtual QCoro::Task<> updateWidget();
  // The link the application was launched with, or none.
  virtual QCoro::Task<std::optional<QUrl>> initialLaunchLink();
  // Starts the delivery of launch links that arrive while the application runs (one per widget click).
  virtual void subscribeLaunchLinks(std::function<void(const QUrl&)> onLink);
  // Stops that delivery.
  virtual void unsubscribeLaunchLinks();

  // The first argument after the program that reads as a link with a scheme (not an option, nor the value
  // of one).
  static std::optional<QUrl> launchLinkFromArguments(const QStringList& arguments);

 private:
  static QString launchLinkChannel() { return kChannel + QStringLiteral("/launch_links"); }

  QStringList arguments_;
};

}  // namespace tarvo
