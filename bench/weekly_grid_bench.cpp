// The weekly page's grid over a real SQLite store, each step ending with its frame on screen (the basic
// render loop draws on this thread, so a frame is done when frameSwapped is emitted):
//   - one drag step of a block over a week of 200 blocks, next to a frame of an empty week's grid;
//   - a week switch between weeks of 200 blocks, next to switching between empty weeks;
//   - the page's heap over a year of stored data next to a store holding only the shown week, and the heap's
//     growth after 52 switches out and back (counters; nothing is asserted).
#include "data/repositories/planner_repository_interface.h"
#include "data/utils/iso8601.h"
#include "support/async.h"
#include "support/ui_harness.h"
#include "ui_bench_support.h"

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <QElapsedTimer>
#include <QQuickItem>
#include <QQuickWindow>

#include <memory>

using namespace tarvo;
using tarvo::bench::waitForFrame;
using tarvo::testing::await;

namespace {

const QDateTime kNow(QDate(2026, 3, 25), QTime(9, 0));  // a Wednesday
const QDate kShownMonday(2026, 3, 23);

std::unique_ptr<testing::UiHarness> yearStore;  // 52 weeks of 200 blocks around the shown week
std::unique_ptr<testing::UiHarness> weekStore;  // only the shown week's 200 blocks

// 200 blocks of 30 minutes over the week's seven days, from 07:00 on.
void fillWeek(PlannerRepositoryInterface& repo, const QDate& monday) {
  for (int i = 0; i < 200; ++i) {
    const QDate day = monday.addDays(i % 7);
    const QDateTime start = localDateTime(day, QTime(7, 0)).addSecs(qint64(i / 7) * 30 * 60);
    await(repo.createTimeBlock(QStringLiteral("Block %1").arg(i),
                               i % 3 ? QStringLiteral("growth") : QStringLiteral("health"), start,
                               start.addSecs(30 * 60), i % 4));
  }
}

QObject* pageState(testing::UiHarness& ui) { return ui.page()->property("pageState").value<QObject*>(); }

bool openWeekly(testing::UiHarness& ui) {
  QQuickItem* page = ui.loadPage(QStringLiteral("WeeklyPage"), {{QStringLiteral("from"), QStringLiteral("none")}});
  if (!page || !ui.waitFor([&] { return !pageState(ui)->property("loading").toBool(); }, 20000)) return false;
  ui.settle();
  return waitForFrame(ui);
}

// Moves the page `delta` weeks and waits for the first frame that shows the week: the first frame swapped
// while the page is not loading. A frame drawn while the week still loads does not end the wait. (Waiting
// for the end of loading and then asking for a frame drew one more frame whenever the week's frame had
// come before the wait saw the loading end, and measured that frame too.)
bool switchWeek(testing::UiHarness& ui, int delta) {
  QObject* state = pageState(ui);
  bool shown = false;
  const QMetaObject::Connection framed = QObject::connect(ui.window(), &QQuickWindow::frameSwapped, ui.page(), [&] {
    if (!state->property("loading").toBool()) shown = true;
  });
  QMetaObject::invokeMethod(state, "moveWeek", Q_ARG(int, delta));
  const bool ok = ui.waitFor([&] { return shown; }, 20000);
  QObject::disconnect(framed);
  return ok;
}

size_t heapInUse() { return mallinfo2().uordblks; }

void BM_Frame_EmptyGrid(benchmark::State& state) {
  testing::UiHarness& ui = *weekStore;
  if (!openWeekly(ui) || !switchWeek(ui, -5)) return state.SkipWithError("the weekly page did not open");
  for (auto _ : state) {
    QElapsedTimer clock;
    clock.start();
    waitForFrame(ui);
    state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
  }
  ui.unloadPage();
}

void BM_DragStep_200Blocks(benchmark::State& state) {
  testing::UiHarness& ui = *weekStore;
  if (!openWeekly(ui)) return state.SkipWithError("the weekly page did not open");
  const QString id = ui.file().text(QStringLiteral("SELECT id FROM local_time_blocks WHERE title = 'Block 3'"));
  const QDate day = kShownMonday.addDays(3);
  QQuickItem* block =
      ui.find(QStringLiteral("block-%1@%2-%3-%4").arg(id).arg(day.year()).arg(day.month()).arg(day.day()));
  if (!block) return state.SkipWithError("the block is not on the grid");
  const QPointF from = ui.toWindow(block);
  ui.press(from);
  ui.move(from + QPointF(0, 12));
  ui.move(from + QPointF(0, 24));  // past the drag distance: the block is dragged now
  ui.settle();
  int step = 0;
  for (auto _ : state) {
    QElapsedTimer clock;
    clock.start();
    ui.move(from + QPointF(0, 24 + (step++ % 2 ? 0 : 11)));  // one slot down, then back
    waitForFrame(ui);
    state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
  }
  ui.release(from);
  ui.settle();
  ui.unloadPage();
}

void switching(benchmark::State& state, testing::UiHarness& ui, int away) {
  if (!openWeekly(ui) || (away && !switchWeek(ui, away))) return state.SkipWithError("the weekly page did not open");
  int delta = 1;
  const int itemsBefore = tarvo::bench::itemCount(ui.window()->contentItem());
  // Frames drawn per switch: the one that shows the week, and one showing it loading when its rows come
  // later than the window's next frame.
  int frames = 0;
  const QMetaObject::Connection counting =
      QObject::connect(ui.window(), &QQuickWindow::frameSwapped, ui.page(), [&] { ++frames; });
  for (auto _ : state) {
    QElapsedTimer clock;
    clock.start();
    if (!switchWeek(ui, delta)) return state.SkipWithError("the week did not load");
    state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
    delta = -delta;
  }
  QObject::disconnect(counting);
  state.counters["frames"] = benchmark::Counter(frames, benchmark::Counter::kAvgIterations);
  // The page keeps its items from week to week: the counts before and after the switches.
  state.counters["items"] = itemsBefore;
  state.counters["items_after"] = tarvo::bench::itemCount(ui.window()->contentItem());
  ui.unloadPage();
}

// Between the shown week and the next, both full.
void BM_WeekSwitch_200Blocks(benchmark::State& state) { switching(state, *yearStore, 0); }
// Between two weeks five weeks before the only stored one.
void BM_WeekSwitch_Empty(benchmark::State& state) { switching(state, *weekStore, -5); }

void heap(benchmark::State& state, testing::UiHarness& ui) {
  for (auto _ : state) {
    ui.settle();
    const size_t before = heapInUse();
    if (!openWeekly(ui)) return state.SkipWithError("the weekly page did not open");
    const size_t opened = heapInUse();
    for (int i = 0; i < 52; ++i) {
      if (!switchWeek(ui, 1) || !switchWeek(ui, -1)) return state.SkipWithError("the week did not load");
    }
    const size_t afterSwitches = heapInUse();
    state.counters["page_heap_KiB"] = double(opened - before) / 1024;
    state.counters["growth_after_52_KiB"] = (double(afterSwitches) - double(opened)) / 1024;
    ui.unloadPage();
  }
}

void BM_PageHeap_YearStore(benchmark::State& state) { heap(state, *yearStore); }
void BM_PageHeap_WeekStore(benchmark::State& state) { heap(state, *weekStore); }

BENCHMARK(BM_Frame_EmptyGrid)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(60);
BENCHMARK(BM_DragStep_200Blocks)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(60);
BENCHMARK(BM_WeekSwitch_Empty)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(30);
BENCHMARK(BM_WeekSwitch_200Blocks)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(30);
BENCHMARK(BM_PageHeap_WeekStore)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_PageHeap_YearStore)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
  return tarvo::bench::runUiBenchmarks(
      argc, argv,
      [] {
        const testing::UiHarnessOptions options{.now = kNow, .windowSize = QSize(1600, 1000)};
        weekStore = std::make_unique<testing::UiHarness>(options);
        fillWeek(*weekStore->repository(), kShownMonday);
        yearStore = std::make_unique<testing::UiHarness>(options);
        for (int w = -26; w < 26; ++w) fillWeek(*yearStore->repository(), kShownMonday.addDays(7 * w));
      },
      [] {
        yearStore.reset();
        weekStore.reset();
      });
}
