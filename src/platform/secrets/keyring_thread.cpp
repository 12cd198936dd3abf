#include "platform/secrets/keyring_thread.h"

#include <QCoreApplication>
#include <QThread>

#include <mutex>

namespace tarvo::keyring_thread_detail {
namespace {

std::mutex& threadMutex() {
  static std::mutex mutex;
  return mutex;
}

// Never destroyed: objects the keychain library keeps (its job queue) stay on this thread across restarts.
QThread* keyringThread() {
  static QThread* const thread = [] {
    auto* t = new QThread;
    t->setObjectName(QStringLiteral("keyring"));
    return t;
  }();
  return thread;
}

void stopKeyringThread() {
  const std::lock_guard lock(threadMutex());
  keyringThread()->quit();
  keyringThread()->wait();
}

}  // namespace

QObject* keyringContext() {
  static QObject* const context = [] {
    auto* object = new QObject;
    object->moveToThread(keyringThread());
    return object;
  }();
  const std::lock_guard lock(threadMutex());
  if (!keyringThread()->isRunning()) {
    keyringThread()->start();
    qAddPostRoutine(stopKeyringThread);
  }
  return context;
}

}  // namespace tarvo::keyring_thread_detail
