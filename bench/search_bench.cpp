// Search over years of data: 50,000 blocks, five years of dense weekly templates, reviews and cycles. Each
// query is timed from the start of a run to the response, through the local store's text index and through
// the plain reads that repositories without an index use, next to a raw SQLite read of just the matching
// block rows; and through the index on to the rows of the screen's result model. The first search (which
// builds the index) and the index's heap are reported on their own.

#include "data/local/connection/app_database.h"
#include "data/repositories/forwarding_planner_repository.h"
#include "data/repositories/local_planner_repository.h"
#include "data/repositories/local_text_index.h"
#include "data/repositories/planner_search_query.h"
#include "data/utils/iso8601.h"
#include "data/utils/planner_date_utils.h"
#include "features/search/application/planner_search_service.h"
#include "features/search/presentation/search_result_model.h"
#include "platform/runtime/local_time_zone.h"

#include "support/async.h"

#include <benchmark/benchmark.h>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <malloc.h>

#include <memory>

using namespace tarvo;
using tarvo::testing::await;

namespace {

constexpr int kBlocks = 50000;
constexpr int kWeeks = 260;
const QDate kFirstMonday(2021, 4, 5);
const QDateTime kNow(QDate(2026, 3, 30), QTime(9, 0));

const char* kTitles[] = {"Deep work", "Team meeting", "Gym",           "Reading", "Chemistry lab", "Lunch",
                         "Commute",   "Writing",      "Family dinner", "수면",    "독서 모임",     "Review"};

// Broad English (about 4,000 blocks and many template entries), two Korean syllables, nothing at all.
const QString kQueries[] = {QStringLiteral("lab"), QStringLiteral("독서"), QStringLiteral("zqxvj")};

class PlainView final : public ForwardingPlannerRepository {
 public:
  using ForwardingPlannerRepository::ForwardingPlannerRepository;
  PlannerTextIndex* textIndex() override { return nullptr; }
};

std::string text(const QString& s) { return s.toStdString(); }

Json items(const QString& stem, int week, int count) {
  Json list = Json::array();
  for (int i = 0; i < count; ++i) {
    // The first item of each list names the lab and the reading circle.
    const QString extra = i == 0 ? QStringLiteral(": lab notes, 독서 정리") : QStringLiteral(": outline");
    list.push_back(Json{{"text", text(QStringLiteral("%1 %2 of week %3").arg(stem).arg(i).arg(week) + extra)},
                        {"status", "none"}});
  }
  return list;
}

// About ten kilobytes of JSON per week, as a well-used planner has.
Json denseWeek(int week) {
  Json t = Json::object();
  for (int d = 1; d <= 7; ++d) {
    const std::string day = "day_" + std::to_string(d);
    t[day + "_todo"] = items(QStringLiteral("todo"), week, 5);
    t[day + "_event"] = text(QStringLiteral("Focus of day %1 in week %2").arg(d).arg(week));
    for (const char* r : {"affirmation", "thanks", "wins", "choice", "next", "growth"}) {
      t[day + "_reflection_" + r] =
          text(QStringLiteral("A reflection of a few sentences about the day, week %1.").arg(week));
    }
  }
  for (const char* s :
       {"dontForget", "weeklyMeeting", "plan_subgoals", "businessObjectiveFirstHalf", "personalObjectiveFirstHalf",
        "businessObjectiveSecondHalf", "personalObjectiveSecondHalf", "studyBook", "checkHabit"}) {
    t[s] = items(QString::fromLatin1(s), week, 5);
  }
  return t;
}

struct Fixture {
  QTemporaryDir dir{QDir::currentPath() + QStringLiteral("/bench-XXXXXX")};
  QString path = dir.filePath(QStringLiteral("search.sqlite"));

