#include "data/services/sync_service.h"

#include "data/local/connection/app_database.h"
#include "data/repositories/local_store_providers.h"
#include "data/repositories/planner_repository.h"
#include "data/services/cloud_document_layout.h"
#include "data/services/firestore_clients_provider.h"
#include "data/services/server_clock_provider.h"
#include "data/services/sync_apply.h"
#include "platform/boot_time.h"
#include "platform/firebase/firestore_clients.h"
#include "platform/log.h"
#include "platform/preferences.h"
#include "platform/preferences_provider.h"
#include "platform/run_detached.h"

namespace tarvo {

using firestore::ErrorCode;
using firestore::FirestoreError;
using syncapply::ApplyOutcome;
using syncapply::ApplyResult;
using syncapply::IncomingDocument;

struct SyncService::ApplyBatch {
  quint64 generation = 0;
  QString uid;
  std::vector<IncomingDocument> documents;
  bool fromListener = false;
  std::function<void(std::vector<ApplyResult>)> done;
};

namespace {

const QString kSettingsRow = QStringLiteral("__settings__");

QString errorText(const std::exception& e) { return QString::fromUtf8(e.what()); }

QString documentPath(const QString& uid, const QString& collection, const QString& id) {
  return cloudlayout::userCollection(uid, collection).document(id).path();
}

std::optional<QString> stampIn(const Json& fields) {
  auto it = fields.find("updatedAt");
  if (it == fields.end() || !it->is_string()) return std::nullopt;
  return QString::fromStdString(it->get<std::string>());
}

// A push handed to the client's queue, running on its own; a refusal for good is logged and forgets the
// pushed path.
QCoro::Task<> sendPush(std::weak_ptr<SyncService> service, std::shared_ptr<firestore::FirestoreClient> client,
                       firestore::WriteBatch batch, QString failureLine, std::function<void(SyncService&)> onFailure,
                       std::function<void(SyncService&)> onSuccess) {
  try {
    QCoro::Task<> commit = client->commit(std::move(batch));
    co_await commit;
  } catch (const std::exception& e) {
    logLine(failureLine + errorText(e));
    if (auto self = service.lock(); self && onFailure) onFailure(*self);
    co_return;
  }
  if (auto self = service.lock(); self && onSuccess) onSuccess(*self);
}

// The store refused for now, not for good: contention (a lock it waited for in vain), an overloaded or
// failing store, a deadline.
bool refusedForNow(const std::exception& e) {
  const auto* error = dynamic_cast<const FirestoreError*>(&e);
  if (!error) return false;
  switch (error->code()) {
    case ErrorCode::Aborted:
    case ErrorCode::ResourceExhausted:
    case ErrorCode::Internal:
    case ErrorCode::Unknown:
    case ErrorCode::DeadlineExceeded:
    case ErrorCode::Unavailable: return true;
    default: return false;
  }
}

// A stamp a little before `instant`: a write made just before it may still be on its way from the store
// to the push.
QString stampBefore(const QDateTime& instant) { return cloudlayout::utcStamp(instant.addSecs(-2)); }

// The local rows that have no cloud document among `cloudIds`, as the writes that create them.
std::vector<cloudlayout::CloudWrite> missingRowWrites(SqlSession& s, const QString& uid,
                                                      const std::map<QString, std::set<QString>>& cloudIds) {
  std::vector<cloudlayout::CloudWrite> writes;
  auto absent = [&cloudIds](const QString& collection, const QString& id) {
    auto it = cloudIds.find(collection);
    return it == cloudIds.end() || it->second.count(id) == 0;
  };
  for (const auto& row : s.select<LocalCycle>()) {
    if (absent(cloudlayout::kCycles, row.id)) writes.push_back(cloudlayout::cycleFromRow(uid, row));
  }
  for (const auto& row : s.select<LocalWeeklyTemplate>()) {
    if (!absent(cloudlayout::kWeeklyTemplates, row.id)) continue;
    if (auto w = cloudlayout::weeklyTemplateFromRow(uid, row)) writes.push_back(std::move(*w));
  }
  for (const auto& row : s.select<LocalTimeBlock>()) {
    if (absent(cloudlayout::kTimeBlocks, row.id)) writes.push_back(cloudlayout::timeBlockFromRow(uid, row));
  }
  for (const auto& row : s.select<LocalSleepData>()) {
    if (absent(cloudlayout::kSleep, row.id)) writes.push_back(cloudlayout::sleepFromRow(uid, row));
  }
  for (const auto& row : s.select<LocalReview>()) {
    if (row.id == kSettingsRow || !absent(cloudlayout::kReviews, row.id)) continue;
    if (auto w = cloudlayout::reviewFromRow(uid, row)) writes.push_back(std::move(*w));
  }
  return writes;
}

// The user id of a planner document (users/<uid>/<collection>/<id>).
QString ownerOf(const firestore::DocumentSnapshot& document) { return document.reference().parent().parent().id(); }

std::vector<IncomingDocument> incomingOf(const QString& collection,
                                         const std::vector<firestore::DocumentSnapshot>& docs) {
  std::vector<IncomingDocument> out;
  out.reserve(docs.size());
  for (const auto& doc : docs) {
    IncomingDocument in;
    in.collection = collection;
    in.id = doc.id();
    try {
      in.data = doc.data();
    } catch (const std::exception& e) {
      in.readError = errorText(e);
    }
    out.push_back(std::move(in));
  }
  return out;
}

}  // namespace

QString syncedThroughKeyForUid(const QString& uid) { return QStringLiteral("cloud_synced_through_") + uid; }

SyncService::SyncService(std::shared_ptr<AppDatabase> database, std::shared_ptr<FirestoreClients> clients,
                         const Clock& clock, Options options)
    : database_(std::move(database)), clients_(std::move(clients)), clock_(clock), options_(options) {
  // The pushes of planner documents are guarded: one that went out late leaves a cloud document alone that
  // wins over it by the rule the devices apply documents by, and that document goes through the apply rule
  // here, so the local row takes it (a listener may have brought it before the row was written). Stamps made
  // before the device heard the store's time (a clock ahead, or any clock not compared yet) are set right
  // first, in the write and in the local row, so such an edit is judged by when it was made.
  if (clients_) {
    std::weak_ptr<SyncService*> service = self_;
    clients_->setWriteGuard([service](const firestore::DocumentSnapshot& stored, const Json& written,
                                      const QDateTime& serviceTime, const firestore::StampClock& stamped) {
      const QString collection = stored.reference().parent().id();
      const QString now = cloudlayout::utcStamp(serviceTime);
      std::shared_ptr<SyncService*> self = service.lock();
      firestore::GuardVerdict verdict;
      if (self) {
        verdict.replacedFields = syncapply::stampsSetRight(
            collection, written, now, (*self)->offsetWhenStamped(serviceTime, stamped), stamped.unverified);
      }
      Json judged = written;
      for (const auto& [key, value] : verdict.replacedFields.items()) judged[key] = value;
      if (stored.exists() && !stored.hasUnsupportedValue() &&
          syncapply::cloudDocumentWins(collection, stored.data(), judged, now)) {
        if (self) (*self)->applyExisting((*self)->generation_, ownerOf(stored), {stored});
        return firestore::GuardVerdict{false};
      }
      if (self && !verdict.replacedFields.empty()) {
        (*self)->restampLocalRow(ownerOf(stored), collection, stored.reference().id(), written, verdict.replacedFields);
      }
      return verdict;
    });
  }
}

bool SyncService::clockUnverified() const {
  // Only a clock that follows the store's can tell; any other is taken as it is.
  const StoreTimeOffset offset = clock_.storeOffset();
  return offset.followed && !offset.ms;
}

qint64 SyncService::offsetTo(const QDateTime& serviceTime) const {
  // The application stamps with a clock that follows the store's time, which has just heard it from the
  // guard's read; its own estimate allows for the read's round trip. A clock that knows no offset reads as
  // the device's own clock.
  if (const std::optional<qint64> offset = clock_.storeOffset().ms) return *offset;
  return clock_.now().msecsTo(serviceTime);
}

qint64 SyncService::offsetWhenStamped(const QDateTime& serviceTime, const firestore::StampClock& stamped) const {
  // The clock may have been set since the batch was made (the system's time service corrects a clock that
  // was a day ahead): the time since boot, which no setting moves, carries the stamping clock's reading then
  // over to the store's time now. After a restart of the machine it tells nothing, and neither does a batch
  // that was queued without it: the offset now is the best there is.
  const BootTime boot = bootTime();
  if (!stamped.lessBootTimeMs || boot.bootId.isEmpty() || stamped.bootId != boot.bootId) return offsetTo(serviceTime);
  const QDateTime storeNow = clock_.storeOffset().ms ? clock_.now() : serviceTime;
  return storeNow.toMSecsSinceEpoch() - boot.ms - *stamped.lessBootTimeMs;
}

void SyncService::restampLocalRow(const QString& uid, const QString& collection, const QString& id, const Json& written,
                                  const Json& replaced) {
  // Only in the store of the user whose write it is (a write kept for a previous owner has no row here).
  if (const std::shared_ptr<PreferencesStore>& preferences = options_.preferences) {
    const std::optional<QString> owner = preferences->getString(QStringLiteral("current_db_owner_uid"));
    if (owner && *owner != uid) return;
  }
  runDetached(database_->run([collection, id, written, replaced](SqlSession& s) {
    syncapply::restampRow(s, collection, id, written, replaced);
  }),
              QStringLiteral("SyncService: stamps set right"));
}

SyncService::~SyncService() {
  self_.reset();
  flushAllPushes();
}

QString SyncService::nowStamp() const { return cloudlayout::utcStamp(clock_.now()); }

std::shared_ptr<firestore::FirestoreClient> SyncService::clientFor(const QString& uid) const {
  return clients_ ? clients_->clientFor(uid) : nullptr;
}

// ---- pushes ----------------------------------------------------------------------------------------

void SyncService::pushToFirestore(const QString& uid, const QString& collection, const QString& documentId, Json fields,
                                  WriteMode mode) {
  if (uid.isEmpty() || !clients_) return;
  schedulePush(uid + QLatin1Char('/') + collection + QLatin1Char('/') + documentId, uid, collection, documentId,
               std::move(fields), mode);
}

void SyncService::pushUserDocToFirestore(const QString& uid, Json fields) {
  if (uid.isEmpty() || !clients_) return;
  schedulePush(uid + QStringLiteral("/__user_doc__"), uid, QString(), QString(), std::move(fields), WriteMode::Merge);
}

void SyncService::schedulePush(const QString& slot, const QString& uid, const QString& collection,
                               const QString& documentId, Json fields, WriteMode mode) {
  PendingPush& push = pending_[slot];
  if (!push.timer) {
    push.uid = uid;
    push.collection = collection;
    push.documentId = documentId;
    push.fields = Json::object();
    push.timer = std::make_unique<QTimer>();
    push.timer->setSingleShot(true);
    QObject::connect(push.timer.get(), &QTimer::timeout, push.timer.get(), [this, slot] { flushPush(slot); });
  }
  if (mode == WriteMode::Replace) {
    push.fields = std::move(fields);
    push.mode = WriteMode::Replace;
  } else {
    // Top-level fields only: a field given again replaces its earlier value whole.
    for (auto it = fields.begin(); it != fields.end(); ++it) push.fields[it.key()] = it.value();
  }
  push.timer->start(options_.pushDelay);
}

void SyncService::flushPush(const QString& slot) {
  auto it = pending_.find(slot);
  if (it == pending_.end()) return;
  PendingPush push = std::move(it->second);
  pending_.erase(it);
  // This may run inside the timer's own signal: the timer goes later, and never fires again.
  QTimer* timer = push.timer.release();
  timer->stop();
  timer->deleteLater();
  std::shared_ptr<firestore::FirestoreClient> client = clientFor(push.uid);
  if (!client) return;
  const QString uid = push.uid;
  const QString handedAt = stampBefore(clock_.now());
  auto acknowledged = [uid, handedAt](SyncService& self) { self.noteInStep(uid, handedAt); };
  firestore::WriteBatch batch;
  if (push.collection.isEmpty()) {
    batch.merge(cloudlayout::userDocument(push.uid), push.fields);
    runDetached(sendPush(weak_from_this(), client, std::move(batch),
                         QStringLiteral("SyncService: pushUserDocToFirestore failed: "), {}, acknowledged),
                QStringLiteral("SyncService: pushUserDocToFirestore"));
    return;
  }
  const QString path = documentPath(push.uid, push.collection, push.documentId);
  const std::optional<QString> stamp = stampIn(push.fields);
  if (isActiveForUid(push.uid)) notePushed(path, stamp);
  const firestore::DocumentReference document(path);
  if (push.mode == WriteMode::Replace) {
    batch.set(document, push.fields);
  } else {
    batch.merge(document, push.fields);
  }
  batch.setGuarded();
  // The edit was stamped (half a second ago at most) by the device's own clock when the store's time has not
  // been heard yet: its stamp is set right when the write goes. By how far the clock was from the store's
  // time then, not when the write goes: the write keeps the clock's reading less the time since boot, which
  // setting the clock in between does not move.
  batch.setClockUnverified(clockUnverified());
  if (const BootTime boot = bootTime(); !boot.bootId.isEmpty()) {
    batch.setStampClockAgainstBoot(clock_.now().toMSecsSinceEpoch() - boot.ms, boot.bootId);
  }
  runDetached(sendPush(
                  weak_from_this(), client, std::move(batch),
                  QStringLiteral("SyncService: pushToFirestore failed for ") + slot + QStringLiteral(": "),
                  [path, stamp](SyncService& self) { self.forgetPushed(path, stamp); }, acknowledged),
              QStringLiteral("SyncService: pushToFirestore"));
}

void SyncService::flushAllPushes() {
  std::vector<QString> waiting;
  for (const auto& [slot, push] : pending_) waiting.push_back(slot);
  for (const QString& slot : waiting) flushPush(slot);
}

bool SyncService::hasWaitingWrites(const QString& uid) const {
  for (const auto& [slot, push] : pending_) {
    if (push.uid == uid) return true;
  }
  if (startPushes_.count(uid) != 0 || startRetries_.count(uid) != 0 || missingOwed_.count(uid) != 0) return true;
  const std::shared_ptr<firestore::FirestoreClient> client = clientFor(uid);
  return client && client->pendingWriteCount() > 0;
}

int SyncService::pendingPushCount() const {
  int count = static_cast<int>(pending_.size());
  if (activeUid_) {
    auto it = startPushes_.find(*activeUid_);
    if (it != startPushes_.end()) count += it->second;
    count += static_cast<int>(startRetries_.count(*activeUid_));
  }
  return count;
}

void SyncService::noteInStep(const QString& uid, const QString& stamp) {
  const std::shared_ptr<PreferencesStore>& preferences = options_.preferences;
  if (!preferences || uid.isEmpty() || hasWaitingWrites(uid)) return;
  const QString key = syncedThroughKeyForUid(uid);
  const std::optional<QString> before = preferences->getString(key);
  if (!before || syncapply::compareStamps(*before, stamp) < 0) preferences->setString(key, stamp);
}

void SyncService::pushToFirestoreNow(const QString& uid, const QString& blockId, Json fields) {
  if (uid.isEmpty() || !clients_) return;
  const QString slot = uid + QLatin1Char('/') + cloudlayout::kTimeBlocks + QLatin1Char('/') + blockId;
  // The fields join the waiting payload of the document, which goes to the queue at once.
  schedulePush(slot, uid, cloudlayout::kTimeBlocks, blockId, std::move(fields), WriteMode::Merge);
  flushPush(slot);
}

void SyncService::pushNewCycle(const QString& uid, LocalCycle row) {
  if (uid.isEmpty() || !clients_) return;
  const cloudlayout::CloudWrite write = cloudlayout::cycleFromRow(uid, row);
  const QString path = write.document.path();
  const QString slot = uid + QLatin1Char('/') + cloudlayout::kCycles + QLatin1Char('/') + row.id;
  if (isActiveForUid(uid)) notePushed(path, row.updatedAt);
  std::weak_ptr<SyncService> weak = weak_from_this();
  const quint64 generation = generation_;
  std::shared_ptr<firestore::FirestoreClient> client = clientFor(uid);
  auto create = [](std::weak_ptr<SyncService> weak, std::shared_ptr<firestore::FirestoreClient> client,
                   quint64 generation, QString uid, cloudlayout::CloudWrite write, QString slot,
                   QString stamp) -> QCoro::Task<> {
    const QString path = write.document.path();
    bool exists = false;
    try {
      QCoro::Task<> created = client->create(write.document, write.data);
      co_await created;
    } catch (const FirestoreError& e) {
      exists = e.code() == ErrorCode::AlreadyExists;
      if (!exists)
        logLine(QStringLiteral("SyncService: pushToFirestore failed for ") + slot + QStringLiteral(": ") +
                errorText(e));
    } catch (const std::exception& e) {
      logLine(QStringLiteral("SyncService: pushToFirestore failed for ") + slot + QStringLiteral(": ") + errorText(e));
    }
    if (!exists) {
      if (auto self = weak.lock()) self->forgetPushed(path, stamp);
      co_return;
    }
    // The cloud has this cycle already (another device made it): the apply rule lets the local default row
    // give way to it.
    std::optional<firestore::DocumentSnapshot> cloud;
    try {
      QCoro::Task<firestore::DocumentSnapshot> read = client->getDocument(write.document);
      cloud = co_await read;
    } catch (const std::exception& e) {
      logLine(QStringLiteral("SyncService: pushToFirestore failed for ") + slot + QStringLiteral(": ") + errorText(e));
    }
    auto self = weak.lock();
    if (!self) co_return;
    self->forgetPushed(path, stamp);
    if (!cloud || !cloud->exists()) co_return;
    self->applyExisting(generation, uid, {*cloud});
  };
  runDetached(create(weak, client, generation, uid, write, slot, row.updatedAt),
              QStringLiteral("SyncService: pushNewCycle"));
}

void SyncService::noteSkipped(const QString& path, const QString& error) {
  skipped_.insert(path, error);
  // Once per document and error: the listeners and every download bring the same document again.
  if (reportedSkips_.contains(path + QLatin1Char('\n') + error)) return;
  reportedSkips_.insert(path + QLatin1Char('\n') + error);
  logLine(QStringLiteral("SyncService: document skipped ") + path + QStringLiteral(": ") + error);
}

int SyncService::skippedDocumentCount(const QString& uid) const {
  const QString prefix = cloudlayout::userDocument(uid).path() + QLatin1Char('/');
  int count = 0;
  for (auto it = skipped_.cbegin(); it != skipped_.cend(); ++it) count += it.key().startsWith(prefix) ? 1 : 0;
  return count;
}

void SyncService::notePushed(const QString& path, std::optional<QString> stamp) {
  pushed_.insert(path, std::move(stamp));
}

void SyncService::forgetPushed(const QString& path, const std::optional<QString>& stamp) {
  auto it = pushed_.find(path);
  if (it != pushed_.end() && *it == stamp) pushed_.erase(it);
}

// ---- real-time sync --------------------------------------------------------------------------------

void SyncService::startRealtimeSync(const QString& uid) {
  if (active_ && activeUid_ == uid) return;
  if (active_) stopRealtimeSync();
  active_ = true;
  paused_ = false;
  activeUid_ = uid;
  ++generation_;
  attachListeners(uid);
  logLine(QStringLiteral("SyncService: realtime sync started for uid=") + uid);
  if (downloadedUid_ == uid && clients_) {
    std::vector<cloudlayout::CloudWrite> writes = std::move(missingWrites_);
    missingWrites_.clear();
    downloadedUid_.clear();
    runDetached(pushMissingRows(generation_, uid, std::move(writes), options_.startPushRetryInitial),
                QStringLiteral("SyncService: start push"));
  }
}

void SyncService::stopRealtimeSync() {
  listeners_.clear();
  listenersHeard_.clear();
  listenerRetries_.clear();
  listenerBackoff_.clear();
  // The next start's download finds those rows again.
  startRetries_.clear();
  // Nothing the user wrote waits in memory past a stop: the pushes go to their users' queues now.
  flushAllPushes();
  pushed_.clear();
  missingWrites_.clear();
  downloadedUid_.clear();
  active_ = false;
  paused_ = false;
  activeUid_.reset();
  ++generation_;
  logLine(QStringLiteral("SyncService: realtime sync stopped"));
}

void SyncService::pauseRealtimeListeners() {
  if (!active_ || paused_) return;
  listeners_.clear();
  listenersHeard_.clear();
  listenerRetries_.clear();
  listenerBackoff_.clear();
  paused_ = true;
  logLine(QStringLiteral("SyncService: realtime listeners paused"));
}

void SyncService::resumeRealtimeListeners() {
  if (!active_ || !paused_ || !activeUid_) return;
  paused_ = false;
  attachListeners(*activeUid_);
  logLine(QStringLiteral("SyncService: realtime listeners resumed for uid=") + *activeUid_);
}

bool SyncService::realtimeListenersReady() const {
  return active_ && !paused_ &&
         listenersHeard_.size() == static_cast<std::size_t>(cloudlayout::plannerCollections().size());
}

void SyncService::attachListeners(const QString& uid) {
  for (const QString& collection : cloudlayout::plannerCollections()) attachListener(uid, collection);
}

void SyncService::attachListener(const QString& uid, const QString& collection) {
  std::shared_ptr<firestore::FirestoreClient> client = clientFor(uid);
  if (!client) return;
  const quint64 generation = generation_;
  std::weak_ptr<SyncService> weak = weak_from_this();
  const firestore::CollectionReference ref = cloudlayout::userCollection(uid, collection);
  listenersHeard_.erase(collection);
  try {
    listeners_[collection] = client->listen(
        firestore::Query(ref),
        [weak, generation, uid, collection](const firestore::QuerySnapshot& snapshot) {
          if (auto self = weak.lock()) self->onSnapshot(generation, uid, collection, snapshot);
        },
        [weak, generation, uid, collection, path = ref.path()](const FirestoreError& error) {
          const QString text = errorText(error);
          logLine(QStringLiteral("SyncService: listener error on ") + path + QStringLiteral(": ") + text);
          if (auto self = weak.lock()) self->onListenerError(generation, uid, collection, path, text);
        });
  } catch (const std::exception& e) {
    logLine(QStringLiteral("SyncService: listener error on ") + ref.path() + QStringLiteral(": ") + errorText(e));
  }
}

void SyncService::onListenerError(quint64 generation, const QString& uid, const QString& collection,
                                  const QString& path, const QString& error) {
  Q_UNUSED(error);
  if (generation != generation_ || !isActiveForUid(uid) || paused_) return;
  // The registration ended with the error; a new one follows after the wait.
  listeners_.erase(collection);
  listenersHeard_.erase(collection);
  auto backoff = listenerBackoff_.try_emplace(collection, options_.listenerRetryInitial).first;
  const std::chrono::milliseconds wait = backoff->second;
  backoff->second = std::min(options_.listenerRetryMax, std::max(options_.listenerRetryInitial, wait * 2));
  std::unique_ptr<QTimer>& timer = listenerRetries_[collection];
  timer = std::make_unique<QTimer>();
  timer->setSingleShot(true);
  QObject::connect(timer.get(), &QTimer::timeout, timer.get(), [this, generation, uid, collection, path] {
    if (generation != generation_ || !isActiveForUid(uid) || paused_) return;
    logLine(QStringLiteral("SyncService: listener attached again on ") + path);
    attachListener(uid, collection);
  });
  timer->start(wait);
}

void SyncService::onSnapshot(quint64 generation, const QString& uid, const QString& collection,
                             const firestore::QuerySnapshot& snapshot) {
  if (generation != generation_ || !isActiveForUid(uid)) return;
  // The listener works: a later error waits the shortest time again.
  listenerBackoff_.erase(collection);
  listenersHeard_.insert(collection);
  if (snapshot.changes.empty()) return;
  std::vector<IncomingDocument> docs;
  docs.reserve(snapshot.changes.size());
  for (const auto& change : snapshot.changes) {
    IncomingDocument in;
    in.collection = collection;
    in.id = change.document.id();
    const QString path = change.document.reference().path();
    if (change.type != firestore::ChangeType::Removed) {
      try {
        in.data = change.document.data();
      } catch (const std::exception& e) {
        in.readError = errorText(e);
      }
      if (in.data) {
        auto pushed = pushed_.constFind(path);
        if (pushed != pushed_.constEnd()) {
          const std::optional<QString> remote = stampIn(*in.data);
          in.echoCandidate = !pushed->has_value() || (remote && syncapply::compareStamps(**pushed, *remote) == 0);
        }
      }
    }
    docs.push_back(std::move(in));
  }
  const std::size_t size = static_cast<std::size_t>(std::max(1, options_.batchSize));
  for (std::size_t first = 0; first < docs.size(); first += size) {
    const auto last = docs.begin() + static_cast<std::ptrdiff_t>(std::min(docs.size(), first + size));
    enqueueApply(generation, uid,
                 std::vector<IncomingDocument>(docs.begin() + static_cast<std::ptrdiff_t>(first), last), true, {});
  }
}

// ---- applies ---------------------------------------------------------------------------------------

void SyncService::enqueueApply(quint64 generation, QString uid, std::vector<IncomingDocument> documents,
                               bool fromListener, std::function<void(std::vector<ApplyResult>)> done) {
  auto batch = std::make_unique<ApplyBatch>();
  batch->generation = generation;
  batch->uid = std::move(uid);
  batch->documents = std::move(documents);
  batch->fromListener = fromListener;
  batch->done = std::move(done);
  applyQueue_.push_back(std::move(batch));
  if (!applying_) {
    applying_ = true;
    runDetached(drainApplies(), QStringLiteral("SyncService: applies"));
  }
}

QCoro::Task<> SyncService::drainApplies() {
  std::shared_ptr<SyncService> self = shared_from_this();
  while (!self->applyQueue_.empty()) {
    std::unique_ptr<ApplyBatch> batch = std::move(self->applyQueue_.front());
    self->applyQueue_.pop_front();
    std::vector<ApplyResult> results;
    // Nothing of a listener is applied after a stop (or a restart).
    if (!batch->fromListener || batch->generation == self->generation_) {
      QCoro::Task<std::vector<ApplyResult>> work = self->applyNow(batch->uid, batch->documents);
      results = co_await work;
      self->afterApply(batch->generation, batch->uid, batch->documents, results, batch->fromListener);
    }
    if (batch->done) batch->done(std::move(results));
  }
  self->applying_ = false;
}

QCoro::Task<std::vector<ApplyResult>> SyncService::applyNow(QString uid, std::vector<IncomingDocument> documents) {
  const QString now = nowStamp();
  std::shared_ptr<AppDatabase> database = database_;
  QString batchError;
  try {
    QCoro::Task<std::vector<ApplyResult>> all = database->runInTransaction(
        [uid, documents, now](SqlSession& s) { return syncapply::applyAll(s, uid, documents, now); });
    std::vector<ApplyResult> results = co_await all;
    co_return results;
  } catch (const std::exception& e) {
    batchError = errorText(e);
  }
  // The batch failed as a whole (a storage error): each document on its own, so only its own apply fails.
  std::vector<ApplyResult> results;
  results.reserve(documents.size());
  for (const IncomingDocument& doc : documents) {
    if (documents.size() == 1) {
      results.push_back(ApplyResult{ApplyOutcome::Failed, batchError, std::nullopt});
      break;
    }
    QString error;
    try {
      QCoro::Task<ApplyResult> one =
          database->runInTransaction([uid, doc, now](SqlSession& s) { return syncapply::apply(s, uid, doc, now); });
      ApplyResult result = co_await one;
      results.push_back(std::move(result));
      continue;
    } catch (const std::exception& e) {
      error = errorText(e);
    }
    results.push_back(ApplyResult{ApplyOutcome::Failed, error, std::nullopt});
  }
  co_return results;
}

void SyncService::afterApply(quint64 generation, const QString& uid, const std::vector<IncomingDocument>& documents,
                             const std::vector<ApplyResult>& results, bool fromListener) {
  bool written = false;
  for (std::size_t i = 0; i < results.size() && i < documents.size(); ++i) {
    const IncomingDocument& doc = documents[i];
    const ApplyResult& result = results[i];
    const QString path = documentPath(uid, doc.collection, doc.id);
    if (result.outcome == ApplyOutcome::Skipped) {
      noteSkipped(path, result.error);
    } else if (result.outcome != ApplyOutcome::Failed) {
      skipped_.remove(path);
    }
    switch (result.outcome) {
      case ApplyOutcome::Skipped: break;
      case ApplyOutcome::Failed:
        if (fromListener) {
          logLine((doc.data ? QStringLiteral("SyncService: realtime upsert failed for ")
                            : QStringLiteral("SyncService: realtime delete failed for ")) +
                  doc.id + QStringLiteral(": ") + result.error);
        }
        break;
      case ApplyOutcome::SkippedEcho: {
        // One push, one skipped notice: the path waits no more, unless a later push of it waits meanwhile.
        auto pushed = pushed_.find(path);
        const std::optional<QString> remote = doc.data ? stampIn(*doc.data) : std::nullopt;
        if (generation == generation_ && pushed != pushed_.end() &&
            (!pushed->has_value() || (remote && syncapply::compareStamps(**pushed, *remote) == 0))) {
          pushed_.erase(pushed);
        }
        break;
      }
      case ApplyOutcome::KeptNewer:
        // The newer side wins in the cloud too.
        if (result.localDocument) {
          pushToFirestore(
              uid, doc.collection, doc.id, result.localDocument->data,
              result.localDocument->mode == firestore::WriteKind::Set ? WriteMode::Replace : WriteMode::Merge);
        }
        break;
      case ApplyOutcome::Written: written = true; break;
      case ApplyOutcome::Kept: break;
    }
  }
  // A change from elsewhere while nothing of this user waits: every local row is in step up to now.
  if (written && fromListener && generation == generation_) noteInStep(uid, stampBefore(clock_.now()));
}

QCoro::Task<> SyncService::pushMissingRows(quint64 generation, QString uid, std::vector<cloudlayout::CloudWrite> writes,
                                           std::chrono::milliseconds retryWait) {
  std::shared_ptr<SyncService> self = shared_from_this();
  // Counted as waiting pushes until every batch has been handed to the client.
  self->startPushes_[uid] += 1;
  struct Done {
    SyncService* service;
    QString uid;
    bool handed = false;
    ~Done() {
      if (--service->startPushes_[uid] == 0) service->startPushes_.erase(uid);
      if (handed) service->missingOwed_.erase(uid);
    }
  } done{self.get(), uid};
  const std::size_t size = static_cast<std::size_t>(std::max(1, self->options_.batchSize));
  // Batches refused for now: each goes again as it was after a wait.
  std::vector<std::vector<cloudlayout::CloudWrite>> again;
  // Refused: logged, and their echoes are no longer waited for.
  const auto failed = [&uid, &self, &again](const std::vector<const cloudlayout::CloudWrite*>& refused,
                                            const std::exception& e) {
    logLine(QStringLiteral("SyncService: pushToFirestore failed for ") + uid + QStringLiteral(": ") + errorText(e));
    if (refusedForNow(e)) again.emplace_back();
    for (const cloudlayout::CloudWrite* w : refused) {
      self->forgetPushed(w->document.path(), cloudlayout::stampOf(*w));
      if (refusedForNow(e)) again.back().push_back(*w);
    }
  };
  for (std::size_t first = 0; first < writes.size(); first += size) {
    if (generation != self->generation_ || !self->isActiveForUid(uid)) co_return;
    std::shared_ptr<firestore::FirestoreClient> client = self->clientFor(uid);
    std::vector<const cloudlayout::CloudWrite*> batchWrites;
    for (std::size_t i = first; i < std::min(writes.size(), first + size); ++i) {
      batchWrites.push_back(&writes[i]);
      self->notePushed(writes[i].document.path(), cloudlayout::stampOf(writes[i]));
    }
    // A batch is refused whole when one of its documents exists by now (made elsewhere meanwhile): the
    // existing ones are read and left out, and the rest goes again as one batch. Documents that keep
    // appearing in between end in one create each.
    bool oneByOne = false;
    for (int attempt = 0;; ++attempt) {
      if (batchWrites.empty()) break;
      firestore::WriteBatch batch;
      for (const cloudlayout::CloudWrite* w : batchWrites) batch.create(w->document, w->data);
      try {
        QCoro::Task<> commit = client->commit(std::move(batch));
        co_await commit;
        break;
      } catch (const FirestoreError& e) {
        if (e.code() != ErrorCode::AlreadyExists) {
          failed(batchWrites, e);
          break;
        }
      } catch (const std::exception& e) {
        failed(batchWrites, e);
        break;
      }
      if (generation != self->generation_) co_return;
      if (attempt == 2) {
        oneByOne = true;
        break;
      }
      std::vector<firestore::DocumentReference> references;
      for (const cloudlayout::CloudWrite* w : batchWrites) references.push_back(w->document);
      std::vector<firestore::DocumentSnapshot> found;
      try {
        QCoro::Task<std::vector<firestore::DocumentSnapshot>> read = client->getDocuments(std::move(references));
        found = co_await read;
      } catch (const std::exception&) {
        oneByOne = true;
        break;
      }
      std::vector<const cloudlayout::CloudWrite*> absent;
      std::vector<firestore::DocumentSnapshot> existing;
      for (std::size_t i = 0; i < batchWrites.size(); ++i) {
        if (i < found.size() && found[i].exists()) {
          self->forgetPushed(batchWrites[i]->document.path(), cloudlayout::stampOf(*batchWrites[i]));
          existing.push_back(found[i]);
        } else {
          absent.push_back(batchWrites[i]);
        }
      }
      self->applyExisting(generation, uid, existing);
      batchWrites = std::move(absent);
    }
    if (!oneByOne) continue;
    for (const cloudlayout::CloudWrite* w : batchWrites) {
      if (generation != self->generation_) co_return;
      bool exists = false;
      try {
        QCoro::Task<> created = client->create(w->document, w->data);
        co_await created;
      } catch (const FirestoreError& e) {
        self->forgetPushed(w->document.path(), cloudlayout::stampOf(*w));
        exists = e.code() == ErrorCode::AlreadyExists;
        if (!exists) {
          logLine(QStringLiteral("SyncService: pushToFirestore failed for ") + w->document.path() +
                  QStringLiteral(": ") + errorText(e));
          if (refusedForNow(e)) again.push_back({*w});
        }
      }
      if (!exists) continue;
      try {
        QCoro::Task<firestore::DocumentSnapshot> read = client->getDocument(w->document);
        const firestore::DocumentSnapshot cloud = co_await read;
        if (cloud.exists()) self->applyExisting(generation, uid, {cloud});
      } catch (const std::exception& e) {
        // The listener brings the document and the same rule decides.
        logLine(QStringLiteral("SyncService: pushToFirestore failed for ") + w->document.path() + QStringLiteral(": ") +
                errorText(e));
      }
    }
  }
  if (!again.empty()) {
    // Not handed over yet: the user's rows stay not in step until they are.
    if (generation == self->generation_ && self->isActiveForUid(uid)) {
      self->retryStartPushLater(generation, uid, std::move(again), retryWait);
    }
    co_return;
  }
  done.handed = true;
}

void SyncService::retryStartPushLater(quint64 generation, const QString& uid,
                                      std::vector<std::vector<cloudlayout::CloudWrite>> batches,
                                      std::chrono::milliseconds wait) {
  std::size_t documents = 0;
  for (const auto& batch : batches) documents += batch.size();
  logLine(
      QStringLiteral("SyncService: %1 documents of the start push go again in %2 ms").arg(documents).arg(wait.count()));
  StartRetry& retry = startRetries_[uid];
  for (auto& batch : batches) retry.batches.push_back(std::move(batch));
  if (retry.timer) return;  // they join the writes already waiting
  const std::chrono::milliseconds next =
      std::min(options_.startPushRetryMax, std::max(options_.startPushRetryInitial, wait * 2));
  retry.timer = std::make_unique<QTimer>();
  retry.timer->setSingleShot(true);
  QObject::connect(retry.timer.get(), &QTimer::timeout, retry.timer.get(), [this, generation, uid, next] {
    auto it = startRetries_.find(uid);
    if (it == startRetries_.end()) return;
    std::vector<std::vector<cloudlayout::CloudWrite>> due = std::move(it->second.batches);
    // This runs inside the timer's own signal: the timer goes later.
    it->second.timer.release()->deleteLater();
    startRetries_.erase(it);
    if (generation != generation_ || !isActiveForUid(uid)) return;
    // In the order they were made, each as one batch again.
    for (auto& batch : due) {
      runDetached(pushMissingRows(generation, uid, std::move(batch), next), QStringLiteral("SyncService: start push"));
    }
  });
  retry.timer->start(wait);
}

void SyncService::applyExisting(quint64 generation, const QString& uid,
                                const std::vector<firestore::DocumentSnapshot>& documents) {
  if (documents.empty() || generation != generation_ || !isActiveForUid(uid)) return;
  std::vector<IncomingDocument> incoming;
  for (const firestore::DocumentSnapshot& document : documents) {
    std::vector<IncomingDocument> one = incomingOf(document.reference().parent().id(), {document});
    incoming.push_back(std::move(one.front()));
  }
  enqueueApply(generation, uid, std::move(incoming), true, {});
}

// ---- download --------------------------------------------------------------------------------------

QCoro::Task<FirestoreToLocalSyncResult> SyncService::downloadFirestoreToLocal(QString uid, Progress progress,
                                                                              std::function<bool()> isCurrent) {
  std::shared_ptr<SyncService> self = shared_from_this();
  if (!clients_) throw CloudRepositoryUnavailableError();
  std::shared_ptr<firestore::FirestoreClient> client = clientFor(uid);
  std::shared_ptr<AppDatabase> database = database_;
  const auto started = std::chrono::steady_clock::now();
  const QString startedStamp = stampBefore(clock_.now());
  const auto elapsed = [](std::chrono::steady_clock::time_point since) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - since);
  };
  auto stillCurrent = [&isCurrent] {
    if (isCurrent && !isCurrent()) throw SyncDownloadAbandoned();
  };

  FirestoreToLocalSyncResult result;
  result.uid = uid;
  result.operation = QStringLiteral("sync_download");
  QCoro::Task<PlannerDataCounts> before = readLocalPlannerCounts(database);
  result.localBefore = co_await before;
  int handled = 0;
  int total = 0;
  std::map<QString, std::set<QString>> cloudIds;
  const std::size_t size = static_cast<std::size_t>(std::max(1, options_.batchSize));
  for (const QString& collection : cloudlayout::plannerCollections()) {
    const auto collectionStarted = std::chrono::steady_clock::now();
    QCoro::Task<firestore::QuerySnapshot> fetch = client->getCollection(cloudlayout::userCollection(uid, collection));
    const firestore::QuerySnapshot snapshot = co_await fetch;
    total += static_cast<int>(snapshot.documents.size());
    SyncCollectionResult part;
    part.collection = collection;
    part.serverCount = static_cast<qint64>(snapshot.documents.size());
    std::set<QString>& ids = cloudIds[collection];
    for (const auto& doc : snapshot.documents) ids.insert(doc.id());
    const std::vector<IncomingDocument> docs = incomingOf(collection, snapshot.documents);
    for (std::size_t first = 0; first < docs.size(); first += size) {
      stillCurrent();
      std::vector<IncomingDocument> chunk(
          docs.begin() + static_cast<std::ptrdiff_t>(first),
          docs.begin() + static_cast<std::ptrdiff_t>(std::min(docs.size(), first + size)));
      auto state = std::make_shared<detail::CallState<std::vector<ApplyResult>>>();
      self->enqueueApply(0, uid, chunk, false, [state](std::vector<ApplyResult> results) {
        state->value = std::move(results);
        state->complete(nullptr);
      });
      QCoro::Task<std::vector<ApplyResult>> applied = detail::awaitCall(state);
      const std::vector<ApplyResult> results = co_await applied;
      for (std::size_t i = 0; i < chunk.size(); ++i) {
        const ApplyResult& r = i < results.size() ? results[i] : ApplyResult{};
        if (r.outcome == ApplyOutcome::Written) part.localWritten += 1;
        if (r.outcome == ApplyOutcome::Failed) part.failures << chunk[i].id + QStringLiteral(": ") + r.error;
        if (r.outcome == ApplyOutcome::Skipped) part.skipped << chunk[i].id + QStringLiteral(": ") + r.error;
        handled += 1;
        if (progress) progress(handled, total);
      }
    }
    part.duration = elapsed(collectionStarted);
    result.collections.push_back(std::move(part));
  }

  // The cloud settings always replace the local ones here.
  QCoro::Task<firestore::DocumentSnapshot> readUser = client->getDocument(cloudlayout::userDocument(uid));
  const firestore::DocumentSnapshot user = co_await readUser;
  if (user.exists()) {
    const Json data = user.data();
    auto settings = data.find("settings");
    if (settings != data.end() && settings->is_object()) {
      stillCurrent();
      const QString now = nowStamp();
      auto row = LocalReviewsCompanion::insert(kSettingsRow, kSettingsRow, now);
      row.data = QString::fromStdString(Json{{"settings", *settings}}.dump());
      QCoro::Task<> store = database->upsert(std::move(row));
      co_await store;
    }
  }
  result.duration = elapsed(started);
  QCoro::Task<PlannerDataCounts> after = readLocalPlannerCounts(database);
  result.localAfter = co_await after;
  logLine(QStringLiteral("[SyncDownload] ") + result.toLogLine());
  // The local rows without a cloud document wait for the start that follows; until they are handed to the
  // queue, the in-step stamp stays before the oldest of them.
  stillCurrent();
  QCoro::Task<std::vector<cloudlayout::CloudWrite>> missingRead =
      database->run([uid, cloudIds](SqlSession& s) { return missingRowWrites(s, uid, cloudIds); });
  std::vector<cloudlayout::CloudWrite> missing = co_await missingRead;
  if (missing.empty()) {
    self->missingOwed_.erase(uid);
    if (!result.hasFailures()) self->noteInStep(uid, startedStamp);
  } else {
    self->missingOwed_.insert(uid);
    if (const std::shared_ptr<PreferencesStore>& preferences = self->options_.preferences) {
      const QString key = syncedThroughKeyForUid(uid);
      std::optional<QString> oldest = preferences->getString(key);
      if (oldest) {
        for (const cloudlayout::CloudWrite& w : missing) {
          const std::optional<QString> stamp = cloudlayout::stampOf(w);
          if (!stamp || syncapply::compareStamps(*stamp, *oldest) < 0) oldest = stamp;
          if (!oldest) break;
        }
        if (oldest) {
          preferences->setString(key, *oldest);
        } else {
          preferences->remove(key);
        }
      }
    }
  }
  self->downloadedUid_ = uid;
  self->missingWrites_ = std::move(missing);
  if (result.hasFailures()) throw SyncDownloadException(result);
  co_return result;
}

const Provider<std::shared_ptr<SyncService>> syncServiceProvider(QStringLiteral("syncServiceProvider"), [](Ref& ref) {
  SyncService::Options options;
  options.preferences = ref.read(sharedPrefsProvider);
  // Stamps and the limit of a local stamp's lead follow the document store's time.
  std::shared_ptr<const Clock> clock = ref.watch(serverClockProvider);
  auto service = std::shared_ptr<SyncService>(
      new SyncService(ref.watch(appDatabaseProvider), ref.watch(firestoreClientsProvider), *clock, options),
      [clock](SyncService* s) { delete s; });
  ref.onDispose([service] { service->stopRealtimeSync(); });
  return service;
});

}  // namespace tarvo
