#pragma once

// The client's internals, shared by its source files. Nothing outside this folder includes it.

#include "platform/firebase/firestore/firestore_client.h"
#include "platform/firebase/firestore/grpc_bridge.h"
#include "platform/firebase/firestore/proto_codec.h"
#include "platform/firebase/firestore/write_queue_store.h"

#include <QCoreApplication>
#include <QObject>
#include <QTimer>

#include <deque>
#include <map>
#include <unordered_map>
#include <variant>

namespace tarvo::firestore {

struct ListenerRegistration::Link {
  std::weak_ptr<FirestoreClient::Impl> impl;
  quint64 listenerId = 0;
};

class FirestoreClient::Impl final : public QObject {
 public:
  Impl(ClientSettings settings, TokenSource tokenSource);
  ~Impl() override;

  const ClientSettings& settings() const { return settings_; }

  // Reads.
  QCoro::Task<DocumentSnapshot> getDocument(DocumentReference document, ReadOptions options);
  // `readTime`, when given, receives the service's time of the read.
  QCoro::Task<std::vector<DocumentSnapshot>> getDocuments(std::vector<DocumentReference> documents,
                                                          ReadOptions options, QDateTime* readTime = nullptr);
  QCoro::Task<QuerySnapshot> runQuery(Query query, ReadOptions options);

  // Writes.
  QCoro::Task<> commit(WriteBatch batch);
  QCoro::Task<> waitForPendingWrites();
  QCoro::Task<> waitUntilStored();
  int pendingWriteCount() const { return static_cast<int>(writeQueue_.size()); }
  QCoro::Task<> ready();
  void resumeNow();
  void setWriteGuard(WriteGuard guard);
  QCoro::Task<QStringList> discardQueue();

  // Listeners.
  quint64 addListener(bool isDocument, DocumentReference document, Query query, SnapshotCallback onSnapshot,
                      ErrorCallback onError);
  void removeListener(quint64 listenerId);
  bool hasListener(quint64 listenerId) const { return listeners_.count(listenerId) != 0; }

 private:
  using Clock = std::chrono::steady_clock;

  // --- calls ---------------------------------------------------------------------------------------
  QCoro::Task<std::optional<QString>> fetchToken(bool forceRefresh);
  void prepareContext(grpc::ClientContext& context, const std::optional<QString>& token,
                      std::chrono::milliseconds timeout) const;
  std::chrono::milliseconds readTimeout(const ReadOptions& options) const {
    return options.timeout.value_or(settings_.readTimeout);
  }
  quint64 registerCall(std::function<void()> cancel, std::function<void(std::exception_ptr)> fail);
  void unregisterCall(quint64 id) { calls_.erase(id); }
  std::chrono::milliseconds nextBackoff(std::chrono::milliseconds& current) const;
  // Hands a time the service reported to ClientSettings::onServerTime.
  void noteServerTime(const google::protobuf::Timestamp& time, std::chrono::milliseconds roundTrip) const;

  template <typename Req, typename Resp, typename Start>
  QCoro::Task<Resp> callUnary(Req request, std::chrono::milliseconds timeout, Start start);
  template <typename Req, typename Resp, typename Start>
  QCoro::Task<std::vector<Resp>> callServerStream(Req request, std::chrono::milliseconds timeout, Start start);

