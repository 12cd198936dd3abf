#include "platform/secrets/secret_store.h"

#include "platform/secrets/keyring_thread.h"

#include <qt6keychain/keychain.h>

#include <qcoro/qcorosignal.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QPointer>

namespace tarvo {

namespace {

// Bus names under which a keyring service answers (or is started on demand) on the desktop bus.
const QStringList& keyringServiceNames() {
  static const QStringList names = {QStringLiteral("org.freedesktop.secrets"), QStringLiteral("org.kde.kwalletd6"),
                                    QStringLiteral("org.kde.kwalletd5")};
  return names;
}

// One D-Bus call, answered within five seconds (an error reply otherwise).
QCoro::Task<QDBusMessage> askDBus(QDBusConnection bus, QDBusMessage call) {
  QDBusPendingCallWatcher watcher(bus.asyncCall(call, 5000));
  if (!watcher.isFinished()) co_await qCoro(&watcher, &QDBusPendingCallWatcher::finished);
  co_return watcher.reply();
}

// One call to the bus itself (org.freedesktop.DBus).
QCoro::Task<QDBusMessage> askBus(QDBusConnection bus, QString method, QVariantList arguments) {
  QDBusMessage call =
      QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                                     QStringLiteral("org.freedesktop.DBus"), method);
  call.setArguments(arguments);
  co_return co_await askDBus(bus, call);
}

// Whether the Secret Service's default keyring (where entries are written) is locked. A locked keyring
// hides its entries: reading one finds nothing and removing one removes nothing, both without an error,
// so the store asks first. False when there is no Secret Service or no default keyring.
QCoro::Task<bool> defaultKeyringLocked() {
  const QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) co_return false;
  const QString secrets = QStringLiteral("org.freedesktop.secrets");
  QDBusMessage alias =
      QDBusMessage::createMethodCall(secrets, QStringLiteral("/org/freedesktop/secrets"),
                                     QStringLiteral("org.freedesktop.Secret.Service"), QStringLiteral("ReadAlias"));
  alias.setArguments({QStringLiteral("default")});
  const QDBusMessage collection = co_await askDBus(bus, alias);
  if (collection.type() != QDBusMessage::ReplyMessage) co_return false;
  const QString path = collection.arguments().value(0).value<QDBusObjectPath>().path();
  if (path.isEmpty() || path == QStringLiteral("/")) co_return false;
  QDBusMessage get = QDBusMessage::createMethodCall(secrets, path, QStringLiteral("org.freedesktop.DBus.Properties"),
                                                    QStringLiteral("Get"));
  get.setArguments({QStringLiteral("org.freedesktop.Secret.Collection"), QStringLiteral("Locked")});
  const QDBusMessage locked = co_await askDBus(bus, get);
  if (locked.type() != QDBusMessage::ReplyMessage) co_return false;
  co_return locked.arguments().value(0).value<QDBusVariant>().variant().toBool();
}

// Whether a keyring service runs on the session bus or can be started there. Asked only after a call
// failed, to tell a machine without keyring from a keyring that refused one call.
QCoro::Task<bool> keyringServiceReachable() {
  const QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) co_return false;
  const QString hasOwner = QStringLiteral("NameHasOwner");
  for (const QString& name : keyringServiceNames()) {
    const QVariantList arguments{name};
    const QDBusMessage owned = co_await askBus(bus, hasOwner, arguments);
    if (owned.type() == QDBusMessage::ReplyMessage && owned.arguments().value(0).toBool()) co_return true;
  }
  const QString listActivatable = QStringLiteral("ListActivatableNames");
  const QVariantList none;
  const QDBusMessage activatable = co_await askBus(bus, listActivatable, none);
  if (activatable.type() != QDBusMessage::ReplyMessage) co_return false;
  const QStringList names = activatable.arguments().value(0).toStringList();
  for (const QString& name : keyringServiceNames()) {
    if (names.contains(name)) co_return true;
  }
  co_return false;
}

