/*
 * Sets up and tears down a Firestore client over one gRPC channel, and carries out its reads. The
 * public methods hold no logic of their own to speak of: they pass each call to a shared Impl,
 * which turns it into a request, awaits the answer and builds snapshots from it. Single writes
 * become batches of one, so they share the commit path with larger ones. Listener registrations
 * hold only a weak link to the Impl, which lets them outlive the client. On destruction,
 * everything still waiting fails with Cancelled through the event loop.
 */
#include "platform/firebase/firestore/client_impl.h"

#include "platform/firebase/loopback_host.h"
#include "platform/log.h"

#include <QRandomGenerator>
#include <QUrl>

#include <algorithm>

namespace tarvo::firestore {

namespace {

// Runs the function on a later turn of the application's event loop, so a coroutine that it
// resumes does not run inside the caller, for instance halfway through a destructor. Without an
// application object there is no loop to post to, and the function runs at once.
void deferred(std::function<void()> fn) {
  if (QCoreApplication* app = QCoreApplication::instance()) {
    QTimer::singleShot(0, app, std::move(fn));
  } else {
    fn();
  }
}

std::exception_ptr closedError() {
  return std::make_exception_ptr(FirestoreError(ErrorCode::Cancelled, QStringLiteral("the client was closed")));
}

}  // namespace

FirestoreError errorFromStatus(const grpc::Status& status) {
  // The cast relies on ErrorCode using the gRPC status numbers: 5, not found, becomes the
  // ErrorCode of value 5. Anything outside 1 to 16 becomes Unknown, and so does 0, so a status of
  // OK passed in here still yields an error.
  const int code = static_cast<int>(status.error_code());
  const ErrorCode mapped = (code >= 1 && code <= 16) ? static_cast<ErrorCode>(code) : ErrorCode::Unknown;
  return FirestoreError(mapped, QString::fromStdString(status.error_message()));
}

// Tells whether trying again is pointless. Unauthenticated counts as temporary because a fresh
// token may cure it, while PermissionDenied falls to the default and is final. A code added to the
// enum later is permanent unless it is listed here.
bool isPermanent(ErrorCode code) {
  switch (code) {
    case ErrorCode::Cancelled:
    case ErrorCode::Unknown:
    case ErrorCode::DeadlineExceeded:
    case ErrorCode::ResourceExhausted:
    case ErrorCode::Aborted:
    case ErrorCode::Internal:
    case ErrorCode::Unavailable:
    case ErrorCode::Unauthenticated: return false;
    default: return true;
  }
}

ClientSettings ClientSettings::forProject(const QString& projectId, const QProcessEnvironment& env) {
  ClientSettings settings;
  settings.projectId = projectId;
  // Trimming makes a variable of nothing but spaces count as unset. The address is not checked
  // here; the Impl constructor refuses one that is not loopback.
  const QString emulator = env.value(QStringLiteral("FIRESTORE_EMULATOR_HOST")).trimmed();
  if (!emulator.isEmpty()) settings.emulatorHost = emulator;
  return settings;
}

// --- Impl: set-up and calls ------------------------------------------------------------------------

FirestoreClient::Impl::Impl(ClientSettings settings, TokenSource tokenSource)
    : settings_(std::move(settings)),
      tokenSource_(std::move(tokenSource)),
      database_(settings_.projectId, settings_.databaseId),
      mailbox_(std::make_shared<detail::Mailbox>(this)),
      queueStore_(settings_.writeQueuePath, mailbox_),
      writeBackoff_(settings_.retryBackoff.initial),
      streamBackoff_(settings_.retryBackoff.initial) {
  if (settings_.projectId.isEmpty()) {
    throw FirestoreError(ErrorCode::InvalidArgument, QStringLiteral("a project id is needed"));
  }
  grpc::ChannelArguments args;
  args.SetUserAgentPrefix("tarvo-planner");
  // The channel gets at least 100 ms as its first delay, and a maximum no lower than that. An
  // initial of 20 ms with a maximum of 50 ms thus gives 100 and 100. Only the channel's own
  // reconnects are raised this way; nextBackoff works from the settings as given.
  const int initialMs = static_cast<int>(std::max<qint64>(100, settings_.retryBackoff.initial.count()));
  const int maxMs = static_cast<int>(std::max<qint64>(initialMs, settings_.retryBackoff.max.count()));
  // How soon the channel tries to connect again after losing the service. (The minimum reconnect
  // back-off is also the time a connection attempt may take, so it keeps its default.)
  args.SetInt(GRPC_ARG_INITIAL_RECONNECT_BACKOFF_MS, initialMs);
  args.SetInt(GRPC_ARG_MAX_RECONNECT_BACKOFF_MS, maxMs);
  std::shared_ptr<grpc::ChannelCredentials> credentials;
  QString target;
  if (settings_.emulatorHost) {
    target = *settings_.emulatorHost;
    // This channel is not encrypted, and an ID token would travel over it in plain text as call
    // metadata, so the target has to stay on this machine.
    if (!isLoopbackAddress(target)) {
      throw FirestoreError(ErrorCode::InvalidArgument,
                           QStringLiteral("the emulator host must be a loopback address: ") + target);
    }
    credentials = grpc::InsecureChannelCredentials();
  } else {
    target = settings_.host;
    credentials = grpc::SslCredentials(grpc::SslCredentialsOptions());
    // Notices a connection that died without a word (sleep, network change) while the listen stream is open.
    args.SetInt(GRPC_ARG_KEEPALIVE_TIME_MS, 60000);
    // With a ping after 60 s of silence and 20 s to answer it, a dead connection shows after about
    // 80 s.
    args.SetInt(GRPC_ARG_KEEPALIVE_TIMEOUT_MS, 20000);
  }
  channel_ = grpc::CreateCustomChannel(target.toStdString(), credentials, args);
  stub_ = detail::v1::Firestore::NewStub(channel_);

  writeRetryTimer_.setSingleShot(true);
  connect(&writeRetryTimer_, &QTimer::timeout, this, [this] { pumpWrites(); });
  streamRetryTimer_.setSingleShot(true);
  connect(&streamRetryTimer_, &QTimer::timeout, this, [this] {
    // A timeout that arrives after the stream has left the waiting state must not start another
    // one, so it is ignored. The state returns to Idle before ensureStream is asked for a new
    // stream.
    if (streamState_ == StreamState::WaitingToRetry) {
      streamState_ = StreamState::Idle;
      ensureStream();
    }
  });

  // Loading starts only after the checks above, so settings that make the constructor throw never
  // request the stored rows. They come back later through onQueueLoaded.
  Impl* self = this;
  queueStore_.load(database_.databaseName(),
                   [self](std::vector<detail::WriteQueueStore::Row> rows) { self->onQueueLoaded(std::move(rows)); });
}

// The alive flag is cleared first: a coroutine suspended in fetchToken holds its own reference to
// it and can tell that the members are gone. Each pending task is then failed through deferred,
// with handlers and outcomes captured by value, because this object no longer exists when they
// run.
FirestoreClient::Impl::~Impl() {
  *alive_ = false;
  mailbox_->close();
  if (listenCall_) listenCall_->finish();
  listenCall_.reset();
  for (auto& [id, call] : calls_) {
    call.cancel();
    // Copied out of the entry, since calls_ is cleared before the deferred function runs.
    auto fail = call.fail;
    deferred([fail] { fail(closedError()); });
  }
  calls_.clear();
  for (auto& queued : writeQueue_) {
    // A queued write may have no outcome, in which case no task is waiting to be told.
    if (auto outcome = queued.outcome) deferred([outcome] { outcome->fail(closedError()); });
  }
  for (auto& waiter : drainWaiters_) {
    deferred([waiter] { waiter->fail(closedError()); });
  }
  for (auto& waiter : readyWaiters_) {
    deferred([waiter] { waiter->fail(closedError()); });
  }
}

QCoro::Task<std::optional<QString>> FirestoreClient::Impl::fetchToken(bool forceRefresh) {
  // The local copy of the shared flag lives in the coroutine frame. After the await it is the one
  // thing that can be read without touching a client that may have been destroyed meanwhile.
  auto alive = alive_;
  if (!*alive) throw FirestoreError(ErrorCode::Cancelled, QStringLiteral("the client was closed"));
  if (!tokenSource_) co_return std::nullopt;
  // Calling a copy keeps the callable alive while its task is suspended, even if the client and
  // its tokenSource_ go away.
  TokenSource source = tokenSource_;
  std::optional<QString> token;
  try {
    QCoro::Task<std::optional<QString>> task = source(forceRefresh);
    token = co_await task;
  } catch (const TokenUnavailableError& e) {
    // Closing takes precedence over a missing token: the caller gets Cancelled rather than
    // Unavailable, which would count as worth another try.
    if (!*alive) throw FirestoreError(ErrorCode::Cancelled, QStringLiteral("the client was closed"));
    // Like a service that cannot be reached: writes wait, reads fail with "unavailable".
    throw FirestoreError(ErrorCode::Unavailable, QStringLiteral("no ID token: ") + QString::fromUtf8(e.what()));
  }
  if (!*alive) throw FirestoreError(ErrorCode::Cancelled, QStringLiteral("the client was closed"));
  co_return token;
}

// Adds the headers and the deadline to a call before it starts. An empty token is treated like
// none, so no bare "Bearer " header is sent, and a timeout of zero or less leaves the call without
// a deadline. The database name is percent-encoded in the routing header, where "a/b" becomes
// "a%2Fb".
void FirestoreClient::Impl::prepareContext(grpc::ClientContext& context, const std::optional<QString>& token,
                                           std::chrono::milliseconds timeout) const {
  if (token && !token->isEmpty()) context.AddMetadata("authorization", "Bearer " + token->toStdString());
  context.AddMetadata("google-cloud-resource-prefix", database_.databaseName());
  context.AddMetadata(
      "x-goog-request-params",
      "database=" +
          QString::fromUtf8(QUrl::toPercentEncoding(QString::fromStdString(database_.databaseName()))).toStdString());
  if (timeout.count() > 0) context.set_deadline(std::chrono::system_clock::now() + timeout);
}

// Records how to stop a call and how to fail its task. The destructor uses both for whatever is
// still in calls_, so a call that is not registered would not be ended by it.
quint64 FirestoreClient::Impl::registerCall(std::function<void()> cancel,
                                            std::function<void(std::exception_ptr)> fail) {
  const quint64 id = nextCallId_++;
  calls_.emplace(id, InFlight{std::move(cancel), std::move(fail)});
  return id;
}

// Returns the wait for this attempt and advances the caller's value for the next. With the
// defaults, 1000 ms gives a wait of 800 to 1200 ms and leaves 1500; 50000 would grow to 75000 and
// is capped at 60000. Jitter is applied after the cap, so a wait can reach about 72000 ms. A
// factor below 1 cannot shrink the value.
std::chrono::milliseconds FirestoreClient::Impl::nextBackoff(std::chrono::milliseconds& current) const {
  const auto base = current;
  const auto grown = std::chrono::milliseconds(static_cast<qint64>(base.count() * settings_.retryBackoff.factor));
  current = std::min(std::max(grown, base), settings_.retryBackoff.max);
  const double jitter = (QRandomGenerator::global()->generateDouble() * 0.4) - 0.2;
  return std::chrono::milliseconds(std::max<qint64>(0, base.count() + static_cast<qint64>(base.count() * jitter)));
}

void FirestoreClient::Impl::noteServerTime(const google::protobuf::Timestamp& time,
                                           std::chrono::milliseconds roundTrip) const {
  // A timestamp of all zeros is what an unset protobuf field reads as, so it is not reported as a
  // time. Nanoseconds are cut to whole milliseconds: 12 s and 345678901 ns give 12345 ms.
  if (!settings_.onServerTime || (time.seconds() == 0 && time.nanos() == 0)) return;
  const qint64 ms = time.seconds() * 1000 + time.nanos() / 1000000;
  settings_.onServerTime(QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC), roundTrip);
}

