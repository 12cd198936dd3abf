// The local repository next to raw SQLite statements doing the same work on the same kind of file, in
// the same run: creating a block, reading one week among 50,000 blocks, searching 50,000 blocks, and the
// time from a block write to the delivery of a week watch. Then the same repository work under each
// journal mode the store could run in (the rollback journal the store used first, write-ahead logging
// with full or normal syncing), to choose the mode by figures: creating a block, reading a week, a
// watch delivery and 1,000 writes one after another.

#include "data/local/connection/app_database.h"
#include "data/repositories/local_planner_repository.h"
#include "data/utils/iso8601.h"

#include "support/async.h"

#include <benchmark/benchmark.h>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QUuid>

#include <memory>

using namespace tarvo;
using tarvo::testing::await;

namespace {

// At 14 blocks a day the rows fill 3,572 days. The three constants here belong together: with a
// smaller count or a later week, kWeek could fall outside the filled span and the week benchmarks
// would find nothing to read.
constexpr int kStoredBlocks = 50000;
const QDate kFirstDay(2020, 1, 6);  // a Monday; blocks spread over about ten years, ~96 a week
// This is day 1,883 after kFirstDay, so the week holds blocks 26362 to 26459. That is 98 rows, of
// which 26400 and 26450 are stored as deleted, leaving 96 to read.
const QDate kWeek(2025, 3, 3);      // a Monday well inside the stored span

// The placeholders are bound by position, 1 to 11, both in the fixture and in rawInsert, so a
// change to the column order has to be made in all three places. Notes, external_event_id and
// sync_hash are not given and take the schema's defaults.
const char* kInsertSql =
    "INSERT INTO local_time_blocks (id, title, category, priority, start_at, end_at, start_at_ms, end_at_ms, status, "
    "created_at, updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";
// A block belongs to the range by its start alone, with the lower bound included and the upper one
// excluded, so back-to-back weeks share no block. The order of the columns is a contract with
// rawBlock, which reads them by index.
const char* kSelectRangeSql =
    "SELECT id, title, category, priority, start_at, end_at, start_at_ms, end_at_ms, status, created_at, updated_at, "
    "notes, external_event_id, sync_hash FROM local_time_blocks WHERE start_at_ms >= ? AND start_at_ms < ? AND "
    "status != ? ORDER BY start_at_ms ASC";
// The column list is the same as in the range query, so that rawBlock can read rows of either
// statement.
const char* kSelectLiveSql =
    "SELECT id, title, category, priority, start_at, end_at, start_at_ms, end_at_ms, status, created_at, updated_at, "
    "notes, external_event_id, sync_hash FROM local_time_blocks WHERE status != ? ORDER BY start_at_ms ASC";

// The fixture picks titles with i % 12, so that divisor has to follow the length of this array.
// Only "Chemistry lab" contains the word searched for below.
const char* kTitles[] = {"Deep work", "Team meeting", "Gym",           "Reading", "Chemistry lab", "Lunch",
                         "Commute",   "Writing",      "Family dinner", "수면",    "Planning",      "Review"};

// A file of the app's schema; filled with 50,000 blocks when asked.
struct Fixture {
  // The folder is made under the current directory, so the sync costs measured are those of the
  // disk the benchmark is run from. It is removed with the fixture. It must stay declared before
  // path, whose initializer already uses it.
  QTemporaryDir dir{QDir::currentPath() + QStringLiteral("/bench-XXXXXX")};
  QString path;

