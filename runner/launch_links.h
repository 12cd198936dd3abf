#pragma once

// The host's side of the launch-link channel: the command line's link, and links forwarded by later starts,
// held until the application listens.

#include <QString>
#include <QStringList>

#include <optional>

namespace tarvo::host {

class LaunchLinks {
 public:
  explicit LaunchLinks(std::optional<QString> initialLink);
  ~LaunchLinks();
  LaunchLinks(const LaunchLinks&) = delete;
  LaunchLinks& operator=(const LaunchLinks&) = delete;

  // Registers the channel; unregistered when this object goes.
  void registerChannel();
  // A link from a later start: sent to the listener, or kept until one listens.
  void forward(const QString& link);

 private:
  void deliver();

  std::optional<QString> initialLink_;
  QString listener_;
  QStringList waiting_;
};

}  // namespace tarvo::host
