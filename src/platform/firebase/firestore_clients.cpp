/*
 * Hands out one Firestore client per user, each with its own queue and a token source that works
 * only while that user is signed in. Clients stay in the map after a sign-out, so their writes can
 * wait and are resumed by the next sign-in event. Discarding a queue marks the user, and that
 * user's next sign-in replaces the client. Server times seen by the clients are passed on to one
 * shared list of observers.
 */
#include "platform/firebase/firestore_clients.h"

#include "platform/backend_config.h"
#include "platform/firebase/auth/id_token.h"
#include "platform/firebase/firebase_exception.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QStandardPaths>

namespace tarvo {

namespace {

// The user a token was issued to, from its unchecked payload.
std::optional<QString> tokenSubject(const QString& token) {
  const std::optional<Json> payload = decodeJwtPayload(token);
  if (!payload || !payload->is_object()) return std::nullopt;
  for (const char* key : {"user_id", "sub"}) {
    auto it = payload->find(key);
    if (it != payload->end() && it->is_string()) return QString::fromStdString(it->get<std::string>());
  }
  return std::nullopt;
}

}  // namespace

// Gives tokens for one user only, whoever is signed in. The returned callable must outlive the
// tasks it makes: the captures live in the callable, not in the coroutine, and uid is read again
// after the suspension.
firestore::TokenSource userTokenSource(std::shared_ptr<AuthClient> auth, QString uid) {
  return [auth, uid](bool forceRefresh) -> QCoro::Task<std::optional<QString>> {
    const std::optional<AuthUser> user = auth->currentUser();
    if (!user || user->uid != uid) {
      throw firestore::TokenUnavailableError(QStringLiteral("the user of these writes is not signed in"));
    }
    std::optional<QString> token;
    try {
      QCoro::Task<std::optional<QString>> fetch = auth->getIdToken(forceRefresh);
      token = co_await fetch;
    } catch (const FirebaseException& e) {
      throw firestore::TokenUnavailableError(QStringLiteral("the ID token could not be had (") + e.code() +
                                             QStringLiteral(")"));
    }
    // Checked again because the account may change during the fetch: if A's client asks and B
    // signs in meanwhile, B's token is refused here. A token whose subject cannot be read compares
    // unequal and is refused as well.
    if (!token || tokenSubject(*token) != uid) {
      throw firestore::TokenUnavailableError(QStringLiteral("the user of these writes is not signed in"));
    }
    co_return token;
  };
}

struct FirestoreClients::ServerTimeObservers {
  std::vector<std::weak_ptr<ServerTimeObserver>> list;
  void notify(const QDateTime& serverTime, std::chrono::milliseconds roundTrip) {
    // Collects owning pointers first, so an observer may add or drop observers while it runs
    // without upsetting the loop or destroying a callback in progress. Expired entries are erased
    // on the way.
    std::vector<std::shared_ptr<ServerTimeObserver>> live;
    for (auto it = list.begin(); it != list.end();) {
      if (auto observer = it->lock()) {
        live.push_back(std::move(observer));
        ++it;
      } else {
        it = list.erase(it);
      }
    }
    for (const auto& observer : live) (*observer)(serverTime, roundTrip);
  }
};

FirestoreClients::FirestoreClients(Options options, std::shared_ptr<AuthClient> auth)
    : options_(std::move(options)),
      auth_(std::move(auth)),
      serverTimeObservers_(std::make_shared<ServerTimeObservers>()) {
  // The client of a user who signs in goes at once with whatever waited for that user.
  signIns_ = auth_->authStateChanges([this](const std::optional<AuthUser>& user) {
    if (!user) return;
    // A user whose queue was discarded signs in again: back to a queue file of its own.
    if (discarded_.remove(user->uid)) clients_.remove(user->uid);
    // clientFor() builds the client if the map has none, so a sign-in brings it up before anything
    // else asks for it.
    try {
      clientFor(user->uid)->resumeNow();
    } catch (const std::exception&) {
      // Unusable settings: every call through the client reports it.
    }
  });
}

FirestoreClients::~FirestoreClients() = default;

// The queue folder stays empty without a durable queue or a data location, and clients then queue
// in memory.
FirestoreClients::Options FirestoreClients::optionsFor(const BackendConfig& config, bool durableQueue) {
  Options options;
  options.settings.projectId = config.firebase.projectId;
  options.settings.emulatorHost = config.firestoreEmulatorHost;
  if (durableQueue) {
    const QString data = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    if (!data.isEmpty()) options.queueFolder = QDir(data).filePath(QStringLiteral("firestore"));
  }
  return options;
}

// The same uid must give the same name in every run, or queued writes would not be found again.
// The hash makes it 64 hex digits plus the suffix, whatever characters the uid contains.
QString FirestoreClients::queueFileName(const QString& uid) {
  return QString::fromLatin1(QCryptographicHash::hash(uid.toUtf8(), QCryptographicHash::Sha256).toHex()) +
         QStringLiteral(".sqlite");
}

// Returns the user's one client, building it on first use. A second client on the same file would
// load the same rows and commit them again.
std::shared_ptr<firestore::FirestoreClient> FirestoreClients::clientFor(const QString& uid) {
  auto it = clients_.constFind(uid);
  if (it != clients_.constEnd()) return *it;
  firestore::ClientSettings settings = options_.settings;
  settings.writeQueuePath =
      options_.queueFolder.isEmpty() ? QString() : QDir(options_.queueFolder).filePath(queueFileName(uid));
  // Held weakly, since callers may keep a client longer than this object; later server times then
  // skip the shared observers.
  std::weak_ptr<ServerTimeObservers> observers = serverTimeObservers_;
  settings.onServerTime = [observers, own = options_.settings.onServerTime](const QDateTime& serverTime,
                                                                            std::chrono::milliseconds roundTrip) {
    if (own) own(serverTime, roundTrip);
    if (auto all = observers.lock()) all->notify(serverTime, roundTrip);
  };
  auto client = std::make_shared<firestore::FirestoreClient>(settings, userTokenSource(auth_, uid));
  // Reached only if construction did not throw, so a failed client is never cached and the next
  // call tries again.
  clients_.insert(uid, client);
  return client;
}

void FirestoreClients::setWriteGuard(firestore::WriteGuard guard) {
  // Kept in the options for clients built later; the loop below covers those that exist, whose
  // guarded writes may have been waiting for a guard.
  options_.settings.writeGuard = guard;
  for (const auto& client : std::as_const(clients_)) client->setWriteGuard(guard);
}

QCoro::Task<QStringList> FirestoreClients::discardQueueOf(QString uid) {
  // Without a folder there is no file to delete: this returns at once and leaves a client's queue
  // in memory as it is.
  if (options_.queueFolder.isEmpty()) co_return QStringList();
  // A file this run has not opened yet is deleted through a client too, on the queue's own worker.
  if (!clients_.contains(uid) && !QFile::exists(QDir(options_.queueFolder).filePath(queueFileName(uid)))) {
    co_return QStringList();
  }
  // This copy keeps the client alive through the await, even if a sign-in takes it out of the map.
  const std::shared_ptr<firestore::FirestoreClient> client = clientFor(uid);
  // Marked before the await, so a sign-in during the discard already gets a new client.
  discarded_.insert(uid);
  QCoro::Task<QStringList> discard = client->discardQueue();
  co_return co_await discard;
}

// The list holds only a weak pointer, so the returned handle is the subscription: once its last
// copy is gone, the observer is no longer called.
std::shared_ptr<void> FirestoreClients::watchServerTime(ServerTimeObserver observer) {
  auto handle = std::make_shared<ServerTimeObserver>(std::move(observer));
  serverTimeObservers_->list.push_back(handle);
  return handle;
}

std::optional<QString> FirestoreClients::currentUid() const {
  const std::optional<AuthUser> user = auth_->currentUser();
  return user ? std::optional<QString>(user->uid) : std::nullopt;
}

// Null when nobody is signed in; otherwise it may build the client and throw as clientFor() does.
std::shared_ptr<firestore::FirestoreClient> FirestoreClients::currentClient() {
  const std::optional<QString> uid = currentUid();
  return uid ? clientFor(*uid) : nullptr;
}

}  // namespace tarvo
