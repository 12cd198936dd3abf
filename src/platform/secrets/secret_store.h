#pragma once

#include <qcoro/qcorotask.h>

#include <QByteArray>
#include <QHash>
#include <QString>

#include <memory>
#include <optional>
#include <stdexcept>

namespace tarvo {

// One call of the secret store failed (the keyring is locked and the user did not unlock it, the keyring
// service answered with an error); a later call may succeed. The message never holds a secret.
class SecretStoreError : public std::runtime_error {
 public:
  explicit SecretStoreError(const QString& message) : std::runtime_error(message.toStdString()) {}
};

// No keyring service can be reached on this machine (no Secret Service or KWallet on the desktop bus):
// no call will succeed during this run.
class SecretStoreUnavailable : public SecretStoreError {
 public:
  using SecretStoreError::SecretStoreError;
};

// Where secrets (the sign-in session) are kept between runs. Never a plain file.
class SecretStore {
 public:
  virtual ~SecretStore() = default;
  // The stored value, or none when there is no entry. Every call throws SecretStoreError, or
  // SecretStoreUnavailable when there is no keyring service at all.
  virtual QCoro::Task<std::optional<QByteArray>> read(QString key) = 0;
  virtual QCoro::Task<> write(QString key, QByteArray value) = 0;
  // Removing an entry that does not exist succeeds.
  virtual QCoro::Task<> remove(QString key) = 0;
};

// The desktop keyring (Secret Service / KWallet through QtKeychain), under the service name
// "Tarvo Planner". It never falls back to a plain file: a call that fails throws SecretStoreUnavailable
// when no keyring service is on the session bus, else SecretStoreError. A locked keyring refuses reads and
// removals too (SecretStoreError) instead of finding nothing.
std::shared_ptr<SecretStore> makeKeychainSecretStore(const QString& service = QStringLiteral("Tarvo Planner"));

// Keeps values in memory; shared by every client given the same object, so tests can model a restart
// of a client within one process. `setUnavailable` makes every call throw SecretStoreUnavailable, like a
// machine without keyring; `failNextCalls(n)` makes the next n calls throw SecretStoreError, like a locked
// keyring whose unlock prompt was dismissed.
class InMemorySecretStore final : public SecretStore {
 public:
  QCoro::Task<std::optional<QByteArray>> read(QString key) override;
  QCoro::Task<> write(QString key, QByteArray value) override;
  QCoro::Task<> remove(QString key) override;

  void setUnavailable(bool unavailable) { unavailable_ = unavailable; }
  void failNextCalls(int count) { failures_ = count; }
  bool contains(const QString& key) const { return values_.contains(key); }
  QByteArray value(const QString& key) const { return values_.value(key); }

 private:
  void check();

  QHash<QString, QByteArray> values_;
  bool unavailable_ = false;
  int failures_ = 0;
};

}  // namespace tarvo
