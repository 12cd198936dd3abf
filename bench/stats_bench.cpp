// The statistics screen over a year of data: from the start of a load (opening on twelve weeks, or a move of
// the week, month or twelve-week period) to the figures and the chart geometry ready, next to a raw SQLite
// read of the same range.

#include "core/services/category_names_service.h"
#include "core/theme/app_theme.h"
#include "data/local/connection/app_database.h"
#include "data/repositories/local_planner_repository.h"
#include "data/utils/iso8601.h"
#include "data/utils/planner_date_utils.h"
#include "features/stats/domain/stats_charts.h"
#include "features/stats/domain/stats_figures.h"
#include "features/stats/domain/stats_period.h"
#include "platform/runtime/local_time_zone.h"

#include "support/async.h"

#include <benchmark/benchmark.h>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>

#include <QGuiApplication>
#include <QTemporaryDir>

#include <memory>

using namespace tarvo;
using tarvo::testing::await;

namespace {

// The dates are fixed rather than taken from the clock, so each run stores and reads the same
// days. The loop that fills the store includes both ends: 2025-03-30 to 2026-03-30 is 366 days.
const QDate kToday(2026, 3, 30);
const QDate kFirstDay = kToday.addDays(-365);
const char* kCategories[] = {"impact_direct", "impact_indirect", "growth",    "life",
                             "relationship",  "dream",           "dark_gray", "brown_mocha"};

// A store on disk, filled once and read by the benchmarks. `dir` must stay declared before `path`,
// which is built from it; the folder and the database in it are removed when the fixture is
// destroyed.
struct Fixture {
  QTemporaryDir dir{QDir::currentPath() + QStringLiteral("/bench-XXXXXX")};
  QString path = dir.filePath(QStringLiteral("stats.sqlite"));
  // Numbers the block ids (b0, b1, ...) and ends as the row count: 366 days of 16 planned blocks
  // and one sleep block make 6,222.
  int blocks = 0;

