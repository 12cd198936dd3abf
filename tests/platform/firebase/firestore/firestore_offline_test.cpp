// The durable write queue of the document store client against the Firestore emulator: writes made while
// the connection is cut arrive in order once it is back, also across a new client on the same queue file,
// a write the service refuses for good is dropped instead of blocking the queue, and a discarded queue takes
// its writes and files with it while the client goes on. A guarded batch kept across clients is judged
// against the documents as stored when it finally goes, and its guard is told how it was stamped.

#include "firestore_test_env.h"
#include "support/log_capture.h"
#include "support/sqlite_file.h"
#include "support/tcp_proxy.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <map>
#include <ostream>

namespace tarvo::firestore {

static void PrintTo(const StampClock& s, std::ostream* os) {
  *os << (s.unverified ? "unverified" : "compared");
  if (s.lessBootTimeMs) *os << ", " << *s.lessBootTimeMs << " ms against boot " << s.bootId.toStdString();
}

namespace {

using namespace testenv;
using testing::await;
using testing::spinUntil;

class FirestoreOfflineTest : public ::testing::Test {
 protected:
  QTemporaryDir dir;
  QString uid = freshUid();
  std::unique_ptr<FirestoreClient> owner = ownerClient();
  testing::TcpProxy proxy{testing::firestoreEmulatorHost()};
  CollectionReference sleep{QStringLiteral("users/%1/sleep").arg(uid)};

  std::unique_ptr<FirestoreClient> queuedClient(const QString& queueFile = QString()) {
    ClientSettings s = emulatorSettings(proxy.address());
    s.writeQueuePath = queueFile.isEmpty() ? dir.filePath("firestore_write_queue.sqlite") : queueFile;
    return std::make_unique<FirestoreClient>(s, userToken(uid));
  }
  static QString key(int i) { return QStringLiteral("2026-03-%1").arg(i + 1, 2, 10, QLatin1Char('0')); }

  // The documents were committed one after another in index order: their update times rise with the index,
  // and the counter document holds the last value written.
  void expectCommittedInOrder(int count) {
    std::optional<Timestamp> previous;
    for (int i = 0; i < count; ++i) {
      const DocumentSnapshot s = await(owner->getDocument(sleep.document(key(i))));
      ASSERT_TRUE(s.exists()) << i;
      EXPECT_EQ(s.data()["hours"], i) << i;
      if (previous) EXPECT_LT(*previous, *s.updateTime()) << i;
      previous = s.updateTime();
    }
    const Json counter = storedData(*owner, DocumentReference(QStringLiteral("users/") + uid));
    EXPECT_EQ(counter["settings"]["lastWrite"], count - 1);
  }

