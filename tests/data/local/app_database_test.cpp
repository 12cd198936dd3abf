// The connection: lazy opening on its own worker, strict order, transactions, change notices, watches
// and closing.

#include "data/local/connection/app_database.h"

#include "support/async.h"
#include "support/sqlite_file.h"

#include <gtest/gtest.h>

#include <qcoro/qcorotimer.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <numeric>

namespace tarvo {
namespace {

using testing::await;
using testing::spinUntil;
using testing::SqliteFile;

LocalSleepCompanion sleepRow(const QString& day, double hours) {
  auto c = LocalSleepCompanion::insert(day, day, "u");
  c.hours = hours;
  return c;
}

// Lets the event loop run for a while (a timer, never a sleeping thread).
QCoro::Task<> pause(int ms) {
  QTimer timer;
  timer.setSingleShot(true);
  timer.start(ms);
  co_await timer;
}

class AppDatabaseTest : public ::testing::Test {
 protected:
  void TearDown() override { await(db_.close()); }

  QTemporaryDir dir_;
  QString path_ = dir_.filePath(QStringLiteral("db.sqlite"));
  AppDatabase db_{path_};
};

TEST_F(AppDatabaseTest, WorkRunsOnTheWorkerAndCompletesOnTheCallersThread) {
  QThread* workerThread = await(db_.run([](SqlSession&) { return QThread::currentThread(); }));
  EXPECT_NE(workerThread, QThread::currentThread());
  EXPECT_TRUE(QFile::exists(path_));
  EXPECT_EQ(SqliteFile(path_).userVersion(), 3);
}

TEST_F(AppDatabaseTest, StatementsRunInTheOrderIssued) {
  // Issued without waiting: overwrites of the same ten rows, each noting its turn on the worker.
  auto ran = std::make_shared<std::vector<int>>();
  std::vector<QCoro::Task<>> writes;
  for (int i = 0; i < 100; ++i) {
    const QString day = QStringLiteral("d%1").arg(i % 10);
    auto write = [day, i, ran](SqlSession& s) {
      ran->push_back(i);
      s.upsert(sleepRow(day, i));
    };
    writes.push_back(db_.run(std::move(write)));
  }
  auto rows = await(db_.select<LocalSleepData>({}, {}, QStringLiteral("\"id\" ASC")));
  for (auto& w : writes) EXPECT_TRUE(w.isReady()) << "everything issued before the read has completed";
  std::vector<int> expected(100);
  std::iota(expected.begin(), expected.end(), 0);
  EXPECT_EQ(*ran, expected);
  ASSERT_EQ(rows.size(), 10u);
  for (int d = 0; d < 10; ++d) EXPECT_EQ(rows[std::size_t(d)].hours, 90 + d) << "the last write of each row wins";
}

TEST_F(AppDatabaseTest, ATransactionSpansAwaitedStepsAndHoldsBackOtherStatementsAndNotices) {
  QSignalSpy notices(&db_, &AppDatabase::tablesChanged);
  QCoro::Task<qint64> outside;
  auto body = [&](DatabaseTransaction& tx) -> QCoro::Task<> {
    co_await tx.insert(sleepRow("d1", 7));
    // Issued on the database while the transaction is open: it runs after the commit.
    outside = db_.count(TableId::LocalSleep);
    co_await pause(30);
    co_await tx.insert(sleepRow("d2", 8));
    EXPECT_EQ(notices.count(), 0) << "no notice while the transaction is open";
    EXPECT_FALSE(outside.isReady());
  };
  await(db_.transaction(body));
  EXPECT_EQ(notices.count(), 1);
  EXPECT_TRUE(notices.at(0).at(0).value<TableSet>().contains(TableId::LocalSleep));
  EXPECT_EQ(await(std::move(outside)), 2) << "the held statement sees the committed rows";
}

TEST_F(AppDatabaseTest, AFailedTransactionLeavesNoRowsAndSendsNoNotice) {
  QSignalSpy notices(&db_, &AppDatabase::tablesChanged);
  auto asyncBody = [](DatabaseTransaction& tx) -> QCoro::Task<> {
    co_await tx.insert(sleepRow("d1", 7));
    throw std::runtime_error("cloud read failed");
  };
  EXPECT_THROW(await(db_.transaction(asyncBody)), std::runtime_error);

  auto oneJob = [](SqlSession& s) {
    s.insert(sleepRow("d2", 7));
    s.insert(sleepRow("d2", 8));  // duplicate key
  };
  EXPECT_THROW(await(db_.runInTransaction(oneJob)), DatabaseError);

  EXPECT_EQ(await(db_.count(TableId::LocalSleep)), 0);
  EXPECT_EQ(notices.count(), 0);

  // The database is usable afterwards, and a write that changes nothing sends nothing either.
  await(db_.insert(sleepRow("d3", 6)));
  await(db_.deleteWhere(TableId::LocalSleep, QStringLiteral("\"id\" = ?"), {QString("missing")}));
  EXPECT_EQ(notices.count(), 1);
}

// Awaiting a statement of the database itself inside a transaction's body would wait for the end of
// that same transaction: the call fails at once instead, the transaction rolls back, and the database
// goes on working.
TEST_F(AppDatabaseTest, AwaitingTheDatabaseItselfInsideATransactionFailsAtOnce) {
  struct Case {
    const char* what;
    std::function<QCoro::Task<>(DatabaseTransaction&)> body;
  };
  const std::vector<Case> cases = {
      {"first thing in the body",
       [&](DatabaseTransaction&) -> QCoro::Task<> { co_await db_.insert(sleepRow("d1", 7)); }},
      {"after a statement of the transaction",
       [&](DatabaseTransaction& tx) -> QCoro::Task<> {
         co_await tx.insert(sleepRow("d1", 7));
         const qint64 rows = co_await db_.count(TableId::LocalSleep);
         Q_UNUSED(rows);
       }},
      {"in a helper the body awaits",
       [&](DatabaseTransaction& tx) -> QCoro::Task<> {
         co_await tx.insert(sleepRow("d1", 7));
         auto helper = [&]() -> QCoro::Task<> { co_await db_.insert(sleepRow("d2", 8)); };
         co_await helper();
       }},
      {"a transaction inside the body",
       [&](DatabaseTransaction& tx) -> QCoro::Task<> {
         co_await tx.insert(sleepRow("d1", 7));
         co_await db_.transaction([](DatabaseTransaction&) -> QCoro::Task<> { co_return; });
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::optional<QString> failure;
    auto attempt = [&]() -> QCoro::Task<> {
      try {
        co_await db_.transaction(c.body);
        failure = QString();
      } catch (const DatabaseError& e) {
        failure = e.message();
      }
    };
    auto running = attempt();
    // Bounded: without the check this would wait for ever.
    ASSERT_TRUE(spinUntil([&] { return failure.has_value(); }, 3000)) << "the transaction never ended";
    EXPECT_TRUE(failure->startsWith("A statement of the database itself was awaited inside a transaction"))
        << failure->toStdString();
    EXPECT_EQ(await(db_.count(TableId::LocalSleep)), 0) << "rolled back, and the awaited statement never ran";
  }
  // Issuing a statement there without awaiting it stays allowed: it runs after the commit.
  QCoro::Task<qint64> later;
  await(db_.transaction([&](DatabaseTransaction& tx) -> QCoro::Task<> {
    co_await tx.insert(sleepRow("d3", 6));
    later = db_.count(TableId::LocalSleep);
  }));
  EXPECT_EQ(await(std::move(later)), 1);
}

TEST_F(AppDatabaseTest, WatchesDeliverTheCurrentResultAndAgainAfterWritesToTheirTables) {
  Watch<qint64> watch =
      db_.watch<qint64>(TableId::LocalSleep, [](SqlSession& s) { return s.count(TableId::LocalSleep); });
  std::vector<qint64> seen;
  bool ended = false;
  watch.listen([&](const qint64& n) { seen.push_back(n); }, {}, [&] { ended = true; });
  ASSERT_TRUE(spinUntil([&] { return seen.size() == 1; }));
  EXPECT_EQ(seen.back(), 0);

  await(db_.insert(sleepRow("d1", 7)));
  ASSERT_TRUE(spinUntil([&] { return !seen.empty() && seen.back() == 1; }));

  const std::size_t before = seen.size();
  await(db_.insert(LocalCyclesCompanion::insert("cycle_1", 1, "s", "e", "c", "u")));
  await(db_.count(TableId::LocalSleep));  // a round trip after the write: any re-run would be queued by now
  await(db_.count(TableId::LocalSleep));
  EXPECT_EQ(seen.size(), before) << "a write to another table does not re-run the watch";

  // A burst of writes ends with a delivery of the final state.
  for (int i = 2; i <= 20; ++i) {
    auto t = db_.insert(sleepRow(QStringLiteral("d%1").arg(i), i));
    Q_UNUSED(t);
  }
  ASSERT_TRUE(spinUntil([&] { return seen.back() == 20; }));

  await(db_.close());
  ASSERT_TRUE(spinUntil([&] { return ended; })) << "closing ends the watches";
}

TEST_F(AppDatabaseTest, CloseLetsEarlierStatementsFinishAndFailsLaterOnes) {
  auto early = db_.insert(sleepRow("d1", 7));
  auto closing = db_.close();
  try {
    await(db_.count(TableId::LocalSleep));
    ADD_FAILURE() << "a statement after close should fail";
  } catch (const DatabaseClosedError& e) {
    EXPECT_EQ(e.message(),
              "Can't re-open a database after closing it. Please create a new database connection and open that "
              "instead.");
  }
  await(std::move(closing));
  await(std::move(early));
  EXPECT_EQ(SqliteFile(path_).integer("SELECT COUNT(*) FROM local_sleep"), 1);
  await(db_.close());  // closing again is harmless
}

TEST_F(AppDatabaseTest, AFailedOpeningStaysFailedAndANewObjectTriesAgain) {
  // The folder for the file cannot be made while a plain file stands in its place.
  const QString blocker = dir_.filePath(QStringLiteral("folder"));
  {
    QFile f(blocker);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  }
  const QString file = blocker + QStringLiteral("/db.sqlite");
  AppDatabase failing(file);
  EXPECT_THROW(await(failing.count(TableId::LocalCycles)), DatabaseError);
  ASSERT_TRUE(QFile::remove(blocker));
  EXPECT_THROW(await(failing.count(TableId::LocalCycles)), DatabaseError) << "a failed opening is not retried";
  await(failing.close());

  AppDatabase fresh(file);
  EXPECT_EQ(await(fresh.count(TableId::LocalCycles)), 0);
  await(fresh.close());
}

// The application's own file lies in its data folder (XDG), not among the user's documents.
TEST(AppDatabasePlaceTest, TheDefaultFileLiesInTheApplicationDataFolder) {
  QTemporaryDir home;
  const QByteArray oldHome = qgetenv("HOME");
  const QByteArray oldData = qgetenv("XDG_DATA_HOME");
  const QString oldOrganization = QCoreApplication::organizationName();
  const QString oldApplication = QCoreApplication::applicationName();
  qputenv("HOME", home.path().toUtf8());
  qputenv("XDG_DATA_HOME", home.filePath(QStringLiteral("data")).toUtf8());
  QCoreApplication::setOrganizationName(QStringLiteral("Tarvo"));
  QCoreApplication::setApplicationName(QStringLiteral("Tarvo Planner"));

  const QString expected = home.filePath(QStringLiteral("data/Tarvo/Tarvo Planner/tarvo_planner.sqlite"));
  AppDatabase db;
  EXPECT_EQ(db.filePath(), expected);
  EXPECT_EQ(await(db.count(TableId::LocalCycles)), 0);
  await(db.close());
  EXPECT_TRUE(QFile::exists(expected));
  EXPECT_FALSE(QDir(home.filePath(QStringLiteral("Documents"))).exists());

  qputenv("HOME", oldHome);
  if (oldData.isNull()) {
    qunsetenv("XDG_DATA_HOME");
  } else {
    qputenv("XDG_DATA_HOME", oldData);
  }
  QCoreApplication::setOrganizationName(oldOrganization);
  QCoreApplication::setApplicationName(oldApplication);
}

// The store runs in write-ahead logging with full syncing: a new file, and a file of the first form (rollback
// journal), which switches at its next opening and keeps its rows.
TEST_F(AppDatabaseTest, TheFileRunsInWriteAheadLoggingWithFullSyncing) {
  const QString older = path_ + QStringLiteral(".older");
  {
    AppDatabase first(older);
    await(first.insert(LocalSleepCompanion::insert("2026-03-30", "2026-03-30", "u")));
    await(first.close());
    SqliteFile(older).exec(QStringLiteral("PRAGMA journal_mode = DELETE"));
    ASSERT_EQ(SqliteFile(older).text(QStringLiteral("PRAGMA journal_mode")), "delete");
  }
  for (const QString& file : {path_, older}) {
    SCOPED_TRACE(file.toStdString());
    AppDatabase db(file);
    EXPECT_EQ(await(db.run([](SqlSession& s) { return *s.queryInt(QStringLiteral("PRAGMA synchronous")); })), 2)
        << "FULL";
    await(db.close());
    EXPECT_EQ(SqliteFile(file).text(QStringLiteral("PRAGMA journal_mode")), "wal");
  }
  EXPECT_EQ(SqliteFile(older).integer(QStringLiteral("SELECT COUNT(*) FROM local_sleep")), 1);
}

TEST_F(AppDatabaseTest, TwoConnectionsToOneFileWaitForEachOtherInsteadOfFailing) {
  await(db_.count(TableId::LocalSleep));  // creates the file
  AppDatabase other(path_);
  bool otherDone = false;
  QCoro::Task<> otherWrite;
  auto body = [&](DatabaseTransaction& tx) -> QCoro::Task<> {
    co_await tx.insert(sleepRow("d1", 7));
    // The other connection tries to write while this one holds the write lock.
    otherWrite = other.insert(sleepRow("d2", 8));
    co_await pause(100);
    otherDone = otherWrite.isReady();
  };
  await(db_.transaction(body));
  EXPECT_FALSE(otherDone) << "the other write waited for the lock";
  await(std::move(otherWrite));
  EXPECT_EQ(await(db_.count(TableId::LocalSleep)), 2);
  await(other.close());
}

}  // namespace
}  // namespace tarvo