// Every keyring service is reached over the session bus. Without one (no address and nothing to start one)
// there is no keyring to ask, and the keychain library's own attempts to reach it (its second bus client,
// and a start of a bus per attempt) take far longer than this check.
void requireSessionBus() {
  if (!QDBusConnection::sessionBus().isConnected())
    throw SecretStoreUnavailable(QStringLiteral("no keyring service runs on the desktop bus"));
}

// Runs a keychain job to its end on the event loop. The job deletes itself later.
QCoro::Task<> runJob(QKeychain::Job* job) {
  job->setAutoDelete(false);
  job->setInsecureFallback(false);  // never a plain file
  job->start();
  co_await qCoro(job, &QKeychain::Job::finished);
}

struct DeleteLater {
  void operator()(QObject* o) const { o->deleteLater(); }
};

// Throws the error of a failed job: SecretStoreUnavailable when there is no keyring service at all.
QCoro::Task<> fail(const QKeychain::Job& job) {
  const QKeychain::Error error = job.error();
  const QString text = QStringLiteral("Keychain error %1: %2").arg(int(error)).arg(job.errorString());
  bool reachable = false;
  if (error != QKeychain::NoBackendAvailable) reachable = co_await keyringServiceReachable();
  if (!reachable) throw SecretStoreUnavailable(QStringLiteral("no keyring service runs on the desktop bus"));
  throw SecretStoreError(text);
}

QCoro::Task<> refuseWhenLocked() {
  if (co_await defaultKeyringLocked()) throw SecretStoreError(QStringLiteral("the keyring is locked"));
}

QCoro::Task<std::optional<QByteArray>> readEntry(QString service, QString key) {
  requireSessionBus();
  co_await refuseWhenLocked();
  std::unique_ptr<QKeychain::ReadPasswordJob, DeleteLater> job(new QKeychain::ReadPasswordJob(service));
  job->setKey(key);
  co_await runJob(job.get());
  if (job->error() == QKeychain::EntryNotFound) co_return std::nullopt;
  if (job->error() != QKeychain::NoError) co_await fail(*job);
  co_return job->binaryData();
}

QCoro::Task<Done> writeEntry(QString service, QString key, QByteArray value) {
  requireSessionBus();
  std::unique_ptr<QKeychain::WritePasswordJob, DeleteLater> job(new QKeychain::WritePasswordJob(service));
  job->setKey(key);
  job->setBinaryData(value);
  co_await runJob(job.get());
  if (job->error() != QKeychain::NoError) co_await fail(*job);
  co_return Done{};
}

QCoro::Task<Done> removeEntry(QString service, QString key) {
  requireSessionBus();
  co_await refuseWhenLocked();
  std::unique_ptr<QKeychain::DeletePasswordJob, DeleteLater> job(new QKeychain::DeletePasswordJob(service));
  job->setKey(key);
  co_await runJob(job.get());
  if (job->error() == QKeychain::EntryNotFound) co_return Done{};
  if (job->error() != QKeychain::NoError) co_await fail(*job);
  co_return Done{};
}

// Every call runs on the keyring's thread (keyring_thread.h), whatever thread asks: the entry is only
// named here, never held, so a call keeps going when the store that started it is gone.
class KeychainSecretStore final : public SecretStore {
 public:
  explicit KeychainSecretStore(QString service) : service_(std::move(service)) {}

  QCoro::Task<std::optional<QByteArray>> read(QString key) override {
    co_return co_await onKeyringThread<std::optional<QByteArray>>(
        [service = service_, key] { return readEntry(service, key); });
  }

  QCoro::Task<> write(QString key, QByteArray value) override {
    co_await onKeyringThread<Done>([service = service_, key, value] { return writeEntry(service, key, value); });
  }

  QCoro::Task<> remove(QString key) override {
    co_await onKeyringThread<Done>([service = service_, key] { return removeEntry(service, key); });
  }

 private:
  QString service_;
};

}  // namespace

std::shared_ptr<SecretStore> makeKeychainSecretStore(const QString& service) {
  return std::make_shared<KeychainSecretStore>(service);
}

}  // namespace tarvo
