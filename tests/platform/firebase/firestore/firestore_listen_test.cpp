// Listeners of the document store client against the Firestore emulator: changes of query and document
// targets, cancelling, permanent errors, and the stream's recovery after cut connections and a restart of
// the emulator itself.

#include "firestore_test_env.h"
#include "platform/runtime/error_hook.h"
#include "snapshot_recorder.h"
#include "support/log_capture.h"
#include "support/tcp_proxy.h"
#include "tarvo_test_paths.h"

#include <gtest/gtest.h>

#include <qcoro/qcoroprocess.h>

#include <QProcess>
#include <QTemporaryDir>

namespace tarvo::firestore {
namespace {

using namespace testenv;
using testing::await;
using testing::spinUntil;

// Every wait for an answer lasts up to the test's overall deadline.
constexpr int kWaitMs = testing::kUntilTestDeadline;

// As in the tests above, a uid of its own keeps a test's documents apart. The members built from
// uid follow it, because they are initialised in this order.
class FirestoreListenTest : public ::testing::Test {
 protected:
  QString uid = freshUid();
  std::unique_ptr<FirestoreClient> owner = ownerClient();
  std::unique_ptr<FirestoreClient> user = userClient(uid);
  CollectionReference blocks{QStringLiteral("users/%1/timeBlocks").arg(uid)};
  // The range includes 1000 and excludes 2000. Tests move documents in and out of it by changing
  // startAtMs alone.
  Query range = Query(blocks)
                    .where("startAtMs", FilterOp::GreaterThanOrEqual, 1000)
                    .where("startAtMs", FilterOp::LessThan, 2000)
                    .orderBy("startAtMs");