  // Each write: its own sleep document, and the same field of the user document (so the last one wins).
  void writeWhileCut(FirestoreClient& client, int count, std::vector<QCoro::Task<>>& tasks) {
    for (int i = 0; i < count; ++i) {
      tasks.push_back(client.merge(sleep.document(key(i)), Json{{"date", toStd(key(i))}, {"hours", i}}));
      tasks.push_back(
          client.merge(DocumentReference(QStringLiteral("users/") + uid), Json{{"settings", Json{{"lastWrite", i}}}}));
    }
  }
};

TEST_F(FirestoreOfflineTest, WritesMadeWhileCutArriveInOrderAfterwards) {
  auto client = queuedClient();
  await(client->merge(sleep.document("2026-02-28"), Json{{"hours", 8}}));  // connected once
  proxy.cut();
  std::vector<QCoro::Task<>> tasks;
  writeWhileCut(*client, 10, tasks);
  EXPECT_EQ(client->pendingWriteCount(), 20);
  // Nothing arrives while the connection is cut, however often the client tries (seen at the proxy).
  testing::LogCapture log;
  const int refusedBefore = proxy.refusedConnections();
  ASSERT_TRUE(spinUntil([&] { return proxy.refusedConnections() >= refusedBefore + 2; }, 30000));
  EXPECT_EQ(client->pendingWriteCount(), 20);
  EXPECT_FALSE(await(owner->getDocument(sleep.document(key(0)))).exists());

  proxy.restore();
  await(client->waitForPendingWrites());
  for (auto& t : tasks) await(std::move(t));  // every write's task completes without error
  EXPECT_EQ(client->pendingWriteCount(), 0);
  expectCommittedInOrder(10);
  EXPECT_TRUE(log.linesStartingWith("Firestore: write dropped").isEmpty());
}

TEST_F(FirestoreOfflineTest, QueuedWritesSurviveANewClientOnTheSameQueueFile) {
  auto first = queuedClient();
  proxy.cut();
  std::vector<QCoro::Task<>> tasks;
  writeWhileCut(*first, 6, tasks);
  first.reset();  // closed with everything still queued
  for (auto& t : tasks) {
    try {
      await(std::move(t));
      ADD_FAILURE() << "a write completed while cut";
    } catch (const FirestoreError& e) {
      EXPECT_EQ(e.code(), ErrorCode::Cancelled);
    }
  }

  auto second = queuedClient();
  await(second->ready());
  EXPECT_EQ(second->pendingWriteCount(), 12);
  // A write made by the new client goes after the restored ones.
  auto later =
      second->merge(DocumentReference(QStringLiteral("users/") + uid), Json{{"settings", Json{{"lastWrite", 99}}}});
  proxy.restore();
  await(second->waitForPendingWrites());
  await(std::move(later));
  EXPECT_EQ(second->pendingWriteCount(), 0);
  std::optional<Timestamp> previous;
  for (int i = 0; i < 6; ++i) {
    const DocumentSnapshot s = await(owner->getDocument(sleep.document(key(i))));
    ASSERT_TRUE(s.exists()) << i;
    if (previous) EXPECT_LT(*previous, *s.updateTime());
    previous = s.updateTime();
  }
  EXPECT_EQ(storedData(*owner, DocumentReference(QStringLiteral("users/") + uid))["settings"]["lastWrite"], 99);

  // Nothing is sent twice: a third client on the file has nothing left.
  second.reset();
  auto third = queuedClient();
  await(third->ready());
  EXPECT_EQ(third->pendingWriteCount(), 0);
}

// The queue is discarded while its first write is on its way and never answered: every queued write fails
// as cancelled, the file with its -wal and -shm is gone, and the client goes on in memory: a later write
// arrives, nothing of the discarded ones does, and no file comes back.
TEST_F(FirestoreOfflineTest, ADiscardedQueueTakesItsWritesAndFilesAndTheClientGoesOn) {
  const QString file = dir.filePath("firestore_write_queue.sqlite");
  ClientSettings settings = emulatorSettings(proxy.address());
  settings.writeQueuePath = file;
  settings.commitTimeout = std::chrono::minutes(10);  // the held write stays on its way until the end
  auto client = std::make_unique<FirestoreClient>(settings, userToken(uid));
  await(client->merge(sleep.document("2026-02-28"), Json{{"hours", 8}}));  // connected once
  proxy.stall();
  std::vector<QCoro::Task<>> tasks;
  writeWhileCut(*client, 3, tasks);
  ASSERT_TRUE(spinUntil([&] { return proxy.heldConnections() > 0; })) << "the first write is on its way";
  await(client->waitUntilStored());
  for (const char* suffix : {"", "-wal", "-shm"}) ASSERT_TRUE(QFile::exists(file + suffix)) << suffix;

  const QStringList removed = await(client->discardQueue());
  EXPECT_TRUE(removed.contains(QStringLiteral("firestore_write_queue.sqlite"))) << removed.join(", ").toStdString();
  for (const char* suffix : {"", "-wal", "-shm"}) EXPECT_FALSE(QFile::exists(file + suffix)) << suffix;
  EXPECT_EQ(client->pendingWriteCount(), 0);
  for (auto& t : tasks) {
    try {
      await(std::move(t));
      ADD_FAILURE() << "a discarded write completed";
    } catch (const FirestoreError& e) {
      EXPECT_EQ(e.code(), ErrorCode::Cancelled);
    }
  }

  proxy.restore();
  await(client->merge(DocumentReference(QStringLiteral("users/") + uid), Json{{"settings", Json{{"lastWrite", 42}}}}));
  await(client->waitForPendingWrites());
  EXPECT_EQ(storedData(*owner, DocumentReference(QStringLiteral("users/") + uid))["settings"]["lastWrite"], 42);
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(await(owner->getDocument(sleep.document(key(i)))).exists()) << i;
  EXPECT_FALSE(QFile::exists(file));
}

TEST_F(FirestoreOfflineTest, APermanentlyRefusedWriteIsDroppedAndTheRestGoOn) {
  auto client = queuedClient();
  proxy.cut();
  const DocumentReference foreign(QStringLiteral("users/%1/sleep/2026-03-01").arg(freshUid()));
  auto refused = client->merge(foreign, Json{{"hours", 1}});
  auto accepted = client->merge(sleep.document("2026-03-02"), Json{{"hours", 2}});
  testing::LogCapture log;
  proxy.restore();
  try {
    await(std::move(refused));
    ADD_FAILURE() << "the foreign write was accepted";
  } catch (const FirestoreError& e) {
    EXPECT_EQ(e.code(), ErrorCode::PermissionDenied);
  }
  await(std::move(accepted));
  EXPECT_EQ(client->pendingWriteCount(), 0);
  EXPECT_EQ(log.linesStartingWith("Firestore: write dropped after error permission-denied").size(), 1);
  EXPECT_FALSE(await(owner->getDocument(foreign)).exists());
  EXPECT_EQ(storedData(*owner, sleep.document("2026-03-02"))["hours"], 2);
  // Dropped from the file as well.
  client.reset();
  auto next = queuedClient();
  await(next->ready());
  EXPECT_EQ(next->pendingWriteCount(), 0);
}

// A guarded batch made while cut and kept across a new client on the file: it waits until the client has a
// write guard, then each write is judged against its document as stored when the batch goes: written where
// the document is missing, older or the same, left out where the stored document wins (the others go).
TEST_F(FirestoreOfflineTest, AGuardedBatchIsJudgedAgainstTheDocumentsAsStoredWhenItGoes) {
  struct Case {
    const char* what;
    std::optional<int> stored;
    int written;
    int expected;
  };
  const std::vector<Case> cases = {
      {"no stored document", std::nullopt, 5, 5},
      {"an older stored document", 1, 5, 5},
      {"the same version stored", 5, 5, 5},
      {"a newer stored document", 9, 5, 9},
  };
  auto first = queuedClient();
  proxy.cut();
  WriteBatch batch;
  batch.setGuarded();
  for (std::size_t i = 0; i < cases.size(); ++i) {
    batch.merge(sleep.document(key(int(i))), Json{{"hours", cases[i].written}, {"note", "from the queue"}});
  }
  auto cancelled = first->commit(std::move(batch));
  await(first->waitUntilStored());
  first.reset();
  EXPECT_THROW(await(std::move(cancelled)), FirestoreError);
  // Meanwhile, elsewhere.
  for (std::size_t i = 0; i < cases.size(); ++i) {
    if (cases[i].stored) await(owner->set(sleep.document(key(int(i))), Json{{"hours", *cases[i].stored}}));
  }

  proxy.restore();
  auto second = queuedClient();
  await(second->ready());
  (void)await(second->getDocument(sleep.document(key(0))));  // the service answers, and the queue still waits
  EXPECT_EQ(second->pendingWriteCount(), 1);
  EXPECT_FALSE(await(owner->getDocument(sleep.document(key(0)))).exists());

  testing::LogCapture log;
  std::vector<QDateTime> judgedAt;
  second->setWriteGuard(
      [&judgedAt](const DocumentSnapshot& stored, const Json& written, const QDateTime& time, const StampClock&) {
        judgedAt.push_back(time);
        return GuardVerdict{!stored.exists() || stored.data().value("hours", 0) <= written.value("hours", 0)};
      });
  await(second->waitForPendingWrites());
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Json stored = storedData(*owner, sleep.document(key(int(i))));
    EXPECT_EQ(stored["hours"], cases[i].expected) << cases[i].what;
    EXPECT_EQ(stored.contains("note"), cases[i].expected == cases[i].written) << cases[i].what;
  }
  EXPECT_EQ(log.linesStartingWith(QStringLiteral("Firestore: write left out, the stored document wins: ") +
                                  sleep.document(key(3)).path())
                .size(),
            1);
  ASSERT_EQ(judgedAt.size(), cases.size());
  EXPECT_LT(std::abs(judgedAt.front().secsTo(QDateTime::currentDateTimeUtc())), 60) << "the service's time";
  second.reset();
  auto third = queuedClient();
  await(third->ready());
  EXPECT_EQ(third->pendingWriteCount(), 0);
}

// A guard that gives a write other values: they go in place of the write's own (a field the write lacks is
// not added), and the queue file keeps them, so a write that failed after its guard ran goes out with them
// from the next client, and that client's guard judges those values, no longer as stamped by an unverified
// clock.
TEST_F(FirestoreOfflineTest, ValuesTheGuardReplacedGoOutAndAreKeptForTheNextClient) {
  const DocumentReference document = sleep.document(key(0));
  await(owner->set(document, Json{{"hours", 1}, {"note", "stored"}}));
  auto first = queuedClient();
  proxy.cut();
  WriteBatch batch;
  batch.setGuarded();
  batch.merge(document, Json{{"hours", 5}, {"note", "as queued"}});
  batch.setClockUnverified();
  auto cancelled = first->commit(std::move(batch));
  await(first->waitUntilStored());
  // The guard runs once the service answers the read; the connection is gone again before the commit.
  proxy.restore();
  bool judged = false;
  std::vector<bool> clockUnverified;
  first->setWriteGuard([&](const DocumentSnapshot&, const Json&, const QDateTime&, const StampClock& stamped) {
    judged = true;
    clockUnverified.push_back(stamped.unverified);
    proxy.cut();
    return GuardVerdict{true, Json{{"hours", 6}, {"missing", "never added"}}};
  });
  ASSERT_TRUE(testing::spinUntil([&] { return judged; }));
  first.reset();
  EXPECT_THROW(await(std::move(cancelled)), FirestoreError);
  EXPECT_EQ(storedData(*owner, document)["hours"], 1);

  proxy.restore();
  auto second = queuedClient();
  std::vector<Json> seen;
  second->setWriteGuard([&](const DocumentSnapshot&, const Json& written, const QDateTime&, const StampClock& stamped) {
    seen.push_back(written);
    clockUnverified.push_back(stamped.unverified);
    return GuardVerdict{true, Json{{"note", "replaced"}}};
  });
  await(second->waitForPendingWrites());
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen.front(), (Json{{"hours", 6}, {"note", "as queued"}}));
  EXPECT_EQ(clockUnverified, (std::vector<bool>{true, false})) << "judged once as stamped by an unverified clock";
  EXPECT_EQ(storedData(*owner, document), (Json{{"hours", 6}, {"note", "replaced"}}));
}

