/*
 * Keeps a process-wide table from channel name to handler and passes each call to the handler
 * found there. One mutex guards the table and the separate list that remembers registration order.
 */
#include "platform/runtime/channels.h"

#include <QHash>
#include <QMutex>
#include <QMutexLocker>

namespace tarvo::runtime {
namespace {

struct Registry {
  QMutex mutex;
  QHash<QString, ChannelHandler> handlers;
  QStringList order;
};

Registry& registry() {
  static Registry r;
  return r;
}

}  // namespace

ChannelNotRegistered::ChannelNotRegistered(const QString& channel)
    : std::runtime_error((QStringLiteral("No native handler on channel ") + channel).toStdString()) {}

void registerChannel(const QString& name, ChannelHandler handler) {
  QMutexLocker lock(&registry().mutex);
  // Checked before the insert, which would make the name known: a name registered again gets the
  // new handler but keeps its old place in the order.
  if (!registry().handlers.contains(name)) registry().order << name;
  registry().handlers.insert(name, std::move(handler));
}

void unregisterChannel(const QString& name) {
  QMutexLocker lock(&registry().mutex);
  registry().handlers.remove(name);
  registry().order.removeAll(name);
}

QStringList registeredChannels() {
  QMutexLocker lock(&registry().mutex);
  return registry().order;
}

bool hasChannel(const QString& name) {
  QMutexLocker lock(&registry().mutex);
  return registry().handlers.contains(name);
}

QVariant invokeChannel(const QString& name, const QString& method, const QVariant& arguments) {
  ChannelHandler handler;
  {
    // Copied out so the handler runs unlocked and may itself use these functions; the mutex is not
    // recursive.
    QMutexLocker lock(&registry().mutex);
    handler = registry().handlers.value(name);
  }
  if (!handler) throw ChannelNotRegistered(name);
  return handler(method, arguments);
}

}  // namespace tarvo::runtime
