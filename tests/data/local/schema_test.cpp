// The schema of a new file and of upgraded ones, read straight from the file.

#include "data/local/connection/app_database.h"
#include "data/local/connection/schema_migrations.h"
#include "data/local/tables/table_schema.h"

#include "support/async.h"
#include "support/log_capture.h"
#include "support/sqlite_file.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace tarvo {
namespace {

using testing::await;
using testing::fileBytes;
using testing::SqliteFile;

// expectCurrentSchema compares this list with the file's own table names as a whole, so the order
// counts as well as the content. Each name also has to be a key of kExpectedColumns, because
// QMap::value gives an empty list for an unknown key and the column check would then fail.
const QStringList kTables = {"local_cycles", "local_weekly_templates", "local_time_blocks",
                             "local_sleep",  "local_reviews",          "local_external_sync_queue"};

// PRAGMA table_info of every table: cid|name|type|notnull|default|pk.
const QMap<QString, QStringList> kExpectedColumns = {
    {"local_cycles",
     {"0|id|TEXT|1|NULL|1", "1|cycle_index|INTEGER|1|NULL|0", "2|title|TEXT|1|''|0", "3|start_date|TEXT|1|NULL|0",
      "4|end_date|TEXT|1|NULL|0", "5|status|TEXT|1|'planned'|0", "6|goal|TEXT|1|''|0", "7|goal_todos|TEXT|1|'[]'|0",
      "8|habit_items|TEXT|1|'[]'|0", "9|created_at|TEXT|1|NULL|0", "10|updated_at|TEXT|1|NULL|0"}},
    {"local_weekly_templates",
     {"0|id|TEXT|1|NULL|1", "1|week_key|TEXT|1|NULL|0", "2|data|TEXT|1|'{}'|0", "3|created_at|TEXT|1|NULL|0",
      "4|updated_at|TEXT|1|NULL|0"}},
    {"local_time_blocks",
     {"0|id|TEXT|1|NULL|1", "1|title|TEXT|1|'Untitled'|0", "2|category|TEXT|1|'impact_direct'|0",
      "3|priority|INTEGER|1|2|0", "4|start_at|TEXT|1|NULL|0", "5|end_at|TEXT|1|NULL|0",
      "6|start_at_ms|INTEGER|1|NULL|0", "7|end_at_ms|INTEGER|1|NULL|0", "8|status|TEXT|1|'planned'|0",
      "9|created_at|TEXT|1|NULL|0", "10|updated_at|TEXT|1|NULL|0", "11|notes|TEXT|0|NULL|0",
      "12|external_event_id|TEXT|0|NULL|0", "13|sync_hash|TEXT|0|NULL|0"}},
    {"local_sleep",
     {"0|id|TEXT|1|NULL|1", "1|date|TEXT|1|NULL|0", "2|hours|REAL|1|0.0|0", "3|updated_at|TEXT|1|NULL|0"}},
    {"local_reviews",
     {"0|id|TEXT|1|NULL|1", "1|cycle_key|TEXT|1|NULL|0", "2|data|TEXT|1|'{}'|0", "3|updated_at|TEXT|1|NULL|0"}},
    {"local_external_sync_queue",
     {"0|block_id|TEXT|1|NULL|1", "1|operation|TEXT|1|NULL|0", "2|enqueued_at|TEXT|1|NULL|0",
      "3|attempts|INTEGER|1|0|0", "4|last_error|TEXT|0|NULL|0"}},
};

// Files as older versions of the app left them, written here with their own statements.
const char* kVersion1Sql = R"SQL(
CREATE TABLE "local_cycles" ("id" TEXT NOT NULL, "cycle_index" INTEGER NOT NULL, "title" TEXT NOT NULL DEFAULT '', "start_date" TEXT NOT NULL, "end_date" TEXT NOT NULL, "status" TEXT NOT NULL DEFAULT 'planned', "goal" TEXT NOT NULL DEFAULT '', "goal_todos" TEXT NOT NULL DEFAULT '[]', "habit_items" TEXT NOT NULL DEFAULT '[]', "created_at" TEXT NOT NULL, "updated_at" TEXT NOT NULL, PRIMARY KEY ("id"));
CREATE TABLE "local_weekly_templates" ("id" TEXT NOT NULL, "week_key" TEXT NOT NULL, "data" TEXT NOT NULL DEFAULT '{}', "created_at" TEXT NOT NULL, "updated_at" TEXT NOT NULL, PRIMARY KEY ("id"));
CREATE TABLE "local_time_blocks" ("id" TEXT NOT NULL, "title" TEXT NOT NULL DEFAULT 'Untitled', "category" TEXT NOT NULL DEFAULT 'impact_direct', "priority" INTEGER NOT NULL DEFAULT 2, "start_at" TEXT NOT NULL, "end_at" TEXT NOT NULL, "start_at_ms" INTEGER NOT NULL, "end_at_ms" INTEGER NOT NULL, "status" TEXT NOT NULL DEFAULT 'planned', "created_at" TEXT NOT NULL, "updated_at" TEXT NOT NULL, PRIMARY KEY ("id"));
CREATE TABLE "local_sleep" ("id" TEXT NOT NULL, "date" TEXT NOT NULL, "hours" REAL NOT NULL DEFAULT 0.0, "updated_at" TEXT NOT NULL, PRIMARY KEY ("id"));
CREATE TABLE "local_reviews" ("id" TEXT NOT NULL, "cycle_key" TEXT NOT NULL, "data" TEXT NOT NULL DEFAULT '{}', "updated_at" TEXT NOT NULL, PRIMARY KEY ("id"));
INSERT INTO "local_cycles" ("id", "cycle_index", "start_date", "end_date", "created_at", "updated_at") VALUES ('cycle_2', 2, '2026-03-30T00:00:00.000', '2026-06-28T00:00:00.000', 'c', 'u');
INSERT INTO "local_time_blocks" ("id", "title", "start_at", "end_at", "start_at_ms", "end_at_ms", "created_at", "updated_at") VALUES ('b1', 'Deep work', '2026-03-30T00:00:00.000Z', '2026-03-30T00:30:00.000Z', 1774828800000, 1774830600000, 'c', 'u');
PRAGMA user_version = 1;
)SQL";
// Runs on top of kVersion1Sql and is no complete file by itself. ADD COLUMN appends, so after the
// eleven columns 0 to 10 of version 1 the three new ones get the positions 11 to 13 that
// kExpectedColumns lists. The UPDATE fills "notes" so that a later upgrade has a value to lose.
const char* kVersion2Extra = R"SQL(
ALTER TABLE "local_time_blocks" ADD COLUMN "notes" TEXT NULL;
ALTER TABLE "local_time_blocks" ADD COLUMN "external_event_id" TEXT NULL;
ALTER TABLE "local_time_blocks" ADD COLUMN "sync_hash" TEXT NULL;
UPDATE "local_time_blocks" SET "notes" = 'kept note';
PRAGMA user_version = 2;
)SQL";

