// What happens to the file when things go wrong: a process killed mid-transaction, a full disk.

#include "data/local/connection/app_database.h"
#include "data/repositories/local_planner_repository.h"

#include "support/async.h"
#include "support/fake_clock.h"
#include "support/sqlite_file.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <sqlite3.h>

namespace tarvo {
namespace {

using testing::await;
using testing::spinUntil;
using testing::SqliteFile;

TEST(ReliabilityTest, AProcessKilledInsideALargeTransactionLeavesAFileWithNoneOfItsRows) {
  for (const char* mode : {"writing", "waiting"}) {
    SCOPED_TRACE(mode);
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("tarvo_planner.sqlite"));

    QProcess child;
    QByteArray out;
    QObject::connect(&child, &QProcess::readyReadStandardOutput, [&] { out += child.readAllStandardOutput(); });
    child.start(QStringLiteral(TARVO_CRASH_WRITER), {file, QString::fromLatin1(mode)});
    ASSERT_TRUE(
        spinUntil([&] { return out.contains("in-transaction") || child.state() == QProcess::NotRunning; }, 60000))
        << "the writer did not reach its transaction";
    ASSERT_EQ(child.state(), QProcess::Running) << child.readAllStandardError().toStdString();
    child.kill();
    ASSERT_TRUE(spinUntil([&] { return child.state() == QProcess::NotRunning; }, 30000));
    EXPECT_EQ(child.exitStatus(), QProcess::CrashExit);
    EXPECT_TRUE(QFile::exists(file + QStringLiteral("-wal"))) << "the kill left a transaction half-written";

    // The app reopens the file (SQLite rolls the half-written transaction back) and works on.
    AppDatabase db(file);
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
    const qint64 pages = *s.queryInt(QStringLiteral("PRAGMA page_count"));
    s.database().exec("PRAGMA max_page_count = " + std::to_string(pages + 4));
  }));

  const QDateTime start(week, QTime(9, 0));
  int stored = 0;
  bool failed = false;
  for (int i = 0; i < 200 && !failed; ++i) {
    try {
      await(repo.createTimeBlock(QString(3000, QLatin1Char('a' + i % 26)), "growth", start.addSecs(60 * i),
                                 start.addSecs(60 * i + 900), 3));
      ++stored;
    } catch (const DatabaseError& e) {
      failed = true;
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

}  // namespace
}  // namespace tarvo