  // --- write pipeline ------------------------------------------------------------------------------
  struct QueuedCommit {
    qint64 sequence = 0;  // in the queue file; 0 until stored there
    std::string writes;   // serialized CommitRequest holding only the writes
    QString description;  // document paths, for log lines
    int attempts = 0;
    std::shared_ptr<detail::Outcome<std::monostate>> outcome;  // none for writes restored from the file
    bool stored = false;                                       // the queue file holds it; only then is it sent
    bool guarded = false;                                      // WriteBatch::setGuarded
    StampClock stampClock;                                     // WriteBatch::stampClock
  };
  void onQueueLoaded(std::vector<detail::WriteQueueStore::Row> rows);
  void onStored(const std::shared_ptr<detail::Outcome<std::monostate>>& outcome, qint64 sequence,
                std::exception_ptr error);
  void pumpWrites();
  // The service answered something: a write waiting out its back-off goes at once, and a write whose
  // failure arrives after this success is tried again at once.
  void noteReachable();
  QCoro::Task<> sendHeadCommit();
  // Readies the writes of a guarded batch to go now: reads their documents, takes out those the write guard
  // refuses (their paths into `leftOut`), gives the others the values the guard replaced and puts them on
  // the condition that their documents are still as read. When the guard replaced values, the queued
  // commit `sequence` (as the queue keeps it, without the conditions) takes them too; and one whose clock was
  // unverified is kept as compared from then on.
  QCoro::Task<> guardWrites(detail::v1::CommitRequest& request, QStringList& leftOut, qint64 sequence,
                            StampClock stamped);
  // Takes the first write out of the queue and completes its task; `keepInFile` leaves it in the queue
  // file for the next client (set aside).
  void finishHead(std::exception_ptr error, bool keepInFile = false);

  // --- listen stream -------------------------------------------------------------------------------
  struct Listener {
    quint64 id = 0;
    bool isDocument = false;
    DocumentReference document;
    Query query;
    SnapshotCallback onSnapshot;
    ErrorCallback onError;
    qint32 targetId = 0;      // id on the current stream, 0 while not added
    std::string resumeToken;  // of the last delivered snapshot
    std::string pendingResumeToken;
    bool resumedAdd = false;                      // the current add carried a resume token
    bool current = false;                         // the service marked the target current since the add
    bool delivered = false;                       // the first snapshot went out
    std::map<QString, DocumentSnapshot> view;     // as last delivered
    std::map<QString, DocumentSnapshot> pending;  // the service's view being received
  };
  enum class StreamState { Idle, Connecting, Open, WaitingToRetry };

  void ensureStream();
  QCoro::Task<> openStream(quint64 generation);
  void closeStream();
  void addTarget(Listener& listener, bool useResumeToken);
  void sendRemoveTarget(qint32 targetId);
  void onListenResponse(quint64 generation, const detail::v1::ListenResponse& response);
  void onListenReadEnded(quint64 generation);
  void onListenDone(quint64 generation, const grpc::Status& status);
  void handleTargetChange(const detail::v1::TargetChange& change,
                          std::vector<std::pair<quint64, FirestoreError>>& failures);
  void restartTarget(Listener& listener);
  // Detaches the listeners and hands each its error; stops early once the client is gone.
  void failListeners(std::vector<std::pair<quint64, FirestoreError>> failures);
  void raiseSnapshots();
  Listener* listenerForTarget(qint32 targetId);
  QuerySnapshot snapshotFor(Listener& listener, const std::map<QString, DocumentSnapshot>& next);

  ClientSettings settings_;
  TokenSource tokenSource_;
  detail::DatabasePath database_;
  std::shared_ptr<grpc::Channel> channel_;
  std::unique_ptr<detail::v1::Firestore::Stub> stub_;
  std::shared_ptr<detail::Mailbox> mailbox_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);

  struct InFlight {
    std::function<void()> cancel;
    std::function<void(std::exception_ptr)> fail;
  };
  std::unordered_map<quint64, InFlight> calls_;
  quint64 nextCallId_ = 1;

  detail::WriteQueueStore queueStore_;
  bool queueLoaded_ = false;
  std::vector<std::shared_ptr<detail::Outcome<std::monostate>>> readyWaiters_;
  std::deque<QueuedCommit> writeQueue_;
  bool sendingWrite_ = false;
  // Grows with every discardQueue: a send or a load of the file started before it has nothing left to do.
  quint64 queueGeneration_ = 0;
  QTimer writeRetryTimer_;
  std::chrono::milliseconds writeBackoff_;
  // Answers of the service received so far; only grows. A failed commit sent before the latest one goes
  // again at once.
  quint64 successCount_ = 0;
  std::vector<std::shared_ptr<detail::Outcome<std::monostate>>> drainWaiters_;

