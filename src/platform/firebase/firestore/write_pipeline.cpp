// The ordered write pipeline of the client: every write or batch is kept in the durable queue and committed
// one after the other, oldest first.

#include "platform/firebase/firestore/client_impl.h"

#include "platform/log.h"
#include "platform/run_detached.h"

namespace tarvo::firestore {

namespace {

QString describe(const WriteBatch& batch) {
  const QString first = batch.operations().front().document.path();
  if (batch.size() == 1) return first;
  return QStringLiteral("%1 and %2 more").arg(first).arg(batch.size() - 1);
}

}  // namespace

QCoro::Task<> FirestoreClient::Impl::commit(WriteBatch batch) {
  // Everything up to the first suspension runs at once, so writes join the queue in the order they are made.
  if (batch.isEmpty()) co_return;
  if (batch.size() > WriteBatch::kMaxWrites) {
    throw FirestoreError(
        ErrorCode::InvalidArgument,
        QStringLiteral("a batch holds at most %1 writes, not %2").arg(WriteBatch::kMaxWrites).arg(batch.size()));
  }
  detail::v1::CommitRequest request;
  for (const WriteOperation& operation : batch.operations()) {
    detail::encodeWrite(database_, operation, request.add_writes());
  }
  std::string writes;
  request.SerializeToString(&writes);
  const QString description = describe(batch);
  auto outcome = std::make_shared<detail::Outcome<std::monostate>>();
  writeQueue_.push_back(QueuedCommit{0, writes, description, 0, outcome, false, batch.isGuarded(), batch.stampClock()});
  Impl* self = this;
  queueStore_.append(
      database_.databaseName(), std::move(writes), description, batch.isGuarded(), batch.stampClock(),
      [self, outcome](qint64 sequence, std::exception_ptr error) { self->onStored(outcome, sequence, error); });
  co_await *outcome;
}

void FirestoreClient::Impl::onStored(const std::shared_ptr<detail::Outcome<std::monostate>>& outcome, qint64 sequence,
                                     std::exception_ptr error) {
  for (auto it = writeQueue_.begin(); it != writeQueue_.end(); ++it) {
    if (it->outcome != outcome) continue;
    if (error) {
      // Not even the file took it (disk full, ...): it cannot be promised to survive, so it is refused.
      logLine(QStringLiteral("Firestore: write refused, the write queue file could not store it: ") + it->description);
      QueuedCommit refused = std::move(*it);
      writeQueue_.erase(it);
      refused.outcome->fail(error);
      return;
    }
    it->sequence = sequence;
    it->stored = true;
    pumpWrites();
    return;
  }
}

void FirestoreClient::Impl::onQueueLoaded(std::vector<detail::WriteQueueStore::Row> rows) {
  // A file discarded meanwhile holds nothing any more.
  if (queueGeneration_ != 0) rows.clear();
  // The file's writes are older than any made by this client, so they go first.
  std::deque<QueuedCommit> restored;
  for (auto& row : rows) {
    restored.push_back(QueuedCommit{row.sequence, std::move(row.writes), row.description, 0, nullptr, true, row.guarded,
                                    std::move(row.stampClock)});
  }
  if (!restored.empty()) logLine(QStringLiteral("Firestore: %1 queued writes restored").arg(restored.size()));
  for (auto& queued : writeQueue_) restored.push_back(std::move(queued));
  writeQueue_ = std::move(restored);
  queueLoaded_ = true;
  auto waiters = std::exchange(readyWaiters_, {});
  for (auto& waiter : waiters) waiter->resolve(std::monostate{});
  pumpWrites();
}

QCoro::Task<> FirestoreClient::Impl::ready() {
  if (queueLoaded_) co_return;
  auto outcome = std::make_shared<detail::Outcome<std::monostate>>();
  readyWaiters_.push_back(outcome);
  co_await *outcome;
}

QCoro::Task<> FirestoreClient::Impl::waitForPendingWrites() {
  if (!queueLoaded_) {
    auto alive = alive_;
    QCoro::Task<> loaded = ready();
    co_await loaded;
    if (!*alive) co_return;
  }
  if (writeQueue_.empty()) co_return;
  auto outcome = std::make_shared<detail::Outcome<std::monostate>>();
  drainWaiters_.push_back(outcome);
  co_await *outcome;
}

QCoro::Task<> FirestoreClient::Impl::waitUntilStored() {
  auto outcome = std::make_shared<detail::Outcome<std::monostate>>();
  queueStore_.barrier([outcome] { outcome->resolve(std::monostate{}); });
  co_await *outcome;
}

void FirestoreClient::Impl::pumpWrites() {
  if (!queueLoaded_ || sendingWrite_ || writeQueue_.empty() || writeRetryTimer_.isActive()) return;
  if (!writeQueue_.front().stored) return;  // goes once the file holds it
  if (writeQueue_.front().guarded && !settings_.writeGuard) return;  // goes once there is a guard to judge it
  sendingWrite_ = true;
  runDetached(sendHeadCommit(), QStringLiteral("Firestore write pipeline"));
}

void FirestoreClient::Impl::setWriteGuard(WriteGuard guard) {
  settings_.writeGuard = std::move(guard);
  pumpWrites();
}

void FirestoreClient::Impl::noteReachable() {
  ++successCount_;
  resumeNow();
}

void FirestoreClient::Impl::resumeNow() {
  if (writeRetryTimer_.isActive()) {
    writeRetryTimer_.stop();
    writeBackoff_ = settings_.retryBackoff.initial;
    pumpWrites();
  }
  if (streamState_ == StreamState::WaitingToRetry && streamRetryTimer_.isActive()) {
    streamRetryTimer_.stop();
    streamState_ = StreamState::Idle;
    ensureStream();
  }
}

QCoro::Task<> FirestoreClient::Impl::sendHeadCommit() {
  auto alive = alive_;
  QueuedCommit& head = writeQueue_.front();
  detail::v1::CommitRequest request;
  if (!request.ParseFromString(head.writes)) {
    logLine(QStringLiteral("Firestore: unreadable queued write dropped: ") + head.description);
    sendingWrite_ = false;
    finishHead(std::make_exception_ptr(
        FirestoreError(ErrorCode::DataLoss, QStringLiteral("the queued write could not be read back"))));
    if (*alive) pumpWrites();
    co_return;
  }
  request.set_database(database_.databaseName());

  const quint64 successesAtSend = successCount_;
  const quint64 generation = queueGeneration_;
  const bool guarded = head.guarded;
  const qint64 sequence = head.sequence;
  const StampClock stamped = head.stampClock;
  // A guarded batch's own conditions (a create's), whose failure is an answer about the batch itself.
  bool ownConditions = false;
  for (const auto& write : request.writes()) ownConditions |= write.has_current_document();
  QStringList leftOut;
  std::exception_ptr error;
  ErrorCode code = ErrorCode::Unknown;
  bool unexpected = false;
  try {
    if (guarded) {
      QCoro::Task<> guard = guardWrites(request, leftOut, sequence, stamped);
      co_await guard;
    }
    // Nothing to send when the guard left every write out.
    if (request.writes_size() > 0) {
      const auto sent = Clock::now();
      auto task = callUnary<detail::v1::CommitRequest, detail::v1::CommitResponse>(
          std::move(request), settings_.commitTimeout,
          [](auto* async, auto* context, auto* req, auto* resp, auto done) {
            async->Commit(context, req, resp, std::move(done));
          });
      const detail::v1::CommitResponse response = co_await task;
      if (*alive && response.has_commit_time()) {
        noteServerTime(response.commit_time(),
                       std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - sent));
      }
    }
  } catch (const FirestoreError& e) {
    error = std::current_exception();
    code = e.code();
  } catch (...) {
    // Neither the service nor a missing token said no: something this client did not expect.
    error = std::current_exception();
    unexpected = true;
  }
  if (!*alive) co_return;  // closed: the write stays in the queue file for the next client
  // Discarded meanwhile, with the queue: nothing of it is left to finish.
  if (generation != queueGeneration_) co_return;
  sendingWrite_ = false;

