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
  const qint64 sequence = queueStore_.append(database_.databaseName(), writes, description);
  auto outcome = std::make_shared<detail::Outcome<std::monostate>>();
  writeQueue_.push_back(QueuedCommit{sequence, std::move(writes), description, 0, outcome});
  pumpWrites();
  co_await *outcome;
}

QCoro::Task<> FirestoreClient::Impl::waitForPendingWrites() {
  if (writeQueue_.empty()) co_return;
  auto outcome = std::make_shared<detail::Outcome<std::monostate>>();
  drainWaiters_.push_back(outcome);
  co_await *outcome;
}

void FirestoreClient::Impl::pumpWrites() {
  if (sendingWrite_ || writeQueue_.empty() || writeRetryTimer_.isActive()) return;
  sendingWrite_ = true;
  runDetached(sendHeadCommit(), QStringLiteral("Firestore write pipeline"));
}

void FirestoreClient::Impl::noteReachable() {
  if (!writeRetryTimer_.isActive()) return;
  writeRetryTimer_.stop();
  writeBackoff_ = settings_.retryBackoff.initial;
  pumpWrites();
}

QCoro::Task<> FirestoreClient::Impl::sendHeadCommit() {
  auto alive = alive_;
  QueuedCommit& head = writeQueue_.front();
  head.attempts += 1;
  const int attempts = head.attempts;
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

  std::exception_ptr error;
  ErrorCode code = ErrorCode::Unknown;
  try {
    auto task = callUnary<detail::v1::CommitRequest, detail::v1::CommitResponse>(
        std::move(request), settings_.commitTimeout, [](auto* async, auto* context, auto* req, auto* resp, auto done) {
          async->Commit(context, req, resp, std::move(done));
        });
    co_await task;
  } catch (const FirestoreError& e) {
    error = std::current_exception();
    code = e.code();
  } catch (const std::exception&) {
    // No token could be had (the token source failed, e.g. without a network): like an unreachable service.
    error = std::current_exception();
    code = ErrorCode::Unavailable;
  }
  if (!*alive) co_return;  // closed: the write stays in the queue file for the next client
  sendingWrite_ = false;

  if (!error) {
    writeBackoff_ = settings_.retryBackoff.initial;
    finishHead(nullptr);
    if (*alive) pumpWrites();
    co_return;
  }
  const bool unreachable = code == ErrorCode::Unavailable || code == ErrorCode::DeadlineExceeded;
  if (!isPermanent(code) && (unreachable || attempts < settings_.maxWriteAttempts)) {
    writeRetryTimer_.start(nextBackoff(writeBackoff_));
    co_return;
  }
  logLine(QStringLiteral("Firestore: write dropped after error %1 (attempt %2): %3")
              .arg(FirestoreError::codeName(code))
              .arg(attempts)
              .arg(writeQueue_.front().description));
  writeBackoff_ = settings_.retryBackoff.initial;
  finishHead(error);
  if (*alive) pumpWrites();
}

void FirestoreClient::Impl::finishHead(std::exception_ptr error) {
  QueuedCommit head = std::move(writeQueue_.front());
  writeQueue_.pop_front();
  try {
    queueStore_.remove(head.sequence);
  } catch (const std::exception&) {
    // The row stays in the file and goes out again with the next client; merges repeat harmlessly.
    logLine(QStringLiteral("Firestore: the write queue file could not be updated: ") + head.description);
  }
  auto alive = alive_;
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