// How each guarded batch was stamped is kept with it in the queue file and told to the guard of the next
// client: whether its clock was unverified, and its clock's reading against the machine's time since boot.
// A queue file of the previous version, which kept no such reading, loads with its rows as they were, and
// the guard is told of no reading.
TEST_F(FirestoreOfflineTest, HowABatchWasStampedReachesTheGuardFromTheQueueFile) {
  StampClock unverified;
  unverified.unverified = true;
  StampClock reading;
  reading.lessBootTimeMs = -1234567;
  reading.bootId = QStringLiteral("a boot");
  StampClock unverifiedReading = reading;
  unverifiedReading.unverified = true;
  struct Case {
    const char* what;
    StampClock stamped;
    StampClock fromPreviousVersion;
  };
  const std::vector<Case> cases = {
      {"nothing known", StampClock{}, StampClock{}},
      {"unverified", unverified, unverified},
      {"a reading", reading, StampClock{}},
      {"unverified, with a reading", unverifiedReading, unverified},
  };
  auto first = queuedClient();
  proxy.cut();
  std::vector<QCoro::Task<>> cancelled;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    WriteBatch batch;
    batch.setGuarded();
    batch.merge(sleep.document(key(int(i))), Json{{"hours", int(i)}});
    batch.setClockUnverified(cases[i].stamped.unverified);
    if (cases[i].stamped.lessBootTimeMs) {
      batch.setStampClockAgainstBoot(*cases[i].stamped.lessBootTimeMs, cases[i].stamped.bootId);
    }
    cancelled.push_back(first->commit(std::move(batch)));
  }
  await(first->waitUntilStored());
  first.reset();
  for (auto& task : cancelled) EXPECT_THROW(await(std::move(task)), FirestoreError);

  // The same rows in a file as the previous version made it.
  const QString previousFile = dir.filePath("previous_version_queue.sqlite");
  {
    testing::SqliteFile previous(previousFile);
    previous.exec(QStringLiteral(
        "CREATE TABLE pending_commits (sequence INTEGER PRIMARY KEY AUTOINCREMENT, database TEXT NOT NULL,"
        " writes BLOB NOT NULL, description TEXT NOT NULL, created_at TEXT NOT NULL, set_aside_at TEXT,"
        " guarded INTEGER NOT NULL DEFAULT 0, clock_unverified INTEGER NOT NULL DEFAULT 0)"));
    previous.exec(QStringLiteral("ATTACH DATABASE '%1' AS current").arg(dir.filePath("firestore_write_queue.sqlite")));
    previous.exec(QStringLiteral(
        "INSERT INTO pending_commits SELECT sequence, database, writes, description, created_at, set_aside_at,"
        " guarded, clock_unverified FROM current.pending_commits"));
    previous.exec(QStringLiteral("DETACH DATABASE current"));
  }

  proxy.restore();
  for (const QString& file : {QString(), previousFile}) {
    std::map<QString, StampClock> told;
    auto client = queuedClient(file);
    client->setWriteGuard(
        [&](const DocumentSnapshot& stored, const Json&, const QDateTime&, const StampClock& stamped) {
          told[stored.reference().path()] = stamped;
          return GuardVerdict{};
        });
    await(client->waitForPendingWrites());
    for (std::size_t i = 0; i < cases.size(); ++i) {
      const QString path = sleep.document(key(int(i))).path();
      ASSERT_TRUE(told.count(path)) << cases[i].what;
      EXPECT_EQ(told[path], file.isEmpty() ? cases[i].stamped : cases[i].fromPreviousVersion)
          << cases[i].what << (file.isEmpty() ? "" : ", from the previous version's file");
    }
  }
}

}  // namespace
}  // namespace tarvo::firestore