  if (!error) {
    for (const QString& path : leftOut) {
      logLine(QStringLiteral("Firestore: write left out, the stored document wins: ") + path);
    }
    writeBackoff_ = settings_.retryBackoff.initial;
    finishHead(nullptr);
    if (*alive) pumpWrites();
    co_return;
  }
  // The service cannot be reached (or no token can be had for now): the write waits as long as it takes,
  // and such attempts do not count. Other temporary failures, a deadline and errors nobody expected get a
  // bounded number of attempts; a permanent refusal ends it at once.
  const bool unreachable = !unexpected && code == ErrorCode::Unavailable;
  // A document of a guarded batch changed between its read and the commit (or appeared): it is read and
  // judged again at once.
  const bool changedMeanwhile = guarded && !unexpected && !ownConditions &&
                                (code == ErrorCode::FailedPrecondition || code == ErrorCode::AlreadyExists);
  const bool temporary = unexpected || !isPermanent(code) || changedMeanwhile;
  const int attempts = unreachable ? writeQueue_.front().attempts : ++writeQueue_.front().attempts;
  if (changedMeanwhile && attempts < settings_.maxWriteAttempts) {
    writeBackoff_ = settings_.retryBackoff.initial;
    pumpWrites();
    co_return;
  }
  if (unreachable || (temporary && attempts < settings_.maxWriteAttempts)) {
    if (successCount_ != successesAtSend) {
      // The service answered another call after this one was sent: it is reachable, so no back-off.
      writeBackoff_ = settings_.retryBackoff.initial;
      pumpWrites();
      co_return;
    }
    writeRetryTimer_.start(nextBackoff(writeBackoff_));
    co_return;
  }
  const QString codeName = unexpected ? QStringLiteral("unexpected") : FirestoreError::codeName(code);
  writeBackoff_ = settings_.retryBackoff.initial;
  if (unexpected || code == ErrorCode::DeadlineExceeded) {
    // Perhaps never seen by the service, perhaps applied: kept in the queue file, so the next client tries
    // it again; the writes behind it go on now.
    logLine(QStringLiteral("Firestore: write set aside after error %1 (attempt %2): %3")
                .arg(codeName)
                .arg(attempts)
                .arg(writeQueue_.front().description));
    finishHead(error, true);
  } else {
    logLine(QStringLiteral("Firestore: write dropped after error %1 (attempt %2): %3")
                .arg(codeName)
                .arg(attempts)
                .arg(writeQueue_.front().description));
    finishHead(error);
  }
  if (*alive) pumpWrites();
}