// Googletest builds a new fixture for each test, so each one works in its own temporary directory
// and may reuse the default file name.
class SchemaTest : public ::testing::Test {
 protected:
  // Only builds a name inside the directory and creates nothing, which the test for unused objects
  // relies on.
  QString path(const QString& name = QStringLiteral("tarvo_planner.sqlite")) const { return dir_.filePath(name); }

  // Opens the file through the app's database object, runs one statement, and closes it again.
  void openThroughApp(const QString& file) {
    AppDatabase db(file);
    // Constructing the object does not touch the file; the first statement is what opens and
    // upgrades it. The count is just a cheap statement to cause that.
    await(db.count(TableId::LocalCycles));
    // Callers read the file right afterwards, through another connection or byte by byte, so the
    // close has to be finished before this returns.
    await(db.close());
  }

  // Reads the file through a connection of its own, so it checks what was stored and not what the
  // app's object believes. New and upgraded files go through the same expectations, which is how
  // the tests show that both end with one schema.
  void expectCurrentSchema(const QString& file) {
    SqliteFile f(file);
    EXPECT_EQ(f.userVersion(), 3);
    EXPECT_EQ(f.tableNames(), kTables);
    for (const QString& t : kTables) EXPECT_EQ(f.tableInfo(t), kExpectedColumns.value(t)) << t.toStdString();
    // SQLite also makes an index of its own for each TEXT primary key. Those rows have NULL in
    // their sql column, so the last condition leaves them out and only indexes created by a
    // statement are compared.
    EXPECT_EQ(f.rows("SELECT type, name, tbl_name, sql FROM sqlite_master WHERE type IN ('index', 'trigger', 'view') "
                     "AND sql IS NOT NULL"),
              (QList<QStringList>{
                  {"index", "local_time_blocks_start_at_ms", "local_time_blocks",
                   R"(CREATE INDEX "local_time_blocks_start_at_ms" ON "local_time_blocks" ("start_at_ms"))"}}))
        << "one index for the reads of a range of blocks; no triggers or views";
  }