  static QStringList ids(const QuerySnapshot& s) {
    QStringList out;
    for (const auto& d : s.documents) out << d.id();
    return out;
  }
  // Waits until the recorder's changes end with `tail`.
  static bool waitForChanges(const SnapshotRecorder& r, const QStringList& tail) {
    // Compares the end of the log with the tail: with three entries and a tail of one, mid(2)
    // leaves the last. A log shorter than the tail is compared whole and cannot match. The tail
    // must not already stand at the end of the log, or the wait ends before the new change
    // arrives.
    return spinUntil(
        [&] { return r.changeLog().mid(std::max<qsizetype>(0, r.changeLog().size() - tail.size())) == tail; }, kWaitMs);
  }
};

TEST_F(FirestoreListenTest, QueryTargetReportsAddedModifiedAndRemovedDocuments) {
  await(user->set(blocks.document("a"), Json{{"startAtMs", 1500}, {"title", "a"}}));
  await(user->set(blocks.document("b"), Json{{"startAtMs", 1000}, {"title", "b"}}));
  // Lies exactly on the excluded upper bound, so it must stay out of the first snapshot and out of
  // the log.
  await(user->set(blocks.document("outside"), Json{{"startAtMs", 2000}}));

  SnapshotRecorder r;
  ListenerRegistration reg = user->listen(range, r.onSnapshot(), r.onError());
  ASSERT_TRUE(spinUntil([&] { return r.snapshotCount() == 1; }, kWaitMs));
  // "b" comes first because its startAtMs is 1000 and that of "a" is 1500, although "a" was
  // written earlier.
  EXPECT_EQ(ids(r.snapshots[0]), (QStringList{"b", "a"}));  // in query order
  EXPECT_EQ(r.changeLog(), (QStringList{"added b", "added a"}));

  // 999 is just below the range, so no change may follow. The wait for "c" cannot show that by
  // itself; the complete log at the end does.
  await(user->set(blocks.document("below"), Json{{"startAtMs", 999}}));
  await(user->set(blocks.document("c"), Json{{"startAtMs", 1999}}));
  ASSERT_TRUE(waitForChanges(r, {"added c"}));
  await(user->merge(blocks.document("a"), Json{{"title", "renamed"}}));
  // Each change is awaited before the next write. Otherwise one snapshot could take in several
  // changes and the order in the log would not be fixed.
  ASSERT_TRUE(waitForChanges(r, {"modified a"}));
  EXPECT_EQ(r.current()[blocks.document("a").path()]["title"], "renamed");
  // Leaving the range is a removal, entering it an addition.
  await(user->merge(blocks.document("b"), Json{{"startAtMs", 5000}}));
  ASSERT_TRUE(waitForChanges(r, {"removed b"}));
  // From 999 to 1001: the document existed before, but for this query it is new and is reported as
  // added, not modified.
  await(user->merge(blocks.document("below"), Json{{"startAtMs", 1001}}));
  ASSERT_TRUE(waitForChanges(r, {"added below"}));
  ownerDelete(blocks.document("c"));
  ASSERT_TRUE(waitForChanges(r, {"removed c"}));

  // The snapshot holds the full current result, not just the last change, and keeps the query's
  // order: 1001 before 1500.
  EXPECT_EQ(ids(r.snapshots.back()), (QStringList{"below", "a"}));
  EXPECT_TRUE(r.violations.isEmpty()) << r.violations.join("; ").toStdString();
  EXPECT_TRUE(r.errors.empty());
  // Comparing the whole log catches what the single waits let through, such as a change reported
  // twice or one for a document outside the range.
  EXPECT_EQ(r.changeLog(),
            (QStringList{"added b", "added a", "added c", "modified a", "removed b", "added below", "removed c"}));
}

TEST_F(FirestoreListenTest, DocumentTargetReportsItsOneDocument) {
  const DocumentReference doc = DocumentReference(QStringLiteral("users/%1/weeklyTemplates/2026-03-02").arg(uid));
  SnapshotRecorder r;
  ListenerRegistration reg = user->listen(doc, r.onSnapshot(), r.onError());
  // The first snapshot also comes when the document is missing. A listener can therefore tell "not
  // there" from "no answer yet".
  ASSERT_TRUE(spinUntil([&] { return r.snapshotCount() == 1; }, kWaitMs));
  EXPECT_TRUE(r.snapshots[0].documents.empty());  // not there yet: an empty first snapshot
  EXPECT_TRUE(r.snapshots[0].changes.empty());

  await(user->merge(doc, Json{{"weekKey", "2026-03-02"}}));
  ASSERT_TRUE(waitForChanges(r, {"added 2026-03-02"}));
  // The document exists by now, so the same kind of merge that was reported as added before is
  // reported as modified.
  await(user->merge(doc, Json{{"dontForget", Json::array({Json{{"text", "x"}, {"status", "none"}}})}}));
  ASSERT_TRUE(waitForChanges(r, {"modified 2026-03-02"}));
  EXPECT_EQ(r.snapshots.back().documents.at(0).data()["dontForget"][0]["text"], "x");
  ownerDelete(doc);
  ASSERT_TRUE(waitForChanges(r, {"removed 2026-03-02"}));
  EXPECT_TRUE(r.snapshots.back().documents.empty());
  EXPECT_TRUE(r.violations.isEmpty()) << r.violations.join("; ").toStdString();
}

TEST_F(FirestoreListenTest, CancellingAListenerRemovesOnlyItsTarget) {
  const DocumentReference kept = blocks.document("kept");
  const DocumentReference dropped = blocks.document("dropped");
  SnapshotRecorder keptRecorder;
  SnapshotRecorder droppedRecorder;
  ListenerRegistration keptReg = user->listen(kept, keptRecorder.onSnapshot(), keptRecorder.onError());
  ListenerRegistration droppedReg = user->listen(dropped, droppedRecorder.onSnapshot(), droppedRecorder.onError());
  // Both listeners must have had their first snapshot before one is removed. That fixes the count
  // at 1, so a later increase can come from nothing but the change made after the removal.
  ASSERT_TRUE(
      spinUntil([&] { return keptRecorder.snapshotCount() == 1 && droppedRecorder.snapshotCount() == 1; }, kWaitMs));

  droppedReg.remove();
  EXPECT_FALSE(droppedReg.isActive());
  EXPECT_TRUE(keptReg.isActive());
  // The dropped document changes first, so its notice would come before the kept one's.
  await(user->set(dropped, Json{{"startAtMs", 1}}));
  await(user->set(kept, Json{{"startAtMs", 2}}));
  ASSERT_TRUE(waitForChanges(keptRecorder, {"added kept"}));
  // By the time the kept listener has its change, a notice for the dropped one would have arrived,
  // so a count that is still 1 means it was detached.
  EXPECT_EQ(droppedRecorder.snapshotCount(), 1);

  // Destroying the registration detaches as well; a registration may outlive its client.
  {
    SnapshotRecorder scoped;
    // The registration is declared after the recorder and so is destroyed first. The callbacks are
    // detached before the recorder they write to is gone.
    ListenerRegistration temporary = user->listen(kept, scoped.onSnapshot(), scoped.onError());
    ASSERT_TRUE(spinUntil([&] { return scoped.snapshotCount() == 1; }, kWaitMs));
  }
  // The client goes first while keptReg is still held. The registration must then report itself as
  // inactive, and calling remove() on it must do no harm.
  user.reset();
  EXPECT_FALSE(keptReg.isActive());
  keptReg.remove();
}

TEST_F(FirestoreListenTest, APermanentErrorReachesOnlyThatListener) {
  const CollectionReference foreign(QStringLiteral("users/%1/timeBlocks").arg(freshUid()));
  SnapshotRecorder own;
  SnapshotRecorder refused;
  ListenerRegistration ownReg = user->listen(range, own.onSnapshot(), own.onError());
  // The target belongs to another uid, so the rules refuse it. It shares the client with the
  // permitted listener, which must not be affected.
  ListenerRegistration refusedReg = user->listen(Query(foreign), refused.onSnapshot(), refused.onError());
  ASSERT_TRUE(spinUntil([&] { return !refused.errors.empty(); }, kWaitMs));
  EXPECT_EQ(refused.errors.at(0).code(), ErrorCode::PermissionDenied);
  EXPECT_EQ(refused.snapshotCount(), 0);
  // The refused registration becomes inactive without a call to remove().
  EXPECT_FALSE(refusedReg.isActive());

  await(user->set(blocks.document("a"), Json{{"startAtMs", 1200}}));
  ASSERT_TRUE(waitForChanges(own, {"added a"}));
  EXPECT_TRUE(own.errors.empty());
  EXPECT_TRUE(ownReg.isActive());
  // Counted after the other listener has received a later change: the error has been reported once
  // and not again.
  EXPECT_EQ(refused.errors.size(), 1u);
}

TEST_F(FirestoreListenTest, AListenerThatThrowsHarmsNoOtherListener) {
  QStringList reported;
  // The hook writes to a local list through a reference and is set for the whole process, so it
  // must be taken out before that list is destroyed.
  runtime::setUncaughtErrorHook(
      [&](std::exception_ptr e, const QString& context) { reported << context + ": " + runtime::describeError(e); });
  // Locals are destroyed in reverse order: first the registrations, then this guard, which clears
  // the hook, and last the list the hook writes to. It also works when an ASSERT leaves the test
  // early.
  struct RestoreHook {
    ~RestoreHook() { runtime::setUncaughtErrorHook(nullptr); }
  } restoreHook;
  SnapshotRecorder r;
  ListenerRegistration throwing = user->listen(
      range, [](const QuerySnapshot&) { throw std::runtime_error("listener bug"); }, [](const FirestoreError&) {});
  ListenerRegistration recording = user->listen(range, r.onSnapshot(), r.onError());
  await(user->set(blocks.document("a"), Json{{"startAtMs", 1200}}));
  ASSERT_TRUE(waitForChanges(r, {"added a"}));
  // Awaited, not expected at once: each listener has a target of its own, which the service answers in
  // messages of its own; and the hook sees every error reported while the test runs, not only this one.
  EXPECT_TRUE(spinUntil([&] { return reported.contains("Firestore listener: listener bug"); }))
      << reported.join('\n').toStdString();
  // An exception from the callback does not cancel the listener. It stays registered and its error
  // goes to the hook.
  EXPECT_TRUE(throwing.isActive());
}

TEST_F(FirestoreListenTest, StreamSurvivesCutConnectionsWithoutLosingOrRepeatingChanges) {
  // The proxy stands between the emulator and the listening client alone. The fixture's client
  // connects directly, so it can write and read while the proxy is cut.
  testing::TcpProxy proxy(testing::firestoreEmulatorHost());
  auto proxied = userClient(uid, proxy.address());
  for (int i = 0; i < 4; ++i) {
    await(user->set(blocks.document(QStringLiteral("d%1").arg(i)), Json{{"startAtMs", 1100 + i}, {"v", 0}}));
  }
  SnapshotRecorder query;
  SnapshotRecorder single;
  ListenerRegistration queryReg = proxied->listen(range, query.onSnapshot(), query.onError());
  ListenerRegistration singleReg = proxied->listen(blocks.document("d0"), single.onSnapshot(), single.onError());
  ASSERT_TRUE(spinUntil([&] { return query.snapshotCount() == 1 && single.snapshotCount() == 1; }, kWaitMs));

  // Reads the query's result directly and arranges it by path like the recorder's current state,
  // so the two can be compared as whole maps.
  auto expectedQuery = [&] {
    std::map<QString, Json> out;
    for (const auto& d : await(user->runQuery(range)).documents) out[d.reference().path()] = d.data();
    return out;
  };
  testing::LogCapture log;
  for (int round = 1; round <= 2; ++round) {
    // The log goes on across both rounds, so interruptions are counted from the number at the
    // start of the round.
    const auto interruptions = [&] { return log.linesStartingWith("Firestore: listen stream interrupted").size(); };
    const auto before = interruptions();
    proxy.cut();
    // The stream notices, and a reconnect attempt fails while the connection stays cut.
    ASSERT_TRUE(spinUntil([&] { return interruptions() >= before + 2; }, kWaitMs));
    // Another client (not behind the proxy) changes things meanwhile: one of each kind of change.
    await(user->merge(blocks.document("d0"), Json{{"v", round}}));
    // In round 1 this moves d1 out of the range. In round 2 it goes from 5001 to 5002, outside
    // both times, and must cause no change.
    await(user->merge(blocks.document("d1"), Json{{"startAtMs", 5000 + round}}));  // leaves the range
    // Deletes d2 in round 1 and d3 in round 2. The stream is cut at that moment, so the listener
    // has to find out about the deletion after reconnecting.
    ownerDelete(blocks.document(QStringLiteral("d%1").arg(round + 1)));
    await(user->set(blocks.document(QStringLiteral("new%1").arg(round)), Json{{"startAtMs", 1500 + round}}));
    proxy.restore();
    // Read after the last write of the round, so it is the final state: d0, d3 and new1 after
    // round 1, then d0, new1 and new2 after round 2.
    const auto expected = expectedQuery();
    ASSERT_TRUE(spinUntil([&] { return query.current() == expected; }, kWaitMs)) << "round " << round;
    ASSERT_TRUE(spinUntil(
        [&] {
          // The document listener has a target of its own and may catch up later than the query.
          // The checks for empty lists come first, since back() and the index need an element.
          return !single.snapshots.empty() && !single.snapshots.back().documents.empty() &&
                 single.snapshots.back().documents[0].data()["v"] == round;
        },
        kWaitMs))
        << "round " << round;
  }
  EXPECT_GT(proxy.forwardedConnections(), 1);  // it did reconnect
  EXPECT_TRUE(query.violations.isEmpty()) << query.violations.join("; ").toStdString();
  EXPECT_TRUE(single.violations.isEmpty()) << single.violations.join("; ").toStdString();
  EXPECT_TRUE(query.errors.empty());
  EXPECT_TRUE(single.errors.empty());
  // One change per round: the reconnect must not report d0 as added again, nor repeat a version
  // that was already delivered.
  EXPECT_EQ(single.changeLog(), (QStringList{"added d0", "modified d0", "modified d0"}));
}

// Runs tools/emulators/firestore-emulator and waits for it on the event loop.
void runEmulatorScript(const QStringList& arguments) {
  QProcess process;
  // Error output is merged into the normal output, so that the exception text below contains both.
  process.setProcessChannelMode(QProcess::MergedChannels);
  process.start(QStringLiteral(TARVO_SOURCE_DIR "/tools/emulators/firestore-emulator"), arguments);
  // Waiting on the event loop lets the client keep working meanwhile. In the restart test it must
  // notice the outage and try again while the script runs.
  await(qCoro(process).waitForFinished(std::chrono::seconds(120)));
  if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
    throw std::runtime_error("firestore-emulator failed: " + process.readAll().toStdString());
  }
}

// Starts an emulator of its own instead of using the fixture, because stopping a shared one would
// break other tests.
TEST(FirestoreListenRestart, ListenersRecoverWhenTheEmulatorRestarts) {
  QTemporaryDir state;
  ASSERT_TRUE(state.isValid());
  runEmulatorScript({"start", state.path()});
  struct Stop {
    QString dir;
    // Runs on any exit from the test, a failed ASSERT included. Exceptions are swallowed because
    // one that leaves a destructor ends the program. The guard is declared after the directory, so
    // the script still finds its files.
    ~Stop() {
      try {
        runEmulatorScript({"stop", dir});
      } catch (...) {
      }
    }
  } stop{state.path()};
  QFile env(state.path() + "/firestore.env");
  ASSERT_TRUE(env.open(QIODevice::ReadOnly));
  const QString host = QString::fromUtf8(env.readAll()).trimmed().section('=', 1);
  const QString port = host.section(':', -1);

  const QString uid = freshUid();
  auto client = userClient(uid, host);
  const CollectionReference blocks(QStringLiteral("users/%1/timeBlocks").arg(uid));
  await(client->set(blocks.document("before"), Json{{"startAtMs", 1}}));
  SnapshotRecorder r;
  ListenerRegistration reg = client->listen(Query(blocks), r.onSnapshot(), r.onError());
  // "before" must have been delivered before the stop, otherwise there would be nothing to report
  // as removed later.
  ASSERT_TRUE(spinUntil([&] { return r.changeLog() == QStringList{"added before"}; }, kWaitMs));

  testing::LogCapture log;
  runEmulatorScript({"stop", state.path()});
  // The client notices and keeps trying while the service is gone.
  ASSERT_TRUE(
      spinUntil([&] { return !log.linesStartingWith("Firestore: listen stream interrupted").isEmpty(); }, kWaitMs));
  // The old port is passed on because the client keeps the address it was created with; on another
  // port it would not find the new emulator.
  runEmulatorScript({"start", state.path(), port});

  // The restarted emulator holds nothing: what was delivered is reported removed, new data arrives.
  auto other = userClient(uid, host);
  // The write comes from a second client, so it does not depend on how far the first one has
  // recovered.
  await(other->set(blocks.document("after"), Json{{"startAtMs", 2}}));
  ASSERT_TRUE(
      spinUntil([&] { return r.current().size() == 1 && r.current().count(blocks.document("after").path()); }, kWaitMs))
      << r.changeLog().join(", ").toStdString();
  // The recorder's state alone would not show how "before" went away. The log proves that the
  // listener was told about it.
  EXPECT_TRUE(r.changeLog().contains("removed before"));
  // The outage counts as temporary: the error callback stays silent and the registration stays
  // active without a new call to listen().
  EXPECT_TRUE(r.errors.empty());
  EXPECT_TRUE(r.violations.isEmpty()) << r.violations.join("; ").toStdString();
  EXPECT_TRUE(reg.isActive());
}

}  // namespace
}  // namespace tarvo::firestore
