// The day page over a real SQLite store, each step ending with its frame on screen (the basic render loop
// draws on this thread, so a frame is done when frameSwapped is emitted):
//   - opening a day: from creating the page (as the router does on "go") to the first frame that shows the
//     day's data, in a wide window (three columns) and a narrow one (one column, whose cards below the grid
//     are made after that frame: "whole_ms" is the time until they are drawn too). The full day holds 100
//     blocks on the grid, many of them side by side, the Focus, all six Actions, five habit rows and six long
//     reflection answers; the baseline is an empty day of the same store;
//   - the day grid alone: from handing the full day's 100 blocks to a new grid model (its layout included)
//     and creating the grid over it to the first frame, next to the same for an empty day;
//   - one step of a block drag and one step of an edge resize on the full day's grid, from the mouse move to
//     the next frame, next to a plain mouse move (no button) over the same scene.
// The "items" counter is the number of Qt Quick items on screen at the end of a step (the window's, or the
// grid's).
#include "core/widgets/time_grid_model.h"
#include "data/repositories/planner_repository_interface.h"
#include "features/daily/presentation/daily_page_state.h"
#include "support/async.h"
#include "support/block_edges.h"
#include "support/screen_harness.h"
#include "support/ui_harness.h"
#include "ui_bench_support.h"

#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>

#include <memory>

using namespace tarvo;
using tarvo::bench::waitForFrame;
using tarvo::testing::await;