  std::map<quint64, Listener> listeners_;
  std::unordered_map<qint32, quint64> targets_;  // target id on the stream -> listener
  quint64 nextListenerId_ = 1;
  qint32 nextTargetId_ = 2;
  StreamState streamState_ = StreamState::Idle;
  quint64 streamGeneration_ = 0;
  std::shared_ptr<detail::ListenCall> listenCall_;
  QTimer streamRetryTimer_;
  std::chrono::milliseconds streamBackoff_;
  bool streamForceRefresh_ = false;
};

FirestoreError errorFromStatus(const grpc::Status& status);
bool isPermanent(ErrorCode code);

template <typename Req, typename Resp, typename Start>
QCoro::Task<Resp> FirestoreClient::Impl::callUnary(Req request, std::chrono::milliseconds timeout, Start start) {
  auto alive = alive_;
  for (int attempt = 0;; ++attempt) {
    QCoro::Task<std::optional<QString>> tokenTask = fetchToken(attempt > 0);
    std::optional<QString> token = co_await tokenTask;  // throws once the client is closed
    auto call = std::make_shared<detail::UnaryCall<Req, Resp>>();
    call->request = request;
    prepareContext(call->context, token, timeout);
    auto outcome = std::make_shared<detail::Outcome<grpc::Status>>();
    const quint64 id =
        registerCall([call] { call->context.TryCancel(); }, [outcome](std::exception_ptr e) { outcome->fail(e); });
    auto mailbox = mailbox_;
    Impl* self = this;
    start(stub_->async(), &call->context, &call->request, &call->response,
          [call, outcome, mailbox, id, self](grpc::Status status) mutable {
            mailbox->post([outcome, status, id, self] {
              self->unregisterCall(id);
              outcome->resolve(status);
            });
            detail::releaseOnAppThread(std::move(call));
          });
    grpc::Status status = co_await *outcome;
    if (status.ok()) {
      noteReachable();
      co_return std::move(call->response);
    }
    if (status.error_code() == grpc::StatusCode::UNAUTHENTICATED && attempt == 0 && *alive && tokenSource_) continue;
    throw errorFromStatus(status);
  }
}

template <typename Req, typename Resp, typename Start>
QCoro::Task<std::vector<Resp>> FirestoreClient::Impl::callServerStream(Req request, std::chrono::milliseconds timeout,
                                                                       Start start) {
  auto alive = alive_;
  for (int attempt = 0;; ++attempt) {
    QCoro::Task<std::optional<QString>> tokenTask = fetchToken(attempt > 0);
    std::optional<QString> token = co_await tokenTask;
    using Result = std::pair<grpc::Status, std::vector<Resp>>;
    auto outcome = std::make_shared<detail::Outcome<Result>>();
    auto mailbox = mailbox_;
    Impl* self = this;
    auto idHolder = std::make_shared<quint64>(0);
    auto* reader = new detail::CollectingReader<Req, Resp>(
        request, [outcome, mailbox, idHolder, self](grpc::Status status, std::vector<Resp> items) {
          mailbox->post([outcome, idHolder, self, status, items = std::move(items)]() mutable {
            self->unregisterCall(*idHolder);
            outcome->resolve(Result{status, std::move(items)});
          });
        });
    prepareContext(*reader->context(), token, timeout);
    auto cancelHandle = reader->cancelHandle();
    *idHolder = registerCall([cancelHandle] { cancelHandle->TryCancel(); },
                             [outcome](std::exception_ptr e) { outcome->fail(e); });
    start(stub_->async(), reader->context(), reader->request(), reader);
    reader->start();
    Result result = co_await *outcome;
    if (result.first.ok()) {
      noteReachable();
      co_return std::move(result.second);
    }
    if (result.first.error_code() == grpc::StatusCode::UNAUTHENTICATED && attempt == 0 && *alive && tokenSource_) {
      continue;
    }
    throw errorFromStatus(result.first);
  }
}

}  // namespace tarvo::firestore