  Fixture() {
    {
      AppDatabase db(path);
      await(db.count(TableId::LocalTimeBlocks));  // creates the schema
      await(db.close());
    }
    SQLite::Database raw(path.toStdString(), SQLite::OPEN_READWRITE);
    SQLite::Transaction tx(raw);
    SQLite::Statement block(raw,
                            "INSERT INTO local_time_blocks (id, title, category, priority, start_at, end_at, "
                            "start_at_ms, end_at_ms, status, created_at, updated_at, notes) VALUES "
                            "(?, ?, 'growth', 2, ?, ?, ?, ?, ?, ?, ?, ?)");
    const int days = kWeeks * 7;
    for (int i = 0; i < kBlocks; ++i) {
      const QDateTime start(kFirstMonday.addDays(i % days), QTime(6 + (i / days) % 16, 0));
      const QDateTime end = start.addSecs(45 * 60);
      const std::string stamp = text(toIsoUtc(start));
      block.bind(1, text(QStringLiteral("block-%1").arg(i)));
      block.bind(2, kTitles[i % 12]);
      block.bind(3, stamp);
      block.bind(4, text(toIsoUtc(end)));
      block.bind(5, static_cast<int64_t>(start.toMSecsSinceEpoch()));
      block.bind(6, static_cast<int64_t>(end.toMSecsSinceEpoch()));
      block.bind(7, i % 50 == 0 ? "deleted" : "planned");
      block.bind(8, stamp);
      block.bind(9, stamp);
      if (i % 5 == 0) {
        block.bind(10, text(QStringLiteral("notes about project %1").arg(i)));
      } else {
        block.bind(10);
      }
      block.exec();
      block.reset();
    }
    SQLite::Statement week(raw,
                           "INSERT INTO local_weekly_templates (id, week_key, data, created_at, updated_at) "
                           "VALUES (?, ?, ?, 'c', 'u')");
    for (int w = 0; w < kWeeks; ++w) {
      const std::string key = text(weekKey(kFirstMonday.addDays(7 * w)));
      week.bind(1, key);
      week.bind(2, key);
      week.bind(3, denseWeek(w).dump());
      week.exec();
      week.reset();
    }
    SQLite::Statement cycle(raw,
                            "INSERT INTO local_cycles (id, cycle_index, title, start_date, end_date, goal, goal_todos, "
                            "habit_items, created_at, updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, 'c', 'u')");
    SQLite::Statement review(raw, "INSERT INTO local_reviews (id, cycle_key, data, updated_at) VALUES (?, ?, ?, 'u')");
    for (int c = 0; c < kWeeks / 13; ++c) {
      const QDate start = kFirstMonday.addDays(91 * c);
      cycle.bind(1, text(QStringLiteral("cycle_%1").arg(c + 1)));
      cycle.bind(2, c + 1);
      cycle.bind(3, text(QStringLiteral("Cycle %1").arg(c + 1)));
      cycle.bind(4, text(LocalPlannerRepository::cycleDateText(start)));
      cycle.bind(5, text(LocalPlannerRepository::cycleDateText(start.addDays(90))));
      cycle.bind(6, "Finish the lab course and read more");
      cycle.bind(7, items(QStringLiteral("goal todo"), c, 8).dump());
      cycle.bind(8, items(QStringLiteral("habit"), c, 6).dump());
      cycle.exec();
      cycle.reset();
      const std::string key = text(weekKey(start));
      review.bind(1, key);
      review.bind(2, key);
      review.bind(3, Json{{"reflection", "A long answer to a review question."}, {"rating", 4}}.dump());
      review.exec();
      review.reset();
    }
    tx.commit();
  }
};

Fixture& fixture() {
  static Fixture f;
  return f;
}

// One open store with its index already built, shared by the timed searches.
struct OpenStore {
  AppDatabase db{fixture().path};
  std::shared_ptr<LocalPlannerRepository> repo = std::make_shared<LocalPlannerRepository>(db);
  OpenStore() { await(repo->matchText(QStringLiteral("warm up"))); }
  ~OpenStore() { await(db.close()); }
};

std::unique_ptr<OpenStore> sharedStore;

OpenStore& openStore() {
  if (!sharedStore) sharedStore = std::make_unique<OpenStore>();
  return *sharedStore;
}

void report(benchmark::State& state, const PlannerSearchResponse& r) {
  state.SetLabel(kQueries[state.range(0)].toStdString());
  state.counters["results"] = r.totalCount;
}

void BM_Search_Index(benchmark::State& state) {
  PlannerSearchService service(openStore().repo);
  const QString q = kQueries[state.range(0)];
  PlannerSearchResponse r;
  for (auto _ : state) {
    r = await(service.search(q, 3, kNow));
    benchmark::DoNotOptimize(r);
  }
  report(state, r);
  PlannerTextMatches m = await(openStore().repo->matchText(PlannerSearchQuery::normalize(q)));
  state.counters["blocks"] = m.blocks.size();
  state.counters["entries"] = double(m.templateEntries.size());
}
BENCHMARK(BM_Search_Index)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->UseRealTime();

// As the screen sees it: from the start of a run to its rows in the result model (titles marked, meta lines,
// dots), the model emptied between runs so that every run fills it anew.
void BM_Search_IndexToModel(benchmark::State& state) {
  PlannerSearchService service(openStore().repo);
  SearchResultModel model;
  const QString q = kQueries[state.range(0)];
  for (auto _ : state) {
    const PlannerSearchResponse r = await(service.search(q, 3, kNow));
    model.setItems(searchResultRows(r, q, false, {}));
    benchmark::DoNotOptimize(model.count());
    state.PauseTiming();
    model.setItems({});
    state.ResumeTiming();
  }
  state.SetLabel(q.toStdString());
}
BENCHMARK(BM_Search_IndexToModel)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Search_PlainReads(benchmark::State& state) {
  PlannerSearchService service(std::make_shared<PlainView>(openStore().repo));
  const QString q = kQueries[state.range(0)];
  PlannerSearchResponse r;
  for (auto _ : state) {
    r = await(service.search(q, 3, kNow));
    benchmark::DoNotOptimize(r);
  }
  report(state, r);
}
BENCHMARK(BM_Search_PlainReads)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->UseRealTime();

// The floor: reading just the matching block rows (ids known beforehand) and building their records.
void BM_Raw_ReadMatchingBlockRows(benchmark::State& state) {
  const QString q = kQueries[state.range(0)];
  const PlannerTextMatches m = await(openStore().repo->matchText(PlannerSearchQuery::normalize(q)));
  Json ids = Json::array();
  for (const auto& b : m.blocks) ids.push_back(text(b.id));
  SQLite::Database db(fixture().path.toStdString(), SQLite::OPEN_READONLY);
  SQLite::Statement st(db,
                       "SELECT id, title, category, priority, start_at, end_at, status, notes FROM local_time_blocks "
                       "WHERE id IN (SELECT value FROM json_each(?)) ORDER BY start_at_ms");
  const std::string idText = ids.dump();
  for (auto _ : state) {
    st.reset();
    st.bind(1, idText);
    QList<PlannerTimeBlock> out;
    while (st.executeStep()) {
      PlannerTimeBlock b;
      b.id = QString::fromUtf8(st.getColumn(0).getText());
      b.title = QString::fromUtf8(st.getColumn(1).getText());
      b.category = QString::fromUtf8(st.getColumn(2).getText());
      b.priority = st.getColumn(3).getInt();
      b.startAt = *parseIso8601(QString::fromUtf8(st.getColumn(4).getText()));
      b.endAt = *parseIso8601(QString::fromUtf8(st.getColumn(5).getText()));
      b.status = QString::fromUtf8(st.getColumn(6).getText());
      if (!st.getColumn(7).isNull()) b.notes = QString::fromUtf8(st.getColumn(7).getText());
      out.push_back(std::move(b));
    }
    benchmark::DoNotOptimize(out);
  }
  state.SetLabel(q.toStdString());
  state.counters["blocks"] = m.blocks.size();
}
BENCHMARK(BM_Raw_ReadMatchingBlockRows)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->UseRealTime();

// The first search on a newly opened store whose index was built ahead (as after home's first frame): the
// same work as a later search. Its baseline is BM_Search_Index/0 of the same run. The heap the index keeps
// is measured once.
void BM_Index_FirstSearchAfterBuildAhead(benchmark::State& state) {
  double heapBytes = 0;
  for (auto _ : state) {
    state.PauseTiming();
    AppDatabase db(fixture().path);
    auto repo = std::make_shared<LocalPlannerRepository>(db);
    await(db.count(TableId::LocalCycles));
    const std::size_t before = mallinfo2().uordblks;
    await(repo->buildAhead());
    heapBytes = double(mallinfo2().uordblks) - double(before);
    PlannerSearchService service(repo);
    state.ResumeTiming();
    auto r = await(service.search(kQueries[0], 3, kNow));
    benchmark::DoNotOptimize(r);
    state.PauseTiming();
    await(db.close());
    state.ResumeTiming();
  }
  state.counters["index_heap_MB"] = heapBytes / (1024.0 * 1024.0);
}
BENCHMARK(BM_Index_FirstSearchAfterBuildAhead)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// A search that comes before the build ahead has finished: it takes the plain reads (and starts the build,
// which is not timed).
void BM_Index_FirstSearchBeforeBuildAhead(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    AppDatabase db(fixture().path);
    auto repo = std::make_shared<LocalPlannerRepository>(db);
    await(db.count(TableId::LocalCycles));
    PlannerSearchService service(repo);
    state.ResumeTiming();
    auto r = await(service.search(kQueries[0], 3, kNow));
    benchmark::DoNotOptimize(r);
    state.PauseTiming();
    await(db.close());
    state.ResumeTiming();
  }
}
BENCHMARK(BM_Index_FirstSearchBeforeBuildAhead)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// The build ahead: each step is one piece of work on the database worker, which a page's read waits behind
// at most once. Timed is the whole build; the longest step and the step count are counters.
void BM_Index_BuildAheadSteps(benchmark::State& state) {
  double longest = 0;
  int steps = 0;
  for (auto _ : state) {
    state.PauseTiming();
    AppDatabase db(fixture().path);
    await(db.count(TableId::LocalCycles));
    state.ResumeTiming();
    bool built = false;
    steps = 0;
    while (!built) {
      QElapsedTimer step;
      step.start();
      built = await(db.run([](SqlSession& s) {
        return s.extension<LocalTextIndex>().buildStep(LocalPlannerRepository::kIndexStepRows);
      }));
      longest = std::max(longest, step.nsecsElapsed() / 1e6);
      ++steps;
    }
    state.PauseTiming();
    await(db.close());
    state.ResumeTiming();
  }
  state.counters["longest_step_ms"] = longest;
  state.counters["steps"] = steps;
}
BENCHMARK(BM_Index_BuildAheadSteps)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// The build as one piece of work, as a search that finds no index does it (LocalPlannerRepository::matchText).
void BM_Index_BuildWhole(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    AppDatabase db(fixture().path);
    auto repo = std::make_shared<LocalPlannerRepository>(db);
    await(db.count(TableId::LocalCycles));
    state.ResumeTiming();
    benchmark::DoNotOptimize(await(repo->matchText(QStringLiteral("zqxvj"))));
    state.PauseTiming();
    await(db.close());
    state.ResumeTiming();
  }
}
BENCHMARK(BM_Index_BuildWhole)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// The baseline of the first search: opening a store and one plain search.
void BM_Plain_FirstSearch(benchmark::State& state) {
  for (auto _ : state) {
    AppDatabase db(fixture().path);
    auto repo = std::make_shared<LocalPlannerRepository>(db);
    await(db.count(TableId::LocalCycles));
    PlannerSearchService service(std::make_shared<PlainView>(repo));
    auto r = await(service.search(kQueries[0], 3, kNow));
    benchmark::DoNotOptimize(r);
    state.PauseTiming();
    await(db.close());
    state.ResumeTiming();
  }
}
BENCHMARK(BM_Plain_FirstSearch)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
  tarvo::runtime::pinLocalTimeZone();  // as the application does
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  fixture();  // built before any timing starts
  benchmark::RunSpecifiedBenchmarks();
  sharedStore.reset();  // closed while the event loop can still run
  benchmark::Shutdown();
  return 0;
}