  Fixture() {
    {
      // The raw inserts below need the tables, so the application's own database class opens the
      // file first and is closed again before the second connection writes.
      AppDatabase db(path);
      await(db.count(TableId::LocalTimeBlocks));
      await(db.close());
    }
    SQLite::Database raw(path.toStdString(), SQLite::OPEN_READWRITE);
    // One transaction for all rows; without it SQLite would commit each insert on its own. Leaving
    // before the commit rolls everything back.
    SQLite::Transaction tx(raw);
    SQLite::Statement block(raw,
                            "INSERT INTO local_time_blocks (id, title, category, priority, start_at, end_at, "
                            "start_at_ms, end_at_ms, status, created_at, updated_at) VALUES "
                            "(?, ?, ?, 2, ?, ?, ?, ?, 'planned', 'c', 'u')");
    SQLite::Statement sleep(raw, "INSERT INTO local_sleep (id, date, hours, updated_at) VALUES (?, ?, ?, 'u')");
    // Priority and status are literals in the statement, so parameter 4 is start_at, not priority.
    // The text and the millisecond columns come from the same times and must agree, because the
    // raw read filters on the milliseconds.
    auto add = [&](const QDateTime& start, const QDateTime& end, const char* category) {
      block.bind(1, QStringLiteral("b%1").arg(blocks++).toStdString());
      block.bind(2, "Planned work");
      block.bind(3, category);
      block.bind(4, toIsoUtc(start).toStdString());
      block.bind(5, toIsoUtc(end).toStdString());
      block.bind(6, static_cast<int64_t>(start.toMSecsSinceEpoch()));
      block.bind(7, static_cast<int64_t>(end.toMSecsSinceEpoch()));
      block.exec();
      block.reset();
    };
    for (QDate day = kFirstDay; day <= kToday; day = day.addDays(1)) {
      // A planned day: sixteen blocks of 45 minutes from 07:00, and the night's managed sleep.
      for (int i = 0; i < 16; ++i) {
        // Starts are 55 minutes apart: 07:00, 07:55, and for i = 15 825 minutes later, 20:45. That
        // block ends at 21:30, so none wraps past midnight or meets the sleep at 23:00.
        const QDateTime start(day, QTime(7, 0).addSecs(i * 55 * 60));
        // Sixteen blocks over eight categories give each one two blocks, 90 minutes a day; the day
        // of the year only shifts which comes first.
        add(start, start.addSecs(45 * 60), kCategories[(i + day.dayOfYear()) % 8]);
      }
      add(QDateTime(day, QTime(23, 0)), QDateTime(day.addDays(1), QTime(6, 30)), "_managed_sleep_");
      // The same text serves as id and date. The raw read formats its bounds with weekKey too,
      // which keeps the comparison of dates as text consistent.
      const std::string key = weekKey(day).toStdString();
      sleep.bind(1, key);
      sleep.bind(2, key);
      sleep.bind(3, 7.5);
      sleep.exec();
      sleep.reset();
    }
    tx.commit();
  }
};

Fixture& fixture() {
  static Fixture f;
  return f;
}

// Everything the screen computes for one position, from the store to the chart geometry.
struct Ready {
  StatsFigures figures;
  std::vector<BarSegment> bar;
  std::vector<PieSliceGeometry> pie;
};

// The coroutine keeps only a reference to `repo`, so the repository must outlive the task;
// `position` is copied into it.
QCoro::Task<Ready> load(LocalPlannerRepository& repo, StatsPosition position) {
  const StatsRange range = position.range();
  // Reading starts a day before the range, since a sleep block from 23:00 on the eve runs until
  // 06:30 on the first day.
  Watch<QList<PlannerTimeBlock>> watch =
      repo.watchTimeBlocksForRange(range.start.addDays(-1).startOfDay(), range.endTime());
  const SleepHours sleep = co_await repo.getSleepHoursForRange(range.start, range.end);
  const Json settings = co_await repo.getUserSettings();
  const QList<PlannerTimeBlock> blocks = co_await watch.next();
  CategoryNames names;
  for (const QString& key : categoryKeys()) {
    const auto it = settings.find(("categoryLabel_" + key).toStdString());
    // The type is checked before the text is read, as get would throw on another type. A label
    // that is absent or empty adds no entry, and displayLabel gets `names` without that key.
    if (it != settings.end() && it->is_string() && !it->get<std::string>().empty()) {
      names.insert(key, QString::fromStdString(it->get<std::string>()));
    }
  }
  Ready r;
  r.figures = computeStatsFigures(blocks, sleep, range, position.availableHours());
  std::vector<ChartEntry> entries;
  for (const auto& [key, minutes] : r.figures.distribution) {
    entries.push_back({key, CategoryNamesService::displayLabel(key, names), minutes, QColor(0xFF, 0x9F, 0x1C)});
  }
  const ThemeData& theme = AppTheme::lightTheme();
  r.bar = stackedBarSegments(entries, r.figures.availableMinutes, 600, theme.semantic.cardBorder);
  r.pie =
      pieGeometry(pieSlices(entries, r.figures.availableMinutes, r.figures.recordedMinutes, theme.semantic.cardBorder),
                  pieSide(600), theme.scheme.scaffoldBackground, AppTheme::kFontFamily);
  co_return r;
}

// `repo` is built on `db`, so `db` has to be declared first. The destructor waits for the close
// while both members still exist.
struct OpenStore {
  AppDatabase db{fixture().path};
  LocalPlannerRepository repo{db};
  ~OpenStore() { await(db.close()); }
};

std::unique_ptr<OpenStore> sharedStore;

OpenStore& store() {
  if (!sharedStore) sharedStore = std::make_unique<OpenStore>();
  return *sharedStore;
}

// Built from kToday, so it must stay below it: globals of one source file are initialised in the
// order they are written.
const StatsPosition kOpened = StatsPosition::initial(QDateTime(kToday, QTime(9, 0)));

void BM_Stats_OpenOnTwelveWeeks(benchmark::State& state) {
  const StatsPosition position = kOpened.withPeriod(StatsPeriod::twelveWeeks);
  for (auto _ : state) {
    Ready r = await(load(store().repo, position));
    benchmark::DoNotOptimize(r);
  }
}
// Real time is reported because the main thread waits for the store; its processor time alone
// would leave out work done on another thread.
BENCHMARK(BM_Stats_OpenOnTwelveWeeks)->Unit(benchmark::kMillisecond)->UseRealTime();

// Each move goes back one step from the opened position and forward again, so it stays inside the year.
void BM_Stats_Move(benchmark::State& state) {
  // The arguments 0 to 2 are cast straight to the enum, while the label below compares enumerators
  // and so names the period that really ran.
  const StatsPeriod period = static_cast<StatsPeriod>(state.range(0));
  StatsPosition position = kOpened.withPeriod(period);
  int step = -1;
  for (auto _ : state) {
    // The first run loads the position before the opened one, the second the opened one, the third
    // the earlier one again.
    position = position.moved(step);
    step = -step;
    Ready r = await(load(store().repo, position));
    benchmark::DoNotOptimize(r);
  }
  state.SetLabel(period == StatsPeriod::week ? "week" : period == StatsPeriod::month ? "month" : "twelve weeks");
}
BENCHMARK(BM_Stats_Move)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->UseRealTime();

// The floor: the same range's block rows and sleep rows read with raw statements, without conversion.
void BM_Raw_ReadTwelveWeeks(benchmark::State& state) {
  const StatsRange range = kOpened.withPeriod(StatsPeriod::twelveWeeks).range();
  SQLite::Database db(fixture().path.toStdString(), SQLite::OPEN_READONLY);
  SQLite::Statement blocks(db,
                           "SELECT id, title, category, priority, start_at, end_at, status FROM local_time_blocks "
                           "WHERE start_at_ms >= ? AND start_at_ms < ? AND status != 'deleted' ORDER BY start_at_ms");
  SQLite::Statement sleep(db, "SELECT id, hours FROM local_sleep WHERE date >= ? AND date < ?");
  // The same bounds as in load, including the extra day in front, so that both read the same span
  // of blocks.
  const qint64 from = range.start.addDays(-1).startOfDay().toMSecsSinceEpoch();
  const qint64 to = range.endTime().toMSecsSinceEpoch();
  for (auto _ : state) {
    // SQLite refuses new bindings on a statement that has been stepped and not reset, so each run
    // resets before it binds.
    blocks.reset();
    blocks.bind(1, static_cast<int64_t>(from));
    blocks.bind(2, static_cast<int64_t>(to));
    int rows = 0;
    while (blocks.executeStep()) {
      benchmark::DoNotOptimize(blocks.getColumn(4).getText());
      ++rows;
    }
    sleep.reset();
    sleep.bind(1, weekKey(range.start).toStdString());
    sleep.bind(2, weekKey(range.end).toStdString());
    while (sleep.executeStep()) benchmark::DoNotOptimize(sleep.getColumn(1).getDouble());
    state.counters["blocks"] = rows;
  }
}
BENCHMARK(BM_Raw_ReadTwelveWeeks)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  tarvo::runtime::pinLocalTimeZone();  // as the application does
  // Has to be set before the application object is created, which picks its platform plugin then;
  // offscreen needs no display.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  // Initialize has taken out the flags it knows; anything left over ends the program before the
  // store is built.
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  // Filled here so that no benchmark's time includes building the data.
  fixture();
  benchmark::RunSpecifiedBenchmarks();
  // Closing the store needs the application object, which ends with main, and the database folder,
  // which goes when the static fixture is destroyed, before this global would be.
  sharedStore.reset();
  benchmark::Shutdown();
  return 0;
}
