#pragma once

#include "data/local/tables/local_cycles.h"
#include "data/services/cloud_document_layout.h"
#include "data/services/sync_snapshots.h"
#include "platform/clock.h"
#include "platform/firebase/firestore/firestore_client.h"
#include "platform/json.h"
#include "platform/providers/provider_container.h"

#include <qcoro/qcorotask.h>

#include <QHash>
#include <QSet>
#include <QString>
#include <QTimer>

#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>

namespace tarvo {

class AppDatabase;
class FirestoreClients;
class PreferencesStore;

// The preference holding the stamp before which every local row of `uid` is in the cloud or in that user's
// write queue (a UTC stamp in the form of the rows' "updatedAt").
QString syncedThroughKeyForUid(const QString& uid);

namespace syncapply {
struct IncomingDocument;
struct ApplyResult;
}  // namespace syncapply

// The download was given up because the start that ran it is no longer current (sign-out, another user, a
// stop); what it wrote before stays.
class SyncDownloadAbandoned : public std::runtime_error {
 public:
  SyncDownloadAbandoned() : std::runtime_error("the download was given up: its sync start is no longer current") {}
};

// The one service that mirrors a signed-in user's planner data between the local store and the cloud
// document store, for at most one user at a time. All of it runs on the thread that made it.
//
// Pushes. The synced repository hands over each local write as the document it makes (the local row as it
// is after the write, with the row's own "updatedAt"). pushToFirestore merges successive pushes of one
// document and writes them 500 ms after the last one through the user's client, whose durable, ordered
// queue keeps a write that cannot be delivered (no network, the user signed out) until it can; so
// "SyncService: pushToFirestore failed for ..." is logged only when the store refuses a write for good.
// Pushes of planner documents are guarded batches (WriteBatch::setGuarded): however late one goes out, it
// leaves alone a cloud document that wins over it by syncapply::cloudDocumentWins (the service gives the
// clients that guard when it is made), and that document then goes through the apply rule like a
// listener's, so the local row of the user whose sync runs takes it. A stamp of such a push that a clock
// running ahead made before the device heard the store's time is set right by the device's offset to the
// store's time, learnt at that read, in the write and in the local row (syncapply::stampsSetRight), before
// it is judged; so is the stamp of any push made before the store's time was heard, a clock behind too. The
// offset is the one the clock had when the push was made: each push keeps the clock's reading against the
// machine's time since boot (BootTime), which carries the store's time learnt at the read back to it, so
// a clock set in between (by the system's time service, or by hand) does not count.
// Pushes are taken for any user, whether or not real-time sync runs for them: a session that started
// offline, or whose download failed, still queues every edit. A stop, and the end of the service, hand
// every push still waiting for its timer to the queue at once.
//
// In step. For each user the service keeps, in the preferences given, the stamp before which every local
// row of that user is known to be in the cloud or in the user's queue (syncedThroughKeyForUid): moved on
// by a completed download that left no local row without its cloud document, and by an accepted write
// that left nothing of the user waiting. The local data reset reads it when the store changes owner.
//
// Listeners. startRealtimeSync attaches one listener to each of the user's five collections and applies
// every changed document to the local tables straight through the database (no repository, no decorator),
// under the rule of sync_apply.h, in the order the changes arrive: one piece of work on the database worker
// per document, or batches of up to 500 (a batch that fails is redone document by document). A document
// that cannot be applied (a field of another type, a number that is not finite or outside the records'
// range, a value this client does not read) is skipped and logged once per document and error as
// "SyncService: document skipped <path>: <error>" (the error names the field, never the value); it is
// counted by skippedDocumentCount until a version that applies arrives. A local write that fails fails only
// its own apply ("SyncService: realtime upsert failed for <id>: <error>"). The change notice of this
// device's own push is skipped (unless the local row has since taken another stamp). When the rule keeps a local row
// because it is strictly newer, the row is pushed again, so the newer side wins in the cloud too. pause/resume detach
// and attach the listeners; pushes go on meanwhile. After a stop, no apply is issued any more.
//
// Start. After the download that precedes it, startRealtimeSync pushes the local rows that have no cloud
// document (as the download found), in batches of up to 500 create-only writes: a change cut off by a
// kill, a stop or a session without sync reaches the cloud this way or through the newer-side rule. A
// create that meets a document made meanwhile (elsewhere, or by an attempt of its own whose answer was
// lost) reads it and puts it through the apply rule: the local row, when strictly newer, goes out as an
// update of that document; else the cloud's version replaces it. pushNewCycle does the same. Writes of such
// a batch that the store refused for now, not for good (contention, an overloaded store, a deadline), go
// again, each batch as it was, after a wait (startPushRetryInitial, doubling up to startPushRetryMax) as long as
// real-time sync runs for that user; until they are handed over they count as waiting pushes, and the user's rows as
// not in step.
//
// Download. downloadFirestoreToLocal copies every planner document of the user into the local store under
// the same rule, collection by collection in batches of up to 500 documents (progress after every
// document), then the cloud settings, and logs "[SyncDownload] " + the result's line. A document that
// cannot be applied is skipped (as by the listeners) and listed in its collection's `skipped`; the download
// goes on and succeeds. It fails with SyncDownloadException only when the local store failed to write a
// document.
//
// A listener the store ended with an error (the client itself reconnects after network failures and
// restarts of the store; what reaches the service is a refusal, such as a store that answers "permission
// denied" while it comes back) is attached again after a wait that doubles from listenerRetryInitial up to
// listenerRetryMax, for as long as real-time sync runs for that user; its first snapshot after that brings
// every document again (so the device catches up) and sets the wait back to the start.
struct SyncServiceOptions {
  std::chrono::milliseconds pushDelay{500};
  // Where the in-step stamp of each user is kept; none: it is not kept (every row then counts as possibly
  // not in the cloud).
  std::shared_ptr<PreferencesStore> preferences;
  // Largest piece of work of an apply, and of a create-only batch at the start.
  int batchSize = 500;
  std::chrono::milliseconds listenerRetryInitial{1000};
  std::chrono::milliseconds listenerRetryMax{60000};
  // Wait before the writes of a start's create-only batch that the store refused for now (contention, an
  // overloaded store: the client gave up after its attempts) go again, doubling up to the max, for as long as
  // real-time sync runs for that user.
  std::chrono::milliseconds startPushRetryInitial{30000};
  std::chrono::milliseconds startPushRetryMax{600000};
};

class SyncService : public std::enable_shared_from_this<SyncService> {
 public:
  using Options = SyncServiceOptions;
  using Progress = std::function<void(int handled, int total)>;

