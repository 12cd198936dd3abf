#pragma once

#include "platform/firebase/firestore/firestore_types.h"

#include <qcoro/qcorotask.h>

#include <QDateTime>
#include <QProcessEnvironment>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

namespace tarvo::firestore {

// Gives the signed-in user's ID token for the store's calls (nothing when nobody is signed in; calls then go
// without credentials and the security rules decide). `forceRefresh` asks for a new token after the service
// refused the previous one. A source that cannot give the token it stands for right now (its user is not the
// one signed in, no network to refresh it) throws TokenUnavailableError: writes then wait in the queue as
// they do for an unreachable service, and reads fail with ErrorCode::Unavailable. Any other exception of the
// source counts as an unexpected failure of the call.
using TokenSource = std::function<QCoro::Task<std::optional<QString>>(bool forceRefresh)>;

class TokenUnavailableError : public std::runtime_error {
 public:
  explicit TokenUnavailableError(const QString& reason) : std::runtime_error(reason.toStdString()) {}
};

// Waiting times between attempts: `initial`, then multiplied by `factor` up to `max`, with a random jitter of
// up to a fifth either way.
struct Backoff {
  std::chrono::milliseconds initial{1000};
  double factor = 1.5;
  std::chrono::milliseconds max{60000};
};

// A write guard's answer for one write of a guarded batch.
struct GuardVerdict {
  // False: the stored document wins, and the write is left out.
  bool send = true;
  // Top-level fields the write goes with other values (a stamp set right): each replaces the value the
  // write gives; a field the write does not give is not added. The queue keeps the write so changed, so a
  // later attempt (after a restart too) sends the same values and is judged on them.
  Json replacedFields = Json::object();
};

// Judges a write of a guarded batch (WriteBatch::setGuarded) just before it is sent: the document as stored
// now (a snapshot that does not exist when there is none), the fields the write gives, the service's time of
// that read, and how the batch was stamped (StampClock; once a pass has judged it, the queue keeps it as
// compared with the service's time).
using WriteGuard = std::function<GuardVerdict(const DocumentSnapshot& stored, const Json& written,
                                              const QDateTime& serviceTime, const StampClock& stamped)>;

struct ClientSettings {
  QString projectId;
  QString databaseId = QStringLiteral("(default)");
  // The service host ("host:port"), reached over TLS.
  QString host = QStringLiteral("firestore.googleapis.com:443");
  // "host:port" of a local emulator, reached without TLS. Only loopback hosts are accepted.
  std::optional<QString> emulatorHost;
  // The SQLite file of the durable write queue (its own file, never the planner database). Empty: the
  // queue lives in memory only, so writes not yet accepted are lost when the client is destroyed. The file
  // is used on a worker thread of the client's own; one that cannot be opened is replaced by memory (logged).
  QString writeQueuePath;
  // Deadline of each read unless the call gives its own, and of each attempt to commit a write.
  std::chrono::milliseconds readTimeout{60000};
  std::chrono::milliseconds commitTimeout{60000};
  // Between reconnects of the listen stream and between attempts of a write that could not be delivered.
  Backoff retryBackoff;
  // A write that fails with a temporary error other than "unavailable" (the service cannot be reached), a
  // deadline included, or with an error nobody expected, is tried this many times in all. Then a deadline or
  // an unexpected error sets it aside (its task fails, it stays in the queue file for the next client); any
  // other error drops it like a permanent refusal. Either way the writes behind it go on. Attempts that
  // could not reach the service do not count (nor do they show in the attempt number of the log).
  int maxWriteAttempts = 8;
  // Told every time the service reports its own time: the commit time of an accepted write, the read time
  // of a read, and the read time of each consistent point of the listen stream (before the snapshots of
  // that point are handed out). `roundTrip` is the duration of the call (zero for the stream). On the
  // client's thread.
  std::function<void(const QDateTime& serverTime, std::chrono::milliseconds roundTrip)> onServerTime;
  // Judges the writes of guarded batches. Until there is one, a guarded batch waits in the queue (and the
  // writes behind it with it).
  WriteGuard writeGuard;

  // Settings for a project, with the emulator taken from FIRESTORE_EMULATOR_HOST when it is set.
  static ClientSettings forProject(const QString& projectId,
                                   const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment());
};

struct ReadOptions {
  // Deadline of this call; the settings' readTimeout when not given.
  std::optional<std::chrono::milliseconds> timeout;
};

using SnapshotCallback = std::function<void(const QuerySnapshot&)>;
using ErrorCallback = std::function<void(const FirestoreError&)>;

class FirestoreClient;

// Keeps a listener attached. Destroying the registration or calling remove() detaches it; no callback runs
// after that. A registration may outlive its client.
class ListenerRegistration {
 public:
  ListenerRegistration() = default;
  ~ListenerRegistration();
  ListenerRegistration(ListenerRegistration&& other) noexcept;
  ListenerRegistration& operator=(ListenerRegistration&& other) noexcept;
  ListenerRegistration(const ListenerRegistration&) = delete;
  ListenerRegistration& operator=(const ListenerRegistration&) = delete;

