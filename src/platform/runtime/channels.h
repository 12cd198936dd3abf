#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <stdexcept>

namespace tarvo::runtime {

// Named message channels between the host executable and the application library. The host registers
// its native services under fixed names before it loads the application; the application sends
// messages to them by name. Arguments and results are plain QVariant values (copied, never shared).
using ChannelHandler = std::function<QVariant(const QString& method, const QVariant& arguments)>;

class ChannelNotRegistered : public std::runtime_error {
 public:
  explicit ChannelNotRegistered(const QString& channel);
};

void registerChannel(const QString& name, ChannelHandler handler);
void unregisterChannel(const QString& name);
bool hasChannel(const QString& name);
// The names of the channels registered now, in the order of their first registration.
QStringList registeredChannels();
// Throws ChannelNotRegistered when nothing answers on that channel; a handler's own error passes through.
QVariant invokeChannel(const QString& name, const QString& method, const QVariant& arguments = {});

}  // namespace tarvo::runtime
