/*
 * Drives a weekly page over a fake repository with a fixed clock and checks both what the page
 * shows and which repository calls it makes. Route, width and clock decide the first week and
 * mode; settings, cycle, template and blocks then come from the repository. Edits go the other
 * way: they show at once, wait in one merged list per section, and are written by a timer, a
 * flush, covering the page or destroying it. Answers arrive on later event loop turns, so tests
 * spin for an expected result, or for a fixed time where nothing should happen.
 */
#include "features/weekly/presentation/weekly_page_state.h"

#include "core/composition/planner_repository_provider.h"
#include "core/services/section_items.h"
#include "core/services/section_saver.h"
#include "data/utils/iso8601.h"
#include "data/utils/planner_date_utils.h"
#include "support/async.h"
#include "support/fake_planner_repository.h"
#include "support/log_capture.h"
#include "support/qt_printers.h"
#include "support/screen_harness.h"
#include "weekly_fixture.h"

#include <gtest/gtest.h>

#include <memory>

namespace tarvo {
namespace {

using testing::FakePlannerRepository;
using testing::LogCapture;
using testing::ScreenHarness;
using testing::spinUntil;

// The Monday of this week is 23 March, 77 days after 5 January, so a page at this clock opens on
// week 12 of the cycle that starts on 5 January.
const QDateTime kWednesday(QDate(2026, 3, 25), QTime(9, 0));
// Long enough that a save seen before a test's deadline cannot have come from the timer.
constexpr int kSavesWaitAnHour = 60 * 60 * 1000;

TEST(WeeklyPageState, OpensOnTheWeekOfTodayOrTheRoutesWeek) {
  struct Case {
    const char* name;
    QDateTime now;
    QVariantMap params;
    int week;
    QDate weekStart;
    QString mode;
  } cases[] = {
      {"friday 2 January", QDateTime(QDate(2026, 1, 2), QTime(10, 0)), {}, 1, QDate(2025, 12, 29), "all"},
      {"tuesday 30 December", QDateTime(QDate(2025, 12, 30), QTime(10, 0)), {}, 13, QDate(2025, 12, 29), "all"},
      {"week 5 of today's cycle", kWednesday, {{"week", 5}}, 5, QDate(2026, 2, 2), "all"},
      {"an unchecked week number", kWednesday, {{"week", 99}}, 99, QDate(2026, 1, 5).addDays(98 * 7), "all"},
      {"the route's mode", kWednesday, {{"mode", "second"}}, 12, QDate(2026, 3, 23), "second"},
      {"an unknown mode", kWednesday, {{"mode", "weekend"}}, 12, QDate(2026, 3, 23), "all"},
  };
  // A week from the route is counted in today's cycle and is not limited to 13: 99 gives 5 January
  // plus 98 * 7 = 686 days. An unknown mode falls back to all.
  for (const Case& c : cases) {
    WeeklyFixture f(c.now, c.params);
    EXPECT_EQ(f.page->week(), c.week) << c.name;
    EXPECT_EQ(f.page->weekChip(), QStringLiteral("W") + QString::number(c.week)) << c.name;
    EXPECT_EQ(f.page->weekStart(), c.weekStart) << c.name;
    EXPECT_EQ(f.page->mode(), c.mode) << c.name;
  }
}

TEST(WeeklyPageState, RouteWeekStartOpensThatWeekOfItsStoredCycleInModeAll) {
  // A cycle starting on a Wednesday: weeks count from the Monday of its first week.
  const QDate start(2026, 4, 8);
  auto seed = [&](FakePlannerRepository& r) { r.putCycle(cycleOf(2, start)); };
  struct Case {
    QDate weekStart;
    int week;
    QDate shownMonday;
  } cases[] = {
      {QDate(2026, 4, 22), 3, QDate(2026, 4, 20)},
      {start.addDays(90), 13, QDate(2026, 6, 29)},  // 92 days after the Monday: week 14, shown as 13
  };
  for (const Case& c : cases) {
    WeeklyFixture f(kWednesday, {{"weekStart", c.weekStart.startOfDay()}, {"mode", "first"}, {"from", "search"}}, 1280,
                    seed);
    // The page may first stand on week 12 of today, so the test waits for the looked-up week. For
    // 22 April that is the 14 days from 6 to 20 April, 14 / 7 + 1 = 3.
    ASSERT_TRUE(spinUntil([&] { return f.page->week() == c.week; }));
    EXPECT_EQ(f.page->weekStart(), c.shownMonday);
    // The route asks for the first half, but a route with a found date shows the whole week, so
    // the date is on screen whichever half it lies in.
    EXPECT_EQ(f.page->mode(), QStringLiteral("all"));
    EXPECT_EQ(f.page->weekOneStart(), QDate(2026, 4, 6));
    EXPECT_TRUE(f.page->showBack());
  }
  // A date no stored cycle holds leaves today's week.
  WeeklyFixture none(kWednesday, {{"weekStart", QDate(2027, 6, 2).startOfDay()}}, 1280, seed);
  EXPECT_EQ(none.page->weekStart(), QDate(2026, 3, 23));
  EXPECT_FALSE(none.page->showBack());
}

TEST(WeeklyPageState, MovesByWeeksPicksAndReturnsToToday) {
  WeeklyFixture f(kWednesday);
  EXPECT_EQ(f.page->week(), 12);
  f.page->moveWeek(1);
  f.page->moveWeek(1);
  EXPECT_EQ(f.page->week(), 1);
  EXPECT_EQ(f.page->cycleStart(), QDate(2026, 4, 6));
  f.page->moveWeek(-1);
  EXPECT_EQ(f.page->week(), 13);
  EXPECT_EQ(f.page->cycleStart(), QDate(2026, 1, 5));
  f.page->pickWeekNumber(4);
  EXPECT_EQ(f.page->weekStart(), QDate(2026, 1, 26));
  f.page->setMode(QStringLiteral("first"));
  f.page->goToday();
  EXPECT_EQ(f.page->weekStart(), QDate(2026, 3, 23));
  EXPECT_EQ(f.page->mode(), QStringLiteral("all"));
  // "Daily" opens today's day view whatever week is shown.
  f.page->moveWeek(5);
  EXPECT_EQ(f.page->dailyLocation(), QStringLiteral("/daily?date=2026-03-25&from=weekly"));
}

TEST(WeeklyPageState, NarrowWindowChoosesTheHalfOfTheWeekOnce) {
  struct Case {
    QDateTime now;
    double width;
    QString mode;
    bool narrow;
  } cases[] = {
      {kWednesday, 739, "first", true},
      {kWednesday, 740, "all", false},
      {QDateTime(QDate(2026, 3, 26), QTime(9, 0)), 739, "second", true},
  };
  // The limit is 740: 739 is narrow, 740 is not. A narrow page opens on the half that holds today,
  // Monday to Wednesday or Thursday to Sunday, so 25 March gives first and 26 March second.
  for (const Case& c : cases) {
    WeeklyFixture f(c.now, {}, c.width);
    EXPECT_EQ(f.page->mode(), c.mode) << c.width;
    EXPECT_EQ(f.page->narrow(), c.narrow) << c.width;
    // Resizing later does not choose again.
    f.page->setAvailableWidth(c.width == 739 ? 1200 : 600);
    // The resize above crosses the limit in either direction; the spin gives a delayed reaction
    // time to show before the mode is compared.
    spinUntil([] { return false; }, 10);
    EXPECT_EQ(f.page->mode(), c.mode);
  }
  // A mode given by the route wins over the narrow window.
  WeeklyFixture routed(kWednesday, {{"mode", "all"}}, 600);
  EXPECT_EQ(routed.page->mode(), QStringLiteral("all"));
}

TEST(WeeklyPageState, WatchesAreMadeAnewOnlyWhenTheWeekOrTheRangeChanges) {
  WeeklyFixture f(kWednesday);
  auto count = [&](const char* op) { return f.repo->callCount(QString::fromLatin1(op)); };
  EXPECT_EQ(count("watchWeeklyTemplate"), 1);
  EXPECT_EQ(count("watchTimeBlocksForRange"), 1);
  // A dialog flag, a picker on the same week, a route update: no new subscription.
  f.page->setDialogOpen(true);
  f.page->setDialogOpen(false);
  f.page->pickWeekNumber(f.page->week());
  f.page->setRouteParams({{"from", "none"}});
  f.settle();
  EXPECT_EQ(count("watchWeeklyTemplate"), 1);
  EXPECT_EQ(count("watchTimeBlocksForRange"), 1);
  // Another mode changes the block range only.
  f.page->setMode(QStringLiteral("second"));
  f.settle();
  EXPECT_EQ(count("watchWeeklyTemplate"), 1);
  EXPECT_EQ(count("watchTimeBlocksForRange"), 2);
  // The second half begins on Thursday 26 March and the block range a day earlier, on 25 March at
  // local midnight, passed as a UTC string.
  EXPECT_EQ(f.callsOf("watchTimeBlocksForRange").last().args["start"],
            toStd(toIsoUtc(QDate(2026, 3, 25).startOfDay())));
  f.page->moveWeek(1);
  f.settle();
  EXPECT_EQ(count("watchWeeklyTemplate"), 2);
  EXPECT_EQ(count("watchTimeBlocksForRange"), 3);
  EXPECT_EQ(f.callsOf("watchWeeklyTemplate").last().args["weekStart"], "2026-03-30");
}

TEST(WeeklyPageState, StoredVisibleHoursAreClampedAndDroppedUnderAnOpenDialog) {
  struct Case {
    Json settings;
    int start, end;
  } cases[] = {
      {Json{{"visibleStartHour", 7}, {"visibleEndHour", 21}}, 7, 21},
      {Json{{"visibleStartHour", -2}, {"visibleEndHour", 40}}, 0, 24},
      {Json{{"visibleStartHour", 12}, {"visibleEndHour", 9}}, 12, 13},
      {Json{{"visibleStartHour", "7"}, {"visibleEndHour", 6.5}}, 5, 23},
  };
  // Hours out of range are clamped: -2 and 40 become 0 and 24, and an end of 9 before a start of
  // 12 becomes 13. Values that are not whole numbers, the text 7 and 6.5, are ignored, leaving 5
  // and 23.
  for (const Case& c : cases) {
    WeeklyFixture f(kWednesday, {}, 1280, [&](FakePlannerRepository& r) {
      Json settings = c.settings;
      settings["categoryLabel_growth"] = "Study";
      settings["categoryLabel_life"] = "";
      testing::await(r.saveUserSettings(settings));
    });
    // Ends as soon as an hour leaves its default. The last case keeps both defaults and uses up
    // the limit, which is why the result is not asserted.
    spinUntil([&] { return f.page->visibleStartHour() != 5 || f.page->visibleEndHour() != 23; }, 300);
    EXPECT_EQ(f.page->visibleStartHour(), c.start) << c.settings.dump();
    EXPECT_EQ(f.page->visibleEndHour(), c.end) << c.settings.dump();
    EXPECT_EQ(f.page->categoryLabels(), (QMap<QString, QString>{{"growth", "Study"}}));
  }
}

TEST(WeeklyPageState, SettingsArrivingWhileADialogIsOpenAreDropped) {
  auto seed = [](FakePlannerRepository& r) {
    testing::await(r.saveUserSettings(Json{{"visibleStartHour", 7}, {"visibleEndHour", 21}}));
  };
  auto repo = std::make_shared<FakePlannerRepository>();
  seed(*repo);
  // Built by hand because WeeklyFixture starts the page in its constructor, and here the dialog
  // flag must be set before the start.
  ScreenHarness harness(
      nullptr, {plannerRepositoryProvider.overrideWithValue(std::shared_ptr<PlannerRepositoryInterface>(repo))},
      kWednesday);
  WeeklyPageState page;
  page.setDialogOpen(true);
  page.start(harness.containerPointer());
  // Nothing is expected to change, so there is no condition to wait for; a fixed time lets the
  // settings arrive and be dropped.
  spinUntil([] { return false; }, 50);
  EXPECT_EQ(page.visibleStartHour(), 5);
  EXPECT_EQ(page.visibleEndHour(), 23);
}

TEST(WeeklyPageState, MissingCycleIsCreatedOnceAndAnotherYearsCycleCountsAsNone) {
  // No cycle: created once with the shown cycle's start, then delivered.
  WeeklyFixture f(kWednesday);
  // The id is filled once the created cycle has been delivered, so from here on the number of
  // create calls can be checked.
  ASSERT_TRUE(spinUntil([&] { return !f.page->currentCycleId().isEmpty(); }));
  const auto ensures = f.callsOf(QStringLiteral("ensureCycleExists"));
  ASSERT_EQ(ensures.size(), 1);
  EXPECT_EQ(ensures[0].args["startDate"], "2026-01-05");
  EXPECT_EQ(ensures[0].args["cycleIndex"], PlannerDateUtils::cycleIndexForStart(QDate(2026, 1, 5)));

  // The cycle stored under the same number in another year is not the shown week's cycle.
  const int index = PlannerDateUtils::cycleIndexForStart(QDate(2026, 1, 5));
  // The index is the same, but the start is 6 January 2025 instead of 5 January 2026. The index
  // alone is not enough for a match, so this cycle gives the page neither its id nor its habits.
  WeeklyFixture other(kWednesday, {}, 1280, [&](FakePlannerRepository& r) {
    r.putCycle(cycleOf(index, QDate(2025, 1, 6), Json::array({Json{{"id", "[#00001]"}, {"text", "Run"}}})));
  });
  spinUntil([] { return false; }, 50);
  EXPECT_EQ(other.page->currentCycleId(), QString());
  EXPECT_EQ(other.page->habitCount(), 5);
  EXPECT_EQ(other.repo->callCount(QStringLiteral("ensureCycleExists")), 1);
  // Its habits never name the shown week's rows.
  EXPECT_EQ(other.page->section(QStringLiteral("checkHabit"))->at(0).text, QString());
}

TEST(WeeklyPageState, SectionsShowTheLatestItemsAndQuickEditsMergeIntoOneSave) {
  const QDate week(2026, 3, 23);
  WeeklyFixture f(kWednesday, {}, 1280, [&](FakePlannerRepository& r) {
    r.putWeeklyTemplate(weekKey(week),
                        Json{{"checkHabit", Json::array({Json{{"text", "Read"}, {"status", "none"}, {"d3", "x"}}})},
                             {"studyBook", Json::array({Json{{"text", "Book"}, {"status", "important"}}})}});
  });
  // The model object stays the same through later edits and reloads, so one pointer serves the
  // whole test.
  SectionItemListModel* habits = f.page->section(QStringLiteral("checkHabit"));
  // One stored row is padded to five. checks counts from 0 and the stored days from 1, so d3 is
  // checks[2].
  ASSERT_EQ(habits->rowCount(), 5);
  EXPECT_EQ(habits->at(0).checks[2], QVariant(true));
  // Wednesday's box, checked, is unchecked; Friday's checked; the row's status set: all within 500 ms.
  f.page->toggleHabitDay(0, 3);
  f.page->toggleHabitDay(0, 5);
  f.page->setItemStatus(QStringLiteral("checkHabit"), 0, QStringLiteral("done"));
  // The box shows the waiting state at once.
  EXPECT_EQ(habits->at(0).checks[2], QVariant(false));
  EXPECT_EQ(habits->at(0).checks[4], QVariant(true));
  EXPECT_EQ(habits->at(0).status, QStringLiteral("done"));
  // Two quick clicks on one box cancel out.
  f.page->toggleHabitDay(1, 1);
  f.page->toggleHabitDay(1, 1);
  // An edit of the text keeps the status; choosing the same status still saves.
  f.page->saveItemText(QStringLiteral("2026-03-23"), QStringLiteral("studyBook"), 0, QStringLiteral("Book 2"));
  // No event loop turn has passed since the first edit, so nothing may be written yet; the six
  // edits then end as two writes, one for each section.
  EXPECT_EQ(f.repo->callCount(QStringLiteral("saveWeeklyTemplateSection")), 0);
  ASSERT_TRUE(spinUntil([&] { return f.repo->callCount(QStringLiteral("saveWeeklyTemplateSection")) == 2; }));
  const auto saves = f.callsOf(QStringLiteral("saveWeeklyTemplateSection"));
  EXPECT_EQ(saves[0].args["key"], "checkHabit");
  EXPECT_EQ(saves[0].args["items"].size(), 5u);
  // An unchecked day is stored as an empty string, not removed, so d3 stays as a key. Both days
  // and the status arrive together because each edit started from the waiting list, not from the
  // stored one.
  EXPECT_EQ(saves[0].args["items"][0], (Json{{"text", "Read"}, {"status", "done"}, {"d3", ""}, {"d5", "x"}}));
  EXPECT_EQ(saves[0].args["items"][1], (Json{{"text", ""}, {"status", "none"}, {"d1", ""}}));
  EXPECT_EQ(saves[1].args["items"][0], (Json{{"text", "Book 2"}, {"status", "important"}}));
  EXPECT_EQ(saves[1].args["weekStart"], "2026-03-23");
}

// A save leaves the waiting list when it is written, and the store's answer to the page's watch comes on a
// later turn (much later on a busy machine). An edit in between builds on what was written, not on the week
// as the page last read it: the status chosen there keeps the two boxes checked just before.
TEST(WeeklyPageState, AnEditBeforeTheStoreAnswersAWriteBuildsOnWhatWasWritten) {
  WeeklyFixture f(kWednesday);
  f.page->setSaveDebounceMs(kSavesWaitAnHour);
  SectionItemListModel* habits = f.page->section(QStringLiteral("checkHabit"));
  f.page->toggleHabitDay(0, 1);
  f.page->toggleHabitDay(0, 2);
  f.page->flushPendingSaves();
  // Checked without spinning, so the write call has to be made inside the flush itself. It also
  // means the watch has not answered yet, which is the gap the next edit must fall into.
  ASSERT_EQ(f.repo->callCount(QStringLiteral("saveWeeklyTemplateSection")), 1) << "written in this turn";
  EXPECT_EQ(habits->at(0).checks[0], QVariant(true)) << "still shown before the store answers";
  EXPECT_EQ(habits->at(0).checks[1], QVariant(true));
  f.page->setItemStatus(QStringLiteral("checkHabit"), 0, QStringLiteral("done"));
  f.page->flushPendingSaves();
  ASSERT_TRUE(spinUntil([&] { return f.repo->callCount(QStringLiteral("saveWeeklyTemplateSection")) == 2; }));
  const auto saves = f.callsOf(QStringLiteral("saveWeeklyTemplateSection"));
  // Had the edit started from the page's last read, d1 and d2 would be missing here and this write
  // would wipe the boxes saved just before.
  EXPECT_EQ(saves[1].args["items"][0], (Json{{"text", ""}, {"status", "done"}, {"d1", "x"}, {"d2", "x"}}));
  f.settle();
  EXPECT_EQ(habits->at(0).checks[0], QVariant(true));
  EXPECT_EQ(habits->at(0).checks[1], QVariant(true));
  EXPECT_EQ(habits->at(0).status, QStringLiteral("done"));
}

// A section's rows show a stored list as every page reads a section (sectionItems): maps only, up to the
// section's size, values as text, "status" "none" where a map has none, padded with empty rows; a value
// that is not a list reads as none. The same for a waiting save, whose list is shown before it is written.
TEST(WeeklyPageState, SectionRowsReadStoredListsAsEveryPageReadsASection) {
  // Nine of the twelve entries are maps. A section of five rows therefore takes the maps with 5,
  // the null status, a, b and c, and skips the number, the text and the inner list.
  const Json odd = Json::array({1, Json{{"text", 5}}, "loose", Json{{"status", nullptr}}, Json::array({"x"}),
                                Json{{"text", "a"}, {"status", "done"}, {"d2", "x"}, {"d4", true}},
                                Json{{"text", "b"}}, Json{{"text", "c"}}, Json{{"text", "d"}}, Json{{"text", "e"}},
                                Json{{"text", "f"}}, Json{{"text", "g"}}});
  const Json stored{{"weeklyMeeting", odd}, {"dontForget", odd}, {"checkHabit", odd}, {"day_3_todo", odd},
                    {"studyBook", "not a list"}, {"day_3_event", Json::object({{"text", "x"}})}};
  const QDate week(2026, 3, 23);
  WeeklyFixture f(kWednesday, {}, 1280, [&](FakePlannerRepository& r) { r.putWeeklyTemplate(weekKey(week), stored); });
  ASSERT_TRUE(spinUntil([&] { return !f.page->loading(); }));
  // Compares the page's rows with a direct call of sectionItems on the same JSON, so the page and
  // the shared reader cannot drift apart unnoticed. The row count comes from the page's own rule,
  // because the number of checkHabit rows depends on the habits.
  const auto expectRowsOf = [&](const Json& source, const QString& key) {
    SCOPED_TRACE(key.toStdString());
    const SectionItemListModel* model = f.page->section(key);
    const int count = WeeklyPageState::sectionItemCount(key, f.page->habitCount());
    const Json items = sectionItems(source, key, count);
    ASSERT_EQ(model->rowCount(), count);
    for (int i = 0; i < count; ++i) {
      const SectionItemRow& row = model->at(i);
      EXPECT_EQ(row.text, sectionItemText(items[size_t(i)], "text")) << i;
      EXPECT_EQ(row.status, sectionItemText(items[size_t(i)], "status")) << i;
      // The row carries its week because saveItemText takes a week key: a late edit can then be
      // saved where it belongs.
      EXPECT_EQ(row.weekKey, weekKey(week));
      if (key != QLatin1String("checkHabit")) continue;
      // A day counts as checked only when its text is exactly x, so the true stored for d4 leaves
      // that box open.
      for (int d = 1; d <= 7; ++d)
        EXPECT_EQ(row.checks[d - 1].toBool(), sectionItemText(items[size_t(i)], ("d" + std::to_string(d)).c_str()) == "x")
            << i << " d" << d;
    }
  };
  for (const char* key : {"weeklyMeeting", "dontForget", "checkHabit", "day_3_todo", "studyBook", "day_3_event"})
    expectRowsOf(stored, QString::fromLatin1(key));
  // A waiting save is shown before it is written.
  f.page->setItemStatus(QStringLiteral("studyBook"), 1, QStringLiteral("done"));
  // The rest of the test does not turn the event loop, so the timer cannot write the list in
  // between.
  ASSERT_TRUE(f.page->hasPendingSaves());
  expectRowsOf(Json{{"studyBook", f.page->latestItems(QStringLiteral("studyBook"))}}, QStringLiteral("studyBook"));
  EXPECT_EQ(f.page->section(QStringLiteral("studyBook"))->at(1).status, QStringLiteral("done"));
}

TEST(WeeklyPageState, FlushWritesInFirstStoredOrderAndALateSaveKeepsItsWeek) {
  WeeklyFixture f(kWednesday, {}, 1280, [](FakePlannerRepository& r) {
    r.putWeeklyTemplate(QStringLiteral("2026-03-23"),
                        Json{{"weeklyMeeting", Json::array({Json{{"text", "a"}}, Json{{"text", "b"}}})}});
  });
  // The saves' timer waits an hour: what is written before the deadline was written by the flush.
  f.page->setSaveDebounceMs(kSavesWaitAnHour);
  // The third edit joins the list already waiting for weeklyMeeting and keeps its place, so
  // weeklyMeeting is written before dontForget although it was touched last.
  f.page->saveItemText(QStringLiteral("2026-03-23"), QStringLiteral("weeklyMeeting"), 4, QStringLiteral("e"));
  f.page->saveItemText(QStringLiteral("2026-03-23"), QStringLiteral("dontForget"), 0, QStringLiteral("one"));
  f.page->saveItemText(QStringLiteral("2026-03-23"), QStringLiteral("weeklyMeeting"), 0, QStringLiteral("A"));
  // The page is covered: everything waiting is written now, in the order first stored.
  f.page->setOnTop(false);
  ASSERT_TRUE(spinUntil([&] { return f.repo->callCount(QStringLiteral("saveWeeklyTemplateSection")) == 2; }));
  auto saves = f.callsOf(QStringLiteral("saveWeeklyTemplateSection"));
  EXPECT_EQ(saves[0].args["key"], "weeklyMeeting");
  ASSERT_EQ(saves[0].args["items"].size(), 9u);
  EXPECT_EQ(saves[0].args["items"][0]["text"], "A");
  EXPECT_EQ(saves[0].args["items"][1]["text"], "b");
  EXPECT_EQ(saves[0].args["items"][4]["text"], "e");
  EXPECT_EQ(saves[1].args["key"], "dontForget");
  f.page->setOnTop(true);
  f.settle();

  // A field of the week before, left after the page moved on, saves into that week.
  f.repo->clearCalls();
  f.page->moveWeek(1);
  f.settle();
  // Back to the normal delay: nothing flushes from here on, so the timer has to write this save.
  f.page->setSaveDebounceMs(SectionSaver::kDefaultDebounceMs);
  // Names the week of 23 March while the page shows 30 March. The list has to start from that
  // week's own rows, A, b and e as written above; starting from the shown week would erase A and
  // e.
  f.page->saveItemText(QStringLiteral("2026-03-23"), QStringLiteral("weeklyMeeting"), 1, QStringLiteral("B"));
  ASSERT_TRUE(spinUntil([&] { return f.repo->callCount(QStringLiteral("saveWeeklyTemplateSection")) == 1; }));
  saves = f.callsOf(QStringLiteral("saveWeeklyTemplateSection"));
  EXPECT_EQ(saves[0].args["weekStart"], "2026-03-23");
  EXPECT_EQ(saves[0].args["items"][0]["text"], "A");
  EXPECT_EQ(saves[0].args["items"][1]["text"], "B");
  EXPECT_EQ(saves[0].args["items"][4]["text"], "e");
}

TEST(WeeklyPageState, LeavingThePageWritesWhatWaits) {
  WeeklyFixture f(kWednesday);
  f.page->setSaveDebounceMs(kSavesWaitAnHour);
  f.page->saveItemText(QStringLiteral("2026-03-23"), QStringLiteral("day_3_todo"), 2, QStringLiteral("call"));
  // Destroying the page must hand over the waiting list, since the timer is an hour away. The
  // harness and the repository live on in the fixture, so the write still has somewhere to go.
  f.page.reset();
  ASSERT_TRUE(spinUntil([&] { return f.repo->callCount(QStringLiteral("saveWeeklyTemplateSection")) == 1; }));
  EXPECT_EQ(f.callsOf(QStringLiteral("saveWeeklyTemplateSection"))[0].args["items"][2]["text"], "call");
}

TEST(WeeklyPageState, RenamingAHabitWritesTheCycleListAndTheWeeksRow) {
  const QDate start(2026, 1, 5);
  const int index = PlannerDateUtils::cycleIndexForStart(start);
  struct Case {
    const char* name;
    Json habits;
    int row;
    int rows;
  } cases[] = {
      {"three habits",
       Json::array({Json{{"id", "[#0000a]"}, {"text", "Run"}}, Json{{"id", "[#0000b]"}, {"text", "Read"}},
                    Json{{"id", "[#0000c]"}, {"text", ""}}}),
       0, 3},
      {"a cycle without habits", Json::array(), 1, 5},
  };
  for (const Case& c : cases) {
    WeeklyFixture f(kWednesday, {}, 1280,
                    [&](FakePlannerRepository& r) { r.putCycle(cycleOf(index, start, c.habits)); });
    ASSERT_TRUE(spinUntil([&] { return !f.page->currentCycleId().isEmpty(); })) << c.name;
    SectionItemListModel* rows = f.page->section(QStringLiteral("checkHabit"));
    ASSERT_EQ(rows->rowCount(), c.rows) << c.name;
    if (c.rows == 3) EXPECT_EQ(rows->at(1).text, QStringLiteral("Read"));
    f.page->saveHabitText(QStringLiteral("2026-03-23"), c.row, QStringLiteral("Swim"));
    // Read at once: the cycle's list is written without the delay, unlike the week's rows further
    // down, which go through the waiting saves.
    const auto cycleSaves = f.callsOf(QStringLiteral("saveCycleHabitItems"));
    ASSERT_EQ(cycleSaves.size(), 1) << c.name;
    const Json list = cycleSaves[0].args["items"];
    // A list of three is filled up to five: the renamed habit keeps its id, its neighbour is
    // untouched, and the added ones have an id and an empty text.
    ASSERT_EQ(list.size(), 5u) << c.name;
    EXPECT_EQ(list[size_t(c.row)]["text"], "Swim");
    if (c.rows == 3) {
      EXPECT_EQ(list[0]["id"], "[#0000a]");
      EXPECT_EQ(list[1], c.habits[1]);
      EXPECT_EQ(list[3]["text"], "");
    }
    for (const Json& h : list) EXPECT_TRUE(h.contains("id"));
    ASSERT_TRUE(spinUntil([&] { return f.repo->callCount(QStringLiteral("saveWeeklyTemplateSection")) == 1; }));
    const Json week = f.callsOf(QStringLiteral("saveWeeklyTemplateSection"))[0].args["items"];
    // The week's list has as many rows as were shown at the moment of the rename, three or five,
    // even though the cycle's saved list already has five.
    EXPECT_EQ(week.size(), size_t(c.rows)) << c.name;
    EXPECT_EQ(week[size_t(c.row)]["text"], "Swim");
    // From then on the rows follow the cycle's five habits.
    ASSERT_TRUE(spinUntil([&] { return rows->rowCount() == 5; })) << c.name;
    EXPECT_EQ(rows->at(c.row).text, QStringLiteral("Swim"));
  }
}

TEST(WeeklyPageState, FailuresAreLoggedAndTheDefaultsStay) {
  // Declared before the fixture, because the settings and cycle failures happen while the page
  // starts inside the fixture's constructor.
  LogCapture log;
  auto seed = [](FakePlannerRepository& r) {
    r.failNext(QStringLiteral("getUserSettings"), std::make_exception_ptr(std::runtime_error("disk gone")));
    r.failNext(QStringLiteral("ensureCycleExists"), std::make_exception_ptr(std::runtime_error("locked")));
    r.failNext(QStringLiteral("saveWeeklyTemplateSection"), std::make_exception_ptr(std::runtime_error("full")));
  };
  WeeklyFixture f(kWednesday, {}, 1280, seed);
  f.page->saveItemText(QStringLiteral("2026-03-23"), QStringLiteral("studyBook"), 0, QStringLiteral("x"));
  // The failing call is counted too; the short spin after it gives the error time to reach the
  // log.
  ASSERT_TRUE(spinUntil([&] { return f.repo->callCount(QStringLiteral("saveWeeklyTemplateSection")) == 1; }));
  spinUntil([] { return false; }, 20);
  EXPECT_EQ(f.page->visibleStartHour(), 5);
  EXPECT_TRUE(log.lines().contains(QStringLiteral("Error loading preferences: disk gone")));
  EXPECT_TRUE(log.lines().contains(QStringLiteral("WeeklyPage: ensureCycleExists failed: locked")));
  EXPECT_TRUE(log.lines().contains(QStringLiteral("WeeklyPage: saveWeeklyTemplateSection failed for studyBook: full")));
  EXPECT_FALSE(f.page->hasError());
}

}  // namespace
}  // namespace tarvo