  explicit Fixture(const QString& name, bool fill) : path(dir.filePath(name)) {
    // The application's own connection is opened only to set up the file and is closed again
    // before the raw connection starts filling it.
    AppDatabase db(path);
    await(db.count(TableId::LocalTimeBlocks));  // creates the schema
    await(db.close());
    if (!fill) return;
    SQLite::Database raw(path.toStdString(), SQLite::OPEN_READWRITE);
    // One transaction covers all 50,000 inserts. Without it each insert would be a commit of its
    // own with its own wait for the disk. If an insert throws, the destructor rolls the whole fill
    // back.
    SQLite::Transaction tx(raw);
    SQLite::Statement st(raw, kInsertSql);
    for (int i = 0; i < kStoredBlocks; ++i) {
      // Each day gets 14 blocks, one an hour from 06:00 to 19:00, and at 45 minutes each they
      // never overlap. For example, i = 15 gives day 1 at 07:00.
      const QDateTime start = QDateTime(kFirstDay.addDays(i / 14), QTime(6 + (i % 14), 0));
      const QDateTime end = start.addSecs(45 * 60);
      const std::string stamp = toIsoUtc(start).toStdString();
      // SQLiteCpp copies the text it binds here, so temporary strings are fine.
      st.bind(1, QStringLiteral("block-%1").arg(i).toStdString());
      st.bind(2, kTitles[i % 12]);
      st.bind(3, "growth");
      st.bind(4, 2);
      st.bind(5, stamp);
      st.bind(6, toIsoUtc(end).toStdString());
      st.bind(7, static_cast<int64_t>(start.toMSecsSinceEpoch()));
      st.bind(8, static_cast<int64_t>(end.toMSecsSinceEpoch()));
      // Every 50th row is deleted, 1,000 in all, so the status condition of the queries has rows
      // to filter out.
      st.bind(9, i % 50 == 0 ? "deleted" : "planned");
      st.bind(10, stamp);
      st.bind(11, stamp);
      st.exec();
      // A finished statement must be reset before it can be bound and run again.
      st.reset();
    }
    tx.commit();
  }
};

// The file is built on the first call and shared by every benchmark that reads the 50,000 blocks,
// so what one of them changes, the later ones see. The writing benchmarks therefore only rewrite
// existing blocks, and any journal mode set on the file is put back.
Fixture& filled() {
  static Fixture f(QStringLiteral("filled.sqlite"), true);
  return f;
}

// What a raw reader builds from a row: the same record the repository hands out.
PlannerTimeBlock rawBlock(SQLite::Statement& st) {
  // Column indexes start at 0, unlike bind positions, which start at 1. Indexes 6, 7, 9 and 10
  // (the millisecond times and the row's own stamps) are not read.
  PlannerTimeBlock b;
  b.id = QString::fromUtf8(st.getColumn(0).getText());
  b.title = QString::fromUtf8(st.getColumn(1).getText());
  b.category = QString::fromUtf8(st.getColumn(2).getText());
  b.priority = st.getColumn(3).getInt();
  // The parsed value is taken without a check, so every row must hold times that parseIso8601
  // accepts. The rows written here get theirs from toIsoUtc.
  b.startAt = *parseIso8601(QString::fromUtf8(st.getColumn(4).getText()));
  b.endAt = *parseIso8601(QString::fromUtf8(st.getColumn(5).getText()));
  b.status = QString::fromUtf8(st.getColumn(8).getText());
  // The last three columns may be null. Their fields are then left as the record was constructed
  // rather than set to empty text.
  if (!st.getColumn(11).isNull()) b.notes = QString::fromUtf8(st.getColumn(11).getText());
  if (!st.getColumn(12).isNull()) b.externalEventId = QString::fromUtf8(st.getColumn(12).getText());
  if (!st.getColumn(13).isNull()) b.syncHash = QString::fromUtf8(st.getColumn(13).getText());
  return b;
}

QList<PlannerTimeBlock> rawWeek(SQLite::Statement& st, qint64 from, qint64 to) {
  // Resetting at the start lets callers keep one prepared statement for all iterations, whatever
  // state the previous read left it in.
  st.reset();
  st.bind(1, static_cast<int64_t>(from));
  st.bind(2, static_cast<int64_t>(to));
  st.bind(3, "deleted");
  QList<PlannerTimeBlock> out;
  while (st.executeStep()) out.push_back(rawBlock(st));
  return out;
}

// One new half-hour block starting at `start`, as createTimeBlock writes it.
void rawInsert(SQLite::Statement& st, const QDateTime& start) {
  const QDateTime end = start.addSecs(1800);
  const std::string now = toIsoUtc(QDateTime::currentDateTime()).toStdString();
  // The reset comes first so that the same prepared statement serves every call. With no
  // transaction open, each exec is its own commit.
  st.reset();
  st.bind(1, QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString());
  st.bind(2, "Focus");
  st.bind(3, "growth");
  st.bind(4, 3);
  st.bind(5, toIsoUtc(start).toStdString());
  st.bind(6, toIsoUtc(end).toStdString());
  // The millisecond columns repeat the instants of the text columns. The range query looks only at
  // these, so the two forms have to be written from the same values.
  st.bind(7, static_cast<int64_t>(start.toMSecsSinceEpoch()));
  st.bind(8, static_cast<int64_t>(end.toMSecsSinceEpoch()));
  st.bind(9, "planned");
  st.bind(10, now);
  st.bind(11, now);
  st.exec();
}

// ---- createTimeBlock -------------------------------------------------------------------------------

void BM_Raw_InsertBlock(benchmark::State& state) {
  // The benchmark library may call this function several times while it looks for an iteration
  // count. Each call starts from a new, empty file, and building it lies outside the timed loop.
  Fixture f(QStringLiteral("raw-insert.sqlite"), false);
  SQLite::Database db(f.path.toStdString(), SQLite::OPEN_READWRITE);
  SQLite::Statement st(db, kInsertSql);
  QDateTime start(kWeek, QTime(9, 0));
  for (auto _ : state) {
    rawInsert(st, start);
    start = start.addSecs(60);
  }
}
// Real time is reported because waiting for the disk takes no processor time and would be missing
// from a CPU figure.
BENCHMARK(BM_Raw_InsertBlock)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_Repo_CreateTimeBlock(benchmark::State& state) {
  Fixture f(QStringLiteral("repo-insert.sqlite"), false);
  AppDatabase db(f.path);
  LocalPlannerRepository repo(db);
  QDateTime start(kWeek, QTime(9, 0));
  for (auto _ : state) {
    // Title, category, length, priority and the one-minute step match those of rawInsert and its
    // loop, so both sides write comparable rows.
    await(repo.createTimeBlock(QStringLiteral("Focus"), QStringLiteral("growth"), start, start.addSecs(1800), 3));
    start = start.addSecs(60);
  }
  await(db.close());
}
BENCHMARK(BM_Repo_CreateTimeBlock)->Unit(benchmark::kMicrosecond)->UseRealTime();

// ---- one week among 50,000 blocks ------------------------------------------------------------------

void BM_Raw_SelectWeekOf50k(benchmark::State& state) {
  SQLite::Database db(filled().path.toStdString(), SQLite::OPEN_READWRITE);
  // The statement is prepared once before the loop, so the raw figure covers binding, stepping and
  // building records, but not parsing the SQL.
  SQLite::Statement st(db, kSelectRangeSql);
  const qint64 from = kWeek.startOfDay().toMSecsSinceEpoch();
  // Seven days are added to the date and not 168 hours to the instant, so the range ends at local
  // midnight even in a week when the clocks change.
  const qint64 to = kWeek.addDays(7).startOfDay().toMSecsSinceEpoch();
  for (auto _ : state) {
    auto blocks = rawWeek(st, from, to);
    benchmark::DoNotOptimize(blocks);
    // A read that finds nothing would look very fast, so an empty week is reported as an error
    // instead of a figure.
    if (blocks.isEmpty()) state.SkipWithError("empty week");
  }
}
BENCHMARK(BM_Raw_SelectWeekOf50k)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Repo_GetTimeBlocksForRange_WeekOf50k(benchmark::State& state) {
  AppDatabase db(filled().path);
  LocalPlannerRepository repo(db);
  const QDateTime from = kWeek.startOfDay();
  const QDateTime to = kWeek.addDays(7).startOfDay();
  for (auto _ : state) {
    auto blocks = await(repo.getTimeBlocksForRange(from, to));
    benchmark::DoNotOptimize(blocks);
    if (blocks.isEmpty()) state.SkipWithError("empty week");
  }
  await(db.close());
}
BENCHMARK(BM_Repo_GetTimeBlocksForRange_WeekOf50k)->Unit(benchmark::kMillisecond)->UseRealTime();

// ---- search over 50,000 blocks ---------------------------------------------------------------------

void BM_Raw_SearchOf50k(benchmark::State& state) {
  SQLite::Database db(filled().path.toStdString(), SQLite::OPEN_READWRITE);
  SQLite::Statement st(db, kSelectLiveSql);
  // The word must be lower case, as it is compared with lower-cased text. In the file as filled,
  // 4,167 titles match, 167 of them deleted, which leaves 4,000 results out of 49,000 live rows.
  const QString q = QStringLiteral("lab");
  for (auto _ : state) {
    st.reset();
    st.bind(1, "deleted");
    QList<PlannerTimeBlock> out;
    while (st.executeStep()) {
      const QString title = QString::fromUtf8(st.getColumn(1).getText());
      const bool hasNotes = !st.getColumn(11).isNull();
      if (title.toLower().contains(q) ||
          (hasNotes && QString::fromUtf8(st.getColumn(11).getText()).toLower().contains(q))) {
        // Full records are built for matches only. The other rows cost one or two text
        // conversions.
        out.push_back(rawBlock(st));
      }
    }
    benchmark::DoNotOptimize(out);
  }
}
BENCHMARK(BM_Raw_SearchOf50k)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Repo_SearchTimeBlocksByText_50k(benchmark::State& state) {
  AppDatabase db(filled().path);
  LocalPlannerRepository repo(db);
  for (auto _ : state) {
    auto blocks = await(repo.searchTimeBlocksByText(QStringLiteral("Lab")));
    benchmark::DoNotOptimize(blocks);
  }
  await(db.close());
}
BENCHMARK(BM_Repo_SearchTimeBlocksByText_50k)->Unit(benchmark::kMillisecond)->UseRealTime();

// ---- from a block write to the week's new list ------------------------------------------------------

// Raw: write the block, then read the week again, as a screen without watches would.
void BM_Raw_WriteThenReselectWeek(benchmark::State& state) {
  SQLite::Database db(filled().path.toStdString(), SQLite::OPEN_READWRITE);
  SQLite::Statement update(db, "UPDATE local_time_blocks SET title = ?, updated_at = ? WHERE id = ?");
  SQLite::Statement select(db, kSelectRangeSql);
  const qint64 from = kWeek.startOfDay().toMSecsSinceEpoch();
  const qint64 to = kWeek.addDays(7).startOfDay().toMSecsSinceEpoch();
  // Block i lies on day i / 14, so this is 1,883 * 14 + 1 = 26363, the Monday block at 07:00. It
  // is not a multiple of 50 and so not deleted, which means the reselected week contains the
  // rewritten row.
  const std::string id = QStringLiteral("block-%1").arg(kFirstDay.daysTo(kWeek) * 14 + 1).toStdString();
  int n = 0;
  for (auto _ : state) {
    update.reset();
    update.bind(1, "Focus " + std::to_string(n++));
    update.bind(2, toIsoUtc(QDateTime::currentDateTime()).toStdString());
    update.bind(3, id);
    update.exec();
    auto blocks = rawWeek(select, from, to);
    benchmark::DoNotOptimize(blocks);
  }
}
BENCHMARK(BM_Raw_WriteThenReselectWeek)->Unit(benchmark::kMillisecond)->UseRealTime();

// Repository: issue the write and run the event loop until the week watch delivers the new list.
void BM_Repo_WriteToWeekWatchDelivery(benchmark::State& state) {
  AppDatabase db(filled().path);
  LocalPlannerRepository repo(db);
  const QDateTime from = kWeek.startOfDay();
  const QDateTime to = kWeek.addDays(7).startOfDay();
  Watch<QList<PlannerTimeBlock>> watch = repo.watchTimeBlocksForRange(from, to);
  QEventLoop loop;
  QString wanted;
  QString id;
  // The callback has two phases. While id is empty, the first delivery with blocks supplies it.
  // After that, only a delivery showing that block under the wanted title ends the wait, so lists
  // from before the write are passed over. Since quit ends only a loop that is already running,
  // deliveries have to arrive through the event loop and not inside the calls that cause them.
  watch.listen([&](const QList<PlannerTimeBlock>& blocks) {
    if (id.isEmpty() && !blocks.isEmpty()) {
      id = blocks.first().id;
      loop.quit();
      return;
    }
    for (const auto& b : blocks) {
      if (b.id == id && b.title == wanted) loop.quit();
    }
  });
  loop.exec();  // the first delivery names the block to rewrite
  // Start, length, category and priority are those the fixture gave the week's first block, so
  // rewriting that block changes its title and keeps it inside the watched week.
  const QDateTime start(kWeek, QTime(6, 0));
  int n = 0;
  for (auto _ : state) {
    // The title has to be set before the write starts, because the callback compares against it.
    wanted = QStringLiteral("Focus %1").arg(n++);
    // The task is held but not awaited: the iteration ends with the delivery, which is what is
    // being timed. Keeping it in a variable keeps it alive while the loop runs.
    auto write = repo.updateTimeBlock(id, wanted, QStringLiteral("growth"), start, start.addSecs(2700), 2);
    loop.exec();
    benchmark::DoNotOptimize(write);
  }
  await(db.close());
}
BENCHMARK(BM_Repo_WriteToWeekWatchDelivery)->Unit(benchmark::kMillisecond)->UseRealTime();

// ---- journal modes -----------------------------------------------------------------------------------

struct JournalMode {
  const char* label;
  const char* journal;
  const char* synchronous;
};
// The benchmark argument is an index into this table.
const JournalMode kJournalModes[] = {
    {"rollback journal, synchronous=FULL (first form)", "DELETE", "FULL"},
    {"WAL, synchronous=FULL", "WAL", "FULL"},
    {"WAL, synchronous=NORMAL", "WAL", "NORMAL"},
};

// Puts the database's own connection (and the file, for the journal) into the mode.
void useJournalMode(AppDatabase& db, benchmark::State& state) {
  const JournalMode& mode = kJournalModes[state.range(0)];
  state.SetLabel(mode.label);
  // The lambda captures a copy of the table entry, so the task does not depend on the local
  // reference.
  await(db.run([mode](SqlSession& s) {
    // The two settings last differently. WAL is recorded in the file and outlives the connection,
    // while synchronous holds only for this connection, so each benchmark has to call this after
    // opening its database and before the work it times.
    s.database().exec(std::string("PRAGMA journal_mode = ") + mode.journal);
    s.database().exec(std::string("PRAGMA synchronous = ") + mode.synchronous);
  }));
}

void journalModes(benchmark::internal::Benchmark* b) {
  // The arguments come from the table's size, so a mode added there is run by every benchmark that
  // applies this.
  for (int i = 0; i < int(std::size(kJournalModes)); ++i) b->Arg(i);
}

void BM_Journal_CreateTimeBlock(benchmark::State& state) {
  Fixture f(QStringLiteral("journal-create.sqlite"), false);
  AppDatabase db(f.path);
  useJournalMode(db, state);
  LocalPlannerRepository repo(db);
  QDateTime start(kWeek, QTime(9, 0));
  for (auto _ : state) {
    await(repo.createTimeBlock(QStringLiteral("Focus"), QStringLiteral("growth"), start, start.addSecs(1800), 3));
    start = start.addSecs(60);
  }
  await(db.close());
}
BENCHMARK(BM_Journal_CreateTimeBlock)->Apply(journalModes)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_Journal_WeekOf50k(benchmark::State& state) {
  AppDatabase db(filled().path);
  useJournalMode(db, state);
  LocalPlannerRepository repo(db);
  const QDateTime from = kWeek.startOfDay();
  const QDateTime to = kWeek.addDays(7).startOfDay();
  for (auto _ : state) {
    auto blocks = await(repo.getTimeBlocksForRange(from, to));
    benchmark::DoNotOptimize(blocks);
  }
  await(db.run([](SqlSession& s) { s.database().exec("PRAGMA journal_mode = DELETE"); }));
  await(db.close());
}
BENCHMARK(BM_Journal_WeekOf50k)->Apply(journalModes)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Journal_WriteToWeekWatchDelivery(benchmark::State& state) {
  AppDatabase db(filled().path);
  useJournalMode(db, state);
  LocalPlannerRepository repo(db);
  Watch<QList<PlannerTimeBlock>> watch =
      repo.watchTimeBlocksForRange(kWeek.startOfDay(), kWeek.addDays(7).startOfDay());
  QEventLoop loop;
  QString wanted;
  QString id;
  // This waits as in the benchmark above: the first delivery names the block, later ones count
  // only when they show the wanted title.
  watch.listen([&](const QList<PlannerTimeBlock>& blocks) {
    if (id.isEmpty() && !blocks.isEmpty()) {
      id = blocks.first().id;
      loop.quit();
      return;
    }
    for (const auto& b : blocks) {
      if (b.id == id && b.title == wanted) loop.quit();
    }
  });
  loop.exec();
  const QDateTime start(kWeek, QTime(6, 0));
  int n = 0;
  for (auto _ : state) {
    wanted = QStringLiteral("Focus %1").arg(n++);
    auto write = repo.updateTimeBlock(id, wanted, QStringLiteral("growth"), start, start.addSecs(2700), 2);
    loop.exec();
    benchmark::DoNotOptimize(write);
  }
  watch.cancel();
  await(db.run([](SqlSession& s) { s.database().exec("PRAGMA journal_mode = DELETE"); }));
  await(db.close());
}
BENCHMARK(BM_Journal_WriteToWeekWatchDelivery)->Apply(journalModes)->Unit(benchmark::kMillisecond)->UseRealTime();

// The baseline of the next one: the same 1,000 inserts as raw statements (rollback journal, full sync).
void BM_Raw_1000Inserts(benchmark::State& state) {
  Fixture f(QStringLiteral("raw-1000.sqlite"), false);
  SQLite::Database db(f.path.toStdString(), SQLite::OPEN_READWRITE);
  // The journal mode is stored in the file, which AppDatabase created, so it is set here
  // explicitly rather than inherited.
  db.exec("PRAGMA journal_mode = DELETE");
  SQLite::Statement st(db, kInsertSql);
  QDateTime start(kWeek, QTime(9, 0));
  for (auto _ : state) {
    // There is deliberately no surrounding transaction: 1,000 inserts are 1,000 commits, matching
    // the awaited writes of the repository version. The reported time is for the whole thousand.
    for (int i = 0; i < 1000; ++i) {
      rawInsert(st, start);
      start = start.addSecs(60);
    }
  }
}
BENCHMARK(BM_Raw_1000Inserts)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

// 1,000 blocks written one after another, each awaited (each its own commit), as a busy session does.
void BM_Journal_1000Writes(benchmark::State& state) {
  Fixture f(QStringLiteral("journal-1000.sqlite"), false);
  AppDatabase db(f.path);
  useJournalMode(db, state);
  LocalPlannerRepository repo(db);
  QDateTime start(kWeek, QTime(9, 0));
  for (auto _ : state) {
    for (int i = 0; i < 1000; ++i) {
      await(repo.createTimeBlock(QStringLiteral("Focus"), QStringLiteral("growth"), start, start.addSecs(1800), 3));
      start = start.addSecs(60);
    }
  }
  await(db.close());
}
// The fixed count gives three rounds for each mode, so a run ends with 3,000 rows in its file and
// every mode works on a table of the same growth.
BENCHMARK(BM_Journal_1000Writes)->Apply(journalModes)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  // The application object comes first because the event loops used by the watch benchmarks need
  // one.
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  // Initialize takes out the flags it knows. Anything left over ends the program here, before the
  // time is spent on filling the file.
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  filled();  // built before any timing starts
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