QCoro::Task<> FirestoreClient::Impl::guardWrites(detail::v1::CommitRequest& request, QStringList& leftOut,
                                                 qint64 sequence, StampClock stamped) {
  auto alive = alive_;
  const quint64 generation = queueGeneration_;
  leftOut.clear();
  // The commit as the queue keeps it, for values the guard replaces (its writes have the indices the
  // request's have until the loop below takes some out, from the last one down).
  detail::v1::CommitRequest kept = request;
  std::vector<DocumentReference> documents;
  for (const auto& write : request.writes()) {
    documents.push_back(write.has_update() ? database_.referenceFromName(write.update().name()) : DocumentReference());
  }
  std::vector<DocumentReference> toRead;
  for (const DocumentReference& document : documents) {
    if (document.isValid()) toRead.push_back(document);
  }
  QDateTime serviceTime = QDateTime::currentDateTimeUtc();
  QCoro::Task<std::vector<DocumentSnapshot>> read = getDocuments(toRead, ReadOptions{}, &serviceTime);
  const std::vector<DocumentSnapshot> stored = co_await read;
  if (!*alive) throw FirestoreError(ErrorCode::Cancelled, QStringLiteral("the client was closed"));
  std::map<QString, DocumentSnapshot> byPath;
  for (const DocumentSnapshot& s : stored) byPath.insert_or_assign(s.reference().path(), s);
  // The condition goes on the first write of each document: a later one of the same commit meets the
  // document as that first write left it.
  std::map<QString, int> firstWrite;
  for (int i = 0; i < request.writes_size(); ++i) {
    if (documents[static_cast<std::size_t>(i)].isValid()) firstWrite.try_emplace(documents[std::size_t(i)].path(), i);
  }

  bool replaced = false;
  auto* writes = request.mutable_writes();
  for (int i = writes->size() - 1; i >= 0; --i) {
    detail::v1::Write* write = writes->Mutable(i);
    // A delete or a write with its own condition goes as it is.
    if (!documents[static_cast<std::size_t>(i)].isValid() || write->has_current_document()) continue;
    const DocumentSnapshot& now = byPath.at(documents[static_cast<std::size_t>(i)].path());
    const bool first = firstWrite.at(now.reference().path()) == i;
    const GuardVerdict verdict =
        settings_.writeGuard
            ? settings_.writeGuard(now, detail::decodeFields(write->update().fields()), serviceTime, stamped)
            : GuardVerdict{};
    if (!verdict.send) {
      leftOut.prepend(now.reference().path());
      writes->DeleteSubrange(i, 1);
      continue;
    }
    for (const auto& [key, value] : verdict.replacedFields.items()) {
      auto* fields = write->mutable_update()->mutable_fields();
      if (!fields->contains(key)) continue;
      detail::encodeValue(value, &(*fields)[key]);
      detail::encodeValue(value, &(*kept.mutable_writes(i)->mutable_update()->mutable_fields())[key]);
      replaced = true;
    }
    if (!first) continue;
    if (const std::optional<Timestamp> updated = now.updateTime(); now.exists() && updated) {
      auto* time = write->mutable_current_document()->mutable_update_time();
      time->set_seconds(updated->seconds);
      time->set_nanos(updated->nanos);
    } else {
      write->mutable_current_document()->set_exists(false);
    }
  }
  if ((!replaced && !stamped.unverified) || generation != queueGeneration_ || writeQueue_.empty() ||
      writeQueue_.front().sequence != sequence) {
    co_return;
  }
  kept.clear_database();
  std::string writesKept;
  kept.SerializeToString(&writesKept);
  writeQueue_.front().writes = writesKept;
  writeQueue_.front().stampClock.unverified = false;
  if (writeQueue_.front().stored) queueStore_.replaceWrites(sequence, std::move(writesKept));
}