  QTemporaryDir dir_;
};

// Compares the text itself, since spelling such as an explicit NULL on "last_error" or the
// separate PRIMARY KEY clause would not show in the columns of a finished table. Two tests below
// also use createTableStatement to build version-3 files by hand.
TEST_F(SchemaTest, CreateStatementsHaveTheirExactForm) {
  EXPECT_EQ(createTableStatement(tableInfo(TableId::LocalSleep)),
            R"(CREATE TABLE IF NOT EXISTS "local_sleep" ("id" TEXT NOT NULL, "date" TEXT NOT NULL, )"
            R"("hours" REAL NOT NULL DEFAULT 0.0, "updated_at" TEXT NOT NULL, PRIMARY KEY ("id"));)");
  EXPECT_EQ(createTableStatement(tableInfo(TableId::LocalExternalSyncQueue)),
            R"(CREATE TABLE IF NOT EXISTS "local_external_sync_queue" ("block_id" TEXT NOT NULL, )"
            R"("operation" TEXT NOT NULL, "enqueued_at" TEXT NOT NULL, "attempts" INTEGER NOT NULL DEFAULT 0, )"
            R"("last_error" TEXT NULL, PRIMARY KEY ("block_id"));)");
}

TEST_F(SchemaTest, ANewFileGetsAllSixTablesAtVersionThree) {
  // Neither folder exists yet. SQLite creates a missing file but not missing folders, so the
  // opening has to create them first.
  const QString file = dir_.filePath(QStringLiteral("nested/folders/tarvo_planner.sqlite"));
  openThroughApp(file);
  expectCurrentSchema(file);
}

TEST_F(SchemaTest, OlderFilesAreUpgradedToTheSameSchemaWithTheirDataKept) {
  struct Case {
    int version;
    // The text NULL is how the rows helper shows an SQL NULL. A version-1 file has no "notes"
    // column, so its block gets NULL from the upgrade, while a version-2 file already holds a
    // note.
    QString expectedNotes;
  };
  for (const Case& c : {Case{1, "NULL"}, Case{2, "kept note"}}) {
    SCOPED_TRACE(c.version);
    // One file for each version, so the second round does not start from the file the first round
    // upgraded.
    const QString file = path(QStringLiteral("v%1.sqlite").arg(c.version));
    {
      SqliteFile f(file);
      f.db().exec(kVersion1Sql);
      if (c.version == 2) f.db().exec(kVersion2Extra);
      // Guards the setup: a file that started at another version would make the checks below prove
      // nothing about this upgrade.
      ASSERT_EQ(f.userVersion(), c.version);
    }
    openThroughApp(file);
    expectCurrentSchema(file);
    SqliteFile f(file);
    // The block was inserted without a status, so "planned" is the default written by the old
    // table and has to survive as a stored value.
    EXPECT_EQ(f.rows("SELECT id, title, start_at, start_at_ms, status, notes, external_event_id, sync_hash "
                     "FROM local_time_blocks"),
              (QList<QStringList>{{"b1", "Deep work", "2026-03-30T00:00:00.000Z", "1774828800000", "planned",
                                   c.expectedNotes, "NULL", "NULL"}}));
    EXPECT_EQ(f.rows("SELECT id, cycle_index, title, status FROM local_cycles"),
              (QList<QStringList>{{"cycle_2", "2", "", "planned"}}));
  }
}

TEST_F(SchemaTest, AFileAtTheCurrentVersionIsOpenedWithoutAnyChange) {
  openThroughApp(path());
  // Taken after the first opening has created the file, so only the second opening is measured.
  // Bytes are compared because a needless write could leave the schema and the rows looking the
  // same.
  const QByteArray before = fileBytes(path());
  openThroughApp(path());
  EXPECT_EQ(fileBytes(path()), before);
}

