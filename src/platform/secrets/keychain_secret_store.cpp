#include "platform/secrets/secret_store.h"

#include <qt6keychain/keychain.h>

#include <qcoro/qcorosignal.h>

#include <QPointer>

namespace tarvo {

namespace {

// Runs a keychain job to its end on the event loop. The job deletes itself later.
QCoro::Task<> runJob(QKeychain::Job* job) {
  job->setAutoDelete(false);
  job->setInsecureFallback(false);  // never a plain file
  job->start();
  co_await qCoro(job, &QKeychain::Job::finished);
}

class KeychainSecretStore final : public SecretStore {
 public:
  explicit KeychainSecretStore(QString service) : service_(std::move(service)) {}

  QCoro::Task<std::optional<QByteArray>> read(QString key) override {
    std::unique_ptr<QKeychain::ReadPasswordJob, DeleteLater> job(new QKeychain::ReadPasswordJob(service_));
    job->setKey(key);
    co_await runJob(job.get());
    if (job->error() == QKeychain::EntryNotFound) co_return std::nullopt;
    if (job->error() != QKeychain::NoError) throw unavailable(*job);
    co_return job->binaryData();
  }

  QCoro::Task<> write(QString key, QByteArray value) override {
    std::unique_ptr<QKeychain::WritePasswordJob, DeleteLater> job(new QKeychain::WritePasswordJob(service_));
    job->setKey(key);
    job->setBinaryData(value);
    co_await runJob(job.get());
    if (job->error() != QKeychain::NoError) throw unavailable(*job);
  }

  QCoro::Task<> remove(QString key) override {
    std::unique_ptr<QKeychain::DeletePasswordJob, DeleteLater> job(new QKeychain::DeletePasswordJob(service_));
    job->setKey(key);
    co_await runJob(job.get());
    if (job->error() == QKeychain::EntryNotFound) co_return;
    if (job->error() != QKeychain::NoError) throw unavailable(*job);
  }

 private:
  struct DeleteLater {
    void operator()(QObject* o) const { o->deleteLater(); }
  };

  static SecretStoreUnavailable unavailable(const QKeychain::Job& job) {
    return SecretStoreUnavailable(QStringLiteral("Keychain error %1: %2").arg(int(job.error())).arg(job.errorString()));
  }

  QString service_;
};

}  // namespace

std::shared_ptr<SecretStore> makeKeychainSecretStore(const QString& service) {
  return std::make_shared<KeychainSecretStore>(service);
}

}  // namespace tarvo
