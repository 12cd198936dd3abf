// Every state of the statistics screen rendered in every look (support/screenshots.h), without a QML
// warning.

#include "data/utils/iso8601.h"
#include "data/utils/planner_date_utils.h"
#include "features/stats/presentation/stats_page_state.h"

#include "support/async.h"
#include "support/screenshots.h"

#include <gtest/gtest.h>

namespace tarvo {
namespace {

using testing::await;
using testing::UiHarness;
using testing::UiHarnessOptions;

// The first day of the week that is open when the screen loads; the clock below is set to 09:00 on
// it.
const QDate kMonday(2026, 3, 30);

// A month of planned weeks: categories with a custom name, an unknown key and sleep hours, stored in one
// transaction.
void seedPlannedWeeks(UiHarness& ui) {
  // Two of the categories get a label of their own, so the pictures show custom names beside
  // default ones.
  await(ui.repository()->saveUserSettings(
      Json{{"categoryLabel_growth", "Study"}, {"categoryLabel_relationship", "Family"}}));
  // Six keys for five blocks a day: one category is left out each day, and which one changes with
  // the date.
  const char* categories[] = {"impact_direct", "growth", "relationship", "life", "dream", "side_project"};
  std::vector<LocalTimeBlocksCompanion> blocks;
  std::vector<LocalSleepCompanion> sleep;
  // Counts on across the days, so the ids stay unique from b0 to b169.
  int n = 0;
  // Runs from 3 March to 5 April, 34 days, which covers the open week to its Sunday and nearly the
  // whole of March.
  for (QDate day = kMonday.addDays(-27); day <= kMonday.addDays(6); day = day.addDays(1)) {
    for (int i = 0; i < 5; ++i) {
      const QDateTime start(day, QTime(8 + 2 * i, 0));
      // Lengths grow from 60 to 120 minutes while starts are two hours apart, so the blocks of a
      // day never overlap.
      const QDateTime end = start.addSecs(60 * (60 + 15 * i));
      auto row = LocalTimeBlocksCompanion::insert(QStringLiteral("b%1").arg(n++), toIsoUtc(start), toIsoUtc(end),
                                                  start.toMSecsSinceEpoch(), end.toMSecsSinceEpoch(),
                                                  QStringLiteral("c"), QStringLiteral("u"));
      row.title = QStringLiteral("Work");
      row.category = QString::fromLatin1(categories[(i + day.day()) % 6]);
      blocks.push_back(row);
    }
    auto night = LocalSleepCompanion::insert(weekKey(day), weekKey(day), QStringLiteral("u"));
    // Gives 7, 7.5 or 8 hours by the day of the month: the 30th has remainder 0 and gets 7.
    night.hours = 7 + (day.day() % 3) * 0.5;
    sleep.push_back(night);
  }
  // Both lists are captured by copy, so the task does not depend on these locals.
  await(ui.database().runInTransaction([blocks, sleep](SqlSession& s) {
    for (const auto& row : blocks) s.insert(row);
    for (const auto& row : sleep) s.insert(row);
  }));
}

// The list wheeled down to the pie and its legend.
void scrolledToThePie(UiHarness& ui, StatsPageState*) {
  QQuickItem* content = ui.find(QStringLiteral("statsContent"));
  // A failed assertion leaves this helper alone; the caller carries on.
  ASSERT_TRUE(content);
  ui.wheel(ui.toWindow(content), -2400);
}

class StatsScreenshots : public ::testing::Test {
 protected:
  // The screen in every look, after `seed` has filled the store and `prepare` has set the screen up.
  static void shoot(const QString& name, const std::function<void(UiHarness&)>& seed,
                    const std::function<void(UiHarness&, StatsPageState*)>& prepare) {
    UiHarnessOptions options;
    options.now = QDateTime(kMonday, QTime(9, 0));
    testing::shootEveryLook(QStringLiteral("stats-") + name, options, [&](UiHarness& ui) {
      // The store is filled before the page loads, so its first load already finds the data.
      seed(ui);
      QQuickItem* page = ui.loadPage(QStringLiteral("StatsPage"));
      ASSERT_TRUE(page);
      auto* state = page->findChild<StatsPageState*>();
      // Waits until the page has left its loading state; a click or a wheel turn before that could
      // miss the content.
      ASSERT_TRUE(ui.waitFor([&] { return state->body() != StatsPageState::Loading; }));
      prepare(ui, state);
    });
  }
};

TEST_F(StatsScreenshots, EachPeriodAndThePicker) {
  // The page opens on the week, so nothing has to be clicked here.
  shoot("week", seedPlannedWeeks, [](UiHarness&, StatsPageState*) {});
  shoot("month", seedPlannedWeeks, [](UiHarness& ui, StatsPageState*) { ui.click(ui.find("statsSegment1")); });
  shoot("twelve-weeks", seedPlannedWeeks, [](UiHarness& ui, StatsPageState*) { ui.click(ui.find("statsSegment2")); });
  shoot("picker", seedPlannedWeeks, [](UiHarness& ui, StatsPageState*) { ui.click(ui.find("statsPill")); });
}

TEST_F(StatsScreenshots, SleepOnlyOverfullAndEmpty) {
  shoot(
      "sleep-only",
      [](UiHarness& ui) {
        // Seven nights of 7.5 hours make 52.5 of the week's 168 hours, with no planned block
        // beside them.
        for (int d = 0; d < 7; ++d) await(ui.repository()->setSleepHoursForDay(kMonday.addDays(d), 7.5));
      },
      scrolledToThePie);
  shoot(
      "overfull",
      [](UiHarness& ui) {
        // The two blocks fill 120 + 48 = 168 hours, the entire week, and the nights add 56 more,
        // so the sum of 224 exceeds what the week offers.
        PlannerRepositoryInterface& repo = *ui.repository();
        await(repo.createTimeBlock("Retreat", "growth", QDateTime(kMonday, QTime(0, 0)),
                                   QDateTime(kMonday.addDays(5), QTime(0, 0)), 2));
        await(repo.createTimeBlock("Trip", "dream", QDateTime(kMonday.addDays(5), QTime(0, 0)),
                                   QDateTime(kMonday.addDays(7), QTime(0, 0)), 2));
        for (int d = 0; d < 7; ++d) await(repo.setSleepHoursForDay(kMonday.addDays(d), 8));
      },
      scrolledToThePie);
  shoot(
      "empty", [](UiHarness&) {}, [](UiHarness&, StatsPageState*) {});
}

}  // namespace
}  // namespace tarvo