namespace {

const QDate kFullDay(2026, 3, 25);   // a Wednesday: weekday 3
const QDate kEmptyDay(2026, 3, 11);  // two weeks earlier, nothing stored

std::unique_ptr<testing::UiHarness> harness;

// 100 blocks of 30 to 75 minutes between 05:00 and 23:00, up to four side by side.
QList<PlannerTimeBlock> fullDayBlocks() {
  QList<PlannerTimeBlock> out;
  for (int i = 0; i < 100; ++i) {
    PlannerTimeBlock b;
    b.id = QStringLiteral("bench-%1").arg(i);
    b.title = QStringLiteral("Block %1").arg(i);
    b.category = i % 3 ? QStringLiteral("growth") : QStringLiteral("life");
    b.startAt = kFullDay.startOfDay().addSecs(qint64(20 + (i * 7) % 68) * 15 * 60);
    b.endAt = b.startAt.addSecs(qint64(2 + i % 4) * 15 * 60);
    b.status = QStringLiteral("planned");
    out.append(b);
  }
  return out;
}

void fill(PlannerRepositoryInterface& repo) {
  for (const PlannerTimeBlock& b : fullDayBlocks())
    await(repo.createTimeBlock(b.title, b.category, b.startAt, b.endAt, b.priority));
  const QDate week = kFullDay.addDays(1 - kFullDay.dayOfWeek());
  Json todos = Json::array();
  for (int i = 0; i < 6; ++i) {
    todos.push_back(Json{{"text", QStringLiteral("Action %1 with a longer description").arg(i + 1).toStdString()},
                         {"status", i % 2 ? "important" : "done"}});
  }
  await(repo.saveWeeklyTemplateSection(week, QStringLiteral("day_3_event"),
                                       Json::array({Json{{"text", "Ship the quarterly report"}, {"status", "none"}}})));
  await(repo.saveWeeklyTemplateSection(week, QStringLiteral("day_3_todo"), todos));
  Json habits = Json::array();
  for (int i = 0; i < 5; ++i)
    habits.push_back(Json{{"text", QStringLiteral("Habit %1").arg(i).toStdString()}, {"d3", "x"}});
  await(repo.saveWeeklyTemplateSection(week, QStringLiteral("checkHabit"), habits));
  const QString answer = QStringLiteral("A long evening answer that goes on for a while. ").repeated(40);
  for (const char* name : {"affirmation", "thanks", "wins", "choice", "next", "growth"}) {
    await(repo.saveWeeklyTemplateField(week, QStringLiteral("day_3_reflection_") + QLatin1String(name), answer));
  }
}

// In a window of `width` (1280: three columns; 420: one scrolling column, the cards below the grid made after
// the first frame).
void openDay(benchmark::State& state, QDate day, int width = 1280) {
  testing::UiHarness& ui = *harness;
  ui.resize(QSize(width, 900));
  double wholeMs = 0;
  for (auto _ : state) {
    QElapsedTimer clock;
    clock.start();
    // Each step ends at a frame, timed as that frame is swapped: the first frame drawn once the day has loaded,
    // and (narrow) the first drawn with the cards below the grid made. (Timed once loadPage had returned, they
    // measured whatever the harness's settling went on to do after that frame: more frames, the lower cards.)
    DailyPageState* pageState = nullptr;
    QPointer<QQuickItem> lower;
    qint64 shownNs = -1;
    qint64 wholeNs = -1;
    int items = 0;
    const QMetaObject::Connection framed = QObject::connect(ui.window(), &QQuickWindow::frameSwapped, ui.window(), [&] {
      const qint64 at = clock.nsecsElapsed();
      QQuickItem* shownPage = ui.page();
      if (!pageState && shownPage) pageState = shownPage->findChild<DailyPageState*>();
      if (shownNs < 0 && pageState && pageState->loaded()) {
        shownNs = at;
        items = tarvo::bench::itemCount(ui.window()->contentItem());
      }
      if (shownNs < 0 || wholeNs >= 0) return;
      if (!lower) lower = testing::itemsNamed(shownPage, QStringLiteral("dailyLowerCards")).value(0);
      if (lower && lower->property("status").toInt() == 1) wholeNs = at;  // Loader.Ready
    });
    QQuickItem* page = ui.loadPage(QStringLiteral("DailyPage"), {{QStringLiteral("date"), QVariant(day.startOfDay())}});
    const bool narrow = page && !testing::itemsNamed(page, QStringLiteral("dailyLowerCards")).isEmpty();
    const bool loaded = page && ui.waitFor([&] { return shownNs >= 0; }, 10000);
    const bool whole = loaded && (!narrow || ui.waitFor([&] { return wholeNs >= 0; }, 10000));
    QObject::disconnect(framed);
    if (!loaded || !whole) {
      state.SkipWithError(loaded ? "the cards below the grid were not drawn" : "the day did not load");
      break;
    }
    state.SetIterationTime(double(shownNs) / 1e9);
    state.counters["items"] = items;
    if (narrow) {
      wholeMs += double(wholeNs) / 1e6;
      state.counters["whole_ms"] = benchmark::Counter(wholeMs, benchmark::Counter::kAvgIterations);
    }
    ui.unloadPage();
  }
  ui.resize(QSize(1280, 900));
}

void BM_OpenDay_Empty(benchmark::State& state) { openDay(state, kEmptyDay); }
void BM_OpenDay_Full(benchmark::State& state) { openDay(state, kFullDay); }
void BM_OpenDay_Narrow_Empty(benchmark::State& state) { openDay(state, kEmptyDay, 420); }
void BM_OpenDay_Narrow_Full(benchmark::State& state) { openDay(state, kFullDay, 420); }

// The day grid as the day page sets it up (400 px wide), over a model given `blocks` of the full day.
void gridFirstFrame(benchmark::State& state, const QList<PlannerTimeBlock>& blocks) {
  testing::UiHarness& ui = *harness;
  for (auto _ : state) {
    QElapsedTimer clock;
    clock.start();
    // Goes with the grid item (which the harness may delete later).
    auto* model = new TimeGridModel(DailyPageState::kGridOptions);
    TimeGridInput in;
    in.blocks = blocks;
    in.days = {kFullDay};
    in.startSlot = 20;
    in.endSlot = 92;
    in.width = 400;
    in.now = QDateTime(kFullDay, QTime(20, 0));
    model->update(in);
    // Held by an item of the page's size, so the grid keeps its own.
    QQuickItem* grid = ui.loadQml(
        QByteArrayLiteral("import QtQuick\nimport TarvoApp\nItem { property alias gridModel: g.model\n"
                          "TimeGrid { id: g; width: 400; height: implicitHeight; labelPixelSize: 10; overlayRadius: 6; "
                          "overlayLabelPixelSize: 10; createByDrag: false } }"));
    if (!grid) {
      delete model;
      state.SkipWithError("the grid did not load");
      break;
    }
    model->setParent(grid);
    grid->setProperty("gridModel", QVariant::fromValue(model));
    if (!waitForFrame(ui) || testing::itemsNamed(grid, "blockTitle").size() < blocks.size()) {
      state.SkipWithError("the grid's blocks were not drawn");
      break;
    }
    state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
    state.counters["items"] = tarvo::bench::itemCount(grid);
    ui.unloadPage();
  }
}

void BM_GridFirstFrame_Empty(benchmark::State& state) { gridFirstFrame(state, {}); }
void BM_GridFirstFrame_Full(benchmark::State& state) { gridFirstFrame(state, fullDayBlocks()); }

enum class Gesture { plainMove, drag, resize };

// Moves the mouse one slot down and back over "Block 0" of the full day, pressed as the gesture needs.
void pointerStep(benchmark::State& state, Gesture gesture) {
  testing::UiHarness& ui = *harness;
  QQuickItem* page =
      ui.loadPage(QStringLiteral("DailyPage"), {{QStringLiteral("date"), QVariant(kFullDay.startOfDay())}});
  auto* pageState = page ? page->findChild<DailyPageState*>() : nullptr;
  if (!pageState || !ui.waitFor([&] { return pageState->loaded(); }, 10000) || !waitForFrame(ui))
    return state.SkipWithError("the day did not load");
  const QString id = ui.file().text(QStringLiteral("SELECT id FROM local_time_blocks WHERE title = 'Block 0'"));
  QQuickItem* block = ui.find(
      QStringLiteral("block-%1@%2-%3-%4").arg(id).arg(kFullDay.year()).arg(kFullDay.month()).arg(kFullDay.day()));
  if (!block) return state.SkipWithError("the block is not on the grid");
  const QPointF from = gesture == Gesture::resize ? testing::blockEdge(ui, block, testing::BlockEdge::bottom)
                                                 : ui.toWindow(block, QPointF(20, 8));
  if (gesture == Gesture::plainMove) {
    ui.move(from);
  } else {
    ui.press(from);
    ui.move(from + QPointF(0, 13));
    ui.move(from + QPointF(0, 26));  // past the drag distance
  }
  ui.settle();
  waitForFrame(ui);
  int step = 0;
  for (auto _ : state) {
    QElapsedTimer clock;
    clock.start();
    ui.move(from + QPointF(0, 26 + (step++ % 2 ? 0 : 13)));
    waitForFrame(ui);
    state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
  }
  if (gesture == Gesture::resize) QMetaObject::invokeMethod(pageState, "cancelResize");
  if (gesture != Gesture::plainMove) ui.release(QPointF(-10, -10));  // outside the grid: nothing is dropped
  ui.settle();
  ui.unloadPage();
}

void BM_PointerStep_PlainMove(benchmark::State& state) { pointerStep(state, Gesture::plainMove); }
void BM_PointerStep_Drag(benchmark::State& state) { pointerStep(state, Gesture::drag); }
void BM_PointerStep_Resize(benchmark::State& state) { pointerStep(state, Gesture::resize); }

BENCHMARK(BM_OpenDay_Empty)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(30);
BENCHMARK(BM_OpenDay_Full)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(30);
BENCHMARK(BM_OpenDay_Narrow_Empty)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(30);
BENCHMARK(BM_OpenDay_Narrow_Full)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(30);
BENCHMARK(BM_GridFirstFrame_Empty)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(30);
BENCHMARK(BM_GridFirstFrame_Full)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(30);
BENCHMARK(BM_PointerStep_PlainMove)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(60);
BENCHMARK(BM_PointerStep_Drag)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(60);
BENCHMARK(BM_PointerStep_Resize)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(60);

}  // namespace

int main(int argc, char** argv) {
  return tarvo::bench::runUiBenchmarks(
      argc, argv,
      [] {
        harness = std::make_unique<testing::UiHarness>(
            testing::UiHarnessOptions{.now = QDateTime(kFullDay, QTime(20, 0)), .windowSize = QSize(1280, 900)});
        fill(*harness->repository());
      },
      [] { harness.reset(); });
}
