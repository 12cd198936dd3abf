/*
 * Turns a sign-in into a JSON document and keeps it as a single entry of the secret store. load()
 * reads the entry and decodes it; save() encodes and writes one, or removes it when given none.
 * Copies work on one State, so a keyring found absent during a load also stops the writes of a
 * copy. A SecretStoreError ends here as a log line and a return value.
 */
#include "platform/firebase/auth/auth_session_store.h"

#include "platform/firebase/auth/auth_replies.h"
#include "platform/log.h"
#include "platform/secrets/secret_store.h"

namespace tarvo {

struct AuthSessionStore::State {
  std::shared_ptr<SecretStore> store;
  QString key;
  bool keyringAbsent = false;

  // Said once: from then on the sign-in is not saved.
  void noteAbsent() {
    if (keyringAbsent) return;
    keyringAbsent = true;
    logLine(QStringLiteral(
        "FirebaseAuth: no desktop keyring (Secret Service) is running; the sign-in lasts until the application "
        "quits"));
  }
};

namespace {

QByteArray encode(const SavedSession& session) {
  const Json saved = {{"version", 1},
                      {"user", accountFromUser(session.user)},
                      {"idToken", toStd(session.idToken)},
                      {"refreshToken", toStd(session.refreshToken)},
                      {"expiresAt", session.expiresAt.toMSecsSinceEpoch()}};
  return QByteArray::fromStdString(saved.dump());
}

// The last argument of parse() makes malformed text give a discarded value instead of an
// exception, and is_object() then rejects it. User and refresh token are required, since a session
// can be renewed from them; the ID token and its expiry may be missing.
std::optional<SavedSession> decode(const QByteArray& bytes) {
  const Json json = Json::parse(bytes.constBegin(), bytes.constEnd(), nullptr, false);
  if (!json.is_object() || !json.contains("user") || !json.contains("refreshToken") ||
      !json.at("refreshToken").is_string()) {
    return std::nullopt;
  }
  SavedSession s;
  s.user = userFromAccount(json.at("user"));
  s.refreshToken = toQ(json.at("refreshToken").get<std::string>());
  s.idToken = optionalText(json, "idToken").value_or(QString());
  // Without a readable expiry the session dates from 1970, so its ID token counts as expired
  // rather than valid.
  s.expiresAt = msTime(json, "expiresAt").value_or(QDateTime::fromMSecsSinceEpoch(0, Qt::UTC));
  if (s.user.uid.isEmpty() || s.refreshToken.isEmpty()) return std::nullopt;
  return s;
}

}  // namespace

AuthSessionStore::AuthSessionStore(std::shared_ptr<SecretStore> store, QString key)
    : state_(std::make_shared<State>(State{std::move(store), std::move(key)})) {}

bool AuthSessionStore::keyringAbsent() const { return state_->keyringAbsent; }

QCoro::Task<std::optional<SavedSession>> AuthSessionStore::load() {
  // The coroutine has only a raw `this`, so a local pointer holds the state across the wait, even
  // if the store object is destroyed meanwhile.
  const std::shared_ptr<State> state = state_;
  std::optional<QByteArray> saved;
  try {
    saved = co_await state->store->read(state->key);
  } catch (const SecretStoreUnavailable&) {
    state->noteAbsent();
  } catch (const SecretStoreError& e) {
    logLine(QStringLiteral("FirebaseAuth: the saved sign-in could not be read from the keyring: ") +
            QString::fromUtf8(e.what()));
  }
  if (!saved) co_return std::nullopt;
  co_return decode(*saved);
}

QCoro::Task<bool> AuthSessionStore::save(std::optional<SavedSession> session) {
  const std::shared_ptr<State> state = state_;
  if (session) {
    // True means that there is no removal to ask for again, not that something was written.
    if (state->keyringAbsent) co_return true;
    try {
      const QByteArray bytes = encode(*session);
      co_await state->store->write(state->key, bytes);
    } catch (const SecretStoreUnavailable&) {
      // This handler has to stand before the one for SecretStoreError, which would also catch this
      // error and promise another try.
      state->noteAbsent();
    } catch (const SecretStoreError& e) {
      logLine(QStringLiteral("FirebaseAuth: the sign-in could not be saved in the keyring; the next change tries "
                             "again: ") +
              QString::fromUtf8(e.what()));
    }
    co_return true;
  }
  // Removal is tried whatever happened before: a sign-in saved earlier (in this run or a past one) must
  // not sign the user in again at the next start.
  try {
    co_await state->store->remove(state->key);
  } catch (const SecretStoreError& e) {
    logLine(QStringLiteral("FirebaseAuth: the saved sign-in could not be removed from the keyring: ") +
            QString::fromUtf8(e.what()));
    // Only a running keyring that refused is worth asking again; without one there is nobody to ask.
    co_return dynamic_cast<const SecretStoreUnavailable*>(&e) != nullptr;
  }
  co_return true;
}

}  // namespace tarvo