// --- Impl: reads -------------------------------------------------------------------------------------

QCoro::Task<DocumentSnapshot> FirestoreClient::Impl::getDocument(DocumentReference document, ReadOptions options) {
  detail::v1::GetDocumentRequest request;
  request.set_name(database_.documentName(document));
  auto task = callUnary<detail::v1::GetDocumentRequest, detail::v1::Document>(
      std::move(request), readTimeout(options), [](auto* async, auto* context, auto* req, auto* resp, auto done) {
        async->GetDocument(context, req, resp, std::move(done));
      });
  std::optional<detail::v1::Document> found;
  try {
    found = co_await task;
  } catch (const FirestoreError& error) {
    // The service reports a missing document as an error, but to callers it is an ordinary result:
    // a snapshot that does not exist. Every other error goes on to the caller.
    if (error.code() != ErrorCode::NotFound) throw;
  }
  if (!found) co_return DocumentSnapshot(document);
  co_return detail::snapshotFromDocument(database_, *found);
}

// When readTime is given, it is written after the await, so its target must live until the task
// ends. It stays untouched for an empty list, or when the last response carries no read time.
QCoro::Task<std::vector<DocumentSnapshot>> FirestoreClient::Impl::getDocuments(std::vector<DocumentReference> documents,
                                                                               ReadOptions options, QDateTime* readTime) {
  if (documents.empty()) co_return std::vector<DocumentSnapshot>{};
  detail::v1::BatchGetDocumentsRequest request;
  request.set_database(database_.databaseName());
  for (const auto& d : documents) request.add_documents(database_.documentName(d));
  const auto sent = Clock::now();
  auto task = callServerStream<detail::v1::BatchGetDocumentsRequest, detail::v1::BatchGetDocumentsResponse>(
      std::move(request), readTimeout(options),
      [](auto* async, auto* context, auto* req, auto* reactor) { async->BatchGetDocuments(context, req, reactor); });
  std::vector<detail::v1::BatchGetDocumentsResponse> responses = co_await task;
  if (!responses.empty() && responses.back().has_read_time()) {
    noteServerTime(responses.back().read_time(),
                   std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - sent));
    if (readTime) {
      const google::protobuf::Timestamp& t = responses.back().read_time();
      *readTime = Timestamp{t.seconds(), t.nanos()}.toDateTime();
    }
  }
  // Answers may arrive in another order than asked, so they are collected by path and then read
  // out in request order. Asking for a, b, a when only a exists gives a, a missing b, and a again.
  std::map<QString, DocumentSnapshot> byPath;
  for (const auto& r : responses) {
    if (r.has_found()) {
      DocumentSnapshot s = detail::snapshotFromDocument(database_, r.found());
      byPath[s.reference().path()] = s;
    }
  }
  std::vector<DocumentSnapshot> out;
  out.reserve(documents.size());
  for (const auto& d : documents) {
    auto it = byPath.find(d.path());
    out.push_back(it != byPath.end() ? it->second : DocumentSnapshot(d));
  }
  co_return out;
}

