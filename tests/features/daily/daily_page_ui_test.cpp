// The day page on a real QML scene over a real SQLite file: typing, the chevrons, the picker, habit
// boxes, outside text, failures, the application going to the background and the window closing, at
// both sides of the 660 px layout rule, on 29 March 2026 (the clock change in Berlin).
#include "core/composition/planner_repository_provider.h"
#include "core/pages/app_routes.h"
#include "core/pages/pending_writes.h"
#include "core/pages/window_close_guard.h"
#include "core/widgets/message_bar.h"
#include "core/widgets/sleep_hours_editor_model.h"
#include "data/repositories/forwarding_planner_repository.h"
#include "data/repositories/local_store_providers.h"
#include "data/utils/iso8601.h"
#include "data/utils/planner_date_utils.h"
#include "features/daily/presentation/daily_page_state.h"
#include "features/demo/application/demo_read_only_guard.h"
#include "platform/router/app_router.h"
#include "support/async.h"
#include "support/fake_planner_repository.h"
#include "support/gate.h"
#include "support/held_writes.h"
#include "support/log_capture.h"
#include "support/presented_frame.h"
#include "support/second_user_store.h"
#include "support/qt_printers.h"
#include "support/test_deadline.h"
#include "support/ui_harness.h"

#include <gtest/gtest.h>

#include <QtGui/qpa/qwindowsysteminterface.h>
#include <QDir>
#include <QPainter>
#include <QQmlEngine>
#include <QQmlIncubationController>
#include <QQmlProperty>
#include <QQuickPaintedItem>
#include <QtMath>
#include <QSignalSpy>

#include <algorithm>

namespace tarvo {
namespace {

using testing::UiHarness;
using testing::UiHarnessOptions;

const QDate kShown(2026, 3, 29);  // a Sunday: weekday 7 of the week of 23 March

class DailyPageUiTest : public ::testing::TestWithParam<int> {
 protected:
  // Opens "/daily" for the shown day in a window of the parameter's width.
  // `seed` writes to the file before the page opens.
  std::unique_ptr<UiHarness> openPage(std::vector<ProviderOverride> overrides = {}, QString locale = "en",
                                      const std::function<void(PlannerRepositoryInterface&)>& seed = {}) {
    auto ui = std::make_unique<UiHarness>(UiHarnessOptions{.now = QDateTime(kShown, QTime(21, 0)),
                                                           .windowSize = QSize(GetParam(), 820),
                                                           .locale = locale,
                                                           .overrides = std::move(overrides)});
    if (seed) seed(*ui->repository());
    page = ui->loadPage("DailyPage", {{"date", QVariant(kShown.startOfDay())}, {"from", "none"}});
    state = page ? page->findChild<DailyPageState*>() : nullptr;
    EXPECT_TRUE(state);
    if (state) EXPECT_TRUE(ui->waitFor([&] { return state->selectedDate() == kShown; }));
    // Its first answer from the file (which also means the file has its tables: the test reads it later).
    if (state) EXPECT_TRUE(ui->waitFor([&] { return state->loaded(); }));
    ui->settle();
    return ui;
  }
  // The stored week of 23 March, as the file holds it.
  Json storedWeek(UiHarness& ui) {
    const QString data =
        ui.file().text("SELECT data FROM local_weekly_templates WHERE week_key = ?", {QStringLiteral("2026-03-23")});
    return data.isEmpty() ? Json::object() : Json::parse(data.toStdString());
  }
  QString storedText(UiHarness& ui, const char* key, int row) {
    const Json week = storedWeek(ui);
    if (!week.contains(key) || !week[key].is_array() || week[key].size() <= size_t(row))
      return QStringLiteral("<none>");
    return QString::fromStdString(week[key][row].value("text", std::string("<none>")));
  }
  QQuickItem* fieldOf(UiHarness& ui, const QString& name, int index = 0) {
    const QList<QQuickItem*> all = ui.findAll(name);
    QList<QQuickItem*> shown;
    for (QQuickItem* item : all) {
      if (item->isVisible()) shown << item;
    }
    return index < shown.size() ? shown[index] : nullptr;
  }
  // Scrolls the scroll view that holds the item so that the item is in sight (the narrow layout scrolls).
  void reveal(UiHarness& ui, QQuickItem* item) {
    ui.waitForLayout(item);  // a card that just grew (a question shown) has not placed its rows yet
    for (QQuickItem* p = item ? item->parentItem() : nullptr; p; p = p->parentItem()) {
      if (!p->inherits("QQuickFlickable")) continue;
      auto* content = p->property("contentItem").value<QQuickItem*>();
      const qreal y = item->mapToItem(content, QPointF(0, 0)).y();
      const qreal room = p->height() - item->height() - 20;
      const qreal maxY = std::max<qreal>(0, p->property("contentHeight").toReal() - p->height());
      p->setProperty("contentY", std::clamp<qreal>(y - std::max<qreal>(0, room / 2), 0, maxY));
      break;
    }
    ui.settle();
  }
  void clickShown(UiHarness& ui, QQuickItem* item) {
    ASSERT_TRUE(item);
    reveal(ui, item);
    ui.click(item);
  }
  void typeInto(UiHarness& ui, QQuickItem* item, const QString& text) {
    ASSERT_TRUE(item);
    reveal(ui, item);
    ui.click(item);
    ui.key(Qt::Key_End);
    ui.typeText(text);
  }

