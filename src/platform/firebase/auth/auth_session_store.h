#pragma once

#include "platform/firebase/auth/auth_types.h"

#include <qcoro/qcorotask.h>

#include <QDateTime>
#include <QString>

#include <memory>
#include <optional>

namespace tarvo {

class SecretStore;

// The sign-in kept between runs.
struct SavedSession {
  AuthUser user;
  QString idToken;
  QString refreshToken;
  QDateTime expiresAt;  // UTC

  bool operator==(const SavedSession&) const = default;
};

// Keeps the sign-in in the secret store (the desktop keyring) under one key. Nothing here throws:
// - With no keyring service on the machine the sign-in lasts for the run: that is said once in the log and
//   no further save is tried.
// - A save the keyring refuses (locked, dismissed prompt) is logged; the next save tries again.
// - Removing the saved sign-in is always tried, also after failures, and logged when it cannot be done.
// Copies share their state; a call in progress keeps it alive.
class AuthSessionStore {
 public:
  AuthSessionStore(std::shared_ptr<SecretStore> store, QString key);

  // The saved sign-in, or none (nothing saved, an entry that does not read back, no keyring).
  QCoro::Task<std::optional<SavedSession>> load();
  // Saves the sign-in; none removes the saved one. False when the keyring refused a removal (a refused save
  // is only logged: the next save tries again).
  QCoro::Task<bool> save(std::optional<SavedSession> session);

  // True once the machine was found to have no keyring service.
  bool keyringAbsent() const;

 private:
  struct State;
  std::shared_ptr<State> state_;
};

}  // namespace tarvo