// The version number alone says that nothing is left to upgrade here, so this passes only if the
// index is looked for in a version-3 file too.
TEST_F(SchemaTest, AFileAtTheCurrentVersionWithoutTheBlockIndexGetsItAndKeepsItsData) {
  {
    SqliteFile f(path());
    f.db().exec(kVersion1Sql);
    f.db().exec(kVersion2Extra);
    f.exec(createTableStatement(tableInfo(TableId::LocalExternalSyncQueue)));
    // Has to come last: both scripts set user_version themselves, and the file would otherwise
    // stay at 2.
    f.exec(QStringLiteral("PRAGMA user_version = 3"));
  }
  openThroughApp(path());
  expectCurrentSchema(path());
  EXPECT_EQ(SqliteFile(path()).rows("SELECT id, notes FROM local_time_blocks"),
            (QList<QStringList>{{"b1", "kept note"}}));
}

// Adding the missing index is a write; a file that cannot take one right now still opens (without the
// index, reads of a range of blocks are only slower), and a later opening adds it.
TEST_F(SchemaTest, AFileThatCannotTakeTheMissingIndexNowOpensWithoutItAndGetsItLater) {
  auto writeFileWithoutIndex = [&](const QString& file) {
    SqliteFile f(file);
    f.db().exec(kVersion1Sql);
    f.db().exec(kVersion2Extra);
    f.exec(createTableStatement(tableInfo(TableId::LocalExternalSyncQueue)));
    f.exec(QStringLiteral("PRAGMA user_version = 3"));
  };
  // Opens a new connection for each count, so it sees what is stored in the file at that moment;
  // the result is 0 or 1.
  auto indexCount = [](const QString& file) {
    return SqliteFile(file).integer(
        QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE type = 'index' AND "
                       "name = 'local_time_blocks_start_at_ms'"));
  };

  // A connection that may only read (a file on a read-only medium).
  {
    const QString file = path(QStringLiteral("read-only.sqlite"));
    writeFileWithoutIndex(file);
    testing::LogCapture log;
    // The migration is called directly here, because the test needs to choose the open flags of
    // the connection itself.
    SQLite::Database readOnly(file.toStdString(), SQLite::OPEN_READONLY);
    EXPECT_NO_THROW(migrateSchema(readOnly, file));
    // Exactly one line: the missing index is reported, but does not stop the opening.
    EXPECT_EQ(log.linesStartingWith("AppDatabase: ").size(), 1) << log.lines().join("\n").toStdString();
    EXPECT_EQ(indexCount(file), 0);
  }

  // A file that another connection is writing to.
  const QString file = path();
  writeFileWithoutIndex(file);
  {
    SqliteFile other(file);
    // Takes the write lock at once without changing a row. Others can still read, so the app's
    // query can succeed while its attempt to add the index cannot.
    other.exec(QStringLiteral("BEGIN IMMEDIATE"));
    testing::LogCapture log;
    AppDatabase db(file);
    // The one block of the version-1 script is found, so the object is usable even though the
    // index is missing.
    EXPECT_EQ(await(db.run(
                  [](SqlSession& s) { return *s.queryInt(QStringLiteral("SELECT COUNT(*) FROM local_time_blocks")); })),
              1);
    // Closed while the other connection still holds the lock. After the ROLLBACK the app's object
    // could have had a chance to write, and the count of 0 below would no longer be certain.
    await(db.close());
    // (The switch to write-ahead logging is put off too, and says so in a line of its own.)
    const QStringList lines = log.linesStartingWith("AppDatabase: the block index");
    // Fatal on purpose, because the next check reads the first element.
    ASSERT_EQ(lines.size(), 1) << log.lines().join("\n").toStdString();
    EXPECT_TRUE(lines[0].startsWith("AppDatabase: the block index was not added this time ("))
        << lines[0].toStdString();
    other.exec(QStringLiteral("ROLLBACK"));
  }
  EXPECT_EQ(indexCount(file), 0);
  openThroughApp(file);
  expectCurrentSchema(file);
}