  QQuickItem* page = nullptr;
  DailyPageState* state = nullptr;
};

TEST_P(DailyPageUiTest, TheLayoutSwitchesAt660PixelsAndTheBarShowsTheDay) {
  auto ui = openPage();
  const bool wide = GetParam() >= 660;
  ui->settle();
  EXPECT_EQ(ui->find("dailyWideLayout") != nullptr, wide);
  EXPECT_EQ(ui->find("dailyNarrowLayout") != nullptr, !wide);
  EXPECT_EQ(ui->find("dailyTitle")->property("text").toString(), QStringLiteral("Daily Planner · 2026-03-29"));
  EXPECT_TRUE(ui->find("dailyTodayButton"));
  EXPECT_FALSE(ui->find("dailyBackButton"));
  EXPECT_TRUE(ui->screen().warningTexts().isEmpty()) << ui->screen().warningTexts().join('\n').toStdString();
}

// The two writes below come at once, not from the save's timer: it is set to wait an hour, so a write seen
// before the test's deadline is the one the page made on leaving or going to the background.
constexpr int kSavesWaitAnHour = 60 * 60 * 1000;

TEST_P(DailyPageUiTest, AnActionTypedAndLeftWithTheWeeklyButtonIsStored) {
  auto ui = openPage();
  state->setSaveDebounceMs(kSavesWaitAnHour);
  typeInto(*ui, fieldOf(*ui, "dailyActionField", 1), "Pay rent");
  ui->click(ui->find("dailyWeeklyButton"));
  ASSERT_TRUE(ui->waitFor([&] { return storedText(*ui, "day_7_todo", 1) == "Pay rent"; }));
}

TEST_P(DailyPageUiTest, AReflectionIsWrittenAtOnceWhenTheApplicationBecomesInactive) {
  auto ui = openPage();
  state->setSaveDebounceMs(kSavesWaitAnHour);
  QQuickItem* answer = ui->find("dailyReflection_thanks");
  ASSERT_TRUE(answer);
  clickShown(*ui, answer);
  ui->typeText("Tea with a friend ");
  QWindowSystemInterface::handleApplicationStateChanged(Qt::ApplicationInactive, true);
  QWindowSystemInterface::flushWindowSystemEvents();
  ASSERT_TRUE(ui->waitFor(
      [&] { return storedWeek(*ui).value("day_7_reflection_thanks", std::string()) == "Tea with a friend"; }));
  QWindowSystemInterface::handleApplicationStateChanged(Qt::ApplicationActive, true);
  QWindowSystemInterface::flushWindowSystemEvents();
}

// The toggle under "next" (and only there) shows the deeper question and hides it again.
TEST_P(DailyPageUiTest, TheToggleUnderTheNextQuestionShowsAndHidesTheDeeperQuestion) {
  auto ui = openPage();
  ui->settle();
  const QList<QQuickItem*> toggles = ui->findAll("dailyDeeperToggle");
  ASSERT_EQ(std::count_if(toggles.begin(), toggles.end(), [](QQuickItem* t) { return t->isVisible(); }), 1);
  QQuickItem* toggle = ui->find("dailyDeeperToggle");
  QQuickItem* next = ui->find("dailyReflection_next");
  ASSERT_TRUE(toggle && next);
  EXPECT_GT(toggle->mapToScene(QPointF(0, 0)).y(), next->mapToScene(QPointF(0, next->height())).y() - 1)
      << "the toggle is below the answer to next";
  EXPECT_FALSE(ui->find("dailyReflection_growth"));
  clickShown(*ui, toggle);
  ASSERT_TRUE(ui->waitFor([&] { return ui->find("dailyReflection_growth") != nullptr; }));
  EXPECT_TRUE(state->showDeepReflection());
  clickShown(*ui, toggle);
  ASSERT_TRUE(ui->waitFor([&] { return ui->find("dailyReflection_growth") == nullptr; }));
}

TEST_P(DailyPageUiTest, TheFocusTypedBeforeTheNextDayChevronIsStoredForTheDayItWasTypedOn) {
  auto ui = openPage();
  typeInto(*ui, fieldOf(*ui, "dailyFocusField"), "Finish the draft");
  ui->click(ui->find("dailyNextDay"));
  EXPECT_EQ(state->selectedDate(), kShown.addDays(1));
  ASSERT_TRUE(ui->waitFor([&] { return storedText(*ui, "day_7_event", 0) == "Finish the draft"; }));
  ui->runFor(600);
  const QString monday =
      ui->file().text("SELECT data FROM local_weekly_templates WHERE week_key = ?", {QStringLiteral("2026-03-30")});
  EXPECT_FALSE(monday.contains("Finish the draft")) << monday.toStdString();
  ui->settle();
  EXPECT_EQ(fieldOf(*ui, "dailyFocusField")->property("text").toString(), QString()) << "Monday has its own field";
  ui->click(ui->find("dailyPreviousDay"));
  ASSERT_TRUE(ui->waitFor([&] { return state->focusText() == "Finish the draft"; }));
}

TEST_P(DailyPageUiTest, APickedStatusIsStoredAndADismissedPickerWritesNothing) {
  auto ui = openPage();
  QQuickItem* marker = fieldOf(*ui, "dailyActionMarker", 0);
  ASSERT_TRUE(marker);
  clickShown(*ui, marker);
  ASSERT_TRUE(ui->waitFor([&] { return ui->find("statusOption_important") != nullptr; }));
  EXPECT_TRUE(state->dialogOpen());
  ui->click(ui->find("statusOption_important"));
  ASSERT_TRUE(ui->waitFor([&] { return !state->dialogOpen(); }));
  ASSERT_TRUE(ui->waitFor([&] { return storedWeek(*ui).contains("day_7_todo"); }));
  EXPECT_EQ(storedWeek(*ui)["day_7_todo"][0]["status"], "important");
  ASSERT_TRUE(ui->waitFor([&] { return state->actions()->get(0)["badge"] == "P2"; }));

  const QString before = ui->file().text("SELECT updated_at FROM local_weekly_templates WHERE week_key = '2026-03-23'");
  clickShown(*ui, fieldOf(*ui, "dailyActionMarker", 1));
  ASSERT_TRUE(ui->waitFor([&] { return ui->find("statusOption_done") != nullptr; }));
  ui->key(Qt::Key_Escape);
  ASSERT_TRUE(ui->waitFor([&] { return !state->dialogOpen(); }));
  ui->runFor(600);
  EXPECT_EQ(ui->file().text("SELECT updated_at FROM local_weekly_templates WHERE week_key = '2026-03-23'"), before);
  EXPECT_TRUE(state->pendingSectionKeys().isEmpty());
}

TEST_P(DailyPageUiTest, TwoHabitsMarkedWithinTheDebounceAreBothStored) {
  auto ui = openPage();
  clickShown(*ui, fieldOf(*ui, "dailyHabitBox", 0));
  clickShown(*ui, fieldOf(*ui, "dailyHabitBox", 3));
  ASSERT_TRUE(ui->waitFor([&] {
    const Json week = storedWeek(*ui);
    return week.contains("checkHabit") && week["checkHabit"][0].value("d7", "") == "x" &&
           week["checkHabit"][3].value("d7", "") == "x";
  }));
  ASSERT_TRUE(ui->waitFor([&] { return state->habits()->get(3)["marked"].toBool(); }));
}

TEST_P(DailyPageUiTest, OutsideTextLeavesWhatIsBeingTypedOrComposedInPlace) {
  auto ui = openPage({}, "ko");
  auto repo = ui->repository();
  // Typed, still focused: a change from elsewhere does not replace it. The typed text's save waits until the
  // application goes to the background below, so that the change from elsewhere is what the page last heard.
  state->setSaveDebounceMs(kSavesWaitAnHour);
  QQuickItem* answer = ui->find("dailyReflection_wins");
  clickShown(*ui, answer);
  ui->typeText("mine");
  testing::await(repo->saveWeeklyTemplateField(QDate(2026, 3, 23), "day_7_reflection_wins", "from elsewhere"));
  ASSERT_TRUE(ui->waitFor([&] { return state->reflections()->get(2)["text"] == "from elsewhere"; }));
  ui->settle();
  EXPECT_EQ(answer->property("text").toString(), "mine");
  QWindowSystemInterface::handleApplicationStateChanged(Qt::ApplicationInactive, true);
  QWindowSystemInterface::flushWindowSystemEvents();
  ASSERT_TRUE(ui->waitFor([&] { return storedWeek(*ui).value("day_7_reflection_wins", std::string()) == "mine"; }));
  QWindowSystemInterface::handleApplicationStateChanged(Qt::ApplicationActive, true);
  QWindowSystemInterface::flushWindowSystemEvents();
  state->setSaveDebounceMs(DailyPageState::kSaveDebounceMs);

  // Composing Korean in the Focus: the stored Focus changes underneath, the composition and text stay.
  QQuickItem* focusField = fieldOf(*ui, "dailyFocusField");
  typeInto(*ui, focusField, "오늘 ");
  ui->composeKorean({"ㅎ", "하"}, "");
  testing::await(repo->saveWeeklyTemplateSection(QDate(2026, 3, 23), "day_7_event",
                                                 Json::array({Json{{"text", "remote"}, {"status", "none"}}})));
  ASSERT_TRUE(ui->waitFor([&] { return state->focusText() == "remote"; }));
  QQuickItem* inner = focusField->findChild<QQuickItem*>("sectionTextField");
  EXPECT_TRUE(inner->property("inputMethodComposing").toBool());
  ui->composeKorean({"한"}, "한");
  EXPECT_EQ(inner->property("text").toString(), QStringLiteral("오늘 한"));
  ui->key(Qt::Key_Return);
  ASSERT_TRUE(ui->waitFor([&] { return storedText(*ui, "day_7_event", 0) == QStringLiteral("오늘 한"); }));

  // Once the user has left the field, the next delivered answer replaces it.
  clickShown(*ui, fieldOf(*ui, "dailyActionField", 0));
  ui->runFor(600);
  testing::await(repo->saveWeeklyTemplateField(QDate(2026, 3, 23), "day_7_reflection_wins", "synced"));
  ASSERT_TRUE(ui->waitFor([&] { return answer->property("text").toString() == "synced"; }));
}

TEST_P(DailyPageUiTest, AWriteThatFailsOnceShowsTheMessageAndIsWrittenByTheNextFlush) {
  auto fake = std::make_shared<testing::FakePlannerRepository>();
  auto ui = openPage({plannerRepositoryProvider.overrideWith(
      [fake](Ref&) -> std::shared_ptr<PlannerRepositoryInterface> { return fake; })});
  fake->failNext("saveWeeklyTemplateSection", std::make_exception_ptr(std::runtime_error("disk I/O error")));
  typeInto(*ui, fieldOf(*ui, "dailyActionField", 0), "Retry me");
  ui->key(Qt::Key_Return);
  auto bar = ui->container().read(messageBarProvider);
  ASSERT_TRUE(ui->waitFor([&] { return bar->showing(); }));
  EXPECT_EQ(bar->text(), QStringLiteral("Save failed. Please try again."));
  EXPECT_EQ(
      fieldOf(*ui, "dailyActionField", 0)->findChild<QQuickItem*>("sectionTextField")->property("text").toString(),
      "Retry me");
  EXPECT_EQ(state->pendingSectionKeys().size(), 1);
  QWindowSystemInterface::handleApplicationStateChanged(Qt::ApplicationInactive, true);
  QWindowSystemInterface::flushWindowSystemEvents();
  ASSERT_TRUE(ui->waitFor([&] { return fake->callCount("saveWeeklyTemplateSection") == 2; }));
  EXPECT_EQ(fake->calls().last().args["items"][0]["text"], "Retry me");
  QWindowSystemInterface::handleApplicationStateChanged(Qt::ApplicationActive, true);
  QWindowSystemInterface::flushWindowSystemEvents();
}

TEST_P(DailyPageUiTest, ClosingTheWindowWithAPendingEditStoresTheRowBeforeItCloses) {
  auto ui = openPage();
  WindowCloseGuard guard(ui->window(), ui->container().read(pendingWritesProvider));
  typeInto(*ui, fieldOf(*ui, "dailyHabitField", 2), "Stretch");
  QSignalSpy ended(&guard, &WindowCloseGuard::holdEnded);
  ui->window()->close();
  ASSERT_TRUE(ended.count() > 0 || ended.wait(3000));
  EXPECT_EQ(storedText(*ui, "checkHabit", 2), "Stretch");
}

TEST_P(DailyPageUiTest, TheGridShowsTheStoredBlocksOfTheDayTheSleepChipAndTheHintOnlyWhenNothingStarts) {
  auto ui = openPage({}, "en", [](PlannerRepositoryInterface& repo) {
    testing::await(repo.setSleepHoursForDay(kShown, 7.5));
    // A block of the evening before that runs into the shown day's first hour (drawn only from 00:00).
    testing::await(repo.createTimeBlock("Late film", "life", localDateTime(kShown.addDays(-1), QTime(23, 0)),
                                        localDateTime(kShown, QTime(1, 0)), 1));
  });
  ASSERT_TRUE(ui->waitFor([&] { return state->loaded() && state->sleepChipText() == "7.5h"; }));
  EXPECT_EQ(ui->find("sleepChipText")->property("text").toString(), "7.5h");
  EXPECT_TRUE(ui->find("dailyGridHint"));
  EXPECT_EQ(state->grid()->rowCount(), 0);
  EXPECT_EQ(ui->find("sleepOverlay"), nullptr);  // no ordinary block yet: no lead-in

  // A block written elsewhere arrives through the day's stream; the hint goes and the lead-in appears.
  testing::await(ui->repository()->createTimeBlock("Write", "growth", localDateTime(kShown, QTime(7, 0)),
                                                   localDateTime(kShown, QTime(8, 30)), 1));
  ASSERT_TRUE(ui->waitFor([&] { return state->grid()->rowCount() == 1; }));
  ui->settle();
  EXPECT_EQ(ui->find("dailyGridHint"), nullptr);
  QQuickItem* grid = ui->find("dailyTimeGrid");
  ASSERT_TRUE(grid);
  const QString key = state->grid()->get(0)["key"].toString();
  QQuickItem* block = ui->find(key);
  ASSERT_TRUE(block) << key.toStdString();
  EXPECT_DOUBLE_EQ(block->x(), 24);
  EXPECT_DOUBLE_EQ(block->width(), grid->width() - 32);
  EXPECT_DOUBLE_EQ(block->y(), (28 - state->visibleStartSlot()) * 13.0);
  EXPECT_DOUBLE_EQ(block->height(), 6 * 13.0);
  ASSERT_TRUE(ui->waitFor([&] { return ui->find("sleepOverlay") != nullptr; }));
  EXPECT_DOUBLE_EQ(ui->find("sleepOverlay")->height(), (28 - state->visibleStartSlot()) * 13.0);
  // The monitor shows the stored night and the seven-day chart.
  EXPECT_EQ(ui->find("totalRow")->findChild<QQuickItem*>("figure")->property("text").toString(), "7.5h");
  EXPECT_EQ(state->sevenDayValues().size(), 7);
  EXPECT_TRUE(ui->screen().warningTexts().isEmpty()) << ui->screen().warningTexts().join('\n').toStdString();
}

TEST_P(DailyPageUiTest, APickedBedtimeIsShownByTheChipTheChartAndTheRingAndItsOldNightIsLogged) {
  // The night before the shown day: 23:00 to 07:00, drawn as the views draw it (split at midnight).
  auto ui = openPage({}, "en", [](PlannerRepositoryInterface& repo) {
    testing::await(repo.saveWeeklyTemplateFields(QDate(2026, 3, 23),
                                                 Json{{"day_7_bedtime", "23:00"}, {"day_7_waketime", "07:00"}}));
    testing::await(repo.createTimeBlock("Sleep", "_managed_sleep_", localDateTime(kShown.addDays(-1), QTime(23, 0)),
                                        localDateTime(kShown, QTime(0, 0)), 1));
    testing::await(repo.createTimeBlock("Sleep", "_managed_sleep_", localDateTime(kShown, QTime(0, 0)),
                                        localDateTime(kShown, QTime(7, 0)), 1));
    testing::await(repo.setSleepHoursForDay(kShown, 7.5));  // unlike the picked night, also in Berlin
  });
  ASSERT_TRUE(ui->waitFor([&] { return state->loaded() && state->sleepChipText() == "7.5h"; }));
  QStringList oldNight;
  for (const QStringList& row :
       ui->file().rows("SELECT id FROM local_time_blocks WHERE category = '_managed_sleep_' ORDER BY start_at_ms"))
    oldNight << row.value(0);
  ASSERT_EQ(oldNight.size(), 2);
  // The night counts once, on the day it ends: none of it on the evening before.
  ASSERT_DOUBLE_EQ(state->sevenDayValues().value(5), 0);
  ASSERT_DOUBLE_EQ(state->sevenDayValues().value(6),
                   localDateTime(kShown.addDays(-1), QTime(23, 0)).secsTo(localDateTime(kShown, QTime(7, 0))) / 3600.0);
  const QString averageBefore = state->averageText();
  testing::LogCapture log;

  QQuickItem* bedtime = fieldOf(*ui, "bedtimeButton");
  clickShown(*ui, bedtime);
  ASSERT_TRUE(ui->waitFor([&] { return ui->find("timePickerHours") && ui->find("timePickerOk"); }));
  ui->settle();
  ui->find("timePickerHours")->setProperty("currentIndex", 22);
  ui->click(ui->find("timePickerOk"));

  // 22:00 the evening before to 07:00 (an hour less across Berlin's clock change).
  const double hours =
      localDateTime(kShown.addDays(-1), QTime(22, 0)).secsTo(localDateTime(kShown, QTime(7, 0))) / 3600.0;
  const QString chip = SleepHoursEditorModel::formatHours(hours);
  ASSERT_TRUE(ui->waitFor([&] { return state->sleepChipText() == chip; }))
      << "stale chip: " << state->sleepChipText().toStdString();
  EXPECT_EQ(ui->find("sleepChipText")->property("text").toString(), chip);
  // The chart and the ring: the shown day holds the picked night, the evening before none of it.
  ASSERT_EQ(state->sevenDayValues().size(), 7);
  EXPECT_DOUBLE_EQ(state->sevenDayValues()[5], 0);
  EXPECT_DOUBLE_EQ(state->sevenDayValues()[6], hours);
  EXPECT_NE(state->averageText(), averageBefore);
  EXPECT_EQ(state->bedtime(), "22:00");
  ASSERT_TRUE(ui->waitFor([&] { return !state->dialogOpen(); }));
  EXPECT_EQ(log.linesStartingWith("[DEBUG_SLEEP] Deleting sleep block IDs: "),
            QStringList{"[DEBUG_SLEEP] Deleting sleep block IDs: [" + oldNight.join(", ") + "]"});
}

// The seven-night chart draws within its own area, the selected day's two-line label ("3/29", "Today")
// included: what it paints past its edges is cut off on screen.
TEST_P(DailyPageUiTest, TheSleepChartDrawsEveryLabelWithinItsArea) {
  auto ui = openPage({}, "ko", [](PlannerRepositoryInterface& repo) {
    for (int i = 0; i < 7; ++i) testing::await(repo.setSleepHoursForDay(kShown.addDays(i - 6), i == 3 ? 0 : 6 + i * 0.5));
  });
  auto* chart = qobject_cast<QQuickPaintedItem*>(ui->find("sleepChart"));
  ASSERT_TRUE(chart);
  ASSERT_TRUE(ui->waitFor([&] { return chart->property("values").value<QList<double>>().size() == 7; }));
  ASSERT_TRUE(chart->property("labels").toStringList().value(6).endsWith(QStringLiteral("\nToday")));
  (void)testing::presentedFrame(*ui);  // a frame: the card's layout has placed the chart
  const int below = 60;
  QImage drawn(qCeil(chart->width()), qCeil(chart->height()) + below, QImage::Format_ARGB32_Premultiplied);
  drawn.fill(Qt::transparent);
  QPainter painter(&drawn);
  chart->paint(&painter);
  painter.end();
  int lowest = -1;
  for (int row = 0; row < drawn.height(); ++row) {
    const auto* line = reinterpret_cast<const QRgb*>(drawn.constScanLine(row));
    if (std::any_of(line, line + drawn.width(), [](QRgb p) { return qAlpha(p) > 0; })) lowest = row;
  }
  EXPECT_GE(lowest, 0);
  EXPECT_LT(lowest, chart->height()) << "painted down to row " << lowest << " of an item " << chart->height()
                                     << " px high";
}

// The day's texts of every kind of field, in both scripts: a Korean Focus, Actions of which one runs past
// its field, a Korean habit, and answers that are long (with what looks like markup), end with a line break,
// hold an empty line or are empty.
void seedFieldTexts(PlannerRepositoryInterface& repo) {
  const QDate week(2026, 3, 23);
  testing::await(repo.ensureCycleExists(1, QDate(2026, 1, 5)));
  testing::await(repo.saveCycleHabitItems("cycle_1", Json::array({Json{{"id", "[#0a001]"}, {"text", "물 2L 마시기"}},
                                                                  Json{{"id", "[#0a002]"}, {"text", "Read 20 pages"}}})));
  testing::await(repo.saveWeeklyTemplateSection(
      week, "day_7_event", Json::array({Json{{"text", "주간 리뷰 끝내기 before lunch"}, {"status", "none"}}})));
  testing::await(repo.saveWeeklyTemplateSection(
      week, "day_7_todo",
      Json::array({Json{{"text", "Draft plan"}, {"status", "important"}}, Json{{"text", "장보기"}, {"status", "done"}},
                   Json{{"text", "An action that runs well past the end of its field, so that the field scrolls"},
                        {"status", "none"}}})));
  const std::pair<const char*, const char*> answers[] = {
      {"affirmation", "<b>I</b> finish what I start, one quiet step after another, and the day shows it. "
                      "I finish what I start, one quiet step after another, and the day shows it."},
      {"thanks", "따뜻한 차 한 잔과 조용한 아침에 감사합니다. 오후에는 친구와 긴 산책을 했습니다."},
      {"wins", "Finished the weekly review before dinner.\n"},
      {"choice", "First line\n\nThird line, after an empty one"}};
  for (const auto& [name, text] : answers)
    testing::await(repo.saveWeeklyTemplateField(week, QStringLiteral("day_7_reflection_") + name, text));
}

// The fields of the day page show their text as plain text until first used, and make their editor then: a
// field looks the same before it is used, and after it has been used and left.
TEST_P(DailyPageUiTest, EveryFieldLooksTheSameBeforeItsFirstUseAsAfterIt) {
  auto ui = openPage({}, "ko", seedFieldTexts);
  ASSERT_TRUE(ui->waitFor([&] { return state->habits()->get(0)["text"] == QStringLiteral("물 2L 마시기"); }));
  struct Field {
    const char* name;
    int index;
  };
  for (const Field f : {Field{"dailyFocusField", 0}, Field{"dailyActionField", 0}, Field{"dailyActionField", 2},
                        Field{"dailyHabitField", 0}, Field{"dailyHabitField", 1}, Field{"dailyReflection_affirmation", 0},
                        Field{"dailyReflection_thanks", 0}, Field{"dailyReflection_wins", 0},
                        Field{"dailyReflection_choice", 0}, Field{"dailyReflection_next", 0}}) {
    SCOPED_TRACE(std::string(f.name) + " " + std::to_string(f.index));
    QQuickItem* field = fieldOf(*ui, f.name, f.index);
    ASSERT_TRUE(field);
    reveal(*ui, field);
    // The field with its frame and a few pixels around it, as drawn.
    const auto drawn = [&] {
      const QRectF box = field->mapRectToScene(QRectF(-3, -3, field->width() + 6, field->height() + 6));
      return testing::fullyRedrawnFrame(*ui).copy(box.toAlignedRect());
    };
    const QImage before = drawn();
    // Its editor made as on its first use, but left where it is: no caret, no scrolling to one.
    ASSERT_TRUE(QMetaObject::invokeMethod(field, "editorWanted"));
    ASSERT_TRUE(field->property("editor").value<QQuickItem*>());
    const QImage after = drawn();
    const QRect where = testing::differingBounds(before, after);
    EXPECT_EQ(testing::differingShare(before, after), 0.0)
        << "differing in " << where.x() << "," << where.y() << " " << where.width() << "x" << where.height();
  }
}

// A press on a field not used yet puts the caret where it fell, a drag over it selects from that press, Tab goes
// on to the next field and Korean composed there is stored once the page is left.
TEST_P(DailyPageUiTest, AFieldsFirstPressPlacesTheCaretADragSelectsAndTabGoesOn) {
  auto ui = openPage({}, "ko", seedFieldTexts);
  ASSERT_TRUE(ui->waitFor([&] { return state->actions()->get(0)["text"] == "Draft plan"; }));
  struct Case {
    const char* name;
    bool atEnd;
    const char* shown;
  };
  for (const Case c : {Case{"dailyActionField", false, "XDraft plan"}, Case{"dailyActionField", true, "Draft planX"},
                       Case{"dailyReflection_choice", true, "First lineX\n\nThird line, after an empty one"}}) {
    SCOPED_TRACE(std::string(c.name) + (c.atEnd ? " at the end" : " at the start"));
    QQuickItem* field = fieldOf(*ui, c.name);
    ASSERT_TRUE(field);
    reveal(*ui, field);
    // The first line: the Action's only one, the answer's first (its text starts 10 px in and 8 px down).
    const bool answer = QByteArray(c.name).startsWith("dailyReflection_");
    const double y = answer ? 14 : field->height() / 2;
    const double x = c.atEnd ? (answer ? 10 + 120 : field->width() - 3) : 3;
    ui->click(field, QPointF(x, y));
    ui->typeText("X");
    QQuickItem* editor = answer ? field : field->findChild<QQuickItem*>("sectionTextField");
    ASSERT_TRUE(editor);
    EXPECT_EQ(editor->property("text").toString(), QString::fromUtf8(c.shown));
    ui->key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(editor->property("text").toString(), QString::fromUtf8(c.shown).remove(QLatin1Char('X'))) << "undone";
  }

  // A drag over a habit's name selects it from the first press; typing replaces it.
  QQuickItem* habit = fieldOf(*ui, "dailyHabitField", 1);
  ASSERT_TRUE(habit);
  reveal(*ui, habit);
  const double y = habit->height() / 2;
  ui->drag(ui->toWindow(habit, QPointF(2, y)), ui->toWindow(habit, QPointF(habit->width() - 2, y)));
  QQuickItem* habitEditor = habit->findChild<QQuickItem*>("sectionTextField");
  ASSERT_TRUE(habitEditor && habitEditor->hasActiveFocus());
  EXPECT_EQ(habitEditor->property("selectedText").toString(), "Read 20 pages");
  ui->typeText("Stretch");
  EXPECT_EQ(habitEditor->property("text").toString(), "Stretch");

  // Tab from the first Action goes on to the second, not used yet, where the typing goes.
  QQuickItem* first = fieldOf(*ui, "dailyActionField", 0);
  reveal(*ui, first);
  ui->click(first);
  ui->key(Qt::Key_Tab);
  QQuickItem* action = fieldOf(*ui, "dailyActionField", 1);
  QQuickItem* actionEditor = action ? action->findChild<QQuickItem*>("sectionTextField") : nullptr;
  ASSERT_TRUE(actionEditor && actionEditor->hasActiveFocus());
  ui->key(Qt::Key_End);
  ui->composeKorean({"ㅅ", "사", "산"}, "산");
  ui->preedit("채");
  EXPECT_EQ(actionEditor->property("preeditText").toString(), "채");
  ui->commit("책");
  ui->settle();
  EXPECT_EQ(actionEditor->property("text").toString(), "장보기산책");

  // Korean composed in an answer not used yet.
  QQuickItem* next = fieldOf(*ui, "dailyReflection_next");
  ASSERT_TRUE(next);
  reveal(*ui, next);
  ui->click(next);
  ui->composeKorean({"ㅈ", "자", "잠"}, "잠");
  EXPECT_EQ(next->property("text").toString(), "잠");

  ui->click(ui->find("dailyWeeklyButton"));
  ASSERT_TRUE(ui->waitFor([&] {
    return storedText(*ui, "day_7_todo", 1) == QStringLiteral("장보기산책") &&
           storedWeek(*ui).value("day_7_reflection_next", std::string()) == "잠";
  })) << storedWeek(*ui).dump();
}

// What is typed into a field on its first use is stored, whichever way the day is left: another day, the
// weekly page, or another field pressed.
TEST_P(DailyPageUiTest, TextTypedOnAFieldsFirstUseIsStoredWhicheverWayTheDayIsLeft) {
  enum class Leave { nextDay, weekly, otherField };
  struct Case {
    const char* field;
    int index;
    const char* key;  // the week's key; "" for the habit's
    Leave leave;
  };
  for (const Case c : {Case{"dailyFocusField", 0, "day_7_event", Leave::nextDay},
                       Case{"dailyActionField", 2, "day_7_todo", Leave::weekly},
                       Case{"dailyHabitField", 3, "checkHabit", Leave::otherField},
                       Case{"dailyReflection_growth", 0, "day_7_reflection_growth", Leave::nextDay},
                       Case{"dailyReflection_thanks", 0, "day_7_reflection_thanks", Leave::weekly},
                       Case{"dailyReflection_wins", 0, "day_7_reflection_wins", Leave::otherField}}) {
    SCOPED_TRACE(std::string(c.field) + " " + std::to_string(int(c.leave)));
    auto ui = openPage();
    const bool answer = QByteArray(c.field).startsWith("dailyReflection_");
    if (QByteArray(c.field) == "dailyReflection_growth") {
      clickShown(*ui, ui->find("dailyDeeperToggle"));
      ASSERT_TRUE(ui->waitFor([&] { return ui->find(c.field) != nullptr; }));
    }
    typeInto(*ui, fieldOf(*ui, c.field, c.index), "Kept");
    if (c.leave == Leave::nextDay) ui->click(ui->find("dailyNextDay"));
    if (c.leave == Leave::weekly) ui->click(ui->find("dailyWeeklyButton"));
    if (c.leave == Leave::otherField) clickShown(*ui, fieldOf(*ui, "dailyFocusField"));
    ASSERT_TRUE(ui->waitFor([&] {
      return answer ? storedWeek(*ui).value(c.key, std::string()) == "Kept"
                    : storedText(*ui, c.key, c.index) == "Kept";
    })) << storedWeek(*ui).dump();
  }
}

// A window resized across the 660 px rule, either way, in one step or dragged through several sizes with a
// frame at each, presents what the page opened at the new size presents: nothing of the layouts it passed
// through stays drawn.
// An incubation controller that makes nothing: what a page makes between frames waits until the test
// incubates it.
class HeldIncubation : public QQmlIncubationController {};

// The narrow layout makes its cards below the grid after the first frame. A Focus typed and a change of day
// before they are made keep the Focus for the day it was typed on, and the cards, once made, are the new day's.
TEST(DailyPageLowerCardsTest, AFocusTypedAndADayChangeWhileTheLowerCardsAreMadeKeepTheEdit) {
  HeldIncubation held;
  UiHarness ui({.now = QDateTime(kShown, QTime(21, 0)), .windowSize = QSize(420, 820), .wholePage = false});
  QQmlEngine* engine = ui.view().engine();
  QQmlIncubationController* own = engine->incubationController();
  engine->setIncubationController(&held);
  QQuickItem* page = ui.loadPage("DailyPage", {{"date", QVariant(kShown.startOfDay())}, {"from", "none"}});
  auto* state = page ? page->findChild<DailyPageState*>() : nullptr;
  ASSERT_TRUE(state);
  ASSERT_TRUE(ui.waitFor([&] { return state->loaded(); }));
  QQuickItem* lower = ui.findAll("dailyLowerCards").value(0);
  ASSERT_TRUE(lower);
  ASSERT_TRUE(ui.waitFor([&] { return lower->property("active").toBool(); })) << "made after the first frame";
  EXPECT_EQ(lower->property("status").toInt(), 2) << "Loader.Loading";
  EXPECT_TRUE(ui.findAll("dailyReflectionCard").isEmpty());

  ui.click(ui.find("dailyFocusField"));
  ui.typeText("Finish the draft");
  ui.click(ui.find("dailyNextDay"));
  EXPECT_EQ(state->selectedDate(), kShown.addDays(1));
  EXPECT_EQ(lower->property("status").toInt(), 2) << "still being made";
  ASSERT_TRUE(ui.waitFor([&] {
    held.incubateFor(5);
    return held.incubatingObjectCount() == 0;
  }));
  engine->setIncubationController(own);
  EXPECT_EQ(lower->property("status").toInt(), 1) << "Loader.Ready";
  // The stored value of one key of a week, as JSON text ("" when absent).
  const auto stored = [&](const char* week, const char* key) {
    const QString data = ui.file().text("SELECT data FROM local_weekly_templates WHERE week_key = ?", {week});
    const Json json = data.isEmpty() ? Json::object() : Json::parse(data.toStdString());
    return json.contains(key) ? QString::fromStdString(json[key].dump()) : QString();
  };
  ASSERT_TRUE(ui.waitFor([&] { return stored("2026-03-23", "day_7_event").contains("Finish the draft"); }));

  // The cards made late are Monday's: an answer typed there is Monday's.
  QQuickItem* answer = ui.find("dailyReflection_thanks");
  ASSERT_TRUE(answer);
  QMetaObject::invokeMethod(answer, "forceActiveFocus");
  ui.typeText("Tea");
  ui.click(ui.find("dailyWeeklyButton"));
  ASSERT_TRUE(ui.waitFor([&] { return stored("2026-03-30", "day_1_reflection_thanks").contains("Tea"); }));
  EXPECT_FALSE(stored("2026-03-30", "day_1_event").contains("Finish the draft"));
}

// A stack in front of the local store whose block watches keep what they read until the test lets it go.
class HeldBlocks final : public ForwardingPlannerRepository {
 public:
  HeldBlocks(std::shared_ptr<PlannerRepositoryInterface> inner, std::shared_ptr<testing::Gate> gate)
      : ForwardingPlannerRepository(std::move(inner)), gate_(std::move(gate)) {}