QCoro::Task<QuerySnapshot> FirestoreClient::Impl::runQuery(Query query, ReadOptions options) {
  detail::v1::RunQueryRequest request;
  request.set_parent(detail::queryParent(database_, query));
  detail::encodeQuery(query, request.mutable_structured_query());
  const auto sent = Clock::now();
  auto task = callServerStream<detail::v1::RunQueryRequest, detail::v1::RunQueryResponse>(
      std::move(request), readTimeout(options),
      [](auto* async, auto* context, auto* req, auto* reactor) { async->RunQuery(context, req, reactor); });
  std::vector<detail::v1::RunQueryResponse> responses = co_await task;
  QuerySnapshot snapshot;
  // Points into responses, which stays unchanged in this frame until the function ends. A response
  // may carry a read time without a document, and the last time seen is the one reported.
  const google::protobuf::Timestamp* readTime = nullptr;
  for (const auto& r : responses) {
    if (r.has_document()) snapshot.documents.push_back(detail::snapshotFromDocument(database_, r.document()));
    if (r.has_read_time()) readTime = &r.read_time();
  }
  if (readTime) noteServerTime(*readTime, std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - sent));
  co_return snapshot;
}

// --- public surface ----------------------------------------------------------------------------------

FirestoreClient::FirestoreClient(ClientSettings settings, TokenSource tokenSource)
    : impl_(std::make_shared<Impl>(std::move(settings), std::move(tokenSource))) {}