  // `clients` may be null (no backend): then nothing is pushed, listened to or downloaded. `clock` must
  // outlive the service.
  SyncService(std::shared_ptr<AppDatabase> database, std::shared_ptr<FirestoreClients> clients,
              const Clock& clock = systemClock(), Options options = {});
  ~SyncService();
  SyncService(const SyncService&) = delete;
  SyncService& operator=(const SyncService&) = delete;

  // --- pushes -----------------------------------------------------------------------------------------
  // How a push writes its document: merging its fields, or replacing the document whole.
  enum class WriteMode { Merge, Replace };
  // Merges `fields` into the document's waiting payload (a Replace push replaces it) and writes it 500 ms
  // after the last push of that document.
  void pushToFirestore(const QString& uid, const QString& collection, const QString& documentId, Json fields,
                       WriteMode mode = WriteMode::Merge);
  // Hands a time block document to the user's queue at once, with any waiting payload of it folded in; it
  // does not wait for the store (a refusal is logged like that of any push).
  void pushToFirestoreNow(const QString& uid, const QString& blockId, Json fields);
  // Merges `fields` into the user document after 500 ms (user settings: {"settings": map}).
  void pushUserDocToFirestore(const QString& uid, Json fields);
  // Creates the cycle document from the local default row the caller has just made, only when the cloud has
  // none. When it has one, that cloud cycle replaces the local row as long as the row is still that default
  // (syncapply::isUnchangedDefaultCycle).
  void pushNewCycle(const QString& uid, LocalCycle row);

