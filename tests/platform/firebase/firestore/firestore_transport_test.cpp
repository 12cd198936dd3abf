// What the document store client puts on the wire and how it reacts to the service's refusals, against a
// real gRPC server on the loopback address that answers as each test decides.

#include "fake_firestore_server.h"
#include "platform/firebase/firestore/firestore_client.h"
#include "snapshot_recorder.h"
#include "support/async.h"
#include "support/log_capture.h"

#include <SQLiteCpp/SQLiteCpp.h>
#include <absl/strings/internal/cordz_functions.h>
#include <gtest/gtest.h>

#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>

namespace tarvo::firestore {
namespace {

using testenv::FakeFirestoreServer;
using testing::await;
using testing::spinUntil;

// Every wait for an answer lasts up to the test's overall deadline.
constexpr int kWaitMs = testing::kUntilTestDeadline;
using Calls = std::vector<FakeFirestoreServer::Call>;

// A token source that gives "stale" unless asked for a fresh token, and counts how it was asked.
struct Tokens {
  // Requests made with force false and with force true are counted apart, so a test can tell a
  // first try from a refresh after a refusal.
  int plain = 0;
  int forced = 0;
  // The returned source keeps a pointer to this object, so a Tokens must outlive the client that
  // uses it; tests declare it before the client for that reason.
  TokenSource source() {
    return [this](bool force) -> QCoro::Task<std::optional<QString>> {
      (force ? forced : plain) += 1;
      co_return force ? QStringLiteral("fresh") : QStringLiteral("stale");
    };
  }
};

// Settings for a client of the given fake server. Waits between attempts start at 50 ms and are
// capped at 200 ms, so that retries fit into a test. The limit of 3 attempts is what the expected
// counts and the "(attempt 3)" log lines below rest on. Tests that need a queue file set
// writeQueuePath themselves.
ClientSettings settingsFor(const FakeFirestoreServer& server) {
  ClientSettings s;
  s.projectId = QStringLiteral("demo-p");
  s.emulatorHost = server.address();
  s.retryBackoff = Backoff{std::chrono::milliseconds(50), 1.5, std::chrono::milliseconds(200)};
  s.maxWriteAttempts = 3;
  return s;
}

// Looks only at the token of the call at hand and not at the earlier calls, so it refuses each
// call that comes with the stale token, however many have gone before, and accepts the same call
// with another one.
grpc::Status refuseStale(const Calls&, const FakeFirestoreServer::Call& call) {
  if (call.header("authorization") == "Bearer stale") return {grpc::StatusCode::UNAUTHENTICATED, "expired"};
  return grpc::Status::OK;
}

TEST(FirestoreTransport, EveryCallCarriesTheTokenAndTheRoutingHeaders) {
  FakeFirestoreServer server([](const Calls&, const FakeFirestoreServer::Call&) { return grpc::Status::OK; });
  FirestoreClient client(settingsFor(server),
                         [](bool) -> QCoro::Task<std::optional<QString>> { co_return QStringLiteral("id-token"); });
  // Each of the three calls is awaited before the next one starts; this is what fixes the order of
  // the recorded methods that is compared below.
  await(client.merge(DocumentReference("users/u/cycles/cycle_1"), Json{{"goal", "g"}}));
  (void)await(client.runQuery(Query(CollectionReference("users/u/cycles"))));
  (void)await(client.getDocuments({DocumentReference("users/u/cycles/cycle_1")}));
  testenv::SnapshotRecorder r;
  ListenerRegistration reg = client.listen(DocumentReference("users/u"), r.onSnapshot(), r.onError());
  // A listen stream has no task to await, so the test waits until the server has recorded the
  // call. Without this the copy of the calls taken next could lack it.
  ASSERT_TRUE(spinUntil([&] { return server.calls("Listen").size() == 1; }, kWaitMs));

  const Calls calls = server.calls();
  std::vector<std::string> methods;
  for (const auto& c : calls) methods.push_back(c.method);
  EXPECT_EQ(methods, (std::vector<std::string>{"Commit", "RunQuery", "BatchGetDocuments", "Listen"}));
  for (const auto& c : calls) {
    EXPECT_EQ(c.header("authorization"), "Bearer id-token") << c.method;
    EXPECT_EQ(c.header("google-cloud-resource-prefix"), "projects/demo-p/databases/(default)") << c.method;
    // The routing parameter carries the database name percent-encoded, with each slash as %2F and
    // the parentheses as %28 and %29, while the resource prefix above carries the same name as it
    // is.
    EXPECT_EQ(c.header("x-goog-request-params"), "database=projects%2Fdemo-p%2Fdatabases%2F%28default%29") << c.method;
  }
}

TEST(FirestoreTransport, NoTokenMeansNoCredentials) {
  FakeFirestoreServer server([](const Calls&, const FakeFirestoreServer::Call&) { return grpc::Status::OK; });
  FirestoreClient client(settingsFor(server),
                         [](bool) -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; });
  (void)await(client.runQuery(Query(CollectionReference("users/u/cycles"))));
  // An assertion that ends the test here keeps the next line from indexing an empty list.
  ASSERT_EQ(server.calls().size(), 1u);
  // Counting the key tells a header that was not sent from one sent with an empty value.
  EXPECT_EQ(server.calls()[0].metadata.count("authorization"), 0u);
}

TEST(FirestoreTransport, ARefusedTokenIsRefreshedAndTheCallRepeated) {
  FakeFirestoreServer server(refuseStale);
  // Declared before the client, which calls into it through the source.
  Tokens tokens;
  FirestoreClient client(settingsFor(server), tokens.source());
  testing::LogCapture log;

  (void)await(client.runQuery(Query(CollectionReference("users/u/cycles"))));
  await(client.merge(DocumentReference("users/u"), Json{{"settings", Json::object()}}));
  testenv::SnapshotRecorder r;
  ListenerRegistration reg = client.listen(Query(CollectionReference("users/u/cycles")), r.onSnapshot(), r.onError());
  // The second stream is opened by the client itself after the first is refused; the test does
  // nothing to bring it about.
  ASSERT_TRUE(spinUntil([&] { return server.calls("Listen").size() == 2; }, kWaitMs));

  for (const char* method : {"RunQuery", "Commit", "Listen"}) {
    const Calls calls = server.calls(method);
    ASSERT_EQ(calls.size(), 2u) << method;
    // The first try of each kind of call uses the plain token again, although an earlier call has
    // already obtained a fresh one: the choice between the two is left to the token source.
    EXPECT_EQ(calls[0].header("authorization"), "Bearer stale") << method;
    EXPECT_EQ(calls[1].header("authorization"), "Bearer fresh") << method;
  }
  // One forced request for each of the query, the commit and the listen stream.
  EXPECT_EQ(tokens.forced, 3);
  EXPECT_TRUE(r.errors.empty());  // an expired token is not the listener's business
  EXPECT_TRUE(reg.isActive());
  // The two token values are words that no log line has another reason to contain, so finding
  // either would mean that a token was logged.
  for (const QString& line : log.lines()) {
    EXPECT_FALSE(line.contains("stale") || line.contains("fresh")) << line.toStdString();
  }
}

TEST(FirestoreTransport, AWriteIsRetriedWhileTheServiceIsUnreachableButNotForeverOtherwise) {
  // Commits: three times unavailable, then accepted; the next one always fails with an internal error.
  FakeFirestoreServer server([](const Calls& earlier, const FakeFirestoreServer::Call& call) {
    if (call.method != "Commit") return grpc::Status::OK;
    int commits = 0;
    // The earlier calls do not include the one being answered, so this count is the zero-based
    // index of the current commit: 0, 1 and 2 are unavailable, 3 is accepted, and from 4 on each
    // fails.
    for (const auto& c : earlier) commits += c.method == "Commit";
    if (commits < 3) return grpc::Status(grpc::StatusCode::UNAVAILABLE, "down");
    if (commits == 3) return grpc::Status::OK;
    return grpc::Status(grpc::StatusCode::INTERNAL, "broken");
  });
  FirestoreClient client(settingsFor(server), nullptr);
  testing::LogCapture log;
  await(client.merge(DocumentReference("users/u"), Json{{"a", 1}}));
  // Three refusals and one acceptance. That is more than the limit of 3 attempts, so the
  // unavailable answers cannot have counted against it.
  EXPECT_EQ(server.calls("Commit").size(), 4u);
  EXPECT_TRUE(log.linesStartingWith("Firestore: write dropped").isEmpty());

  try {
    await(client.merge(DocumentReference("users/u"), Json{{"a", 2}}));
    ADD_FAILURE() << "accepted";
  } catch (const FirestoreError& e) {
    EXPECT_EQ(e.code(), ErrorCode::Internal);
  }
  // The four commits of the first write, then three for the second, which is given up at the
  // limit.
  EXPECT_EQ(server.calls("Commit").size(), 4u + 3u);  // settings.maxWriteAttempts
  EXPECT_EQ(log.linesStartingWith("Firestore: write dropped after error internal (attempt 3): users/u").size(), 1);
  EXPECT_EQ(client.pendingWriteCount(), 0);
}

TEST(FirestoreTransport, AttemptsThatCouldNotReachTheServiceDoNotCountAgainstTheLimit) {
  // Each write first meets the service unreachable five times. The first then fails twice with a temporary
  // error (within the limit of 3) and is accepted; the second is refused as existing already.
  FakeFirestoreServer server([](const Calls& earlier, const FakeFirestoreServer::Call& call) {
    if (call.method != "Commit") return grpc::Status::OK;
    int commits = 0;
    for (const auto& c : earlier) commits += c.method == "Commit";
    // By zero-based commit index: 0 to 4 are unavailable, 5 and 6 aborted, 7 accepted, 8 to 12
    // unavailable, and 13 is refused as existing. The first write thus takes 8 commits and the
    // second 6.
    if (commits < 5 || (commits >= 8 && commits < 13)) return grpc::Status(grpc::StatusCode::UNAVAILABLE, "down");
    if (commits < 7) return grpc::Status(grpc::StatusCode::ABORTED, "contention");
    if (commits == 7) return grpc::Status::OK;
    return grpc::Status(grpc::StatusCode::ALREADY_EXISTS, "exists");
  });
  FirestoreClient client(settingsFor(server), nullptr);
  testing::LogCapture log;
  await(client.merge(DocumentReference("users/u"), Json{{"a", 1}}));
  EXPECT_EQ(server.calls("Commit").size(), 8u);
  EXPECT_THROW(await(client.create(DocumentReference("users/u/cycles/cycle_4"), Json{{"a", 2}})), FirestoreError);
  // The first 8, then five unavailable answers and the one final refusal.
  EXPECT_EQ(server.calls("Commit").size(), 14u);
  // Comparing the whole list also shows that the first write left no such line. The refusal is
  // reported as attempt 1 although it was the sixth commit of this write, because the five before
  // it never counted.
  EXPECT_EQ(log.linesStartingWith("Firestore: write dropped"),
            QStringList{"Firestore: write dropped after error already-exists (attempt 1): users/u/cycles/cycle_4"});
}

TEST(FirestoreTransport, AWriteWaitingOutItsBackOffGoesOnceTheServiceAnswers) {
  FakeFirestoreServer server([](const Calls& earlier, const FakeFirestoreServer::Call& call) {
    // True for a commit with no commit before it, whatever other calls came earlier; reads are
    // accepted from the start.
    const bool firstCommit = call.method == "Commit" && std::none_of(earlier.begin(), earlier.end(), [](const auto& c) {
                               return c.method == "Commit";
                             });
    return firstCommit ? grpc::Status(grpc::StatusCode::UNAVAILABLE, "down") : grpc::Status::OK;
  });
  ClientSettings s = settingsFor(server);
  // Both values are raised, since the cap from settingsFor is 200 ms and would otherwise stay far
  // below the initial wait.
  s.retryBackoff.initial = std::chrono::minutes(10);  // far beyond the test's patience
  s.retryBackoff.max = std::chrono::minutes(10);
  FirestoreClient client(s, nullptr);
  auto write = client.merge(DocumentReference("users/u"), Json{{"a", 1}});
  // The query must not start before the commit has reached the server, or its answer could come
  // too early to show that it wakes a waiting write.
  ASSERT_TRUE(spinUntil([&] { return server.calls("Commit").size() == 1; }, kWaitMs));
  (void)await(client.runQuery(Query(CollectionReference("users/u/cycles"))));  // the service is back
  // Waiting on the count first gives a failed assertion after a bounded time if the write stays in
  // its back-off, before the task itself is awaited.
  ASSERT_TRUE(spinUntil([&] { return client.pendingWriteCount() == 0; }, kWaitMs));
  await(std::move(write));
  // The refused commit and the one sent after the query was answered; the ten-minute wait cannot
  // have run out in between.
  EXPECT_EQ(server.calls("Commit").size(), 2u);
}

TEST(FirestoreTransport, AWriteWhoseFailureArrivesAfterAnotherAnswerGoesAgainAtOnce) {
  // The commit's refusal reaches the client only after a read has been answered: the service is reachable,
  // so the write must not wait out its (here endless) back-off.
  FakeFirestoreServer server([](const Calls& earlier, const FakeFirestoreServer::Call& call) {
    const bool firstCommit = call.method == "Commit" && std::none_of(earlier.begin(), earlier.end(), [](const auto& c) {
                               return c.method == "Commit";
                             });
    return firstCommit ? grpc::Status(grpc::StatusCode::UNAVAILABLE, "down") : grpc::Status::OK;
  });
  ClientSettings s = settingsFor(server);
  s.retryBackoff.initial = std::chrono::minutes(10);
  s.retryBackoff.max = std::chrono::minutes(10);
  FirestoreClient client(s, nullptr);
  // Holding must begin before the write is made, so that its refusal cannot get out before the
  // query is answered.
  server.holdAnswers("Commit");
  auto write = client.merge(DocumentReference("users/u"), Json{{"a", 1}});
  // Once the commit is held, the server has received it but the client knows nothing of its
  // outcome. The query that follows is therefore answered first.
  ASSERT_TRUE(spinUntil([&] { return server.heldCount() == 1; }, kWaitMs));
  (void)await(client.runQuery(Query(CollectionReference("users/u/cycles"))));
  // Only now does the client learn that the commit was unavailable, with a successful answer
  // already behind it. The repeated commit is answered without a further release.
  server.release();
  ASSERT_TRUE(spinUntil([&] { return client.pendingWriteCount() == 0; }, kWaitMs));
  await(std::move(write));
  EXPECT_EQ(server.calls("Commit").size(), 2u);
}

TEST(FirestoreTransport, WritesWaitWhileNoTokenCanBeHad) {
  FakeFirestoreServer server([](const Calls&, const FakeFirestoreServer::Call&) { return grpc::Status::OK; });
  int asked = 0;
  // More refusals than the attempts any other failure gets: a missing token never sets the write aside.
  FirestoreClient client(settingsFor(server), [&asked](bool) -> QCoro::Task<std::optional<QString>> {
    // Requests 1 to 5 throw and the sixth gives a token, which is two failures past the limit of 3
    // attempts.
    if (++asked <= 5) throw TokenUnavailableError(QStringLiteral("no network to refresh the token"));
    co_return QStringLiteral("id-token");
  });
  testing::LogCapture log;
  await(client.merge(DocumentReference("users/u"), Json{{"a", 1}}));
  EXPECT_EQ(asked, 6);
  // The five failures happened before a call was made, so the server sees just the one commit that
  // had a token.
  ASSERT_EQ(server.calls("Commit").size(), 1u);
  EXPECT_EQ(server.calls("Commit")[0].header("authorization"), "Bearer id-token");
  EXPECT_TRUE(log.linesStartingWith("Firestore: write dropped").isEmpty());
  EXPECT_TRUE(log.linesStartingWith("Firestore: write set aside").isEmpty());
}

// Each case makes the first write fail three times by its own route, then checks that the second
// write passes it and that a new client on the same queue file sends it after all.
TEST(FirestoreTransport, AWriteThatKeepsFailingIsSetAsideAndTheNextOneGoes) {
  struct Case {
    const char* what;
    grpc::StatusCode commitStatus;  // of the first three commits
    bool tokenThrows;               // the first three token requests throw something nobody expects
    QString line;
  };
  const std::vector<Case> cases = {
      {"deadline", grpc::StatusCode::DEADLINE_EXCEEDED, false,
       "Firestore: write set aside after error deadline-exceeded (attempt 3): users/u/sleep/a"},
      {"unexpected exception", grpc::StatusCode::OK, true,
       "Firestore: write set aside after error unexpected (attempt 3): users/u/sleep/a"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakeFirestoreServer server([&c](const Calls& earlier, const FakeFirestoreServer::Call& call) {
      // With the deadline case, commits 0 to 2 fail and belong to the first write, and commit 3 is
      // the second write, which is accepted. In the other case the status is OK, so failures come
      // from the token source alone and the second write is commit 0.
      const auto commits =
          std::count_if(earlier.begin(), earlier.end(), [](const auto& e) { return e.method == "Commit"; });
      if (call.method == "Commit" && commits < 3) return grpc::Status(c.commitStatus, "slow");
      return grpc::Status::OK;
    });
    QTemporaryDir dir;
    ClientSettings s = settingsFor(server);
    s.writeQueuePath = dir.filePath("queue.sqlite");
    // The counter is shared by all copies of the source. Both clients get a copy, and the second
    // must go on from the count of the first; starting anew would make its first three requests
    // throw again.
    auto tokens = std::make_shared<int>(0);
    TokenSource source = [&c, tokens](bool) -> QCoro::Task<std::optional<QString>> {
      if (c.tokenThrows && ++*tokens <= 3) throw std::logic_error("broken token source");
      co_return QStringLiteral("id-token");
    };
    testing::LogCapture log;
    auto client = std::make_unique<FirestoreClient>(s, source);
    auto stuck = client->merge(DocumentReference("users/u/sleep/a"), Json{{"hours", 1}});
    auto behind = client->merge(DocumentReference("users/u/sleep/b"), Json{{"hours", 2}});
    // The second write is awaited first: it is behind the first in the queue, so it can complete
    // only once that one is out of the way.
    await(std::move(behind));
    // The two cases end in different kinds of error, so only the common base type is expected.
    EXPECT_THROW(await(std::move(stuck)), std::exception);
    // A write that is set aside no longer counts as pending, although it stays in the file.
    EXPECT_EQ(client->pendingWriteCount(), 0);
    EXPECT_EQ(log.linesStartingWith("Firestore: write set aside"), QStringList{c.line});
    EXPECT_TRUE(log.linesStartingWith("Firestore: write dropped").isEmpty());

    // Kept in the queue file: the next client on it sends it.
    client.reset();
    // Taken after the old client is closed and before the new one exists, so the difference below
    // is the new client's work alone: from 4 to 5 in the deadline case, from 1 to 2 in the other.
    const auto commitsBefore = server.calls("Commit").size();
    client = std::make_unique<FirestoreClient>(s, source);
    await(client->ready());
    // The write set aside counts as pending again for the new client; the accepted one is not
    // loaded.
    EXPECT_EQ(client->pendingWriteCount(), 1);
    await(client->waitForPendingWrites());
    EXPECT_EQ(server.calls("Commit").size(), commitsBefore + 1);
  }
}

TEST(FirestoreTransport, ABusyQueueFileNeverHoldsUpTheCallersThread) {
  FakeFirestoreServer server([](const Calls&, const FakeFirestoreServer::Call&) { return grpc::Status::OK; });
  QTemporaryDir dir;
  ClientSettings s = settingsFor(server);
  s.writeQueuePath = dir.filePath("queue.sqlite");
  {
    // This client creates the queue file, which the connection below opens without the flag to
    // create it, and it is closed again before the lock is taken. Its write is the first of the
    // two commits counted at the end.
    FirestoreClient first(s, nullptr);
    await(first.merge(DocumentReference("users/u"), Json{{"a", 0}}));
  }
  // Another connection holds the file's write lock until the event loop gets to run again.
  SQLite::Database locker(s.writeQueuePath.toStdString(), SQLite::OPEN_READWRITE);
  // BEGIN IMMEDIATE takes the write lock at once rather than at the first change, so the file is
  // already busy when the next client is made.
  locker.exec("BEGIN IMMEDIATE");
  FirestoreClient client(s, nullptr);
  bool released = false;
  // The timer fires only when this thread's event loop runs. If making the client or calling merge
  // waited here for the file, the loop could not run and the lock would not be let go.
  QTimer::singleShot(0, [&] {
    locker.exec("COMMIT");
    released = true;
  });
  auto write = client.merge(DocumentReference("users/u"), Json{{"a", 1}});
  await(std::move(write));
  EXPECT_TRUE(released);
  EXPECT_EQ(server.calls("Commit").size(), 2u);
}

TEST(FirestoreTransport, APermanentStreamErrorReachesEveryListener) {
  FakeFirestoreServer server([](const Calls&, const FakeFirestoreServer::Call& call) {
    if (call.method == "Listen") return grpc::Status(grpc::StatusCode::PERMISSION_DENIED, "no");
    return grpc::Status::OK;
  });
  FirestoreClient client(settingsFor(server), nullptr);
  testenv::SnapshotRecorder a;
  testenv::SnapshotRecorder b;
  ListenerRegistration ra = client.listen(DocumentReference("users/u"), a.onSnapshot(), a.onError());
  ListenerRegistration rb = client.listen(Query(CollectionReference("users/u/cycles")), b.onSnapshot(), b.onError());
  // Both lists must be filled before the first elements are read below.
  ASSERT_TRUE(spinUntil([&] { return !a.errors.empty() && !b.errors.empty(); }, kWaitMs));
  EXPECT_EQ(a.errors[0].code(), ErrorCode::PermissionDenied);
  EXPECT_EQ(b.errors[0].code(), ErrorCode::PermissionDenied);
  EXPECT_FALSE(ra.isActive());
  EXPECT_FALSE(rb.isActive());
  // One call although there are two listeners, so both were served by the same stream and its
  // single error was passed on to each.
  EXPECT_EQ(server.calls("Listen").size(), 1u);  // not tried again
}

TEST(FirestoreTransport, ClosingTheClientEndsItsCallsAndListeners) {
  // A listen stream that stays open and a commit that is never accepted.
  FakeFirestoreServer server([](const Calls&, const FakeFirestoreServer::Call& call) {
    if (call.method == "Commit") return grpc::Status(grpc::StatusCode::UNAVAILABLE, "down");
    return grpc::Status::OK;
  });
  // Held by pointer so that the test can close the client while the write, the listener's
  // registration and the recorder live on.
  auto client = std::make_unique<FirestoreClient>(settingsFor(server), nullptr);
  testenv::SnapshotRecorder r;
  ListenerRegistration reg = client->listen(DocumentReference("users/u"), r.onSnapshot(), r.onError());
  auto write = client->merge(DocumentReference("users/u"), Json{{"a", 1}});
  // The second commit shows that the write has been refused and is being retried, so the client is
  // closed with an open stream and an unfinished write at the same time.
  ASSERT_TRUE(
      spinUntil([&] { return server.calls("Listen").size() == 1 && server.calls("Commit").size() >= 2; }, kWaitMs));
  client.reset();
  try {
    await(std::move(write));
    ADD_FAILURE() << "completed";
  } catch (const FirestoreError& e) {
    EXPECT_EQ(e.code(), ErrorCode::Cancelled);
  }
  // The registration outlives its client and can still be asked.
  EXPECT_FALSE(reg.isActive());
  // Closing is not reported to the listener as an error, whereas the unfinished write above does
  // end with one.
  EXPECT_TRUE(r.errors.empty());
}

TEST(FirestoreTransport, CallsRefusalsAndClosingRunWhileAbseilSamplesEveryCord) {
  // Abseil's cord profiler follows one cord in tens of thousands, picked at random, from its making to its
  // end. Here it follows every one: a cord that one copy of Abseil made and another copy let go of (two
  // copies in one process) stops the process now in every run instead of once in a while.
  const int32_t interval = absl::cord_internal::get_cordz_mean_interval();
  // The interval applies to the whole process, not only to this test, which is why the old value
  // is read first and put back afterwards.
  absl::cord_internal::set_cordz_mean_interval(1);
  // The guard also runs when an assertion leaves the test early. As it is declared before the
  // server, the client and the registration, it is destroyed after them, so their teardown is
  // sampled too.
  const auto restore = qScopeGuard([interval] { absl::cord_internal::set_cordz_mean_interval(interval); });

  FakeFirestoreServer server([](const Calls& earlier, const FakeFirestoreServer::Call& call) {
    if (call.method == "Listen") return grpc::Status(grpc::StatusCode::PERMISSION_DENIED, "no listening here");
    const bool firstCommit = call.method == "Commit" && std::none_of(earlier.begin(), earlier.end(), [](const auto& c) {
                               return c.method == "Commit";
                             });
    return firstCommit ? grpc::Status(grpc::StatusCode::UNAVAILABLE, "the service is down for a moment")
                       : grpc::Status::OK;
  });
  auto client = std::make_unique<FirestoreClient>(settingsFor(server), nullptr);
  // This write covers both outcomes of a commit, as it is first refused with a message and then
  // accepted.
  await(client->merge(DocumentReference("users/u"), Json{{"a", 1}}));
  (void)await(client->runQuery(Query(CollectionReference("users/u/cycles"))));
  testenv::SnapshotRecorder r;
  ListenerRegistration reg = client->listen(DocumentReference("users/u"), r.onSnapshot(), r.onError());
  ASSERT_TRUE(spinUntil([&] { return !r.errors.empty(); }, kWaitMs));
  EXPECT_EQ(r.errors[0].code(), ErrorCode::PermissionDenied);
  // Closed here explicitly, with sampling still on, so that the end of the client's calls is
  // covered before the last check.
  client.reset();
  EXPECT_EQ(server.calls("Commit").size(), 2u);
}

}  // namespace
}  // namespace tarvo::firestore