// Releasing impl_ runs the Impl destructor, which fails the pending tasks. Registrations do not
// keep it alive, as they hold it weakly.
FirestoreClient::~FirestoreClient() = default;

const ClientSettings& FirestoreClient::settings() const { return impl_->settings(); }

QCoro::Task<DocumentSnapshot> FirestoreClient::getDocument(DocumentReference document, ReadOptions options) {
  return impl_->getDocument(std::move(document), options);
}

QCoro::Task<std::vector<DocumentSnapshot>> FirestoreClient::getDocuments(std::vector<DocumentReference> documents,
                                                                         ReadOptions options) {
  return impl_->getDocuments(std::move(documents), options);
}

// A collection read is a query without filters, so it takes the same path as runQuery.
QCoro::Task<QuerySnapshot> FirestoreClient::getCollection(CollectionReference collection, ReadOptions options) {
  return impl_->runQuery(Query(std::move(collection)), options);
}

QCoro::Task<QuerySnapshot> FirestoreClient::runQuery(Query query, ReadOptions options) {
  return impl_->runQuery(std::move(query), options);
}

QCoro::Task<> FirestoreClient::set(DocumentReference document, Json data) {
  WriteBatch batch;
  batch.set(document, std::move(data));
  return impl_->commit(std::move(batch));
}

