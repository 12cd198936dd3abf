// What happens to the file when things go wrong: a process killed mid-transaction, a full disk.

#include "data/local/connection/app_database.h"
#include "data/repositories/local_planner_repository.h"

#include "support/async.h"
#include "support/fake_clock.h"
#include "support/sqlite_file.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QStandardPaths>
#include <QProcess>
#include <QTemporaryDir>

#include <sqlite3.h>

namespace tarvo {
namespace {

using testing::await;
using testing::spinUntil;
using testing::SqliteFile;

// Two modes put the kill at different moments: "writing" while batches are still being inserted,
// "waiting" while the open transaction sits idle. Both must leave the same file behind.
TEST(ReliabilityTest, AProcessKilledInsideALargeTransactionLeavesAFileWithNoneOfItsRows) {
  for (const char* mode : {"writing", "waiting"}) {
    SCOPED_TRACE(mode);
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("tarvo_planner.sqlite"));

    QProcess child;
    QByteArray out;
    QObject::connect(&child, &QProcess::readyReadStandardOutput, [&] { out += child.readAllStandardOutput(); });
    child.start(QStringLiteral(TARVO_CRASH_WRITER), {file, QString::fromLatin1(mode)});
    // The wait also ends when the child stops, so a writer that fails early does not use up the
    // whole minute. The state check that follows tells the two endings apart.
    ASSERT_TRUE(
        spinUntil([&] { return out.contains("in-transaction") || child.state() == QProcess::NotRunning; }, 60000))
        << "the writer did not reach its transaction";
    ASSERT_EQ(child.state(), QProcess::Running) << child.readAllStandardError().toStdString();
    // On Unix this is SIGKILL: no destructor or close runs in the child, so SQLite gets no chance
    // to roll back or tidy up.
    child.kill();
    ASSERT_TRUE(spinUntil([&] { return child.state() == QProcess::NotRunning; }, 30000));
    EXPECT_EQ(child.exitStatus(), QProcess::CrashExit);
    // The last connection to close cleanly normally removes the log, so its presence shows that
    // none did.
    EXPECT_TRUE(QFile::exists(file + QStringLiteral("-wal"))) << "the kill left a transaction half-written";

    // The app reopens the file (SQLite rolls the half-written transaction back) and works on.
    AppDatabase db(file);
    // By the time the marker is printed, ten batches of 500, or 5000 rows, are in the open
    // transaction. Only the 10 committed before it may be counted.
    EXPECT_EQ(await(db.count(TableId::LocalTimeBlocks)), 10) << "all of the committed rows, none of the open ones";
    await(db.insert(LocalSleepCompanion::insert("2026-03-30", "2026-03-30", "u")));
    await(db.close());

    SqliteFile f(file);
    EXPECT_EQ(f.text(QStringLiteral("PRAGMA integrity_check")), QStringLiteral("ok"));
    EXPECT_EQ(f.integer(QStringLiteral("SELECT COUNT(*) FROM local_time_blocks WHERE id LIKE 'open_%'")), 0);
  }
}

TEST(ReliabilityTest, AFullDiskFailsTheWriteWithAnErrorThatReachesTheCaller) {
  QTemporaryDir dir;
  const QString file = dir.filePath(QStringLiteral("tarvo_planner.sqlite"));
  testing::FakeClock clock;
  AppDatabase db(file);
  LocalPlannerRepository repo(db, clock);
  const QDate week(2026, 3, 30);
  await(repo.saveWeeklyTemplateField(week, "dontForget", "keep me"));
  const Json before = await(repo.getWeeklyTemplate(week));

  // Only a few more pages may be written through this connection.
  await(db.run([](SqlSession& s) {
    // The limit belongs to the connection and is not stored in the file, so it has to be set
    // through the session that does the later writes.
    const qint64 pages = *s.queryInt(QStringLiteral("PRAGMA page_count"));
    s.database().exec("PRAGMA max_page_count = " + std::to_string(pages + 4));
  }));

  const QDateTime start(week, QTime(9, 0));
  int stored = 0;
  bool failed = false;
  // The bound only keeps the loop finite: 200 texts of 3000 characters need far more room than
  // four pages.
  for (int i = 0; i < 200 && !failed; ++i) {
    try {
      await(repo.createTimeBlock(QString(3000, QLatin1Char('a' + i % 26)), "growth", start.addSecs(60 * i),
                                 start.addSecs(60 * i + 900), 3));
      // Reached only when the awaited call returned without throwing, so the failed attempt is not
      // counted.
      ++stored;
    } catch (const DatabaseError& e) {
      failed = true;
      // The low byte of an extended SQLite code is its primary code, so the mask accepts either
      // form.
      EXPECT_EQ(e.code() & 0xff, SQLITE_FULL) << e.what();
      EXPECT_TRUE(e.message().contains(QStringLiteral("database or disk is full"))) << e.what();
    }
  }
  ASSERT_TRUE(failed) << "the disk never filled up";

  // A merge that cannot be written fails too, and leaves the stored template as it was.
  EXPECT_THROW(await(repo.saveWeeklyTemplateField(week, "huge", QString(200000, QLatin1Char('z')))), DatabaseError);
  EXPECT_EQ(await(repo.getWeeklyTemplate(week)), before);
  EXPECT_EQ(await(db.count(TableId::LocalTimeBlocks)), stored) << "every reported success was stored, nothing else";
  await(db.close());
  EXPECT_EQ(SqliteFile(file).text(QStringLiteral("PRAGMA integrity_check")), QStringLiteral("ok"));
}


// A store carried on a medium mounted read-only (a write-protected card, a read-only share) is read, in
// write-ahead logging or not, and refuses writes. The medium is a read-only bind mount in a mount namespace of
// the reader's own (unshare), so nothing outside the reader sees it.
TEST(ReliabilityTest, AStoreOnAReadOnlyMediumIsReadAndRefusesWrites) {
  const QString unshare = QStandardPaths::findExecutable("unshare");
  if (unshare.isEmpty()) GTEST_SKIP() << "unshare is not installed: no read-only medium can be made here";
  struct Case {
    const char* name;
    bool writeAheadLog;
  };
  for (const Case& c : {Case{"write-ahead logging", true}, Case{"rollback journal", false}}) {
    SCOPED_TRACE(c.name);
    QTemporaryDir medium;
    const QString path = medium.filePath("tarvo_planner.sqlite");
    {
      AppDatabase db(path);
      for (const char* day : {"2026-03-28", "2026-03-29", "2026-03-30"}) {
        testing::await(db.insert(LocalSleepCompanion::insert(day, day, "u")));
      }
      testing::await(db.close());
    }
    // Done after the close because leaving write-ahead logging needs the file to itself. The mode
    // found in the file is then what the reader meets.
    if (!c.writeAheadLog) testing::SqliteFile(path).exec("PRAGMA journal_mode = DELETE");
    ASSERT_EQ(testing::SqliteFile(path).text("PRAGMA journal_mode"), c.writeAheadLog ? "wal" : "delete");
    // A reader in write-ahead logging normally needs this shared-memory file and cannot create it
    // on a read-only medium. A leftover one would make the case easier than intended.
    ASSERT_FALSE(QFile::exists(path + "-shm"));

    QProcess reader;
    reader.setProcessChannelMode(QProcess::MergedChannels);
    // Mapping the user to root inside the new namespace permits the mount without real privileges.
    // After the script, "sh" becomes $0, the folder $1, the reader $2 and the store $3. Binding
    // the whole folder also stops side files from being created, and exec makes the reader's exit
    // code the one seen here.
    reader.start(unshare, {"--user", "--map-root-user", "--mount", "sh", "-c",
                           "mount --bind -o ro \"$1\" \"$1\" || exit 77; exec \"$2\" \"$3\"", "sh", medium.path(),
                           TARVO_READ_ONLY_READER, path});
    ASSERT_TRUE(reader.waitForFinished(60000));
    const QString said = QString::fromUtf8(reader.readAll());
    // 77 is the script's own signal that the mount failed. The skip leaves the whole test,
    // including any case still to come.
    if (reader.exitCode() == 77) GTEST_SKIP() << "no read-only mount can be made here: " << said.toStdString();
    EXPECT_TRUE(said.contains("rows 3\n")) << said.toStdString();
    EXPECT_TRUE(said.contains("write refused\n")) << said.toStdString();
    EXPECT_TRUE(said.contains("is on a read-only medium; it is opened read-only")) << said.toStdString();
    // Read through the ordinary, writable path: still the three rows stored above, without the
    // reader's fourth.
    EXPECT_EQ(testing::SqliteFile(path).integer("SELECT COUNT(*) FROM local_sleep"), 3);
  }
}

}  // namespace
}  // namespace tarvo