  Watch<QList<PlannerTimeBlock>> watchTimeBlocksForRange(QDateTime start, QDateTime end) override {
    auto inner = std::make_shared<Watch<QList<PlannerTimeBlock>>>(this->inner()->watchTimeBlocksForRange(start, end));
    return Watch<QList<PlannerTimeBlock>>([gate = gate_, inner](WatchSink<QList<PlannerTimeBlock>> sink) {
      inner->listen([gate, sink](const QList<PlannerTimeBlock>& blocks) {
        if (gate->isOpen()) return sink.emitValue(blocks);
        QObject::connect(gate.get(), &testing::Gate::opened, gate.get(), [sink, blocks] { sink.emitValue(blocks); },
                         Qt::SingleShotConnection);
      });
      sink.onCancel([inner] { inner->cancel(); });
    });
  }

 private:
  std::shared_ptr<testing::Gate> gate_;
};

// What a frame of the day page showed, taken as the window took its scene.
struct OpeningFrame {
  bool bar = false;    // the app bar with the day's title
  bool cards = false;  // the cards (the layout under the mode switch)
  QString focus;
  int blocks = 0;
};

// The day page opened on a day the store holds (a Focus and two blocks). No frame shows the cards before they
// hold the day: with the store answering (and the page waiting for it as long as it takes), the first frame that
// shows them shows the Focus and the blocks. With the blocks held back (a slow store), the bar is drawn at once,
// the cards follow after the page's short wait with what has arrived, and the Focus and the blocks fill in as
// they come; the cards never go again.
TEST(DailyPageOpeningTest, TheCardsFirstShowHoldingTheDayAndASlowStoreNeverLeavesThePageBlank) {
  for (const int width : {1280, 420}) {
    for (const bool held : {false, true}) {
      SCOPED_TRACE(std::to_string(width) + (held ? " px, blocks held back" : " px, the store answering"));
      auto gate = std::make_shared<testing::Gate>();
      std::vector<ProviderOverride> overrides{plannerRepositoryProvider.overrideWith(
          [gate](Ref& ref) -> std::shared_ptr<PlannerRepositoryInterface> {
            return std::make_shared<HeldBlocks>(ref.watch(localPlannerRepositoryProvider), gate);
          })};
      if (!held) overrides.push_back(dailyCardsWaitMsProvider.overrideWithValue(testing::testDeadlineBudgetMs()));
      UiHarness ui({.now = QDateTime(kShown, QTime(21, 0)),
                    .windowSize = QSize(width, 820),
                    .overrides = std::move(overrides),
                    .wholePage = false});
      auto repo = ui.repository();
      const QDate week = dailyWeekStart(kShown);
      testing::await(repo->saveWeeklyTemplateSection(week, "day_7_event", Json::array({Json{{"text", "Ship it"}}})));
      for (const int hour : {9, 14}) {
        testing::await(repo->createTimeBlock("Write", "growth", localDateTime(kShown, QTime(hour, 0)),
                                             localDateTime(kShown, QTime(hour + 1, 0)), 1));
      }
      if (!held) gate->open();

      std::vector<OpeningFrame> frames;
      const QMetaObject::Connection taken = QObject::connect(
          ui.window(), &QQuickWindow::beforeSynchronizing, ui.window(),
          [&] {
            QQuickItem* page = ui.page();
            auto* state = page ? page->findChild<DailyPageState*>() : nullptr;
            if (!state) return;
            const QList<QQuickItem*> title = testing::itemsNamed(page, "dailyTitle");
            const QList<QQuickItem*> content = testing::itemsNamed(page, "dailyContent");
            frames.push_back({.bar = !title.isEmpty() && title[0]->isVisible() &&
                                     title[0]->property("text").toString().contains("2026-03-29"),
                              .cards = !content.isEmpty() && content[0]->isVisible(),
                              .focus = state->focusText(),
                              .blocks = state->dayBlockCount()});
          },
          Qt::DirectConnection);
      QQuickItem* page = ui.loadPage("DailyPage", {{"date", QVariant(kShown.startOfDay())}, {"from", "none"}});
      auto* state = page ? page->findChild<DailyPageState*>() : nullptr;
      ASSERT_TRUE(state);
      const auto cardsShown = [&] { return std::any_of(frames.begin(), frames.end(), [](auto& f) { return f.cards; }); };
      ASSERT_TRUE(ui.waitFor(cardsShown));
      ASSERT_FALSE(frames.empty());
      EXPECT_TRUE(frames.front().bar) << "the bar is drawn in the page's first frame";
      // An index: the frames go on being recorded (and the list grows) below.
      const auto first = std::find_if(frames.begin(), frames.end(), [](auto& f) { return f.cards; }) - frames.begin();
      if (held) {
        EXPECT_EQ(frames[first].blocks, 0) << "the cards are shown while the blocks are held back";
        gate->open();
        ASSERT_TRUE(ui.waitFor(
            [&] { return !frames.empty() && frames.back().blocks == 2 && frames.back().focus == "Ship it"; }));
      } else {
        EXPECT_EQ(frames[first].focus, "Ship it") << "the first frame with the cards shows the day's Focus";
        EXPECT_EQ(frames[first].blocks, 2) << "and its blocks";
      }
      QObject::disconnect(taken);
      EXPECT_TRUE(std::all_of(frames.begin() + first, frames.end(), [](auto& f) { return f.cards && f.bar; }))
          << "once shown, the cards stay";
    }
  }
}

TEST(DailyPageResizeTest, AWindowResizedAcrossTheLayoutRuleShowsThePageAsOpenedAtItsNewSize) {
  const auto open = [](QSize size) {
    auto ui = std::make_unique<UiHarness>(
        UiHarnessOptions{.now = QDateTime(kShown, QTime(21, 0)), .windowSize = size, .locale = "en"});
    auto repo = ui->repository();
    for (int i = 0; i < 7; ++i) testing::await(repo->setSleepHoursForDay(kShown.addDays(i - 6), 6 + i * 0.5));
    testing::await(repo->createTimeBlock("Write", "growth", localDateTime(kShown, QTime(18, 0)),
                                         localDateTime(kShown, QTime(19, 30)), 1));
    QQuickItem* page = ui->loadPage("DailyPage", {{"date", QVariant(kShown.startOfDay())}, {"from", "none"}});
    auto* state = page ? page->findChild<DailyPageState*>() : nullptr;
    EXPECT_TRUE(state && ui->waitFor([&] {
      return state->loaded() && state->grid()->rowCount() > 0 && state->sleepChipText() == QStringLiteral("9h") &&
             state->property("sevenDayValues").value<QList<double>>().size() == 7;
    }));
    ui->settle();
    return ui;
  };
  const std::vector<std::vector<int>> drags = {
      {1280, 420}, {420, 1280}, {1280, 1100, 900, 700, 661, 659, 500, 420}, {420, 500, 659, 661, 700, 900, 1100, 1280}};
  for (const std::vector<int>& widths : drags) {
    const int from = widths.front();
    const int to = widths.back();
    SCOPED_TRACE(std::to_string(from) + " to " + std::to_string(to) + " in " + std::to_string(widths.size() - 1) +
                 " steps");
    auto resized = open(QSize(from, 820));
    (void)testing::presentedFrame(*resized);
    for (std::size_t i = 1; i + 1 < widths.size(); ++i) {
      resized->resize(QSize(widths[i], 820));
      (void)testing::presentedFrame(*resized);
    }
    resized->resize(QSize(to, 820));
    const QImage shown = testing::presentedFrame(*resized);
    auto fresh = open(QSize(to, 820));
    const QImage expected = testing::presentedFrame(*fresh);
    const double share = testing::differingShare(shown, expected);
    if (share > 0) {
      const QString dir = qEnvironmentVariable("TARVO_SCREENSHOT_DIR", QDir::tempPath());
      shown.save(QStringLiteral("%1/daily-resized-%2-to-%3-in-%4-steps.png")
                     .arg(dir)
                     .arg(from)
                     .arg(to)
                     .arg(widths.size() - 1));
      expected.save(QStringLiteral("%1/daily-opened-at-%2.png").arg(dir).arg(to));
    }
    const QRect where = testing::differingBounds(shown, expected);
    EXPECT_EQ(share, 0.0) << "differing in " << where.x() << "," << where.y() << " " << where.width() << "x"
                          << where.height();
  }
}

// The day page as the application shows it: made by the router's page holder, which gives the page its size
// before the page's bindings run (as the harness's loadPage now does too). Every column ends above the
// footer, and scrolled to its end, a column shows its last card whole above the footer.
TEST(DailyPageInTheRouterTest, EveryColumnEndsAboveTheFooterAndItsLastCardScrollsIntoView) {
  for (const QSize size : {QSize(1280, 820), QSize(1600, 1000), QSize(420, 800)}) {
    SCOPED_TRACE(std::to_string(size.width()) + "x" + std::to_string(size.height()));
    auto router = std::make_shared<AppRouter>(appRoutes(), nullptr);  // no sign-in gate: the day page itself
    UiHarness ui({.now = QDateTime(kShown, QTime(21, 0)),
                  .windowSize = size,
                  .overrides = {appRouterProvider.overrideWithValue(router)}});
    testing::await(ui.repository()->createTimeBlock("Write", "growth", localDateTime(kShown, QTime(18, 0)),
                                                    localDateTime(kShown, QTime(19, 30)), 1));
    ASSERT_TRUE(ui.loadQml("import TarvoApp\nRouterView { router: Shell.router }\n"));
    router->go(QStringLiteral("/daily?date=2026-03-29"));
    QQuickItem* page = nullptr;  // the page item, which the holder sized
    ASSERT_TRUE(ui.waitFor([&] {
      QQuickItem* content = ui.find("dailyContent");
      page = content ? content->parentItem()->parentItem() : nullptr;
      auto* state = page ? page->findChild<DailyPageState*>() : nullptr;
      return state && state->loaded();
    }));
    ui.settle();
    auto* footer = page->property("footer").value<QQuickItem*>();
    ASSERT_TRUE(footer && footer->isVisible());
    const qreal footerTop = footer->mapToScene(QPointF(0, 0)).y();
    const auto bottom = [](QQuickItem* item) { return item->mapToScene(QPointF(0, item->height())).y(); };

    // The columns: the three scroll views of the wide layout, or the one of the narrow layout.
    const bool wide = size.width() >= 660;
    const QList<QQuickItem*> layouts = ui.findAll(wide ? "dailyWideLayout" : "dailyNarrowLayout");
    EXPECT_EQ(layouts.size(), 1) << "one layout in the page";
    QList<QQuickItem*> columns;
    for (QQuickItem* layout : layouts) {
      if (!wide) columns << layout;
      for (QQuickItem* child : wide ? layout->childItems() : QList<QQuickItem*>{})
        if (child->inherits("QQuickScrollView")) columns << child;
    }
    EXPECT_EQ(columns.size(), wide ? 3 : 1);
    for (QQuickItem* column : columns) {
      EXPECT_LE(bottom(column), footerTop + 0.5) << "a column runs under the footer";
      auto* flickable = column->property("contentItem").value<QQuickItem*>();
      ASSERT_TRUE(flickable && flickable->inherits("QQuickFlickable"));
      auto* content = flickable->property("contentItem").value<QQuickItem*>();
      ASSERT_TRUE(content && !content->childItems().isEmpty());
      // The last card of the column: the lowest piece of its column of cards (not the 12 px spacer at the end),
      // or the one card it holds.
      QQuickItem* card = content->childItems().first();
      if (card->inherits("QQuickColumn")) {
        QQuickItem* lowest = nullptr;
        for (QQuickItem* item : card->childItems()) {
          if (item->isVisible() && item->height() > 12 && (!lowest || item->y() > lowest->y())) lowest = item;
        }
        card = lowest;
      }
      ASSERT_TRUE(card);
      const qreal end = std::max<qreal>(0, flickable->property("contentHeight").toReal() - flickable->height());
      flickable->setProperty("contentY", end);
      ui.settle();
      EXPECT_LE(bottom(card), footerTop + 0.5) << "the last card is cut by the footer when scrolled to the end";
      EXPECT_LE(bottom(card), bottom(flickable) + 0.5) << "the last card cannot be scrolled fully into view";
    }
  }
}

// Screenshots for people (run by hand under Xvfb with TARVO_SCREENSHOT_DIR set and QT_QPA_PLATFORM=xcb):
// light and dark, narrow and wide, Korean and English, over a day with data.
TEST(DailyPageScreenshots, LightDarkNarrowWideKoreanEnglish) {
  const QString dir = qEnvironmentVariable("TARVO_SCREENSHOT_DIR");
  if (dir.isEmpty()) GTEST_SKIP() << "TARVO_SCREENSHOT_DIR is not set";
  for (bool dark : {false, true}) {
    for (int width : {420, 600, 1280}) {
      for (const char* locale : {"ko", "en"}) {
        UiHarness ui(
            {.now = QDateTime(kShown, QTime(21, 0)), .windowSize = QSize(width, 900), .locale = locale, .dark = dark});
        auto repo = ui.repository();
        const QDate week(2026, 3, 23);
        testing::await(repo->ensureCycleExists(1, QDate(2026, 1, 5)));
        testing::await(
            repo->saveCycleHabitItems("cycle_1", Json::array({Json{{"id", "[#0a001]"}, {"text", "물 2L 마시기"}},
                                                              Json{{"id", "[#0a002]"}, {"text", "Read 20 pages"}},
                                                              Json{{"id", "[#0a003]"}, {"text", "Stretch"}}})));
        testing::await(repo->saveWeeklyTemplateSection(
            week, "day_7_event", Json::array({Json{{"text", "주간 리뷰 끝내기"}, {"status", "none"}}})));
        testing::await(
            repo->saveWeeklyTemplateSection(week, "day_7_todo",
                                            Json::array({Json{{"text", "Plan next week"}, {"status", "important"}},
                                                         Json{{"text", "장보기"}, {"status", "done"}},
                                                         Json{{"text", "Call mom"}, {"status", "important_done"}}})));
        testing::await(repo->saveWeeklyTemplateSection(
            week, "checkHabit", Json::array({Json{{"d7", "x"}}, Json{{"d7", ""}}, Json{{"d7", "x"}}})));
        testing::await(repo->saveWeeklyTemplateField(week, "day_7_reflection_thanks",
                                                     "따뜻한 차 한 잔과 조용한 아침에 감사합니다."));
        testing::await(
            repo->saveWeeklyTemplateField(week, "day_7_reflection_wins", "Finished the weekly review before dinner."));
        const double nights[] = {6.5, 7, 8.25, 5.5, 7.75, 9, 7.5};
        for (int i = 0; i < 7; ++i) testing::await(repo->setSleepHoursForDay(kShown.addDays(i - 6), nights[i]));
        testing::await(repo->setSleepHoursForDay(kShown.addDays(1), 8));
        const auto block = [&](const char* title, const char* category, QDate day, QTime from, QTime to) {
          testing::await(repo->createTimeBlock(title, category, localDateTime(day, from), localDateTime(day, to), 1));
        };
        block("Plan next week", "impact_direct", kShown, QTime(7, 0), QTime(8, 30));
        block("주간 리뷰 끝내기", "growth", kShown, QTime(8, 0), QTime(10, 0));
        block("Call mom", "relationship", kShown, QTime(9, 0), QTime(9, 45));
        block("Lunch", "life", kShown, QTime(12, 0), QTime(13, 0));
        block("Nap", "sleep", kShown, QTime(14, 0), QTime(14, 30));
        block("Deep work on the quarterly report", "impact_indirect", kShown, QTime(15, 0), QTime(17, 30));
        block("Gym", "dream", kShown.addDays(1), QTime(6, 0), QTime(7, 0));
        QQuickItem* page = ui.loadPage("DailyPage", {{"date", QVariant(kShown.startOfDay())}});
        ASSERT_TRUE(page);
        auto* st = page->findChild<DailyPageState*>();
        ASSERT_TRUE(ui.waitFor(
            [&] { return st->loaded() && st->habits()->rowCount() == 3 && st->nextDayFirstBlockStart().has_value(); }));
        ui.runFor(300);
        const QString name = QStringLiteral("%1/daily_%2_%3_%4.png")
                                 .arg(dir, dark ? "dark" : "light", width < 660 ? "narrow" : "wide", locale);
        EXPECT_TRUE(ui.window()->grabWindow().save(name)) << name.toStdString();
      }
    }
  }
}

// Another user signing in, and a sign-out, replace the store the page reads from. In that very turn the page
// shows nothing of the day it read before (the Focus, the Actions, the habits and their names, the answers,
// the blocks, the sleep figures), and an edit made then starts from the new store's day and cycle, never from
// the previous user's rows.
TEST_P(DailyPageUiTest, InTheTurnTheStoreIsReplacedThePreviousUsersDayIsGoneAndAnEditStartsFromTheNewOne) {
  enum class Replaced { byAnotherUser, bySignOut };
  for (const Replaced how : {Replaced::byAnotherUser, Replaced::bySignOut}) {
    SCOPED_TRACE(how == Replaced::byAnotherUser ? "another user" : "sign-out");
    testing::SecondUserStore second;
    const QDate week(2026, 3, 23);
    testing::await(second.repository()->ensureCycleExists(1, QDate(2026, 1, 5)));
    testing::await(second.repository()->saveCycleHabitItems(
        QStringLiteral("cycle_1"), Json::array({Json{{"id", "[#b1]"}, {"text", "B read"}}})));
    auto ui = openPage({second.repositoryOverride()}, "en", [&](PlannerRepositoryInterface& a) {
      testing::await(a.saveWeeklyTemplateSection(week, "day_7_event", Json::array({Json{{"text", "A focus"}}})));
      testing::await(a.saveWeeklyTemplateSection(
          week, "day_7_todo", Json::array({Json{{"text", "A one"}, {"status", "important"}}, Json{{"text", "A two"}}})));
      testing::await(a.saveWeeklyTemplateSection(week, "checkHabit", Json::array({Json{{"d7", "x"}}})));
      testing::await(a.saveWeeklyTemplateField(week, "day_7_reflection_thanks", "A thanks"));
      testing::await(a.ensureCycleExists(1, QDate(2026, 1, 5)));
      testing::await(a.saveCycleHabitItems(QStringLiteral("cycle_1"),
                                           Json::array({Json{{"id", "[#a1]"}, {"text", "A run"}},
                                                        Json{{"id", "[#a2]"}, {"text", "A swim"}}})));
      testing::await(a.createTimeBlock("A gym", "growth", localDateTime(kShown, QTime(9, 0)),
                                       localDateTime(kShown, QTime(10, 0)), 1));
      testing::await(a.setSleepHoursForDay(kShown, 7.5));
    });
    ASSERT_TRUE(ui->waitFor([&] {
      return state->habits()->rowCount() == 2 && state->dayBlockCount() == 1 && state->sleepChipText() != "-";
    }));
    ASSERT_EQ(state->focusText(), "A focus");

    // What the page shows in the turn the store is replaced, and an edit of an Action and of a habit's name then.
    struct Shown {
      QStringList texts;  // Focus, Actions, PRIORITY list, habits, answers
      int marked = 0;
      int blocks = 0;
      QString sleep;
      bool loaded = false;
    };
    std::optional<Shown> atSwitch;
    const ProviderSubscription onSwitch = ui->container().listen(plannerRepositoryProvider, [&] {
      if (atSwitch) return;
      Shown shown;
      shown.texts << state->focusText();
      for (int i = 0; i < state->actions()->rowCount(); ++i) shown.texts << state->actions()->get(i)["text"].toString();
      for (int i = 0; i < state->priorities()->rowCount(); ++i) {
        if (!state->priorities()->get(i)["empty"].toBool()) shown.texts << state->priorities()->get(i)["text"].toString();
      }
      for (int i = 0; i < state->habits()->rowCount(); ++i) {
        shown.texts << state->habits()->get(i)["text"].toString();
        shown.marked += state->habits()->get(i)["marked"].toBool() ? 1 : 0;
      }
      for (int i = 0; i < state->reflections()->rowCount(); ++i)
        shown.texts << state->reflections()->get(i)["text"].toString();
      shown.texts.removeAll(QString());
      shown.blocks = state->dayBlockCount() + state->grid()->rowCount() + state->grid()->overlays()->rowCount();
      shown.sleep = state->sleepChipText();
      shown.loaded = state->loaded();
      atSwitch = shown;
      state->saveText(state->dateLabel(), "action", 1, "B two");
      state->saveText(state->dateLabel(), "habit", 1, "B stretch");
    });
    if (how == Replaced::byAnotherUser) {
      ui->auth().signIn(testing::FakeAuthClient::user(QStringLiteral("u2"), QStringLiteral("u2@example.org")));
    } else {
      ui->auth().signOutNow();
    }
    ASSERT_TRUE(ui->waitFor([&] { return atSwitch.has_value(); }));
    ASSERT_EQ(ui->repository(), second.repository());
    EXPECT_EQ(atSwitch->texts, QStringList());
    EXPECT_EQ(atSwitch->marked, 0);
    EXPECT_EQ(atSwitch->blocks, 0);
    EXPECT_EQ(atSwitch->sleep, "-");
    EXPECT_FALSE(atSwitch->loaded);

    testing::await(state->flushPendingSaves());
    const QString newWeek = QString::fromStdString(testing::await(second.repository()->getWeeklyTemplate(week)).dump());
    EXPECT_TRUE(newWeek.contains("B two") && newWeek.contains("B stretch")) << newWeek.toStdString();
    EXPECT_FALSE(newWeek.contains("A ")) << newWeek.toStdString();
    for (const PlannerCycle& cycle : testing::await(second.repository()->getAllCycles())) {
      EXPECT_FALSE(QString::fromStdString(cycle.habitItems.dump()).contains("A ")) << cycle.habitItems.dump();
    }
    EXPECT_EQ(storedText(*ui, "day_7_todo", 1), "A two") << "the previous user's week stays as it was";
    ASSERT_TRUE(ui->waitFor([&] { return state->loaded() && state->actions()->get(1)["text"] == "B two"; }));
    ui->unloadPage();
  }
}

// What the previous user typed and the page had not written yet goes to their own store when another user
// signs in or the user signs out, never to the next one's: a Focus still being typed (its field keeps the
// focus through the switch and is left afterwards), an Action saved and waiting for its delay, an answer
// waiting for its own, and then the next user's edit of the same Action row.
TEST_P(DailyPageUiTest, WhatThePreviousUserTypedIsWrittenToTheirStoreNeverToTheNextOne) {
  enum class Replaced { byAnotherUser, bySignOut };
  for (const Replaced how : {Replaced::byAnotherUser, Replaced::bySignOut}) {
    SCOPED_TRACE(how == Replaced::byAnotherUser ? "another user" : "sign-out");
    testing::SecondUserStore second;
    auto ui = openPage({second.repositoryOverride()});
    state->setSaveDebounceMs(kSavesWaitAnHour);
    typeInto(*ui, fieldOf(*ui, "dailyActionField", 0), "A action");
    ui->key(Qt::Key_Return);
    QQuickItem* answer = ui->find("dailyReflection_thanks");
    clickShown(*ui, answer);
    ui->typeText("A thanks");
    typeInto(*ui, fieldOf(*ui, "dailyFocusField"), "A focus");
    if (how == Replaced::byAnotherUser) {
      ui->auth().signIn(testing::FakeAuthClient::user(QStringLiteral("u2"), QStringLiteral("u2@example.org")));
    } else {
      ui->auth().signOutNow();
    }
    ASSERT_TRUE(ui->waitFor([&] { return ui->repository() == second.repository() && state->loaded(); }));
    ui->settle();
    // No field shows what the previous user typed.
    for (const char* name : {"sectionTextField", "dailyReflection_thanks"}) {
      for (QQuickItem* field : ui->findAll(name)) {
        EXPECT_FALSE(field->property("text").toString().startsWith("A ")) << name;
      }
    }
    typeInto(*ui, fieldOf(*ui, "dailyActionField", 0), "B action");
    ui->key(Qt::Key_Return);
    testing::await(state->flushPendingSaves());

    ASSERT_TRUE(ui->waitFor([&] {
      return storedText(*ui, "day_7_event", 0) == "A focus" && storedText(*ui, "day_7_todo", 0) == "A action" &&
             storedWeek(*ui).value("day_7_reflection_thanks", std::string()) == "A thanks";
    })) << storedWeek(*ui).dump();
    const Json newWeek = testing::await(second.repository()->getWeeklyTemplate(QDate(2026, 3, 23)));
    EXPECT_EQ(newWeek["day_7_todo"][0]["text"], "B action") << newWeek.dump();
    EXPECT_FALSE(QString::fromStdString(newWeek.dump()).contains("A ")) << newWeek.dump();
    ui->unloadPage();
  }
}

// Block and sleep writes the previous user made that still wait their turn in the page's queue when another
// user signs in go to the previous user's store when they run, the nights they derive again too, never to the
// next user's.
TEST_P(DailyPageUiTest, WritesWaitingTheirTurnWhenAnotherUserSignsInGoToThePreviousUsersStore) {
  testing::SecondUserStore second;
  testing::await(second.repository()->setSleepHoursForDay(kShown, 7));
  testing::HeldWrites held;
  auto ui = openPage({second.repositoryOverride(), demoReadOnlyGuardProvider.overrideWithValue(held.guard())}, "en",
                     [](PlannerRepositoryInterface& a) { testing::await(a.setSleepHoursForDay(kShown, 7)); });
  const std::shared_ptr<PlannerRepositoryInterface> previousStore = ui->repository();
  // A copy dropped on the grid (its night is derived again afterwards), then a bedtime picked: both wait.
  const QDateTime nine = localDateTime(kShown, QTime(9, 0));
  QCoro::Task<bool> copy = state->runWriteAction(
      [nine](std::shared_ptr<PlannerRepositoryInterface> repo) {
        return repo->createTimeBlock("A copy", "growth", nine, nine.addSecs(3600), 1);
      },
      {kShown});
  state->pickSleepTime(true, 22, 30);
  ASSERT_EQ(state->pendingWrites(), 2);
  ui->auth().signIn(testing::FakeAuthClient::user(QStringLiteral("u2"), QStringLiteral("u2@example.org")));
  ASSERT_TRUE(ui->waitFor([&] { return ui->repository() == second.repository(); }));
  held.gate.open();
  EXPECT_TRUE(testing::await(std::move(copy)));
  ASSERT_TRUE(ui->waitFor([&] { return state->pendingWrites() == 0; }));

  const auto titles = [](PlannerRepositoryInterface& repo) {
    QStringList out;
    for (const PlannerTimeBlock& b : testing::await(repo.getTimeBlocksForRange(kShown.addDays(-1).startOfDay(),
                                                                               kShown.addDays(1).startOfDay())))
      out << b.title + " " + b.category;
    out.sort();
    return out;
  };
  const QStringList previous = titles(*previousStore);
  EXPECT_TRUE(previous.contains("A copy growth")) << previous.join(", ").toStdString();
  EXPECT_TRUE(previous.filter("_managed_sleep_").size() > 0) << previous.join(", ").toStdString();
  EXPECT_EQ(titles(*second.repository()), QStringList());
  EXPECT_EQ(testing::await(second.repository()->getSleepHoursForRange(kShown, kShown.addDays(1))).value(weekKey(kShown)),
            7);
  ui->unloadPage();
}

// A block's dialog or the night's dialog still open when another user signs in, or at a sign-out, closes as
// cancelled: it shows the previous user's block or night, and nothing it could answer belongs to the next user.
TEST_P(DailyPageUiTest, ADialogOpenOnThePreviousUsersBlockOrNightClosesWhenTheStoreIsReplaced) {
  struct Case {
    const char* dialog;
    const char* field;  // a field of the dialog, shown while it is open
    bool signOut;
  };
  for (const Case c : {Case{"blockEditorDialog", "blockTitleField", false},
                       Case{"sleepHoursDialog", "sleepSaveButton", true},
                       Case{"bedtimePicker", "timePickerHours", false}, Case{"wakeTimePicker", "timePickerHours", true}}) {
    SCOPED_TRACE(c.dialog);
    testing::SecondUserStore second;
    auto ui = openPage({second.repositoryOverride()}, "en", [](PlannerRepositoryInterface& a) {
      testing::await(a.createTimeBlock("A gym", "growth", localDateTime(kShown, QTime(9, 0)),
                                       localDateTime(kShown, QTime(10, 0)), 1));
      testing::await(a.setSleepHoursForDay(kShown, 7));
    });
    ASSERT_TRUE(ui->waitFor([&] { return state->dayBlockCount() == 1 && state->sleepHoursToday().has_value(); }));
    if (QByteArray(c.dialog) == "blockEditorDialog") {
      QString key;
      for (const TimeGridBlock& b : state->grid()->layout().blocks) {
        if (b.block.title == "A gym") key = b.key;
      }
      ASSERT_FALSE(key.isEmpty());
      state->openBlock(key);
    } else if (QByteArray(c.dialog) == "sleepHoursDialog") {
      state->openSleepEditDialog();
    } else {
      ASSERT_TRUE(QMetaObject::invokeMethod(ui->page(), "openTimePicker",
                                            Q_ARG(QVariant, QByteArray(c.dialog) == "bedtimePicker")));
    }
    ASSERT_TRUE(ui->waitFor([&] { return ui->find(c.field) != nullptr; }));
    if (c.signOut) {
      ui->auth().signOutNow();
    } else {
      ui->auth().signIn(testing::FakeAuthClient::user(QStringLiteral("u2"), QStringLiteral("u2@example.org")));
    }
    ASSERT_TRUE(ui->waitFor([&] { return ui->find(c.field) == nullptr && !state->dialogOpen(); }));
    EXPECT_EQ(ui->repository(), second.repository());
    ui->unloadPage();
  }
}

INSTANTIATE_TEST_SUITE_P(Widths, DailyPageUiTest, ::testing::Values(659, 660),
                         [](const ::testing::TestParamInfo<int>& info) { return std::to_string(info.param) + "px"; });

}  // namespace
}  // namespace tarvo