QCoro::Task<> FirestoreClient::merge(DocumentReference document, Json data) {
  WriteBatch batch;
  batch.merge(document, std::move(data));
  return impl_->commit(std::move(batch));
}

QCoro::Task<> FirestoreClient::create(DocumentReference document, Json data) {
  WriteBatch batch;
  batch.create(document, std::move(data));
  return impl_->commit(std::move(batch));
}

QCoro::Task<> FirestoreClient::commit(WriteBatch batch) { return impl_->commit(std::move(batch)); }

QCoro::Task<> FirestoreClient::waitForPendingWrites() { return impl_->waitForPendingWrites(); }

QCoro::Task<> FirestoreClient::waitUntilStored() { return impl_->waitUntilStored(); }

QCoro::Task<> FirestoreClient::ready() { return impl_->ready(); }

void FirestoreClient::resumeNow() { impl_->resumeNow(); }

void FirestoreClient::setWriteGuard(WriteGuard guard) { impl_->setWriteGuard(std::move(guard)); }

QCoro::Task<QStringList> FirestoreClient::discardQueue() { return impl_->discardQueue(); }

int FirestoreClient::pendingWriteCount() const { return impl_->pendingWriteCount(); }

// The flag given to addListener tells whether the document or the query counts; the other argument
// is only a placeholder. If addListener throws, no registration comes into being.
ListenerRegistration FirestoreClient::listen(Query query, SnapshotCallback onSnapshot, ErrorCallback onError) {
  auto link = std::make_shared<ListenerRegistration::Link>();
  link->impl = impl_;
  link->listenerId =
      impl_->addListener(false, DocumentReference(), std::move(query), std::move(onSnapshot), std::move(onError));
  return ListenerRegistration(std::move(link));
}

ListenerRegistration FirestoreClient::listen(DocumentReference document, SnapshotCallback onSnapshot,
                                             ErrorCallback onError) {
  auto link = std::make_shared<ListenerRegistration::Link>();
  link->impl = impl_;
  link->listenerId = impl_->addListener(true, std::move(document), Query(), std::move(onSnapshot), std::move(onError));
  return ListenerRegistration(std::move(link));
}

ListenerRegistration::ListenerRegistration(std::shared_ptr<Link> link) : link_(std::move(link)) {}

ListenerRegistration::~ListenerRegistration() { remove(); }

// Leaves the source without a link, so its destructor detaches nothing.
ListenerRegistration::ListenerRegistration(ListenerRegistration&& other) noexcept : link_(std::move(other.link_)) {}

ListenerRegistration& ListenerRegistration::operator=(ListenerRegistration&& other) noexcept {
  // The listener held so far is detached before the new link is taken over. Without the self
  // check, assigning a registration to itself would detach its own listener.
  if (this != &other) {
    remove();
    link_ = std::move(other.link_);
  }
  return *this;
}

// Can be called repeatedly, since the link is dropped the first time. Locking keeps the Impl alive
// during the removal; if the client is already gone, only the link is released.
void ListenerRegistration::remove() {
  if (!link_) return;
  if (auto impl = link_->impl.lock()) impl->removeListener(link_->listenerId);
  link_.reset();
}

bool ListenerRegistration::isActive() const {
  if (!link_) return false;
  auto impl = link_->impl.lock();
  return impl && impl->hasListener(link_->listenerId);
}

}  // namespace tarvo::firestore