  // --- real-time sync ---------------------------------------------------------------------------------
  void startRealtimeSync(const QString& uid);
  // Detaches the listeners, hands every waiting push to its user's queue, forgets what it knows of its own
  // pushes, and logs "SyncService: realtime sync stopped" (also when it was not running).
  void stopRealtimeSync();
  void pauseRealtimeListeners();
  void resumeRealtimeListeners();
  bool isActiveForUid(const QString& uid) const { return active_ && activeUid_ == uid; }
  std::optional<QString> activeUid() const { return activeUid_; }
  bool isPaused() const { return paused_; }
  // True while real-time sync runs, not paused, and every listener has had its first snapshot from the
  // store: a change made in the cloud from then on comes to this device through them (for tests and
  // diagnostics).
  bool realtimeListenersReady() const;

  // --- download ---------------------------------------------------------------------------------------
  // `isCurrent`, when given, is asked before each batch of local writes; once it says no, the download
  // stops with SyncDownloadAbandoned. A failed read of a collection or of the user document fails the call
  // with the store's error (no summary line).
  QCoro::Task<FirestoreToLocalSyncResult> downloadFirestoreToLocal(QString uid, Progress progress,
                                                                   std::function<bool()> isCurrent = {});

  const std::shared_ptr<AppDatabase>& database() const { return database_; }
  const std::shared_ptr<FirestoreClients>& clients() const { return clients_; }

  // Pushes not yet handed to the client (waiting for their timer, or the start's push of missing rows of the
  // user whose sync runs: one left by a user who signed out waits in that user's queue until they are back),
  // and applies issued but not finished (for tests and diagnostics).
  int pendingPushCount() const;
  int pendingApplyCount() const { return static_cast<int>(applyQueue_.size()) + (applying_ ? 1 : 0); }
  // The user's cloud documents that could not be applied when last seen (by a listener or a download) and
  // were skipped; a later version that applies, or the document's removal, takes one off.
  int skippedDocumentCount(const QString& uid) const;

 private:
  struct PendingPush {
    QString uid;
    QString collection;  // empty for the user document
    QString documentId;
    Json fields;
    WriteMode mode = WriteMode::Merge;
    std::unique_ptr<QTimer> timer;
  };
  struct ApplyBatch;

  QString nowStamp() const;
  std::shared_ptr<firestore::FirestoreClient> clientFor(const QString& uid) const;
  void schedulePush(const QString& slot, const QString& uid, const QString& collection, const QString& documentId,
                    Json fields, WriteMode mode);
  void flushPush(const QString& slot);
  void noteSkipped(const QString& path, const QString& error);
  void flushAllPushes();
  // Moves the in-step stamp of `uid` on to `stamp` when nothing of that user waits to be written.
  void noteInStep(const QString& uid, const QString& stamp);
  bool hasWaitingWrites(const QString& uid) const;
  void notePushed(const QString& path, std::optional<QString> stamp);
  void forgetPushed(const QString& path, const std::optional<QString>& stamp);

