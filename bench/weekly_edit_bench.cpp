// A drop on the weekly grid through the real local store, from the mouse release to the frame that shows
// the block in its new cell with the page's writes done (the basic render loop draws on this thread, so a
// frame is done when frameSwapped is emitted):
//   - a drop between two days without stored sleep hours (the write alone);
//   - the same drop between two days with stored sleep hours (the write, then the night of each touched day
//     derived again and rewritten);
//   - next to them, the same frame with no write.
#include "data/repositories/planner_repository_interface.h"
#include "data/utils/iso8601.h"
#include "features/weekly/presentation/weekly_page_state.h"
#include "support/async.h"
#include "support/ui_harness.h"
#include "ui_bench_support.h"

#include <benchmark/benchmark.h>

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
constexpr int kSlotHeight = 11;

std::unique_ptr<testing::UiHarness> ui;

WeeklyPageState* pageState() {
  return qobject_cast<WeeklyPageState*>(ui->page()->property("pageState").value<QObject*>());
}

QString itemName(const QString& id, const QDate& day) {
  return QStringLiteral("block-%1@%2-%3-%4").arg(id).arg(day.year()).arg(day.month()).arg(day.day());
}

// The window point of a cell of the shown week's grid.
QPointF cellPoint(int column, int slot) {
  QQuickItem* grid = ui->find(QStringLiteral("timeGrid"));
  QObject* model = pageState()->property("grid").value<QObject*>();
  const double width = model->property("columnWidth").toDouble();
  const int first = model->property("startSlot").toInt();
  return ui->toWindow(grid, QPointF((column + 0.5) * width, (slot - first) * kSlotHeight + 5));
}

// A week of 60 blocks from 11:00 on, the dragged block "Moved" on `from` at 10:00, and stored sleep hours
// for the two days when `withSleep`.
bool openWeek(const QDate& from, const QDate& to, bool withSleep) {
  ui = std::make_unique<testing::UiHarness>(testing::UiHarnessOptions{.now = kNow, .windowSize = QSize(1600, 1000)});
  auto repo = ui->repository();
  for (int i = 0; i < 60; ++i) {
    const QDate day = kShownMonday.addDays(i % 7);
    const QDateTime start = localDateTime(day, QTime(11, 0)).addSecs(qint64(i / 7) * 45 * 60);
    await(repo->createTimeBlock(QStringLiteral("Block %1").arg(i), QStringLiteral("growth"), start,
                                start.addSecs(30 * 60), 2));
  }
  await(repo->createTimeBlock(QStringLiteral("Moved"), QStringLiteral("life"), localDateTime(from, QTime(10, 0)),
                              localDateTime(from, QTime(11, 0)), 2));
  if (withSleep) {
    await(repo->setSleepHoursForDay(from, 7.5));
    await(repo->setSleepHoursForDay(to, 7.5));
  }
  QQuickItem* page = ui->loadPage(QStringLiteral("WeeklyPage"), {{QStringLiteral("from"), QStringLiteral("none")}});
  if (!page || !ui->waitFor([&] { return !pageState()->property("loading").toBool(); }, 20000)) return false;
  ui->settle();
  // The grid scrolled to 09:00.
  for (int i = 0; i < 40 && cellPoint(0, 36).y() > 300; ++i) ui->wheel(QPointF(800, 600), -120);
  ui->runFor(100);
  return waitForFrame(*ui);
}

// Drags "Moved" from its day to the other one at 10:00 and back, timing each release to its frame.
void dropping(benchmark::State& state, bool withSleep) {
  const QDate days[] = {kShownMonday.addDays(1), kShownMonday.addDays(2)};
  if (!openWeek(days[0], days[1], withSleep)) return state.SkipWithError("the weekly page did not open");
  const QString id = ui->file().text(QStringLiteral("SELECT id FROM local_time_blocks WHERE title = 'Moved'"));
  int at = 0;
  for (auto _ : state) {
    QQuickItem* block = ui->find(itemName(id, days[at]));
    if (!block) return state.SkipWithError("the block is not on the grid");
    const int to = 1 - at;
    const QPointF from = ui->toWindow(block, QPointF(block->width() / 2, 8));
    const QPointF target = cellPoint(to + 1, 40);
    ui->press(from);
    ui->move(from + QPointF(0, 12));
    ui->move(from + QPointF(0, 24));
    ui->move(target);
    ui->settle();
    QElapsedTimer clock;
    clock.start();
    ui->release(target);
    if (!ui->waitFor([&] { return pageState()->pendingWrites() == 0 && ui->find(itemName(id, days[to])); }, 10000) ||
        !waitForFrame(*ui))
      return state.SkipWithError("the drop was not shown");
    state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
    at = to;
  }
  const qint64 nights = ui->file().integer(QStringLiteral(
      "SELECT COUNT(*) FROM local_time_blocks WHERE category = '_managed_sleep_' AND status != 'deleted'"));
  state.counters["managed_sleep_blocks"] = double(nights);
  ui->unloadPage();
  ui.reset();
}

void BM_Frame_NoWrite(benchmark::State& state) {
  if (!openWeek(kShownMonday.addDays(1), kShownMonday.addDays(2), true))
    return state.SkipWithError("the weekly page did not open");
  for (auto _ : state) {
    QElapsedTimer clock;
    clock.start();
    waitForFrame(*ui);
    state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
  }
  ui->unloadPage();
  ui.reset();
}

void BM_Drop_WriteOnly(benchmark::State& state) { dropping(state, false); }
void BM_Drop_WithSleepRederivation(benchmark::State& state) { dropping(state, true); }

BENCHMARK(BM_Frame_NoWrite)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(40);
BENCHMARK(BM_Drop_WriteOnly)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(40);
BENCHMARK(BM_Drop_WithSleepRederivation)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(40);

}  // namespace

int main(int argc, char** argv) { return tarvo::bench::runUiBenchmarks(argc, argv); }
