#pragma once

#include "platform/firebase/auth/auth_client.h"
#include "platform/firebase/firestore/firestore_client.h"

#include <QDateTime>
#include <QHash>
#include <QSet>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace tarvo {

struct BackendConfig;

// The document store clients of the users who work on this device: one FirestoreClient per user id, each
// with a durable write queue file of its own and a token source that gives only that user's ID token.
//
// - The queue file of a user is "<queue folder>/<SHA-256 of the uid in hexadecimal>.sqlite". Sign-out and
//   the local data reset keep it; discardQueueOf deletes it (an account the service no longer has).
// - While another user or nobody is signed in, a user's token source has no token (TokenUnavailableError):
//   that user's writes wait in the file, never sent with someone else's credentials or none, and reads
//   through that client fail with "unavailable".
// - When a user signs in, that user's client is made (restoring what its file holds) or woken, so whatever
//   waited goes out at once.
// - Clients live as long as the registry. Everything happens on the thread that made the registry.
class FirestoreClients {
 public:
  struct Options {
    // Project, service host or emulator, time limits and back-offs of every client. Its writeQueuePath is
    // not used: each user gets the file named above.
    firestore::ClientSettings settings;
    // Folder of the queue files; empty: the queues live in memory only.
    QString queueFolder;
  };

  FirestoreClients(Options options, std::shared_ptr<AuthClient> auth);
  ~FirestoreClients();
  FirestoreClients(const FirestoreClients&) = delete;
  FirestoreClients& operator=(const FirestoreClients&) = delete;

  // The settings of the deployment (project id, FIRESTORE_EMULATOR_HOST), with the queue files in the
  // application's data folder when `durableQueue` is set.
  static Options optionsFor(const BackendConfig& config, bool durableQueue);
  // "<SHA-256 of the uid in hexadecimal>.sqlite".
  static QString queueFileName(const QString& uid);

  // The client of this user, made on first use. Throws firestore::FirestoreError(InvalidArgument) for
  // unusable settings (an emulator host that is not a loopback address).
  std::shared_ptr<firestore::FirestoreClient> clientFor(const QString& uid);
  // Deletes the queue file of `uid` (and its "-wal" and "-shm" files) with every write of that user not
  // accepted yet, after closing it: that user's client goes on with a queue in memory until the user signs
  // in again. Gives the names of the files deleted (none when there was no file).
  QCoro::Task<QStringList> discardQueueOf(QString uid);
  // Gives every client, those made later too, the judge of guarded writes (ClientSettings::writeGuard).
  void setWriteGuard(firestore::WriteGuard guard);
  // The id of the user signed in now, or none.
  std::optional<QString> currentUid() const;
  // The client of the user signed in now, or null when nobody is.
  std::shared_ptr<firestore::FirestoreClient> currentClient();

  // Calls `observer` with every time the service reports through any of these clients (commit and read
  // times, ClientSettings::onServerTime) as long as the returned handle is kept.
  using ServerTimeObserver = std::function<void(const QDateTime& serverTime, std::chrono::milliseconds roundTrip)>;
  std::shared_ptr<void> watchServerTime(ServerTimeObserver observer);

  AuthClient& auth() const { return *auth_; }
  const std::shared_ptr<AuthClient>& authClient() const { return auth_; }
  const Options& options() const { return options_; }

 private:
  Options options_;
  std::shared_ptr<AuthClient> auth_;
  QHash<QString, std::shared_ptr<firestore::FirestoreClient>> clients_;
  QSet<QString> discarded_;  // users whose client has its queue in memory since discardQueueOf
  AuthSubscription signIns_;
  struct ServerTimeObservers;
  std::shared_ptr<ServerTimeObservers> serverTimeObservers_;
};

// The token source of one user's client: that user's ID token while that user is signed in, else
// TokenUnavailableError; a token that turns out to belong to someone else (the user changed while it was
// fetched) is refused the same way.
firestore::TokenSource userTokenSource(std::shared_ptr<AuthClient> auth, QString uid);

}  // namespace tarvo