  void attachListeners(const QString& uid);
  void attachListener(const QString& uid, const QString& collection);
  void onListenerError(quint64 generation, const QString& uid, const QString& collection, const QString& path,
                       const QString& error);
  void onSnapshot(quint64 generation, const QString& uid, const QString& collection,
                  const firestore::QuerySnapshot& snapshot);
  // Applies documents strictly in the order they were handed over; `done` receives one result each.
  void enqueueApply(quint64 generation, QString uid, std::vector<syncapply::IncomingDocument> documents,
                    bool fromListener, std::function<void(std::vector<syncapply::ApplyResult>)> done);
  QCoro::Task<> drainApplies();
  QCoro::Task<std::vector<syncapply::ApplyResult>> applyNow(QString uid,
                                                            std::vector<syncapply::IncomingDocument> documents);
  void afterApply(quint64 generation, const QString& uid, const std::vector<syncapply::IncomingDocument>& documents,
                  const std::vector<syncapply::ApplyResult>& results, bool fromListener);
  // A create of this device met these existing documents: each goes through the apply rule, so the local
  // row replaced by a later cloud document, or (strictly newer, the user's edit) pushed as an update of it.
  void applyExisting(quint64 generation, const QString& uid, const std::vector<firestore::DocumentSnapshot>& documents);
  // `retryWait`: how long writes of it that the store refuses for now wait before they go again.
  QCoro::Task<> pushMissingRows(quint64 generation, QString uid, std::vector<cloudlayout::CloudWrite> writes,
                                std::chrono::milliseconds retryWait);
  void retryStartPushLater(quint64 generation, const QString& uid,
                           std::vector<std::vector<cloudlayout::CloudWrite>> batches, std::chrono::milliseconds wait);
  // The stamps are taken from a clock that follows the store's time and has not heard it yet.
  bool clockUnverified() const;
  // Milliseconds from the device's own clock to the store's `serviceTime`, just reported.
  qint64 offsetTo(const QDateTime& serviceTime) const;
  // Milliseconds from the clock that stamped a batch, as it was when the batch was made, to the store's
  // time (`serviceTime` just reported): by the batch's reading of that clock against the time since boot,
  // else offsetTo.
  qint64 offsetWhenStamped(const QDateTime& serviceTime, const firestore::StampClock& stamped) const;
  // Gives the local row of a pushed document the stamps its write was set right to
  // (syncapply::restampRow), in the background.
  void restampLocalRow(const QString& uid, const QString& collection, const QString& id, const Json& written,
                       const Json& replaced);

  std::shared_ptr<AppDatabase> database_;
  std::shared_ptr<FirestoreClients> clients_;
  // Held by the clients' write guard, which outlives the service: gone with the service.
  std::shared_ptr<SyncService*> self_ = std::make_shared<SyncService*>(this);
  const Clock& clock_;
  Options options_;

  bool active_ = false;
  bool paused_ = false;
  std::optional<QString> activeUid_;
  // Raised by every start and stop: work of an earlier generation issues nothing more.
  quint64 generation_ = 0;
  // By collection.
  std::map<QString, firestore::ListenerRegistration> listeners_;
  // The collections whose listener, as attached now, has had its first snapshot.
  std::set<QString> listenersHeard_;
  // Wait before a listener that ended with an error is attached again, and its timer, by collection.
  std::map<QString, std::chrono::milliseconds> listenerBackoff_;
  std::map<QString, std::unique_ptr<QTimer>> listenerRetries_;
  std::map<QString, PendingPush> pending_;  // by push slot
  // Paths of this device's pushes whose change notice has not come back, with the pushed stamp.
  QHash<QString, std::optional<QString>> pushed_;
  // The local rows the last download found without a cloud document, for the start that follows it.
  QString downloadedUid_;
  std::vector<cloudlayout::CloudWrite> missingWrites_;
  // Users whose local rows without a cloud document have not been handed to their queue yet.
  std::set<QString> missingOwed_;

  // Documents skipped when last seen, by path, with the error; and the path and error pairs logged so far.
  QHash<QString, QString> skipped_;
  QSet<QString> reportedSkips_;

  std::deque<std::unique_ptr<ApplyBatch>> applyQueue_;
  bool applying_ = false;
  // Start pushes of missing rows not yet acknowledged, per user.
  std::map<QString, int> startPushes_;
  // Batches of a start push that the store refused for now, per user, waiting for their timer to go again.
  struct StartRetry {
    std::vector<std::vector<cloudlayout::CloudWrite>> batches;
    std::unique_ptr<QTimer> timer;
  };
  std::map<QString, StartRetry> startRetries_;
};

// The one SyncService, over the database of appDatabaseProvider (watched) and the clients of
// firestoreClientsProvider; disposing it stops real-time sync.
extern const Provider<std::shared_ptr<SyncService>> syncServiceProvider;

}  // namespace tarvo
