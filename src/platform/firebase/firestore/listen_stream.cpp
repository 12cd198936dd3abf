// The listen stream of the client: every listener is one target on one shared stream. The stream
// reconnects by itself after failures, re-adding each target with the resume token of its last delivered
// snapshot; each listener keeps the documents it last delivered, so what it receives after a reconnect is
// exactly the difference to that.

#include "platform/firebase/firestore/client_impl.h"

#include "platform/log.h"
#include "platform/run_detached.h"
#include "platform/runtime/error_hook.h"

#include <algorithm>

namespace tarvo::firestore {

namespace v1 = detail::v1;

// Checks come before registration, so a call that throws leaves no listener and no stream behind.
// The first snapshot arrives later through raiseSnapshots, once the service has sent the whole
// result.
quint64 FirestoreClient::Impl::addListener(bool isDocument, DocumentReference document, Query query,
                                           SnapshotCallback onSnapshot, ErrorCallback onError) {
  if (isDocument) {
    if (!document.isValid())
      throw FirestoreError(ErrorCode::InvalidArgument, QStringLiteral("no document to listen to"));
  } else {
    v1::StructuredQuery probe;
    detail::encodeQuery(query, &probe);  // refuses what the service would refuse, before anything starts
  }
  const quint64 id = nextListenerId_++;
  Listener& listener = listeners_[id];
  listener.id = id;
  listener.isDocument = isDocument;
  listener.document = std::move(document);
  listener.query = std::move(query);
  listener.onSnapshot = std::move(onSnapshot);
  listener.onError = std::move(onError);
  // An open stream takes the new target at once, with no token to resume from. In the other states
  // the listener just waits in listeners_, as openStream adds every registered one when it
  // succeeds.
  if (streamState_ == StreamState::Open) {
    addTarget(listener, false);
  } else {
    ensureStream();
  }
  return id;
}

void FirestoreClient::Impl::removeListener(quint64 listenerId) {
  auto it = listeners_.find(listenerId);
  if (it == listeners_.end()) return;
  // Read before the erase destroys the entry. 0 means that the listener has no target on the
  // stream, so there is nothing to take back.
  const qint32 targetId = it->second.targetId;
  listeners_.erase(it);
  if (targetId != 0) {
    targets_.erase(targetId);
    if (streamState_ == StreamState::Open) sendRemoveTarget(targetId);
  }
  if (listeners_.empty()) closeStream();
}

// Starts a stream only from Idle, so listeners added while one is connecting or waiting to retry
// do not start a second. The new generation number marks everything that belongs to this attempt.
void FirestoreClient::Impl::ensureStream() {
  if (listeners_.empty() || streamState_ != StreamState::Idle) return;
  streamState_ = StreamState::Connecting;
  const quint64 generation = ++streamGeneration_;
  runDetached(openStream(generation), QStringLiteral("Firestore listen stream"));
}

QCoro::Task<> FirestoreClient::Impl::openStream(quint64 generation) {
  auto alive = alive_;
  // Takes the flag and clears it, so one rejected token forces one refresh and not one on each
  // later reconnect.
  const bool force = std::exchange(streamForceRefresh_, false);
  std::optional<QString> token;
  bool tokenFailed = false;
  try {
    QCoro::Task<std::optional<QString>> task = fetchToken(force);
    token = co_await task;
  } catch (const std::exception&) {
    tokenFailed = true;
  }
  // During the wait the client may have gone, or the stream may have been closed or started anew.
  // alive is a local copy and must be tested first, since the other operands read members of this
  // object.
  if (!*alive || generation != streamGeneration_ || streamState_ != StreamState::Connecting) co_return;
  if (listeners_.empty()) {
    streamState_ = StreamState::Idle;
    co_return;
  }
  if (tokenFailed) {
    // The token could not be had (for example no network to refresh it): try again later.
    logLine(QStringLiteral("Firestore: listen stream waits for a token"));
    streamState_ = StreamState::WaitingToRetry;
    streamRetryTimer_.start(nextBackoff(streamBackoff_));
    co_return;
  }

  auto mailbox = mailbox_;
  Impl* self = this;
  // These run on gRPC threads, so they only post and never touch the client through self. The
  // mailbox drops posts once closed, and the generation lets the handlers ignore posts from a
  // stream that has been replaced.
  detail::ListenCall::Callbacks callbacks{
      [mailbox, self, generation](v1::ListenResponse response) {
        mailbox->post(
            [self, generation, response = std::move(response)] { self->onListenResponse(generation, response); });
      },
      [mailbox, self, generation] { mailbox->post([self, generation] { self->onListenReadEnded(generation); }); },
      [mailbox, self, generation](grpc::Status status) {
        mailbox->post([self, generation, status] { self->onListenDone(generation, status); });
      }};
  // May hold token by reference because ListenCall::start calls it before returning and does not
  // keep it.
  auto prepare = [this, &token](grpc::ClientContext& context) {
    prepareContext(context, token, std::chrono::milliseconds(0));
  };
  listenCall_ = detail::ListenCall::start(stub_.get(), prepare, std::move(callbacks));
  streamState_ = StreamState::Open;
  targets_.clear();
  for (auto& [id, listener] : listeners_) addTarget(listener, true);
}

// Raising the generation after finish() makes the ended call's final status arrive as stale, so
// onListenDone does not schedule a reconnect for it.
void FirestoreClient::Impl::closeStream() {
  if (listenCall_) listenCall_->finish();
  listenCall_.reset();
  ++streamGeneration_;
  streamState_ = StreamState::Idle;
  streamRetryTimer_.stop();
  targets_.clear();
}

// Begins a new round for the listener: view keeps what was delivered, while pending collects what
// the service sends now. The stream must have a call, as the request goes straight to listenCall_.
void FirestoreClient::Impl::addTarget(Listener& listener, bool useResumeToken) {
  // Each add gets a fresh number, even for the same listener, so responses still on their way for
  // an earlier target find no entry in targets_.
  const qint32 targetId = nextTargetId_++;
  listener.targetId = targetId;
  listener.current = false;
  listener.pendingResumeToken.clear();
  targets_[targetId] = listener.id;

  v1::ListenRequest request;
  request.set_database(database_.databaseName());
  v1::Target* target = request.mutable_add_target();
  target->set_target_id(targetId);
  if (listener.isDocument) {
    target->mutable_documents()->add_documents(database_.documentName(listener.document));
  } else {
    v1::Target::QueryTarget* query = target->mutable_query();
    query->set_parent(detail::queryParent(database_, listener.query));
    detail::encodeQuery(listener.query, query->mutable_structured_query());
  }
  if (useResumeToken && !listener.resumeToken.empty()) {
    // The service sends what changed since the token, on top of what was delivered.
    target->set_resume_token(listener.resumeToken);
    listener.resumedAdd = true;
    // Starting from the delivered documents makes the changes add up: with a and b in view, a
    // resumed stream that sends only c leads to a, b, c and one Added change.
    listener.pending = listener.view;
  } else {
    // The service sends the whole result; whatever it leaves out is gone.
    listener.resumedAdd = false;
    // view is left alone, so the next snapshot is still a difference: if a and b were delivered
    // and the service now sends a and c, b is reported as Removed and c as Added.
    listener.pending.clear();
  }
  listenCall_->send(std::move(request));
}

void FirestoreClient::Impl::sendRemoveTarget(qint32 targetId) {
  if (!listenCall_) return;
  v1::ListenRequest request;
  request.set_database(database_.databaseName());
  request.set_remove_target(targetId);
  listenCall_->send(std::move(request));
}

// Gives null for a target that was removed or replaced, which is normal while responses are under
// way; callers skip it.
FirestoreClient::Impl::Listener* FirestoreClient::Impl::listenerForTarget(qint32 targetId) {
  auto t = targets_.find(targetId);
  if (t == targets_.end()) return nullptr;
  auto l = listeners_.find(t->second);
  return l == listeners_.end() ? nullptr : &l->second;
}

// Changes only gather in each listener's pending map here. Callbacks run from raiseSnapshots at a
// consistent point, or from failListeners at the end.
void FirestoreClient::Impl::onListenResponse(quint64 generation, const v1::ListenResponse& response) {
  if (generation != streamGeneration_ || streamState_ != StreamState::Open) return;
  noteReachable();
  // Filled by handleTargetChange and reported only after it returns, because failListeners erases
  // listeners and runs callbacks while that method is still looping over targets.
  std::vector<std::pair<quint64, FirestoreError>> failures;

  switch (response.response_type_case()) {
    case v1::ListenResponse::kTargetChange: handleTargetChange(response.target_change(), failures); break;
    case v1::ListenResponse::kDocumentChange: {
      const v1::DocumentChange& change = response.document_change();
      DocumentSnapshot snapshot;
      try {
        snapshot = detail::snapshotFromDocument(database_, change.document());
      } catch (const FirestoreError&) {
        break;  // a name outside this database: not ours
      }
      const QString path = snapshot.reference().path();
      // One document can match several targets; the copies stored for them share the same data.
      for (qint32 id : change.target_ids()) {
        if (Listener* l = listenerForTarget(id)) l->pending[path] = snapshot;
      }
      for (qint32 id : change.removed_target_ids()) {
        if (Listener* l = listenerForTarget(id)) l->pending.erase(path);
      }
      break;
    }
    case v1::ListenResponse::kDocumentDelete:
    case v1::ListenResponse::kDocumentRemove: {
      const bool deleted = response.response_type_case() == v1::ListenResponse::kDocumentDelete;
      const std::string& name = deleted ? response.document_delete().document() : response.document_remove().document();
      const auto& ids =
          deleted ? response.document_delete().removed_target_ids() : response.document_remove().removed_target_ids();
      QString path;
      try {
        path = database_.referenceFromName(name).path();
      } catch (const FirestoreError&) {
        break;
      }
      for (qint32 id : ids) {
        if (Listener* l = listenerForTarget(id)) l->pending.erase(path);
      }
      break;
    }
    case v1::ListenResponse::kFilter: {
      // The service's count of matching documents disagrees with ours: something was removed while we
      // were away that the resumed stream did not tell. Listen again from scratch.
      const v1::ExistenceFilter& filter = response.filter();
      Listener* l = listenerForTarget(filter.target_id());
      // With 5 documents pending and a count of 4, for example, the resumed result cannot be
      // trusted and is fetched whole.
      if (l && static_cast<qint64>(l->pending.size()) != static_cast<qint64>(filter.count())) restartTarget(*l);
      break;
    }
    default: break;
  }
  if (!failures.empty()) failListeners(std::move(failures));
}

// Permanent refusals go to failures for the caller to report, while temporary ones end the call so
// that the whole stream reconnects.
void FirestoreClient::Impl::handleTargetChange(const v1::TargetChange& change,
                                               std::vector<std::pair<quint64, FirestoreError>>& failures) {
  bool reconnect = false;
  const auto& ids = change.target_ids();
  const std::string& token = change.resume_token();
  auto rememberToken = [&](Listener& l) {
    // Many changes carry no token; an empty one must not wipe out the last known.
    if (!token.empty()) l.pendingResumeToken = token;
  };

  switch (change.target_change_type()) {
    case v1::TargetChange::NO_CHANGE:
      // A change that names no targets applies to all of them.
      if (ids.empty()) {
        for (auto& [id, l] : listeners_) {
          if (l.targetId != 0) rememberToken(l);
        }
        // A consistent point for every target: time to deliver.
        if (change.has_read_time()) {
          // The stream works: a later interruption waits the shortest time again.
          streamBackoff_ = settings_.retryBackoff.initial;
          noteServerTime(change.read_time(), std::chrono::milliseconds(0));
          // Comes after the tokens are noted, since it makes them the resume point. A callback may
          // end the client in here; reconnect is still false then, so the test at the end does not
          // read listenCall_.
          raiseSnapshots();
        }
      } else {
        for (qint32 id : ids) {
          if (Listener* l = listenerForTarget(id)) rememberToken(*l);
        }
      }
      break;
    case v1::TargetChange::ADD:
      for (qint32 id : ids) {
        if (Listener* l = listenerForTarget(id)) rememberToken(*l);
      }
      break;
    case v1::TargetChange::CURRENT:
      for (qint32 id : ids) {
        if (Listener* l = listenerForTarget(id)) {
          // The service has now sent the full result for this target. Delivery still waits for a
          // read time that covers all targets.
          l->current = true;
          rememberToken(*l);
        }
      }
      break;
    case v1::TargetChange::RESET:
      for (qint32 id : ids) {
        if (Listener* l = listenerForTarget(id)) {
          // The service will send the result again from the start. view stays, so listeners later
          // see only what differs.
          l->pending.clear();
          l->current = false;
        }
      }
      break;
    case v1::TargetChange::REMOVE:
      for (qint32 id : ids) {
        Listener* l = listenerForTarget(id);
        if (!l) continue;
        targets_.erase(id);
        l->targetId = 0;
        const bool failed = change.has_cause() && change.cause().code() != 0;
        const int code = failed ? change.cause().code() : 0;
        // The enum uses the numbers of the gRPC status codes, so 7 casts to PermissionDenied; a
        // number outside 1 to 16 becomes Unknown.
        const ErrorCode mapped = (code >= 1 && code <= 16) ? static_cast<ErrorCode>(code) : ErrorCode::Unknown;
        // After a resumed add the token itself may be the cause, so even a permanent code gets one
        // more try without it. That add clears resumedAdd, so a second refusal with code 7 is not
        // retried in the same way.
        if (failed && !l->resumedAdd && isPermanent(mapped)) {
          failures.emplace_back(l->id, FirestoreError(mapped, QString::fromStdString(change.cause().message())));
        } else if (failed && !l->resumedAdd) {
          // A temporary refusal (a store still coming back, or busy): the stream starts again after its
          // back-off, and the target with it.
          l->resumeToken.clear();
          reconnect = true;
        } else {
          // Refused with a resume token (which a restarted service does not know), or dropped by the
          // service: listen again from scratch.
          l->resumeToken.clear();
          addTarget(*l, false);
        }
      }
      break;
    default: break;
  }
  // Ending the call makes it report its end, which reconnects after the back-off.
  if (reconnect && listenCall_) listenCall_->finish();
}

// Takes the old target out of targets_ before adding the new one, so late changes for the old
// number cannot mix into the fresh result.
void FirestoreClient::Impl::restartTarget(Listener& listener) {
  if (listener.targetId != 0) {
    targets_.erase(listener.targetId);
    sendRemoveTarget(listener.targetId);
  }
  listener.resumeToken.clear();
  addTarget(listener, false);
}

// Compares next with listener.view and so must run before view is replaced. Removals come first,
// then additions and modifications in the order of the documents.
QuerySnapshot FirestoreClient::Impl::snapshotFor(Listener& listener, const std::map<QString, DocumentSnapshot>& next) {
  QuerySnapshot snapshot;
  snapshot.documents.reserve(next.size());
  for (const auto& [path, doc] : next) snapshot.documents.push_back(doc);
  if (!listener.isDocument) {
    const Query& query = listener.query;
    // The map yields documents by path, and the stable sort keeps that order where comesBefore
    // ranks neither first.
    std::stable_sort(
        snapshot.documents.begin(), snapshot.documents.end(),
        [&query](const DocumentSnapshot& a, const DocumentSnapshot& b) { return detail::comesBefore(query, a, b); });
  }
  for (const auto& [path, doc] : listener.view) {
    if (next.find(path) == next.end()) snapshot.changes.push_back(DocumentChange{ChangeType::Removed, doc});
  }
  for (const DocumentSnapshot& doc : snapshot.documents) {
    auto old = listener.view.find(doc.reference().path());
    if (old == listener.view.end()) {
      snapshot.changes.push_back(DocumentChange{ChangeType::Added, doc});
    } else if (old->second.updateTime() != doc.updateTime()) {
      // The update time stands in for the content: a document sent again with an unchanged stamp
      // produces no change.
      snapshot.changes.push_back(DocumentChange{ChangeType::Modified, doc});
    }
  }
  return snapshot;
}

// Works in two passes: all listeners are brought up to date first, then callbacks run. A callback
// may add or remove listeners, which would upset a loop over listeners_.
void FirestoreClient::Impl::raiseSnapshots() {
  std::vector<std::pair<quint64, QuerySnapshot>> outgoing;
  for (auto& [id, listener] : listeners_) {
    // An incomplete result would report documents that have not arrived yet as removed.
    if (listener.targetId == 0 || !listener.current) continue;
    QuerySnapshot snapshot = snapshotFor(listener, listener.pending);
    // The first snapshot goes out even when empty, so the listener learns that nothing matches;
    // later ones need a change.
    const bool deliver = !listener.delivered || !snapshot.changes.empty();
    listener.view = listener.pending;
    listener.delivered = true;
    // The token moves forward together with view. Adopting it on arrival could make a reconnect
    // skip changes that were never delivered.
    if (!listener.pendingResumeToken.empty()) listener.resumeToken = listener.pendingResumeToken;
    if (deliver) outgoing.emplace_back(id, std::move(snapshot));
  }
  auto alive = alive_;
  for (auto& [id, snapshot] : outgoing) {
    auto it = listeners_.find(id);
    if (it == listeners_.end()) continue;  // removed by an earlier callback
    // Copied because the callback may remove its own listener, which would destroy the function
    // while it runs.
    SnapshotCallback callback = it->second.onSnapshot;
    // A listener's own error must not unwind through the event loop.
    try {
      if (callback) callback(snapshot);
    } catch (...) {
      runtime::reportUncaughtError(std::current_exception(), QStringLiteral("Firestore listener"));
    }
    // The callback may have ended the client; only locals may be used from then on.
    if (!*alive) return;
  }
}

void FirestoreClient::Impl::failListeners(std::vector<std::pair<quint64, FirestoreError>> failures) {
  auto alive = alive_;
  for (auto& [id, error] : failures) {
    auto it = listeners_.find(id);
    if (it == listeners_.end()) continue;
    ErrorCallback callback = it->second.onError;
    logLine(QStringLiteral("Firestore: listener stopped after error %1").arg(FirestoreError::codeName(error.code())));
    // Removed before its callback runs, so the callback finds the listener already gone and may
    // register a new one.
    removeListener(id);
    try {
      if (callback) callback(error);
    } catch (...) {
      runtime::reportUncaughtError(std::current_exception(), QStringLiteral("Firestore listener"));
    }
    if (!*alive) return;
  }
}

// ListenCall holds back its final status until finish() is called, so without this step
// onListenDone would not run and the stream would stay silent.
void FirestoreClient::Impl::onListenReadEnded(quint64 generation) {
  if (generation != streamGeneration_ || !listenCall_) return;
  // Let the call end; its final status decides what happens next.
  listenCall_->finish();
}

// Decides how the stream goes on: idle without listeners, all listeners failed on a permanent
// error, otherwise a retry after a delay. A call dropped by closeStream carries an old generation
// and is ignored.
void FirestoreClient::Impl::onListenDone(quint64 generation, const grpc::Status& status) {
  if (generation != streamGeneration_) return;
  listenCall_.reset();
  targets_.clear();
  // Target numbers belong to the ended call. Views and resume tokens stay, as the next stream
  // picks up from them.
  for (auto& [id, listener] : listeners_) {
    listener.targetId = 0;
    listener.current = false;
  }
  if (listeners_.empty()) {
    streamState_ = StreamState::Idle;
    return;
  }
  const FirestoreError error = errorFromStatus(status);
  if (!status.ok() && isPermanent(error.code())) {
    // Set before the callbacks run, so that a listener added by one of them can start a new
    // stream.
    streamState_ = StreamState::Idle;
    std::vector<std::pair<quint64, FirestoreError>> failures;
    // Collected into a list of its own because failListeners erases from listeners_ as it goes.
    for (auto& [id, listener] : listeners_) failures.emplace_back(id, error);
    failListeners(std::move(failures));
    return;
  }
  if (error.code() == ErrorCode::Unauthenticated) streamForceRefresh_ = true;
  // An orderly end with status ok comes here too, since the remaining listeners still need a
  // stream.
  streamState_ = StreamState::WaitingToRetry;
  const auto delay = nextBackoff(streamBackoff_);
  logLine(QStringLiteral("Firestore: listen stream interrupted (%1), reconnecting in %2 ms")
              .arg(status.ok() ? QStringLiteral("closed") : FirestoreError::codeName(error.code()))
              .arg(delay.count()));
  streamRetryTimer_.start(delay);
}

}  // namespace tarvo::firestore
