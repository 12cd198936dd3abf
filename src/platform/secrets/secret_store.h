#pragma once

#include <qcoro/qcorotask.h>

#include <QByteArray>
#include <QHash>
#include <QString>

#include <memory>
#include <optional>
#include <stdexcept>

namespace tarvo {

// No secret store can be reached (no keyring on this machine, access refused). The message never holds
// a secret.
class SecretStoreUnavailable : public std::runtime_error {
 public:
  explicit SecretStoreUnavailable(const QString& message) : std::runtime_error(message.toStdString()) {}
};

// Where secrets (the sign-in session) are kept between runs. Never a plain file.
class SecretStore {
 public:
  virtual ~SecretStore() = default;
  // The stored value, or none when there is no entry. Throws SecretStoreUnavailable.
  virtual QCoro::Task<std::optional<QByteArray>> read(QString key) = 0;
  virtual QCoro::Task<> write(QString key, QByteArray value) = 0;
  // Removing an entry that does not exist succeeds.
  virtual QCoro::Task<> remove(QString key) = 0;
};

// The desktop keyring (Secret Service / KWallet through QtKeychain), under the service name
// "Tarvo Planner". It never falls back to a plain file: without a keyring every call throws
// SecretStoreUnavailable.
std::shared_ptr<SecretStore> makeKeychainSecretStore(const QString& service = QStringLiteral("Tarvo Planner"));

// Keeps values in memory; shared by every client given the same object, so tests can model a restart
// of a client within one process. `setUnavailable` makes every call throw, like a machine without keyring.
class InMemorySecretStore final : public SecretStore {
 public:
  QCoro::Task<std::optional<QByteArray>> read(QString key) override;
  QCoro::Task<> write(QString key, QByteArray value) override;
  QCoro::Task<> remove(QString key) override;

  void setUnavailable(bool unavailable) { unavailable_ = unavailable; }
  bool contains(const QString& key) const { return values_.contains(key); }
  QByteArray value(const QString& key) const { return values_.value(key); }

 private:
  void check() const;

  QHash<QString, QByteArray> values_;
  bool unavailable_ = false;
};

}  // namespace tarvo
