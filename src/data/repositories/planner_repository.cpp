/*
 * Reads, writes and watches a user's planner documents in Firestore. A one-shot operation first
 * takes a session (the current user's id with that user's client), then runs a query or commits a
 * write built by cloudlayout; with nobody signed in, reads give empty results, while writes are
 * either dropped or, for time blocks, refused. Watches go through followUsers, which waits for a
 * signed-in user, attaches a listener and converts its snapshots. Running watches are entered in a
 * shared list, and the repository's destructor uses it to end them.
 */
#include "data/repositories/planner_repository.h"

#include "data/services/cloud_document_layout.h"
#include "data/utils/iso8601.h"
#include "platform/firebase/firestore_clients.h"
#include "platform/log.h"

#include <algorithm>
#include <map>

namespace tarvo {

using firestore::DocumentReference;
using firestore::FilterOp;
using firestore::FirestoreClient;
using firestore::FirestoreError;
using firestore::Query;
using firestore::QuerySnapshot;

// The account an operation works for, taken once at its start. Because the id and the client are
// held together by value, a sign-out or a change of user during a co_await cannot mix two accounts
// within one operation.
struct PlannerRepository::Session {
  QString uid;
  std::shared_ptr<FirestoreClient> client;
};

// The watches this repository handed out that are still running, so that its destruction can end them.
struct PlannerRepository::LiveWatches {
  // How to end each running watch, by its id. A cancelled watch erases its own entry.
  std::map<quint64, std::function<void()>> ends;
  // Ids are handed out in ascending order and not used again, so a late cancel cannot erase
  // another watch's entry.
  quint64 next = 1;
  // Set by the destructor. A watch that starts afterwards finishes at once instead of attaching a
  // listener.
  bool closed = false;
};

namespace {

// Blocks with this status stay in the collection; the range queries do not exclude them, so
// liveBlocks drops them after reading.
const QString kDeleted = QStringLiteral("deleted");

QString describe(const std::exception& e) { return QString::fromUtf8(e.what()); }

// A text field, or the empty text when it is missing or holds something else.
QString textOr(const Json& data, const char* key) {
  // A present key is not enough: a null or a number under it also gives the empty text, so a
  // caller that parses the result treats missing and mistyped fields alike.
  auto it = data.find(key);
  return it != data.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
}

// Commits one write of the layout; a refusal of the store is logged under the operation's name.
QCoro::Task<> commitLogged(std::shared_ptr<FirestoreClient> client, cloudlayout::CloudWrite write, QString operation) {
  // The parameters are taken by value because the coroutine's frame must own them across the
  // co_await. The error is thrown on after logging, so the caller still learns that the write
  // failed; exceptions of other types pass through without a log line.
  try {
    firestore::WriteBatch batch;
    write.addTo(batch);
    QCoro::Task<> commit = client->commit(std::move(batch));
    co_await commit;
  } catch (const FirestoreError& e) {
    logLine(operation + QStringLiteral(" failed: ") + describe(e));
    throw;
  }
}

// Converts a snapshot to blocks and leaves out the deleted ones, keeping the snapshot's order. The
// result can therefore be shorter than the snapshot, even empty when documents were found.
QList<PlannerTimeBlock> liveBlocks(const QuerySnapshot& snapshot, const Clock& clock) {
  QList<PlannerTimeBlock> blocks;
  for (const auto& doc : snapshot.documents) {
    PlannerTimeBlock block = PlannerTimeBlock::fromMap(doc.id(), doc.data(), clock);
    if (block.status != kDeleted) blocks.push_back(std::move(block));
  }
  return blocks;
}

// Selects by start alone, in a half-open range: a block starting exactly at endMs belongs to the
// next range, so adjoining ranges share no block. A block from 23:30 to 00:30 is found for the
// first day and not for the second. Firestore leaves out documents that lack startAtMs;
// migrateTimeBlocksStartAtMs adds the field to such blocks.
Query blocksBetween(const QString& uid, qint64 startMs, qint64 endMs) {
  return Query(cloudlayout::userCollection(uid, cloudlayout::kTimeBlocks))
      .where(QStringLiteral("startAtMs"), FilterOp::GreaterThanOrEqual, startMs)
      .where(QStringLiteral("startAtMs"), FilterOp::LessThan, endMs)
      .orderBy(QStringLiteral("startAtMs"));
}

// The ascending order matters to cycleContaining, which takes the first match. Firestore's
// ordering also leaves out documents without a cycleIndex.
Query cyclesByIndex(const QString& uid) {
  return Query(cloudlayout::userCollection(uid, cloudlayout::kCycles)).orderBy(QStringLiteral("cycleIndex"));
}

// Starts a listener for a user who is known only once signed in, and returns the registration that
// followUsers later removes.
template <typename T>
using Attach =
    std::function<firestore::ListenerRegistration(FirestoreClient& client, const QString& uid, WatchSink<T> sink)>;

// A listener that hands each snapshot, converted, to the sink; conversion failures and listener errors
// arrive as errors of the watch.
template <typename T>
Attach<T> listenQuery(std::function<Query(const QString& uid)> query, std::function<T(const QuerySnapshot&)> convert) {
  // The query is built here and not earlier because its collection path needs the uid, which
  // followUsers supplies after sign-in.
  return [query, convert](FirestoreClient& client, const QString& uid, WatchSink<T> sink) {
    return client.listen(
        query(uid),
        [sink, convert](const QuerySnapshot& snapshot) {
          // Nothing may escape into the listener's callback. A snapshot that fails to convert is
          // reported through the sink, and the registration is left in place.
          try {
            sink.emitValue(convert(snapshot));
          } catch (...) {
            sink.emitError(std::current_exception());
          }
        },
        [sink](const FirestoreError& error) { sink.emitError(std::make_exception_ptr(error)); });
  };
}

// A watch that follows the authentication events in order and stays on the first signed-in user it sees.
template <typename T>
Watch<T> followUsers(std::shared_ptr<AuthClient> auth, std::shared_ptr<FirestoreClients> clients,
                     std::weak_ptr<PlannerRepository::LiveWatches> live, T empty, Attach<T> attach) {
  // The body holds the list of watches weakly, so a Watch kept by a caller does not depend on the
  // repository still existing when it starts.
  return Watch<T>([auth, clients, live, empty, attach](WatchSink<T> sink) {
    struct State {
      bool attached = false;
      firestore::ListenerRegistration registration;
      AuthSubscription users;
    };
    // Without an auth client the watch behaves as signed out: it emits the empty value once and
    // finishes. If the repository is gone or closing while auth exists, it finishes without a
    // value.
    auto list = live.lock();
    if (!list || list->closed || !auth) {
      if (!auth) sink.emitValue(empty);
      sink.finish();
      return;
    }
    // The state is owned by the entry in the list and by the cancel handler below; both need it to
    // remove the listener and the auth subscription.
    auto state = std::make_shared<State>();
    const quint64 id = list->next++;
    // Entered before the subscription is made, so the destructor can end this watch from its first
    // event on. It works on what the state holds when it is called: a watch still waiting for a
    // user has an empty registration.
    list->ends.emplace(id, [state, sink] {
      state->registration.remove();
      state->users.cancel();
      sink.finish();
    });
    // The callback is stored behind state->users, so a strong reference here would form a cycle
    // (state, subscription, callback, state) and keep the state alive after both owners let go.
    std::weak_ptr<State> weak = state;
    state->users = auth->authStateChanges([weak, sink, clients, empty, attach](const std::optional<AuthUser>& user) {
      auto s = weak.lock();
      // After the first signed-in user, later events are ignored: a sign-out emits no empty value
      // and another account does not replace the first. For the events none, A, none, B the watch
      // emits empty, then follows A to the end.
      if (!s || s->attached) return;
      if (!user) {
        sink.emitValue(empty);
        return;
      }
      // Set before the client is fetched and the listener attached, so a failure in either is
      // final for this watch: the error is emitted and the next auth event does not try again.
      s->attached = true;
      // The watch's counterpart to the exception session() throws in the same situation.
      if (!clients) {
        sink.emitError(std::make_exception_ptr(CloudRepositoryUnavailableError()));
        return;
      }
      try {
        // The registration goes into the state, where both the end function and the cancel handler
        // find it. The locked pointer s keeps the state alive during the call.
        s->registration = attach(*clients->clientFor(user->uid), user->uid, sink);
      } catch (...) {
        sink.emitError(std::current_exception());
      }
    });
    // Runs when the consumer cancels. It does the same removal as the end function but does not
    // finish the sink.
    sink.onCancel([state, live, id] {
      // The watch may outlive the repository, hence the lock. When the destructor is ending the
      // watches it has already emptied this map, and the erase finds nothing.
      if (auto l = live.lock()) l->ends.erase(id);
      state->registration.remove();
      state->users.cancel();
    });
  });
}

// Both end days count as part of the cycle, so a cycle from day 1 to day 91 contains day 91. Where
// cycles overlap, the first in the snapshot wins, which is the lowest index for cyclesByIndex. No
// match gives nullopt.
std::optional<PlannerCycle> cycleContaining(const QuerySnapshot& snapshot, QDate date, const Clock& clock) {
  for (const auto& doc : snapshot.documents) {
    PlannerCycle cycle = PlannerCycle::fromMap(doc.id(), doc.data(), clock);
    // Days of the stored local midnights, without a zone conversion.
    if (cycle.startDate.date() <= date && date <= cycle.endDate.date()) return cycle;
  }
  return std::nullopt;
}

}  // namespace

// Both pointers may be null. Without auth the repository acts as signed out; without clients it
// works until a user is signed in, and then reports CloudRepositoryUnavailableError.
PlannerRepository::PlannerRepository(std::shared_ptr<AuthClient> auth, std::shared_ptr<FirestoreClients> clients,
                                     const Clock& clock)
    : auth_(std::move(auth)), clients_(std::move(clients)), clock_(clock), watches_(std::make_shared<LiveWatches>()) {}

PlannerRepository::~PlannerRepository() {
  // Closed before any watch is ended, so that a consumer reacting to the end by starting another
  // watch gets one that finishes at once instead of a new entry in the list.
  watches_->closed = true;
  // The entries are moved out first because ending a watch can lead to its cancel handler, which
  // erases from watches_->ends; walking that same map would then break the iteration.
  auto ends = std::exchange(watches_->ends, {});
  for (auto& [id, end] : ends) end();
}

// Being signed out is an ordinary result, nullopt, and is checked first: the missing-clients
// exception arises only when there is a user.
std::optional<PlannerRepository::Session> PlannerRepository::session() const {
  const std::optional<AuthUser> user = auth_ ? auth_->currentUser() : std::nullopt;
  if (!user) return std::nullopt;
  if (!clients_) throw CloudRepositoryUnavailableError();
  return Session{user->uid, clients_->clientFor(user->uid)};
}

// Used by the time block writes, which must not be lost silently. The other writes in this class
// call session() and return without doing anything when nobody is signed in.
PlannerRepository::Session PlannerRepository::requireSession() const {
  std::optional<Session> s = session();
  if (!s) throw NotAuthenticatedError();
  return *s;
}

// ---- start-up conversion -----------------------------------------------------------------------------

QCoro::Task<> PlannerRepository::migrateTimeBlocksStartAtMs() {
  // Adds epoch milliseconds to blocks that have only text times, since the range queries filter on
  // startAtMs. The whole collection is read because Firestore cannot query for a missing field.
  // Running it again is harmless: converted blocks are skipped.
  const std::optional<Session> s = session();
  if (!s) co_return;
  QCoro::Task<QuerySnapshot> read =
      s->client->getCollection(cloudlayout::userCollection(s->uid, cloudlayout::kTimeBlocks));
  const QuerySnapshot all = co_await read;
  firestore::WriteBatch batch;
  for (const auto& doc : all.documents) {
    const Json& data = doc.data();
    // Presence alone decides; the value under the key is not examined.
    if (data.contains("startAtMs")) continue;
    const std::optional<QDateTime> start = parseIso8601(textOr(data, "startAt"));
    // Without a readable start there is nothing to convert. The block stays as it is and is looked
    // at again on the next run.
    if (!start) continue;
    // An unreadable end does not hold up the start: the write is still made, with no value for the
    // end.
    const std::optional<QDateTime> end = parseIso8601(textOr(data, "endAt"));
    const std::optional<qint64> endMs = end ? std::optional<qint64>(cloudlayout::epochMillis(*end)) : std::nullopt;
    cloudlayout::timeBlockEpochMillis(s->uid, doc.id(), cloudlayout::epochMillis(*start), endMs).addTo(batch);
    // A batch has an upper limit, so a full one is committed and replaced by an empty one. With a
    // limit of N, 2N + 3 blocks go out as N, N and 3. The batches are separate commits: if the
    // second fails, the first stands and the next run takes up the rest.
    if (batch.size() == firestore::WriteBatch::kMaxWrites) {
      QCoro::Task<> commit = s->client->commit(std::exchange(batch, {}));
      co_await commit;
    }
  }
  // Nothing is left over when no block needed converting or their number was an exact multiple of
  // the limit.
  if (!batch.isEmpty()) {
    QCoro::Task<> commit = s->client->commit(std::move(batch));
    co_await commit;
  }
}

// ---- cycles ----------------------------------------------------------------------------------------

QCoro::Task<QList<PlannerCycle>> PlannerRepository::getAllCycles() {
  const std::optional<Session> s = session();
  if (!s) co_return QList<PlannerCycle>();
  // Taken before the co_await so that the code after it works with locals and does not reach
  // through this. The other reads that convert blocks do the same.
  const Clock& clock = clock_;
  QCoro::Task<QuerySnapshot> read = s->client->runQuery(cyclesByIndex(s->uid));
  const QuerySnapshot snapshot = co_await read;
  QList<PlannerCycle> cycles;
  for (const auto& doc : snapshot.documents) cycles.push_back(PlannerCycle::fromMap(doc.id(), doc.data(), clock));
  co_return cycles;
}

// Listens to the user's whole cycle collection and picks the match from each snapshot, so a change
// to any cycle emits again, even if the matching cycle stays the same. The date is fixed for the
// life of the watch.
Watch<std::optional<PlannerCycle>> PlannerRepository::watchCycleForDate(QDate date) {
  // The callbacks capture the clock and not the repository; the clock must stay alive until the
  // watch has ended.
  const Clock* clock = &clock_;
  return followUsers<std::optional<PlannerCycle>>(
      auth_, clients_, watches_, std::nullopt,
      listenQuery<std::optional<PlannerCycle>>(cyclesByIndex, [date, clock](const QuerySnapshot& snapshot) {
        return cycleContaining(snapshot, date, *clock);
      }));
}

Watch<std::optional<PlannerCycle>> PlannerRepository::watchCycleByIndex(int cycleIndex) {
  const Clock* clock = &clock_;
  return followUsers<std::optional<PlannerCycle>>(
      auth_, clients_, watches_, std::nullopt,
      listenQuery<std::optional<PlannerCycle>>(
          [cycleIndex](const QString& uid) {
            return Query(cloudlayout::userCollection(uid, cloudlayout::kCycles))
                .where(QStringLiteral("cycleIndex"), FilterOp::EqualTo, cycleIndex);
          },
          [clock](const QuerySnapshot& snapshot) -> std::optional<PlannerCycle> {
            // No cycle with this index is a value of the watch, not an error, and the watch goes
            // on. If several share the index, the first document stands for them.
            if (snapshot.documents.empty()) return std::nullopt;
            const auto& doc = snapshot.documents.front();
            return PlannerCycle::fromMap(doc.id(), doc.data(), *clock);
          }));
}

// The document's id comes from the index, so repeated calls look at the same document, and a cycle
// found there is left untouched, even if its start date differs. Failures reach the caller without
// a log line, as this write does not go through commitLogged.
QCoro::Task<> PlannerRepository::ensureCycleExists(int cycleIndex, QDate startDate) {
  const std::optional<Session> s = session();
  if (!s) co_return;
  // The stamp is the moment of the call, not the moment the read returns.
  const QDateTime now = clock_.now();
  QCoro::Task<firestore::DocumentSnapshot> read =
      s->client->getDocument(cloudlayout::cycleDocument(s->uid, cloudlayout::cycleId(cycleIndex)));
  const firestore::DocumentSnapshot existing = co_await read;
  if (existing.exists()) co_return;
  firestore::WriteBatch batch;
  cloudlayout::newCycle(s->uid, cycleIndex, startDate, now).addTo(batch);
  QCoro::Task<> commit = s->client->commit(std::move(batch));
  co_await commit;
}

// As in the other saves, the write is built in full, with its stamp, before the first suspension;
// after that only the client and the finished write are needed.
QCoro::Task<> PlannerRepository::saveCycleGoal(QString cycleId, QString goal) {
  const std::optional<Session> s = session();
  if (!s) co_return;
  QCoro::Task<> write = commitLogged(s->client, cloudlayout::cycleGoal(s->uid, cycleId, goal, clock_.now()),
                                     QStringLiteral("saveCycleGoal"));
  co_await write;
}

QCoro::Task<> PlannerRepository::saveCycleGoalTodos(QString cycleId, Json goalTodos) {
  const std::optional<Session> s = session();
  if (!s) co_return;
  QCoro::Task<> write = commitLogged(s->client, cloudlayout::cycleGoalTodos(s->uid, cycleId, goalTodos, clock_.now()),
                                     QStringLiteral("saveCycleGoalTodos"));
  co_await write;
}

QCoro::Task<> PlannerRepository::saveCycleHabitItems(QString cycleId, Json items) {
  const std::optional<Session> s = session();
  if (!s) co_return;
  QCoro::Task<> write = commitLogged(s->client, cloudlayout::cycleHabitItems(s->uid, cycleId, items, clock_.now()),
                                     QStringLiteral("saveCycleHabitItems"));
  co_await write;
}

// ---- weekly templates ------------------------------------------------------------------------------

QCoro::Task<WeeklyTemplates> PlannerRepository::getAllWeeklyTemplates() {
  const std::optional<Session> s = session();
  if (!s) co_return WeeklyTemplates();
  QCoro::Task<QuerySnapshot> read =
      s->client->getCollection(cloudlayout::userCollection(s->uid, cloudlayout::kWeeklyTemplates));
  const QuerySnapshot snapshot = co_await read;
  WeeklyTemplates templates;
  // The document's id serves as the week's key. Empty documents are kept here, unlike in
  // getAllWeeklyTemplatesForCycle.
  for (const auto& doc : snapshot.documents) templates.insert(doc.id(), doc.data());
  co_return templates;
}

QCoro::Task<WeeklyTemplates> PlannerRepository::getAllWeeklyTemplatesForCycle(QDate cycleStart) {
  const std::optional<Session> s = session();
  if (!s) co_return WeeklyTemplates();
  std::vector<DocumentReference> weeks;
  // The weeks start at days 0, 7, 14 and so on up to 84 after cycleStart, together 91 days. The
  // dates are counted from cycleStart, so it has to be the first day of a week as the documents
  // are keyed.
  for (int i = 0; i < 13; ++i) weeks.push_back(cloudlayout::weeklyTemplateDocument(s->uid, cycleStart.addDays(7 * i)));
  // One batched read of the thirteen weeks.
  QCoro::Task<std::vector<firestore::DocumentSnapshot>> read = s->client->getDocuments(std::move(weeks));
  const std::vector<firestore::DocumentSnapshot> found = co_await read;
  WeeklyTemplates templates;
  for (const auto& doc : found) {
    // Weeks that are missing or empty get no entry, so the map can hold fewer than thirteen and
    // callers must allow for an absent key.
    if (doc.exists() && !doc.data().empty()) templates.insert(doc.id(), doc.data());
  }
  co_return templates;
}

QCoro::Task<TemplateMap> PlannerRepository::getWeeklyTemplate(QDate weekStart) {
  // A failure is logged and gives an empty object, so the caller cannot tell it from a missing
  // week or a signed-out user. session() stands inside the try so that its exception is handled
  // the same way. The reads of several weeks pass failures on instead.
  try {
    const std::optional<Session> s = session();
    if (!s) co_return Json::object();
    QCoro::Task<firestore::DocumentSnapshot> read =
        s->client->getDocument(cloudlayout::weeklyTemplateDocument(s->uid, weekStart));
    const firestore::DocumentSnapshot doc = co_await read;
    co_return doc.exists() ? doc.data() : Json::object();
  } catch (const std::exception& e) {
    logLine(QStringLiteral("getWeeklyTemplate failed: ") + describe(e));
  }
  co_return Json::object();
}

// Has its own attach function because it listens to a single document, whereas listenQuery takes a
// query.
Watch<TemplateMap> PlannerRepository::watchWeeklyTemplate(QDate weekStart) {
  return followUsers<TemplateMap>(
      auth_, clients_, watches_, Json::object(),
      [weekStart](FirestoreClient& client, const QString& uid, WatchSink<TemplateMap> sink) {
        return client.listen(
            cloudlayout::weeklyTemplateDocument(uid, weekStart),
            [sink](const QuerySnapshot& snapshot) {
              try {
                // A document that does not exist can show up as an empty snapshot or as an entry
                // that does not exist; both become the empty map, so consumers also see a deletion
                // as a value.
                const bool exists = !snapshot.documents.empty() && snapshot.documents.front().exists();
                sink.emitValue(exists ? snapshot.documents.front().data() : Json::object());
              } catch (...) {
                sink.emitError(std::current_exception());
              }
            },
            [sink](const FirestoreError& error) { sink.emitError(std::make_exception_ptr(error)); });
      });
}

QCoro::Task<> PlannerRepository::saveWeeklyTemplateField(QDate weekStart, QString key, QString value) {
  const std::optional<Session> s = session();
  if (!s) co_return;
  Json fields = Json::object();
  // The value is stored as a JSON string, even if its text looks like JSON; structured values go
  // through saveWeeklyTemplateSection.
  fields[toStd(key)] = toStd(value);
  QCoro::Task<> write =
      commitLogged(s->client, cloudlayout::weeklyTemplateFields(s->uid, weekStart, fields, clock_.now()),
                   QStringLiteral("saveWeeklyTemplateField"));
  co_await write;
}

QCoro::Task<> PlannerRepository::saveWeeklyTemplateFields(QDate weekStart, Json fields) {
  const std::optional<Session> s = session();
  if (!s) co_return;
  QCoro::Task<> write =
      commitLogged(s->client, cloudlayout::weeklyTemplateFields(s->uid, weekStart, fields, clock_.now()),
                   QStringLiteral("saveWeeklyTemplateFields"));
  co_await write;
}

QCoro::Task<> PlannerRepository::saveWeeklyTemplateSection(QDate weekStart, QString key, Json items) {
  const std::optional<Session> s = session();
  if (!s) co_return;
  Json fields = Json::object();
  // The items are nested as JSON under the key, not turned into text.
  fields[toStd(key)] = std::move(items);
  QCoro::Task<> write =
      commitLogged(s->client, cloudlayout::weeklyTemplateFields(s->uid, weekStart, fields, clock_.now()),
                   QStringLiteral("saveWeeklyTemplateSection"));
  co_await write;
}

// ---- time blocks -----------------------------------------------------------------------------------

QCoro::Task<QList<PlannerTimeBlock>> PlannerRepository::getTimeBlocksForDay(QDate day) {
  // Failures, including that of session(), are logged and give an empty list, as in
  // getTimeBlocksForRange. An empty result is therefore no proof that the day has no blocks.
  try {
    const std::optional<Session> s = session();
    if (!s) co_return QList<PlannerTimeBlock>();
    const Clock& clock = clock_;
    // The end is the next day's own start, not the start plus 24 hours: on a day when clocks
    // change, the local day has 23 or 25 hours, and a fixed length would take in or miss an hour
    // of blocks.
    QCoro::Task<QuerySnapshot> read = s->client->runQuery(blocksBetween(
        s->uid, cloudlayout::epochMillis(day.startOfDay()), cloudlayout::epochMillis(day.addDays(1).startOfDay())));
    const QuerySnapshot snapshot = co_await read;
    co_return liveBlocks(snapshot, clock);
  } catch (const std::exception& e) {
    logLine(QStringLiteral("getTimeBlocksForDay failed: ") + describe(e));
  }
  co_return QList<PlannerTimeBlock>();
}

QCoro::Task<QList<PlannerTimeBlock>> PlannerRepository::getTimeBlocksForRange(QDateTime start, QDateTime end) {
  try {
    const std::optional<Session> s = session();
    if (!s) co_return QList<PlannerTimeBlock>();
    const Clock& clock = clock_;
    QCoro::Task<QuerySnapshot> read =
        s->client->runQuery(blocksBetween(s->uid, cloudlayout::epochMillis(start), cloudlayout::epochMillis(end)));
    const QuerySnapshot snapshot = co_await read;
    co_return liveBlocks(snapshot, clock);
  } catch (const std::exception& e) {
    logLine(QStringLiteral("getTimeBlocksForRange failed: ") + describe(e));
  }
  co_return QList<PlannerTimeBlock>();
}

Watch<QList<PlannerTimeBlock>> PlannerRepository::watchTimeBlocksForRange(QDateTime start, QDateTime end) {
  const Clock* clock = &clock_;
  // The bounds are fixed when the method is called, not when the watch starts or a user signs in.
  // A watch on today does not move on at midnight; the caller has to request a new one.
  const qint64 startMs = cloudlayout::epochMillis(start);
  const qint64 endMs = cloudlayout::epochMillis(end);
  return followUsers<QList<PlannerTimeBlock>>(
      auth_, clients_, watches_, QList<PlannerTimeBlock>(),
      listenQuery<QList<PlannerTimeBlock>>(
          [startMs, endMs](const QString& uid) { return blocksBetween(uid, startMs, endMs); },
          [clock](const QuerySnapshot& snapshot) { return liveBlocks(snapshot, *clock); }));
}

QCoro::Task<> PlannerRepository::createTimeBlock(QString title, QString category, QDateTime startAt, QDateTime endAt,
                                                 int priority) {
  // Throws NotAuthenticatedError when signed out; as this is a coroutine, the caller meets it on
  // awaiting the task.
  const Session s = requireSession();
  // The reference only supplies a fresh id, which Firestore clients generate locally; the document
  // comes into being with the commit below.
  const QString id = cloudlayout::userCollection(s.uid, cloudlayout::kTimeBlocks).newDocument().id();
  QCoro::Task<> write = commitLogged(
      s.client, cloudlayout::newTimeBlock(s.uid, id, title, category, priority, startAt, endAt, clock_.now()),
      QStringLiteral("createTimeBlock"));
  co_await write;
}

QCoro::Task<> PlannerRepository::updateTimeBlock(QString blockId, QString title, QString category, QDateTime startAt,
                                                 QDateTime endAt, int priority) {
  const Session s = requireSession();
  QCoro::Task<> write = commitLogged(
      s.client, cloudlayout::timeBlockUpdate(s.uid, blockId, title, category, priority, startAt, endAt, clock_.now()),
      QStringLiteral("updateTimeBlock"));
  co_await write;
}

// Writes a tombstone instead of removing the document. The block is read first so that an unknown
// id does not create a tombstone for a block that never existed.
QCoro::Task<> PlannerRepository::deleteTimeBlock(QString blockId) {
  const Session s = requireSession();
  // Taken before the read, so the tombstone carries the time of the request.
  const QDateTime now = clock_.now();
  // Optional because the snapshot is assigned inside the try and used after it. Past the try it
  // holds a value, since the catch throws on.
  std::optional<firestore::DocumentSnapshot> existing;
  try {
    QCoro::Task<firestore::DocumentSnapshot> read =
        s.client->getDocument(cloudlayout::timeBlockDocument(s.uid, blockId));
    existing = co_await read;
  } catch (const FirestoreError& e) {
    // commitLogged covers only the commit, so a failing read is logged here under the same
    // operation name.
    logLine(QStringLiteral("deleteTimeBlock failed: ") + describe(e));
    throw;
  }
  // Only existence is checked, not the status: deleting an already deleted block writes its
  // tombstone again.
  if (!existing->exists()) co_return;
  QCoro::Task<> write =
      commitLogged(s.client, cloudlayout::timeBlockTombstone(s.uid, blockId, now), QStringLiteral("deleteTimeBlock"));
  co_await write;
}

QCoro::Task<> PlannerRepository::updateTimeBlockExternalSync(QString blockId, std::optional<QString> externalEventId,
                                                             std::optional<QString> syncHash) {
  const Session s = requireSession();
  QCoro::Task<> write = commitLogged(
      s.client, cloudlayout::timeBlockExternalSync(s.uid, blockId, externalEventId, syncHash, clock_.now()),
      QStringLiteral("updateTimeBlockExternalSync"));
  co_await write;
}

QCoro::Task<QList<PlannerTimeBlock>> PlannerRepository::searchTimeBlocksByText(QString query) {
  // Folded the same way as the titles and notes below, so the comparison ignores case and outer
  // spaces of the query.
  const QString q = query.trimmed().toLower();
  // Checked before the session, so a short query reads nothing and cannot fail: " A " becomes "a",
  // one character, and gives an empty list.
  if (q.size() < 2) co_return QList<PlannerTimeBlock>();
  const std::optional<Session> s = session();
  if (!s) co_return QList<PlannerTimeBlock>();
  const Clock& clock = clock_;
  // Firestore has no substring search, so each search reads the whole collection and filters it
  // here. A failing read reaches the caller, unlike in the day and range reads.
  QCoro::Task<QuerySnapshot> read =
      s->client->getCollection(cloudlayout::userCollection(s->uid, cloudlayout::kTimeBlocks));
  const QuerySnapshot snapshot = co_await read;
  QList<PlannerTimeBlock> found;
  // The list is a temporary owned by this loop, so matching blocks can be moved out of it.
  for (PlannerTimeBlock& block : liveBlocks(snapshot, clock)) {
    if (block.title.toLower().contains(q) || (block.notes && block.notes->toLower().contains(q))) {
      found.push_back(std::move(block));
    }
  }
  // The plain collection read is not ordered by start. The stable sort leaves blocks with equal
  // starts in the order they were read.
  std::stable_sort(found.begin(), found.end(),
                   [](const PlannerTimeBlock& a, const PlannerTimeBlock& b) { return a.startAt < b.startAt; });
  co_return found;
}

// ---- sleep, reviews, settings ----------------------------------------------------------------------

QCoro::Task<SleepHours> PlannerRepository::getSleepHoursForRange(QDate start, QDate end) {
  const std::optional<Session> s = session();
  if (!s) co_return SleepHours();
  // The end day is excluded: for one week, pass its first day and the first day of the next. The
  // bounds are compared as text, so this relies on dateKey giving texts that sort in date order.
  QCoro::Task<QuerySnapshot> read = s->client->runQuery(
      Query(cloudlayout::userCollection(s->uid, cloudlayout::kSleep))
          .where(QStringLiteral("date"), FilterOp::GreaterThanOrEqual, toStd(cloudlayout::dateKey(start)))
          .where(QStringLiteral("date"), FilterOp::LessThan, toStd(cloudlayout::dateKey(end))));
  const QuerySnapshot snapshot = co_await read;
  SleepHours hours;
  for (const auto& doc : snapshot.documents) {
    // A document without usable hours gets no entry, so an unrecorded night stays distinct from
    // zero hours. The key is the document's id, not its date field.
    if (const std::optional<double> h = cloudlayout::sleepHoursOf(doc.data())) hours.insert(doc.id(), *h);
  }
  co_return hours;
}

QCoro::Task<> PlannerRepository::setSleepHoursForDay(QDate date, double hours) {
  const std::optional<Session> s = session();
  if (!s) co_return;
  QCoro::Task<> write = commitLogged(s->client, cloudlayout::sleepHours(s->uid, date, hours, clock_.now()),
                                     QStringLiteral("setSleepHoursForDay"));
  co_await write;
}

QCoro::Task<Json> PlannerRepository::getReviewData(QDate cycleStart) {
  const std::optional<Session> s = session();
  if (!s) co_return Json::object();
  QCoro::Task<firestore::DocumentSnapshot> read =
      s->client->getDocument(cloudlayout::reviewDocument(s->uid, cycleStart));
  const firestore::DocumentSnapshot doc = co_await read;
  // A review not yet written reads as an empty object, the same as when signed out; a failing read
  // is thrown to the caller.
  co_return doc.exists() ? doc.data() : Json::object();
}

QCoro::Task<> PlannerRepository::saveReviewData(QDate cycleStart, Json data) {
  const std::optional<Session> s = session();
  if (!s) co_return;
  QCoro::Task<> write = commitLogged(s->client, cloudlayout::review(s->uid, cycleStart, data, clock_.now()),
                                     QStringLiteral("saveReviewData"));
  co_await write;
}

QCoro::Task<Json> PlannerRepository::getUserSettings() {
  const std::optional<Session> s = session();
  if (!s) co_return Json::object();
  QCoro::Task<firestore::DocumentSnapshot> read = s->client->getDocument(cloudlayout::userDocument(s->uid));
  const firestore::DocumentSnapshot doc = co_await read;
  // A missing user document passes through userSettingsOf as an empty object, so it is read by the
  // same rules as a document without settings.
  co_return cloudlayout::userSettingsOf(doc.exists() ? doc.data() : Json::object());
}

QCoro::Task<> PlannerRepository::saveUserSettings(Json settings) {
  const std::optional<Session> s = session();
  if (!s) co_return;
  // Committed directly instead of through commitLogged, so a refusal reaches the caller without a
  // log line. This write also takes no time stamp.
  firestore::WriteBatch batch;
  cloudlayout::userSettings(s->uid, settings).addTo(batch);
  QCoro::Task<> commit = s->client->commit(std::move(batch));
  co_await commit;
}

}  // namespace tarvo