  void remove();
  // False after remove(), after a permanent error and once the client is gone.
  bool isActive() const;

 private:
  friend class FirestoreClient;
  struct Link;
  explicit ListenerRegistration(std::shared_ptr<Link> link);
  std::shared_ptr<Link> link_;
};

// Client of the document store (the service's v1 gRPC protocol). All calls, callbacks and completions
// happen on the thread that created the client (which needs a running Qt event loop); the gRPC threads only
// hand results over.
//
// Reads go straight to the service. Writes go through one ordered pipeline: each write or batch is stored
// in the durable write queue, then committed one after the other in the order they were made. A write that
// cannot be delivered (service unreachable, no token for now) stays first in line and is tried again after a
// back-off, so later writes never overtake it; its task completes only when the service accepted it (or,
// for a guarded batch, when its writes were accepted or left out for a stored document that wins). Any
// answer of the service ends the back-off at once. A write that keeps failing otherwise gets
// ClientSettings::maxWriteAttempts: after a deadline or an unexpected exception it is set aside (logged, its
// task failed, kept in the file for the next client), after another temporary error it is dropped. A write
// the service refuses for good (permission denied, already exists, invalid) is logged, dropped from the queue
// and fails its task. Writes still queued when
// the client is destroyed are sent by the next client on the same queue file.
//
// Listeners share one listen stream. Each snapshot reports the documents added, modified and removed since
// the previous one (the first reports every document as added). After a network failure, a restart of the
// service or an expired token the stream reconnects by itself with back-off and a fresh token, resuming
// where it left off; only a permanent error (such as permission denied) reaches the error callback, after
// which the listener is detached.
//
// Nothing the client logs holds a token, a header or document contents.
class FirestoreClient {
 public:
  // Throws FirestoreError(InvalidArgument) for an emulator host that is not a loopback address. Does no
  // disk work on the calling thread: the queue file is opened and read on the client's worker.
  FirestoreClient(ClientSettings settings, TokenSource tokenSource);
  // Cancels the calls in flight (their tasks fail with ErrorCode::Cancelled) and detaches every listener.
  ~FirestoreClient();
  FirestoreClient(const FirestoreClient&) = delete;
  FirestoreClient& operator=(const FirestoreClient&) = delete;

  const ClientSettings& settings() const;

  CollectionReference collection(const QString& path) const { return CollectionReference(path); }
  DocumentReference document(const QString& path) const { return DocumentReference(path); }

  // One document; a snapshot that does not exist when there is none.
  QCoro::Task<DocumentSnapshot> getDocument(DocumentReference document, ReadOptions options = {});
  // Several documents in one call, in the order asked.
  QCoro::Task<std::vector<DocumentSnapshot>> getDocuments(std::vector<DocumentReference> documents,
                                                          ReadOptions options = {});
  // Every document of a collection (ordered by id).
  QCoro::Task<QuerySnapshot> getCollection(CollectionReference collection, ReadOptions options = {});
  QCoro::Task<QuerySnapshot> runQuery(Query query, ReadOptions options = {});

  QCoro::Task<> set(DocumentReference document, Json data);
  QCoro::Task<> merge(DocumentReference document, Json data);
  QCoro::Task<> create(DocumentReference document, Json data);
  // At most WriteBatch::kMaxWrites writes, applied all together or not at all.
  QCoro::Task<> commit(WriteBatch batch);
  // Completes when every write made so far (and every write restored from the file) has been accepted,
  // dropped or set aside.
  QCoro::Task<> waitForPendingWrites();
  // Completes once every write made so far is kept in the durable queue file (at once for a queue in
  // memory): a write it covered survives the end of the process even when the service never saw it.
  QCoro::Task<> waitUntilStored();
  // Writes (single or batches) queued and not yet accepted (those restored from the file once ready()).
  int pendingWriteCount() const;
  // Completes once the writes left in the queue file by an earlier client are back in the queue.
  QCoro::Task<> ready();
  // Gives the client its write guard (ClientSettings::writeGuard); a guarded batch that waited for one goes.
  void setWriteGuard(WriteGuard guard);
  // Tries at once what waits out a back-off: the first queued write and the listen stream (for example when
  // the user whose token was missing signs in again).
  void resumeNow();
  // Forgets every write not accepted yet (their tasks fail with ErrorCode::Cancelled), then closes the
  // queue file and deletes it with its "-wal" and "-shm" files; the client goes on with a queue in memory.
  // Gives the names of the files deleted.
  QCoro::Task<QStringList> discardQueue();

  // Both throw FirestoreError(InvalidArgument) at once for a query or document the service would refuse.
  ListenerRegistration listen(Query query, SnapshotCallback onSnapshot, ErrorCallback onError);
  ListenerRegistration listen(DocumentReference document, SnapshotCallback onSnapshot, ErrorCallback onError);

  class Impl;

 private:
  std::shared_ptr<Impl> impl_;
};

}  // namespace tarvo::firestore
