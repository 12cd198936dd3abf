// The twelve-week plan with a full cycle (every week's ONE THING, three sub-goals and seven Focus texts, a
// goal and ten to-dos) over a real SQLite file: from opening the page to the first frame that shows every
// week's data, and from one week's change in the store to the frame that shows it. Baseline in the same
// run: the same window showing an empty page. Run a Release build under Xvfb:
//   QT_QPA_PLATFORM=xcb xvfb-run -a build/bench/plan_table_bench

#include "features/plan/presentation/plan_page_state.h"
#include "platform/runtime/local_time_zone.h"

#include "support/async.h"
#include "support/ui_harness.h"

#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QGuiApplication>

#include <memory>

using namespace tarvo;
using tarvo::testing::await;
using tarvo::testing::UiHarness;

namespace {

const QDate kStart(2026, 1, 5);
const QDateTime kNow(QDate(2026, 3, 18), QTime(10, 0));

std::unique_ptr<UiHarness> harness;

Json item(const QString& text) { return Json{{{"text", text.toStdString()}, {"status", "none"}}}; }

void fill(PlannerRepositoryInterface& repo) {
  await(repo.ensureCycleExists(1, kStart));
  await(repo.saveCycleGoal(QStringLiteral("cycle_1"), QStringLiteral("Launch the side project and first revenue")));
  Json todos = Json::array();
  for (int i = 0; i < 10; ++i) {
    todos.push_back(Json{
        {"id", "[#000" + std::to_string(10 + i) + "]"}, {"text", "Action " + std::to_string(i)}, {"done", i % 3 == 0}});
  }
  await(repo.saveCycleGoalTodos(QStringLiteral("cycle_1"), todos));
  for (int w = 0; w < 13; ++w) {
    const QDate monday = kStart.addDays(7 * w);
    await(repo.saveWeeklyTemplateSection(monday, QStringLiteral("dontForget"),
                                         item(QStringLiteral("Ship feature %1").arg(w))));
    Json subs = Json::array();
    for (int m = 0; m < 3; ++m) subs.push_back(item(QStringLiteral("Step %1.%2").arg(w).arg(m))[0]);
    await(repo.saveWeeklyTemplateSection(monday, QStringLiteral("plan_subgoals"), subs));
    for (int d = 1; d <= 7; ++d) {
      await(repo.saveWeeklyTemplateSection(monday, QStringLiteral("day_%1_event").arg(d),
                                           item(QStringLiteral("Focus %1").arg(d))));
    }
  }
}

// Waits for the next frame the window shows.
void nextFrame(UiHarness& ui) {
  bool swapped = false;
  const QMetaObject::Connection c = QObject::connect(&ui.view(), &QQuickWindow::frameSwapped, [&] { swapped = true; });
  ui.view().update();
  ui.waitFor([&] { return swapped; }, 5000);
  QObject::disconnect(c);
}

// The Qt Quick items under an item, itself included (what the page had to create and the scene graph visits).
int itemCount(const QQuickItem* root) {
  if (!root) return 0;
  int count = 1;
  for (const QQuickItem* child : root->childItems()) count += itemCount(child);
  return count;
}

bool fullyShown(PlanPageState* state) {
  if (!state || !state->hasCycle() || state->weekTemplates().size() < 13) return false;
  const QList<PlanWeekRow> rows = state->table()->items();
  return rows.size() == 13 && !rows[12].oneThing.isEmpty();
}

void BM_EmptyPage(benchmark::State& st) {
  UiHarness& ui = *harness;
  for (auto _ : st) {
    QElapsedTimer timer;
    timer.start();
    ui.loadQml("import QtQuick\nItem { Rectangle { anchors.fill: parent; color: \"white\" } }\n");
    nextFrame(ui);
    st.SetIterationTime(timer.nsecsElapsed() / 1e9);
    ui.unloadPage();
  }
}
BENCHMARK(BM_EmptyPage)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

// Every row of the table whose top lies within the window has its fields (rows further down may get
// theirs after the first frame).
bool rowsInViewMade(UiHarness& ui) {
  for (QQuickItem* row : ui.findAll(QStringLiteral("planWeekRow"))) {
    if (row->mapToScene(QPointF(0, 0)).y() < ui.view().height() &&
        tarvo::testing::itemsNamed(row, QStringLiteral("planOneThingCell")).isEmpty())
      return false;
  }
  return true;
}

// Ends with the first frame that shows every week's data with the fields of every row in view. The time is
// taken when that frame is swapped: loading the page in the harness goes on turning the event loop after it.
void BM_PlanPageFirstFullFrame(benchmark::State& st) {
  UiHarness& ui = *harness;
  for (auto _ : st) {
    QElapsedTimer timer;
    timer.start();
    PlanPageState* state = nullptr;
    qint64 shownAt = -1;
    int rowsMade = 0;
    int items = 0;
    const QMetaObject::Connection c = QObject::connect(&ui.view(), &QQuickWindow::frameSwapped, [&] {
      if (shownAt < 0 && fullyShown(state) && rowsInViewMade(ui)) {
        shownAt = timer.nsecsElapsed();
        rowsMade = int(ui.findAll(QStringLiteral("planOneThingCell")).size());
        items = itemCount(ui.view().contentItem());
      }
    });
    QQuickItem* page = ui.loadPage(QStringLiteral("TwelveWeekPlanPage"));
    state = page ? page->findChild<PlanPageState*>() : nullptr;
    if (shownAt < 0) {
      ui.waitFor([&] { return fullyShown(state); }, 5000);
      ui.view().update();
      ui.waitFor([&] { return shownAt >= 0; }, 5000);
    }
    QObject::disconnect(c);
    st.SetIterationTime(shownAt / 1e9);
    // The table's rows that had their fields in that frame.
    st.counters["rows_made"] = rowsMade;
    // The items in the window at that frame.
    st.counters["items"] = items;
    ui.unloadPage();
  }
}
BENCHMARK(BM_PlanPageFirstFullFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

// From opening the page to the frame after every row of the table has its fields, those below the fold
// included (they may be made after the first frame).
void BM_PlanPageEveryRowMade(benchmark::State& st) {
  UiHarness& ui = *harness;
  for (auto _ : st) {
    QElapsedTimer timer;
    timer.start();
    QQuickItem* page = ui.loadPage(QStringLiteral("TwelveWeekPlanPage"));
    auto* state = page ? page->findChild<PlanPageState*>() : nullptr;
    ui.waitFor([&] { return fullyShown(state) && ui.findAll(QStringLiteral("planOneThingCell")).size() == 13; }, 5000);
    nextFrame(ui);
    st.SetIterationTime(timer.nsecsElapsed() / 1e9);
    ui.unloadPage();
  }
}
BENCHMARK(BM_PlanPageEveryRowMade)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

// From the store's notice of one week's change (the write committed) to the frame that shows it; the write
// itself is the store's time, counted beside it (write_ms). Each iteration ends with that frame: nothing of
// the bench's own (a poll, a second frame) is in the interval. Of the interval, shown_ms is the page's (the
// week read again, the table's row and the field's text changed); the rest is the frame: the window's wait
// for its next frame (on the basic render loop, the platform's update interval) and drawing it.
void BM_PlanPageOneWeekChanged(benchmark::State& st) {
  UiHarness& ui = *harness;
  QQuickItem* page = ui.loadPage(QStringLiteral("TwelveWeekPlanPage"));
  auto* state = page ? page->findChild<PlanPageState*>() : nullptr;
  ui.waitFor([&] { return fullyShown(state); }, 5000);
  nextFrame(ui);
  // The sixth week's ONE THING, as the table shows it.
  QQuickItem* field = ui.find(QStringLiteral("one_") + state->table()->items()[5].weekKey);
  if (!field) {
    st.SkipWithError("the sixth week's ONE THING is not shown");
    return;
  }
  int n = 0;
  double writeMs = 0;
  double shownMs = 0;
  for (auto _ : st) {
    const QString text = QStringLiteral("Changed %1").arg(++n);
    QElapsedTimer timer;
    timer.start();
    qint64 changedAt = -1;
    qint64 itemAt = -1;
    qint64 framedAt = -1;
    const QMetaObject::Connection changed =
        QObject::connect(&ui.database(), &AppDatabase::tablesChanged, [&] {
          if (changedAt < 0) changedAt = timer.nsecsElapsed();
        });
    // Connected after the table's delegates, so it runs once their bindings have taken the row's change.
    const QMetaObject::Connection row = QObject::connect(state->table(), &QAbstractItemModel::dataChanged, [&] {
      if (itemAt < 0 && field->property("text").toString() == text) itemAt = timer.nsecsElapsed();
    });
    const QMetaObject::Connection framed = QObject::connect(&ui.view(), &QQuickWindow::frameSwapped, [&] {
      if (framedAt < 0 && field->property("text").toString() == text) framedAt = timer.nsecsElapsed();
    });
    QCoro::Task<> write =
        ui.repository()->saveWeeklyTemplateSection(kStart.addDays(35), QStringLiteral("dontForget"), item(text));
    ui.waitFor([&] { return framedAt >= 0; }, 5000);
    QObject::disconnect(changed);
    QObject::disconnect(row);
    QObject::disconnect(framed);
    st.SetIterationTime((framedAt - changedAt) / 1e9);
    writeMs += changedAt / 1e6;
    shownMs += (itemAt - changedAt) / 1e6;
  }
  st.counters["write_ms"] = writeMs / double(st.iterations());
  st.counters["shown_ms"] = shownMs / double(st.iterations());
  ui.unloadPage();
}
BENCHMARK(BM_PlanPageOneWeekChanged)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(30);

}  // namespace

int main(int argc, char** argv) {
  tarvo::runtime::pinLocalTimeZone();
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "xcb");
  if (qEnvironmentVariableIsEmpty("QML_IMPORT_PATH")) qputenv("QML_IMPORT_PATH", TARVO_QML_DIR);
  qputenv("QT_QUICK_CONTROLS_STYLE", "Material");
  QGuiApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  harness = std::make_unique<UiHarness>(tarvo::testing::UiHarnessOptions{.now = kNow, .windowSize = QSize(1280, 820)});
  fill(*harness->repository());
  benchmark::RunSpecifiedBenchmarks();
  harness.reset();
  benchmark::Shutdown();
  return 0;
}