TEST_F(SchemaTest, FilesThatCannotBeUsedAreRefusedWithAClearErrorAndLeftUntouched) {
  struct Case {
    const char* name;
    std::function<void(const QString&)> make;
    // Only a part of the message, because the full text also holds the path of the file, which
    // differs from run to run and is checked separately.
    QString expectedMessagePart;
  };
  const std::vector<Case> cases = {
      {"written by a newer version",
       [](const QString& file) {
         SqliteFile f(file);
         // One above the highest version the app reads, so this is the nearest value that has to
         // be refused.
         f.exec(QStringLiteral("CREATE TABLE future_table (x TEXT); PRAGMA user_version = 4;"));
       },
       QStringLiteral("has schema version 4, which this version of the app cannot read (it reads up to version 3). "
                      "The file was left unchanged.")},
      {"not a database",
       [](const QString& file) {
         QFile f(file);
         // ASSERT_TRUE returns only from this lambda, not from the test.
         ASSERT_TRUE(f.open(QIODevice::WriteOnly));
         // 36 bytes repeated 200 times give 7200 bytes, well over the 100 bytes of an SQLite
         // header, so the content is what gets refused and not a file that is too short.
         f.write(QByteArray("These are my notes, not a database.\n").repeated(200));
       },
       QStringLiteral("file is not a database")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const QString file = path(QString::fromLatin1(c.name).replace(QLatin1Char(' '), QLatin1Char('_')));
    c.make(file);
    const QByteArray before = fileBytes(file);
    AppDatabase db(file);
    // Tried twice on the same object: a failed opening must not leave it in a state where the next
    // statement seems to work or fails with another error.
    for (int attempt = 0; attempt < 2; ++attempt) {
      try {
        await(db.count(TableId::LocalTimeBlocks));
        ADD_FAILURE() << "the statement should fail";
      } catch (const DatabaseError& e) {
        EXPECT_TRUE(e.message().contains(c.expectedMessagePart)) << e.what();
        EXPECT_TRUE(e.message().contains(file)) << e.what();
      }
    }
    // Closing has to work after a failed opening too. The bytes are compared only after it, so a
    // write made while closing would show as well.
    await(db.close());
    EXPECT_EQ(fileBytes(file), before);
  }
}

TEST_F(SchemaTest, AnUpgradeThatFailsHalfWayLeavesTheFileAtItsOldVersion) {
  // A version-1 file whose block table already has "sync_hash": the third added column fails after the
  // first two were added, and the whole upgrade must be undone.
  {
    SqliteFile f(path());
    f.db().exec(kVersion1Sql);
    f.exec(QStringLiteral("ALTER TABLE local_time_blocks ADD COLUMN sync_hash TEXT NULL"));
  }
  // Here "sync_hash" stands at position 11, where an upgraded file has "notes". Comparing with
  // this list therefore also shows whether the two columns added first are gone again.
  const QStringList columnsBefore = SqliteFile(path()).tableInfo(QStringLiteral("local_time_blocks"));
  AppDatabase db(path());
  try {
    await(db.count(TableId::LocalTimeBlocks));
    ADD_FAILURE() << "the upgrade should fail";
  } catch (const DatabaseError& e) {
    // The message has to carry both parts: what the app was doing, and the reason SQLite gave.
    EXPECT_TRUE(e.message().contains(QStringLiteral("Cannot upgrade the database file"))) << e.what();
    EXPECT_TRUE(e.message().contains(QStringLiteral("duplicate column name: sync_hash"))) << e.what();
  }
  await(db.close());
  SqliteFile f(path());
  EXPECT_EQ(f.userVersion(), 1);
  EXPECT_EQ(f.tableInfo(QStringLiteral("local_time_blocks")), columnsBefore);
  // The queue table is missing from files of versions 1 and 2, so finding it here would mean that
  // a part of the upgrade stayed.
  EXPECT_FALSE(f.tableNames().contains(QStringLiteral("local_external_sync_queue")));
  EXPECT_EQ(f.text("PRAGMA integrity_check"), QStringLiteral("ok"));
}

// Covers both ways to end without a statement: destroyed without a close, and closed explicitly.
// The close must not open the file just to shut it again.
TEST_F(SchemaTest, AnObjectThatIsNeverUsedCreatesNoFile) {
  { AppDatabase unused(path(QStringLiteral("a.sqlite"))); }
  {
    AppDatabase closed(path(QStringLiteral("b.sqlite")));
    await(closed.close());
  }
  EXPECT_FALSE(QFile::exists(path(QStringLiteral("a.sqlite"))));
  EXPECT_FALSE(QFile::exists(path(QStringLiteral("b.sqlite"))));
}

}  // namespace
}  // namespace tarvo
