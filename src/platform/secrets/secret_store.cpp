/*
 * Each call on the in-memory store passes one shared check before it touches the values, so a
 * simulated failure leaves them unchanged and reaches the caller when the task is awaited.
 */
#include "platform/secrets/secret_store.h"

namespace tarvo {

void InMemorySecretStore::check() {
  if (unavailable_) throw SecretStoreUnavailable(QStringLiteral("no keyring service runs on the desktop bus"));
  // Unavailability, tested above, uses up no planned failure. With 2 planned, two calls throw and
  // the third goes through.
  if (failures_ > 0) {
    --failures_;
    throw SecretStoreError(QStringLiteral("the keyring is locked"));
  }
}

QCoro::Task<std::optional<QByteArray>> InMemorySecretStore::read(QString key) {
  check();
  auto it = values_.constFind(key);
  if (it == values_.constEnd()) co_return std::nullopt;
  co_return std::optional<QByteArray>(*it);  // a copy, never a move out of the store
}

QCoro::Task<> InMemorySecretStore::write(QString key, QByteArray value) {
  check();
  values_.insert(key, value);
  co_return;
}

QCoro::Task<> InMemorySecretStore::remove(QString key) {
  check();
  values_.remove(key);
  co_return;
}

}  // namespace tarvo