QCoro::Task<QStringList> FirestoreClient::Impl::discardQueue() {
  ++queueGeneration_;
  writeRetryTimer_.stop();
  writeBackoff_ = settings_.retryBackoff.initial;
  sendingWrite_ = false;
  std::deque<QueuedCommit> dropped = std::exchange(writeQueue_, {});
  std::vector<std::shared_ptr<detail::Outcome<std::monostate>>> drained = std::exchange(drainWaiters_, {});
  auto discarded = std::make_shared<detail::Outcome<QStringList>>();
  queueStore_.discard([discarded](QStringList removed) { discarded->resolve(std::move(removed)); });
  const QStringList removed = co_await *discarded;
  // The writers hear of it once the files are gone; resuming them may even destroy the client, so nothing
  // of `this` from here on.
  const auto cancelled =
      std::make_exception_ptr(FirestoreError(ErrorCode::Cancelled, QStringLiteral("the write queue was discarded")));
  for (auto& commit : dropped) {
    if (commit.outcome) commit.outcome->fail(cancelled);
  }
  for (auto& waiter : drained) waiter->resolve(std::monostate{});
  co_return removed;
}

void FirestoreClient::Impl::finishHead(std::exception_ptr error, bool keepInFile) {
  QueuedCommit head = std::move(writeQueue_.front());
  writeQueue_.pop_front();
  if (keepInFile) {
    queueStore_.setAside(head.sequence);
  } else {
    queueStore_.remove(head.sequence);
  }
  // Resuming the writer may run arbitrary code, even destroy the client: nothing of `this` after it.
  const bool drained = writeQueue_.empty();
  std::vector<std::shared_ptr<detail::Outcome<std::monostate>>> waiters;
  if (drained) waiters.swap(drainWaiters_);
  if (head.outcome) {
    if (error) {
      head.outcome->fail(error);
    } else {
      head.outcome->resolve(std::monostate{});
    }
  }
  for (auto& waiter : waiters) waiter->resolve(std::monostate{});
}

}  // namespace tarvo::firestore
