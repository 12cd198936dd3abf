// Opening a day on the day page: from creating the page (as the router does on "go") to the first frame
// that shows the day's data, over a real SQLite store. The full day holds 100 blocks, the Focus, all six
// Actions, five habit rows and six long reflection answers; the baseline is an empty day of the same store,
// measured in the same run.
#include "data/repositories/planner_repository_interface.h"
#include "features/daily/presentation/daily_page_state.h"
#include "support/async.h"
#include "support/ui_harness.h"

#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQuickWindow>

#include <memory>

using namespace tarvo;
using tarvo::testing::await;

namespace {

const QDate kFullDay(2026, 3, 25);   // a Wednesday: weekday 3
const QDate kEmptyDay(2026, 3, 11);  // two weeks earlier, nothing stored

std::unique_ptr<testing::UiHarness> harness;

void fill(PlannerRepositoryInterface& repo) {
  for (int i = 0; i < 100; ++i) {
    const QDateTime start = kFullDay.startOfDay().addSecs(qint64(i % 96) * 15 * 60);
    await(repo.createTimeBlock(QStringLiteral("Block %1").arg(i), QStringLiteral("growth"), start,
                               start.addSecs(15 * 60), 2));
  }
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

void openDay(benchmark::State& state, QDate day) {
  testing::UiHarness& ui = *harness;
  for (auto _ : state) {
    QElapsedTimer clock;
    clock.start();
    QQuickItem* page = ui.loadPage(QStringLiteral("DailyPage"), {{QStringLiteral("date"), QVariant(day.startOfDay())}});
    auto* pageState = page ? page->findChild<DailyPageState*>() : nullptr;
    if (!pageState || !ui.waitFor([&] { return pageState->loaded(); }, 10000)) {
      state.SkipWithError("the day did not load");
      break;
    }
    bool framed = false;
    QObject::connect(
        ui.window(), &QQuickWindow::frameSwapped, page, [&] { framed = true; }, Qt::SingleShotConnection);
    ui.window()->update();
    ui.waitFor([&] { return framed; }, 10000);
    state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
    ui.unloadPage();
  }
}

void BM_OpenDay_Empty(benchmark::State& state) { openDay(state, kEmptyDay); }
void BM_OpenDay_Full(benchmark::State& state) { openDay(state, kFullDay); }

BENCHMARK(BM_OpenDay_Empty)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(30);
BENCHMARK(BM_OpenDay_Full)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(30);

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  qputenv("QML_IMPORT_PATH", TARVO_QML_IMPORT_DIR);
  qputenv("QT_QUICK_CONTROLS_STYLE", "Material");
  QGuiApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  harness = std::make_unique<testing::UiHarness>(
      testing::UiHarnessOptions{.now = QDateTime(kFullDay, QTime(20, 0)), .windowSize = QSize(1280, 900)});
  fill(*harness->repository());
  benchmark::RunSpecifiedBenchmarks();
  harness.reset();
  benchmark::Shutdown();
  return 0;
}
