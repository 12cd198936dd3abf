/*
 * Exercises the daily page's state object without a user interface, against an in-memory planner
 * repository and a clock fixed by the test. A test seeds the repository, opens the page on a date,
 * edits through the page, and then checks the list models or the arguments of the recorded
 * repository calls. Edits name the day they belong to by its label, so saves that wait for a
 * debounce can be followed to the right week and key even after the page has moved on. Because
 * reads, deliveries and writes are asynchronous, tests spin the event loop until a condition holds
 * before they compare. A few plain tests cover the date, visible-hour and text take-over functions
 * with tables of cases.
 */
#include "features/daily/presentation/daily_page_state.h"

#include "core/composition/planner_repository_provider.h"
#include "core/locale/locale_provider.h"
#include "core/widgets/message_bar.h"
#include "data/utils/planner_date_utils.h"
#include "platform/log.h"
#include "support/async.h"
#include "support/fake_planner_repository.h"
#include "support/log_capture.h"
#include "support/qt_printers.h"
#include "support/screen_harness.h"

#include "../../core/utils/block_fixtures.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QSignalSpy>

#include <memory>
#include <optional>

namespace tarvo {
namespace {

using testing::FakePlannerRepository;

// Builds a stored cycle of thirteen weeks. The end date is the last day itself, hence 90 and not
// 91: a start on Monday 2026-01-05 ends on Sunday 2026-04-05, and the next cycle can begin on the
// 6th.
PlannerCycle cycleOf(int index, QDate start, Json habits = Json::array()) {
  PlannerCycle c;
  c.id = QStringLiteral("cycle_%1").arg(index);
  c.cycleIndex = index;
  c.startDate = start.startOfDay();
  c.endDate = start.addDays(90).startOfDay();
  c.habitItems = std::move(habits);
  return c;
}

// Ids are numbered by position from 1, and an empty name uses up a number too, so the second habit
// is "[#00002]" whatever the names are. Tests rely on this to check that a rename keeps the id.
Json habitsNamed(const QStringList& names) {
  Json list = Json::array();
  int n = 0;
  for (const QString& name : names)
    list.push_back(Json{{"id", QStringLiteral("[#0000%1]").arg(++n).toStdString()}, {"text", name.toStdString()}});
  return list;
}

class DailyPageStateTest : public ::testing::Test {
 public:
  // Opens the page on `shown` (a route date), with the clock standing on `today`.
  void open(QDate shown, std::optional<QDate> today = std::nullopt, int refreshMs = DailyPageState::kRefreshIntervalMs,
            QString locale = QStringLiteral("en")) {
    // The override reads the `repo` member when the provider is evaluated, not when the harness is
    // built. A test that assigns a new fake therefore has to open the page again or invalidate the
    // provider before the new one is used. The clock stands at 09:00 on `today`, or on the shown
    // day if none is given.
    harness = std::make_unique<testing::ScreenHarness>(
        nullptr,
        std::vector<ProviderOverride>{plannerRepositoryProvider.overrideWith(
            [this](Ref&) -> std::shared_ptr<PlannerRepositoryInterface> { return repo; })},
        QDateTime(today.value_or(shown), QTime(9, 0)));
    // The locale is awaited before the page exists, so the first texts the page builds are already
    // in that language and tests can compare them literally.
    testing::await(harness->container().notifier(localeProvider)->setLocale(locale));
    page = std::make_unique<DailyPageState>(nullptr, refreshMs);
    page->setRouteDate(QVariant(shown.startOfDay()));
    page->start(harness->containerPointer());
    // Waits for both the route date to be taken over and the settings to be requested. A failed
    // assertion in this helper returns from open() alone; the calling test body carries on.
    ASSERT_TRUE(
        testing::spinUntil([&] { return page->selectedDate() == shown && repo->callCount("getUserSettings") > 0; }));
    settle();
  }
  // Lets the queued deliveries run.
  void settle() {
    // One delivered event may queue another, so a single pass is not enough. The rounds do not
    // wait for time to pass, which means a running debounce is not sat out here; use waitForWrites
    // for that.
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  }
  // The label that edits carry to say which day they belong to. It changes with the shown day, so
  // a test that edits an earlier day has to store it before moving.
  QString day() const { return page->dateLabel(); }
  QList<FakePlannerRepository::Call> callsOf(const QString& operation) const {
    QList<FakePlannerRepository::Call> out;
    for (const auto& c : repo->calls()) {
      if (c.operation == operation) out << c;
    }
    return out;
  }
  // The items of the last section write of `key`.
  Json lastSection(const QString& key) const {
    // Later calls overwrite earlier ones, so the newest write wins. Only the key is compared, not
    // the week, and the result is a null Json if the section was not written.
    Json last;
    for (const auto& c : callsOf(QStringLiteral("saveWeeklyTemplateSection"))) {
      if (c.args["key"] == key.toStdString()) last = c.args["items"];
    }
    return last;
  }
  // `count` is a running total for the current fake, not the number of new calls: after two
  // writes, waiting for a third means passing 3. More calls than asked for also satisfy it, so
  // tests that need an exact number compare callCount afterwards.
  bool waitForWrites(const QString& operation, int count) {
    return testing::spinUntil([&] { return repo->callCount(operation) >= count; });
  }
  // Appends the row's empty flag to its text, which tells a placeholder apart from a stored text
  // with the same wording. An important action without text comes out as just " (empty)".
  QStringList priorityTexts() const {
    QStringList out;
    for (int i = 0; i < page->priorities()->rowCount(); ++i) {
      const QVariantMap row = page->priorities()->get(i);
      out << row["text"].toString() + (row["empty"].toBool() ? QStringLiteral(" (empty)") : QString());
    }
    return out;
  }
  QStringList badges() const {
    QStringList out;
    for (int i = 0; i < page->actions()->rowCount(); ++i) out << page->actions()->get(i)["badge"].toString();
    return out;
  }
  QStringList habitTexts() const {
    QStringList out;
    for (int i = 0; i < page->habits()->rowCount(); ++i) out << page->habits()->get(i)["text"].toString();
    return out;
  }

  // Shared ownership lets a test hold on to the old fake after replacing this one and still
  // inspect what was written to it.
  std::shared_ptr<FakePlannerRepository> repo = std::make_shared<FakePlannerRepository>();
  std::unique_ptr<testing::ScreenHarness> harness;
  // Declared last so that it is destroyed first: a page writes its waiting saves when it goes
  // away, and needs the harness and the repository to be alive for that.
  std::unique_ptr<DailyPageState> page;
};

// ---- shown day, week and cycle ----

TEST(DailyCalendarTest, CycleStartsAndIndicesAroundNewYearAndInApril) {
  struct Case {
    QDate day;
    QDate cycleStart;
    int index;
  };
  // The starts follow from whole weeks: 2026-01-05 plus 13 weeks is 2026-04-06, so 5 April is
  // still in cycle 1. Likewise 2025-10-06 plus 12 weeks is 2025-12-29, the week that holds both of
  // the first two days.
  const Case cases[] = {
      {QDate(2025, 12, 31), QDate(2025, 10, 6), 4},  // the thirteenth week of the year's fourth cycle
      {QDate(2026, 1, 2), QDate(2025, 12, 29), 5},   // same week, but the new year counts it as week 0
      {QDate(2026, 1, 5), QDate(2026, 1, 5), 1},
      {QDate(2026, 4, 5), QDate(2026, 1, 5), 1},   // Sunday: last day of the first cycle
      {QDate(2026, 4, 6), QDate(2026, 4, 6), 2},   // Monday: the next cycle begins
      {QDate(2026, 3, 29), QDate(2026, 1, 5), 1},  // the clock change in Berlin
  };
  for (const Case& c : cases) {
    EXPECT_EQ(dailyCycleStart(c.day), c.cycleStart) << c.day.toString(Qt::ISODate).toStdString();
    // The index is derived from the cycle start and not from the day. That is why 31 December and
    // 2 January, days of one week, give 4 and 5: their starts differ.
    EXPECT_EQ(PlannerDateUtils::cycleIndexForStart(dailyCycleStart(c.day)), c.index)
        << c.day.toString(Qt::ISODate).toStdString();
  }
  // Weeks begin on Monday. A Sunday goes back six days, here from the day of the clock change, and
  // a Monday is its own week start.
  EXPECT_EQ(dailyWeekStart(QDate(2026, 3, 29)), QDate(2026, 3, 23));
  EXPECT_EQ(dailyWeekStart(QDate(2026, 3, 30)), QDate(2026, 3, 30));
}

TEST_F(DailyPageStateTest, TitleAndLeadingAreaFollowTheRoute) {
  open(QDate(2026, 1, 5));
  EXPECT_EQ(page->title(), QStringLiteral("Daily Planner · 2026-01-05"));
  EXPECT_FALSE(page->backArrow());
  // The arrow depends on where the page was opened from: without a source there is none, while
  // both of these sources bring it up.
  for (const QString& source : {QStringLiteral("weekly"), QStringLiteral("search")}) {
    page->setSource(source);
    EXPECT_TRUE(page->backArrow()) << source.toStdString();
  }
}

TEST_F(DailyPageStateTest, OneTemplateWatchPerWeekAndOneBlockWatchPerDay) {
  open(QDate(2026, 3, 28));  // a Saturday
  auto templateWatches = [&] {
    QStringList weeks;
    for (const auto& c : callsOf(QStringLiteral("watchWeeklyTemplate")))
      weeks << QString::fromStdString(c.args["weekStart"]);
    return weeks;
  };
  EXPECT_EQ(templateWatches(), QStringList({"2026-03-23"}));
  EXPECT_EQ(repo->callCount("watchTimeBlocksForRange"), 1);
  // The watched range starts a day before the shown one: for Saturday the 28th it runs from
  // midnight on the 27th to midnight on the 29th. The times are compared as local midnights.
  const auto firstRange = callsOf(QStringLiteral("watchTimeBlocksForRange")).first().args;
  EXPECT_EQ(QDateTime::fromString(QString::fromStdString(firstRange["start"]), Qt::ISODateWithMs).toLocalTime(),
            QDate(2026, 3, 27).startOfDay());
  EXPECT_EQ(QDateTime::fromString(QString::fromStdString(firstRange["end"]), Qt::ISODateWithMs).toLocalTime(),
            QDate(2026, 3, 29).startOfDay());

  page->nextDay();  // Sunday 29 March: same week
  settle();
  EXPECT_EQ(templateWatches(), QStringList({"2026-03-23"}));
  EXPECT_EQ(repo->callCount("watchTimeBlocksForRange"), 2);
  page->nextDay();  // Monday 30 March: a new week
  settle();
  EXPECT_EQ(templateWatches(), QStringList({"2026-03-23", "2026-03-30"}));
  EXPECT_EQ(repo->callCount("watchTimeBlocksForRange"), 3);

  // Redraws (store changes, locale, the periodic tick) open nothing new.
  repo->putWeeklyTemplate(QStringLiteral("2026-03-30"), Json{{"day_1_event", Json::array({Json{{"text", "Run"}}})}});
  testing::await(harness->container().notifier(localeProvider)->setLocale(QStringLiteral("ko")));
  settle();
  // Seeing the new text proves that the store change was delivered and drawn. Without this check
  // the unchanged watch counts below could also mean that nothing had happened yet.
  EXPECT_EQ(page->focusText(), QStringLiteral("Run"));
  EXPECT_EQ(repo->callCount("watchWeeklyTemplate"), 2);
  EXPECT_EQ(repo->callCount("watchTimeBlocksForRange"), 3);
}

TEST_F(DailyPageStateTest, EachMoveSubscribesToTheShownDaysCycleAndCreatesAMissingOne) {
  // The fake holds no cycle here, so each shown day whose cycle is missing leads to a creation. 5
  // and 6 April lie on either side of a cycle boundary, so a move of one day must ask for another
  // index and start date.
  open(QDate(2026, 4, 5));
  ASSERT_TRUE(waitForWrites(QStringLiteral("ensureCycleExists"), 1));
  EXPECT_EQ(callsOf(QStringLiteral("ensureCycleExists")).last().args,
            (Json{{"cycleIndex", 1}, {"startDate", "2026-01-05"}}));
  page->nextDay();
  ASSERT_TRUE(waitForWrites(QStringLiteral("ensureCycleExists"), 2));
  EXPECT_EQ(callsOf(QStringLiteral("ensureCycleExists")).last().args,
            (Json{{"cycleIndex", 2}, {"startDate", "2026-04-06"}}));
  EXPECT_EQ(callsOf(QStringLiteral("watchCycleByIndex")).last().args["cycleIndex"], 2);
}

TEST_F(DailyPageStateTest, StoredVisibleHoursAreAppliedClampedAndDroppedWhileADialogIsOpen) {
  struct Case {
    Json settings;
    int start;
    int end;
  };
  // Slots are quarter hours, so an hour is multiplied by four: 7 becomes 28 and 24 becomes 96. The
  // start is limited to 23 (slot 92), which leaves room for an end after it: a stored start of 40
  // gives 92 to 96. The fallback start of 20 passed below stands for 05:00.
  const Case cases[] = {
      {Json::object(), 20, 96},  // no end hour: to 24:00
      {Json{{"visibleStartHour", 7}}, 28, 96},
      {Json{{"visibleStartHour", 6}, {"visibleEndHour", 22}}, 24, 88},
      {Json{{"visibleStartHour", -3}, {"visibleEndHour", 30}}, 0, 96},  // clamped to the day
      {Json{{"visibleStartHour", 23}, {"visibleEndHour", 5}}, 92, 96},  // the end stays after the start
      {Json{{"visibleStartHour", 40}}, 92, 96},
      {Json{{"visibleStartHour", "7"}, {"visibleEndHour", 7.5}}, 20, 96},  // not integers: start kept, end 24
  };
  for (const Case& c : cases) {
    EXPECT_EQ(dailyVisibleSlots(c.settings, 20), std::make_pair(c.start, c.end)) << c.settings.dump();
  }

  // Stored before the page opens, because the page asks for the settings while it starts. Hours 7
  // and 21 then appear as slots 28 and 84.
  testing::await(repo->saveUserSettings(Json{{"visibleStartHour", 7}, {"visibleEndHour", 21}}));
  open(QDate(2026, 3, 29));
  ASSERT_TRUE(testing::spinUntil([&] { return page->visibleStartSlot() == 28; }));
  EXPECT_EQ(page->visibleEndSlot(), 84);

  // A late answer while a dialog is open is dropped.
  repo = std::make_shared<FakePlannerRepository>();
  testing::await(repo->saveUserSettings(Json{{"visibleStartHour", 9}}));
  // Built by hand instead of through open(), since the dialog has to be marked open before start()
  // sends the settings request.
  harness = std::make_unique<testing::ScreenHarness>(
      nullptr,
      std::vector<ProviderOverride>{plannerRepositoryProvider.overrideWith(
          [this](Ref&) -> std::shared_ptr<PlannerRepositoryInterface> { return repo; })},
      QDateTime(QDate(2026, 3, 29), QTime(9, 0)));
  page = std::make_unique<DailyPageState>();
  page->setDialogOpen(true);
  page->start(harness->containerPointer());
  ASSERT_TRUE(waitForWrites(QStringLiteral("getUserSettings"), 1));
  settle();
  // These are the page's own initial hours, 05:00 to 23:00. Had the answer been applied, a stored
  // start of 9 without an end would have given slots 36 and 96.
  EXPECT_EQ(page->visibleStartSlot(), 20);
  EXPECT_EQ(page->visibleEndSlot(), 92);
}

TEST_F(DailyPageStateTest, ThePeriodicRedrawWaitsForDialogsAndOnlyRunsOnToday) {
  // A 20 ms interval replaces the normal one so the periodic redraw can be observed within the
  // test.
  open(QDate(2026, 3, 29), QDate(2026, 3, 29), /*refreshMs=*/20);
  QSignalSpy redraws(page.get(), &DailyPageState::redrawn);
  ASSERT_TRUE(redraws.wait(2000));
  page->setDialogOpen(true);
  // Taken while the dialog holds redraws back, so the number cannot move between this line and the
  // change of day.
  const int before = page->redrawCount();
  page->nextDay();
  page->setDialogOpen(false);  // another day than today: still no redraw
  QSignalSpy none(page.get(), &DailyPageState::redrawn);
  // 200 ms would hold about ten intervals, so silence here means the redraw is withheld and not
  // merely late.
  EXPECT_FALSE(none.wait(200));
  EXPECT_EQ(page->redrawCount(), before);
  page->goToday();
  // wait() looks for a further emission, so the same spy that saw nothing can now confirm that the
  // redraw resumes on today.
  EXPECT_TRUE(none.wait(2000));
}

// ---- Focus, Actions and priorities ----

TEST_F(DailyPageStateTest, AnEmptyWeekShowsPlaceholdersAndTheFirstActionEditStoresSixItems) {
  open(QDate(2026, 3, 29));  // Sunday: weekday 7
  EXPECT_EQ(page->focusText(), QString());
  EXPECT_EQ(page->actions()->rowCount(), 3);
  EXPECT_EQ(priorityTexts(), QStringList({"Please set a Focus (empty)", "Please set an important Action (empty)",
                                          "Please set an important Action (empty)"}));
  page->saveText(day(), QStringLiteral("action"), 1, QStringLiteral("  Call the bank "));
  // A pending key joins the week start at midnight with the section key. The same section of two
  // different weeks can therefore wait side by side.
  EXPECT_EQ(page->pendingSectionKeys(), QStringList({"2026-03-23T00:00:00.000_day_7_todo"}));
  ASSERT_TRUE(waitForWrites(QStringLiteral("saveWeeklyTemplateSection"), 1));
  const Json empty{{"text", ""}, {"status", "none"}};
  // Three actions are shown but six are stored. Editing the second one writes the whole list, with
  // the trimmed text at index 1 and blank items in the other places.
  EXPECT_EQ(lastSection(QStringLiteral("day_7_todo")),
            Json::array({empty, Json{{"text", "Call the bank"}, {"status", "none"}}, empty, empty, empty, empty}));
  EXPECT_EQ(callsOf(QStringLiteral("saveWeeklyTemplateSection")).last().args["weekStart"], "2026-03-23");
}

TEST_F(DailyPageStateTest, PrioritiesAndBadgesComeFromTheFocusAndTheFirstTwoImportantActions) {
  struct Case {
    const char* name;
    Json focus;
    Json todos;
    QStringList badges;
    QStringList priorities;
  };
  auto item = [](const char* text, const char* status) { return Json{{"text", text}, {"status", status}}; };
  // The focus takes the first priority; the first two actions with status important or
  // important_done take the second and third, also from beyond the three visible rows. In the last
  // case the 7 is skipped, which leaves A, B, C, D, E, G, H: B is in row 1 and gets P2, while G is
  // third priority at index 5 and has no visible badge.
  const Case cases[] = {
      {"actions 1 and 3 important",
       Json::array({item("Write", "none")}),
       Json::array({item("A", "important"), item("B", "done"), item("C", "important_done")}),
       {"P2", "", "P3"},
       {"Write", "A", "C"}},
      {"only the fifth is important",
       Json::array(),
       Json::array(
           {item("A", "none"), item("B", "none"), item("C", "none"), item("D", "none"), item("E", "important")}),
       {"", "", ""},
       {"Please set a Focus (empty)", "E", "Please set an important Action (empty)"}},
      {"an important action without text",
       Json::array({item("   ", "none")}),
       Json::array({item("", "important")}),
       {"P2", "", ""},
       {"Please set a Focus (empty)", " (empty)", "Please set an important Action (empty)"}},
      {"eight stored, unknown status, odd shapes",
       Json::array({item("F", "none")}),
       Json::array({item("A", "weird"), 7, item("B", "important"), item("C", "none"), item("D", "none"),
                    item("E", "none"), item("G", "important"), item("H", "important")}),
       {"", "P2", ""},
       {"F", "B", "G"}},
  };
  open(QDate(2026, 3, 30));
  for (const Case& c : cases) {
    Json templ = Json::object();
    // 30 March is a Monday, hence day_1. Each round stores a complete template, so nothing of the
    // previous case remains.
    templ["day_1_event"] = c.focus;
    templ["day_1_todo"] = c.todos;
    repo->putWeeklyTemplate(QStringLiteral("2026-03-30"), templ);
    settle();
    EXPECT_EQ(badges(), c.badges) << c.name;
    EXPECT_EQ(priorityTexts(), c.priorities) << c.name;
  }
  // The last case: saved back with six items, statuses kept; the unknown status reads as it is.
  EXPECT_EQ(page->actionStatus(0), QStringLiteral("weird"));
  page->saveText(day(), QStringLiteral("action"), 0, QStringLiteral("A2"));
  ASSERT_TRUE(waitForWrites(QStringLiteral("saveWeeklyTemplateSection"), 1));
  const Json saved = lastSection(QStringLiteral("day_1_todo"));
  ASSERT_EQ(saved.size(), 6u);
  EXPECT_EQ(saved[0], (Json{{"text", "A2"}, {"status", "weird"}}));
  // G is the sixth item once the number among the entries is skipped, and H is cut off by the
  // limit of six. The edit of the first item leaves this one and its status untouched.
  EXPECT_EQ(saved[5], (Json{{"text", "G"}, {"status", "important"}}));
}

TEST_F(DailyPageStateTest, EditsAndStatusesOfOneDayWithinTheDebounceAreAllStored) {
  repo->putWeeklyTemplate(QStringLiteral("2026-03-30"),
                          Json{{"day_2_event", Json::array({Json{{"text", "Old"}, {"status", "important"}}})}});
  open(QDate(2026, 3, 31));  // Tuesday
  // None of these edits has reached the store when the next one comes, so each has to build on the
  // waiting list and not on the delivered template. Otherwise the last status change would wipe
  // out "First" and "Third".
  page->saveText(day(), QStringLiteral("action"), 0, QStringLiteral("First"));
  page->saveText(day(), QStringLiteral("action"), 2, QStringLiteral("Third"));
  page->setActionStatus(day(), 0, QStringLiteral("important"));
  page->setActionStatus(day(), 2, QStringLiteral("in_progress"));
  page->saveText(day(), QStringLiteral("focus"), 0, QStringLiteral("   "));  // spaces only: stored as ""
  ASSERT_TRUE(waitForWrites(QStringLiteral("saveWeeklyTemplateSection"), 2));
  settle();
  // Checked after settling, since waitForWrites would also accept more than two. Five edits end up
  // as one write for the actions and one for the focus.
  EXPECT_EQ(repo->callCount("saveWeeklyTemplateSection"), 2) << "one write per section";
  const Json todos = lastSection(QStringLiteral("day_2_todo"));
  EXPECT_EQ(todos[0], (Json{{"text", "First"}, {"status", "important"}}));
  EXPECT_EQ(todos[2], (Json{{"text", "Third"}, {"status", "in_progress"}}));
  // Clearing the focus blanks its text but keeps its stored status.
  EXPECT_EQ(lastSection(QStringLiteral("day_2_event")), Json::array({Json{{"text", ""}, {"status", "important"}}}));
  ASSERT_TRUE(testing::spinUntil([&] { return page->priorities()->get(0)["text"] == "Please set a Focus"; }));

  // Choosing the status already set writes again.
  page->setActionStatus(day(), 0, QStringLiteral("important"));
  ASSERT_TRUE(waitForWrites(QStringLiteral("saveWeeklyTemplateSection"), 3));
}

// ---- habit checks ----

TEST_F(DailyPageStateTest, HabitRowsFollowTheCyclesHabitsByPosition) {
  struct Case {
    const char* name;
    std::optional<Json> habits;  // none: no cycle stored
    QStringList rows;
  };
  // A row takes the cycle's habit name and falls back to the week's text at the same position when
  // that name is empty, so the blank second habit shows "w2". The cycle also decides the number of
  // rows; without one there are five.
  const Case cases[] = {
      {"no cycle", std::nullopt, {"w1", "w2", "", "", ""}},
      {"three habits", habitsNamed({"Read", "", "Walk"}), {"Read", "w2", "Walk"}},
      {"seven habits", habitsNamed({"a", "b", "c", "d", "e", "f", "g"}), {"a", "b", "c", "d", "e", "f", "g"}},
  };
  for (const Case& c : cases) {
    // A fresh fake per round keeps cycles and call counts of the previous case out of this one.
    repo = std::make_shared<FakePlannerRepository>();
    repo->putWeeklyTemplate(
        QStringLiteral("2026-03-30"),
        Json{{"checkHabit", Json::array({Json{{"text", "w1"}}, Json{{"text", "w2"}, {"d3", "x"}}})}});
    if (c.habits) repo->putCycle(cycleOf(1, QDate(2026, 1, 5), *c.habits));
    open(QDate(2026, 4, 1));  // Wednesday, in the cycle of 5 January
    if (!c.habits) {
      // The missing cycle is created empty: still five rows.
      ASSERT_TRUE(waitForWrites(QStringLiteral("ensureCycleExists"), 1));
    }
    EXPECT_EQ(habitTexts(), c.rows) << c.name;
    // The mark comes from "d3" in the week's second row, as 1 April is a Wednesday. It belongs to
    // the position, so it shows whichever name the cycle puts there.
    EXPECT_TRUE(page->habits()->get(1)["marked"].toBool()) << c.name;
  }
}

TEST_F(DailyPageStateTest, RenamingAHabitWritesTheWeekAfterTheDebounceAndTheCycleAtOnce) {
  repo->putCycle(cycleOf(1, QDate(2026, 1, 5), habitsNamed({"Read", "Walk", "Stretch"})));
  open(QDate(2026, 4, 1));
  ASSERT_EQ(habitTexts(), QStringList({"Read", "Walk", "Stretch"}));
  page->saveText(day(), QStringLiteral("habit"), 1, QStringLiteral(" Run "));
  ASSERT_TRUE(waitForWrites(QStringLiteral("saveCycleHabitItems"), 1));
  EXPECT_EQ(repo->callCount("saveWeeklyTemplateSection"), 0) << "the week waits for its debounce";
  const Json list = callsOf(QStringLiteral("saveCycleHabitItems")).last().args["items"];
  // The cycle list is filled up from three to five items. The renamed habit keeps its id, and the
  // two added blanks get ids that differ from each other.
  ASSERT_EQ(list.size(), 5u);
  EXPECT_EQ(list[1], (Json{{"id", "[#00002]"}, {"text", "Run"}}));
  EXPECT_EQ(list[3]["text"], "");
  EXPECT_NE(list[3]["id"], list[4]["id"]);
  ASSERT_TRUE(waitForWrites(QStringLiteral("saveWeeklyTemplateSection"), 1));
  const Json rows = lastSection(QStringLiteral("checkHabit"));
  // The week gets a row for each of the three shown habits and no filler. It had no rows before,
  // so the names of the untouched habits are written along with the new one.
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[1]["text"], "Run");
  EXPECT_EQ(rows[0]["text"], "Read") << "the names shown are the names stored";
}

TEST_F(DailyPageStateTest, ACycleOfAnotherYearWithTheSameNumberCountsAsNoCycle) {
  // Cycle 1 of 2025 is stored under the number 2026's first cycle also has.
  repo->putCycle(cycleOf(1, QDate(2024, 12, 30), habitsNamed({"Old habit"})));
  repo->putWeeklyTemplate(QStringLiteral("2026-03-30"), Json::object());
  open(QDate(2026, 4, 1));
  // Number 1 alone does not identify a cycle, its start has to fit too: the shown day needs
  // 2026-01-05, while the stored one began on 2024-12-30.
  EXPECT_FALSE(page->currentCycle().has_value());
  EXPECT_EQ(page->habits()->rowCount(), 5);
  page->saveText(day(), QStringLiteral("habit"), 0, QStringLiteral("New"));
  ASSERT_TRUE(waitForWrites(QStringLiteral("saveWeeklyTemplateSection"), 1));
  // Writing the cycle's list here would put the new name into the habits of the other year.
  EXPECT_EQ(repo->callCount("saveCycleHabitItems"), 0) << "only the week is renamed";
}

TEST_F(DailyPageStateTest, MarksGoUnderTheWeekdayAndTwoMarksWithinTheDebounceAreBothStored) {
  repo->putWeeklyTemplate(QStringLiteral("2026-03-30"),
                          Json{{"checkHabit", Json::array({Json{{"text", "a"}, {"status", "done"}, {"d3", "x"}}})}});
  open(QDate(2026, 4, 1));  // Wednesday: d3
  ASSERT_TRUE(page->habits()->get(0)["marked"].toBool());
  page->toggleHabit(day(), 0);  // drawn marked: unmarks
  // Row 2 is not stored yet, and the unmark above is still waiting. This toggle has to extend the
  // waiting rows, not start again from the stored single row.
  page->toggleHabit(day(), 2);
  EXPECT_FALSE(page->habits()->get(2)["marked"].toBool()) << "the mark shows once the week is delivered";
  ASSERT_TRUE(waitForWrites(QStringLiteral("saveWeeklyTemplateSection"), 1));
  const Json rows = lastSection(QStringLiteral("checkHabit"));
  ASSERT_EQ(rows.size(), 5u);
  // Unmarking sets the weekday's entry to an empty string and does not remove it. Text and status
  // of the row stay as they were.
  EXPECT_EQ(rows[0], (Json{{"text", "a"}, {"status", "done"}, {"d3", ""}}));
  EXPECT_EQ(rows[2], (Json{{"text", ""}, {"status", "none"}, {"d3", "x"}}));
  ASSERT_TRUE(testing::spinUntil([&] { return page->habits()->get(2)["marked"].toBool(); }));
}

// ---- reflections ----

TEST_F(DailyPageStateTest, ReflectionsAreSavedTrimmedPerFieldAfterTheirDebounce) {
  repo->putWeeklyTemplate(QStringLiteral("2026-03-23"),
                          Json{{"day_7_reflection_growth", "kept"}, {"day_7_reflection_thanks", "old"}});
  open(QDate(2026, 3, 29));
  ASSERT_EQ(page->reflections()->rowCount(), 6);
  EXPECT_EQ(page->reflections()->get(1)["label"], "Today's Thanks Note");
  EXPECT_EQ(page->reflections()->get(3)["epigraph"], "Quod hodie malum sanasti?");
  EXPECT_EQ(page->reflections()->get(5)["text"], "kept");
  EXPECT_TRUE(page->reflections()->get(5)["deep"].toBool());
  // Stored text in a deep field, here "kept", does not unfold the deep part by itself.
  EXPECT_FALSE(page->showDeepReflection());

  page->editReflection(day(), QStringLiteral("thanks"), QStringLiteral("Tea"));
  page->editReflection(day(), QStringLiteral("thanks"), QStringLiteral("Tea with a friend "));
  page->editReflection(day(), QStringLiteral("wins"), QStringLiteral("Ran"));
  // A field name the page does not know is dropped without a write, so the count below stays at
  // two.
  page->editReflection(day(), QStringLiteral("nobody"), QStringLiteral("ignored"));
  ASSERT_TRUE(waitForWrites(QStringLiteral("saveWeeklyTemplateField"), 2));
  settle();
  const auto writes = callsOf(QStringLiteral("saveWeeklyTemplateField"));
  // The two edits of "thanks" merge into one write with the later text, trimmed, while "wins" is
  // written separately under its own key.
  ASSERT_EQ(writes.size(), 2);
  EXPECT_EQ(writes[0].args,
            (Json{{"weekStart", "2026-03-23"}, {"key", "day_7_reflection_thanks"}, {"value", "Tea with a friend"}}));
  EXPECT_EQ(writes[1].args["key"], "day_7_reflection_wins");
}

TEST(DailyReflectionFieldTest, OutsideTextIsTakenOnlyWhileTheFieldIsNotInUse) {
  struct Case {
    const char* name;
    QString previous, next;
    bool focus, composing;
    QString field;
    int caret;
    bool apply;
    int newCaret;
  };
  // Text from outside is taken when it has changed, differs from what the field shows, and the
  // field has neither focus nor an open composition. In the first case the field differs but
  // nothing new came from outside, so the typed text stays. The caret is limited to the new
  // length: 9 becomes 2 for "re", and -1 becomes 6 for "remote".
  const Case cases[] = {
      {"same initial text", "a", "a", false, false, "typed", 2, false, 0},
      {"field has focus", "a", "b", true, false, "typed", 2, false, 0},
      {"input method composing", "a", "b", false, true, "typed", 2, false, 0},
      {"field already shows it", "a", "b", false, false, "b", 1, false, 0},
      {"taken, caret kept", "a", "remote", false, false, "typed", 3, true, 3},
      {"taken, caret clamped", "a", "re", false, false, "typed text", 9, true, 2},
      {"taken, no selection: caret at the end", "a", "remote", false, false, "typed", -1, true, 6},
  };
  for (const Case& c : cases) {
    const ReflectionTakeOver r = reflectionOutsideText(c.previous, c.next, c.focus, c.composing, c.field, c.caret);
    EXPECT_EQ(r.apply, c.apply) << c.name;
    // Text and caret matter only when the text is taken; the zero in the other rows is a filler
    // and is not compared.
    if (c.apply) {
      EXPECT_EQ(r.text, c.next) << c.name;
      EXPECT_EQ(r.caret, c.newCaret) << c.name;
    }
  }
}

// ---- flushes and lifecycle ----

TEST_F(DailyPageStateTest, MovingToAnotherDayWritesDraftsAndWaitingSavesForTheDayTheyWereTypedOn) {
  open(QDate(2026, 3, 29));  // Sunday
  const QString sunday = day();
  // A draft is text still in its field and not yet queued for saving. Leaving the day has to turn
  // it into a save of that day.
  page->keepDraft(sunday, QStringLiteral("focus"), 0, QStringLiteral("Sunday focus "));
  page->editReflection(sunday, QStringLiteral("affirmation"), QStringLiteral("calm"));
  page->toggleHabit(sunday, 0);
  EXPECT_EQ(page->draftCount(), 1);
  page->nextDay();  // Monday, another week
  EXPECT_EQ(page->draftCount(), 0);
  // Checked without waiting: the waiting saves are already started when nextDay() returns, not
  // left to their timers.
  EXPECT_TRUE(page->pendingSectionKeys().isEmpty());
  EXPECT_TRUE(page->pendingReflectionKeys().isEmpty());
  ASSERT_TRUE(waitForWrites(QStringLiteral("saveWeeklyTemplateField"), 1));
  // Sections were started before reflections, in the order first stored.
  QStringList order;
  for (const auto& c : repo->calls()) {
    if (c.operation.startsWith(QStringLiteral("saveWeeklyTemplate"))) {
      order << QString::fromStdString(c.args["weekStart"]) + QLatin1Char(' ') + QString::fromStdString(c.args["key"]);
    }
  }
  // The habit section comes first although the focus was typed earlier: the toggle was queued at
  // once, while the draft became a waiting save only on leaving the day. The reflection is last,
  // so waiting for it above covers all three.
  EXPECT_EQ(order, QStringList(
                       {"2026-03-23 checkHabit", "2026-03-23 day_7_event", "2026-03-23 day_7_reflection_affirmation"}));
  EXPECT_EQ(lastSection(QStringLiteral("day_7_event")),
            Json::array({Json{{"text", "Sunday focus"}, {"status", "none"}}}));

  // A field of Sunday that goes away late and saves once more still writes Sunday, not the shown Monday.
  page->saveText(sunday, QStringLiteral("focus"), 0, QStringLiteral("Sunday focus"));
  // The third section write, after the habits and the focus of the flush.
  ASSERT_TRUE(testing::spinUntil([&] { return repo->callCount("saveWeeklyTemplateSection") == 3; }));
  EXPECT_EQ(callsOf(QStringLiteral("saveWeeklyTemplateSection")).last().args["key"], "day_7_event");
  EXPECT_EQ(callsOf(QStringLiteral("saveWeeklyTemplateSection")).last().args["weekStart"], "2026-03-23");
}

TEST_F(DailyPageStateTest, TheApplicationGoingToTheBackgroundOrThePageGoingAwayWritesEverythingAtOnce) {
  struct Case {
    const char* name;
    std::function<void(DailyPageStateTest&)> leave;
  };
  const Case cases[] = {
      {"application inactive",
       [](DailyPageStateTest&) { emit qGuiApp->applicationStateChanged(Qt::ApplicationInactive); }},
      {"application hidden", [](DailyPageStateTest&) { emit qGuiApp->applicationStateChanged(Qt::ApplicationHidden); }},
      {"page covered", [](DailyPageStateTest& t) { t.page->setOnTop(false); }},
      {"page disposed", [](DailyPageStateTest& t) { t.page.reset(); }},
  };
  for (const Case& c : cases) {
    repo = std::make_shared<FakePlannerRepository>();
    open(QDate(2026, 3, 29));
    page->keepDraft(day(), QStringLiteral("action"), 0, QStringLiteral("typed"));
    page->editReflection(day(), QStringLiteral("next"), QStringLiteral("rest"));
    c.leave(*this);
    // Written at once: well before a debounce could have fired.
    ASSERT_TRUE(testing::spinUntil(
        [&] {
          // Demands exactly one write of each kind: the draft ends up as a section write and the
          // reflection as a field write, each without a duplicate.
          return repo->callCount("saveWeeklyTemplateSection") == 1 && repo->callCount("saveWeeklyTemplateField") == 1;
        },
        400))
        << c.name;
    page.reset();
  }
}

TEST_F(DailyPageStateTest, AWriteThatFailsStaysPendingShowsTheMessageAndIsWrittenByTheNextFlush) {
  QStringList log;
  // The sink writes into a local list, so the previous one has to be put back before the test
  // ends.
  const LogSink previous = setLogSink([&](const QString& line) { log << line; });
  open(QDate(2026, 3, 29));
  // The prepared error hits one call of the named operation. The flush further down therefore
  // succeeds without any further setup.
  repo->failNext(QStringLiteral("saveWeeklyTemplateSection"), std::make_exception_ptr(std::runtime_error("disk full")));
  repo->failNext(QStringLiteral("saveWeeklyTemplateField"), std::make_exception_ptr(std::runtime_error("disk full")));
  page->saveText(day(), QStringLiteral("focus"), 0, QStringLiteral("Keep me"));
  page->editReflection(day(), QStringLiteral("wins"), QStringLiteral("A win"));
  const auto bar = harness->container().read(messageBarProvider);
  ASSERT_TRUE(testing::spinUntil([&] {
    return repo->callCount("saveWeeklyTemplateSection") == 1 && repo->callCount("saveWeeklyTemplateField") == 1 &&
           bar->queuedCount() == 1;
  }));
  // Both entries stay in the waiting lists after the failure, so the typed text is not lost and no
  // new edit is needed to write it again.
  EXPECT_EQ(page->pendingSectionKeys(), QStringList({"2026-03-23T00:00:00.000_day_7_event"}));
  EXPECT_EQ(page->pendingReflectionKeys(), QStringList({"2026-03-23T00:00:00.000_day_7_reflection_wins"}));
  ASSERT_TRUE(bar->current().has_value());
  EXPECT_EQ(bar->current()->text, QStringLiteral("Save failed. Please try again."));
  EXPECT_EQ(bar->current()->durationMs, 6000);
  EXPECT_TRUE(
      log.contains(QStringLiteral("DailyPage: _saveReflectionField failed for day_7_reflection_wins: disk full")))
      << log.join('\n').toStdString();

  testing::await(page->flushPendingSaves());
  EXPECT_EQ(lastSection(QStringLiteral("day_7_event")), Json::array({Json{{"text", "Keep me"}, {"status", "none"}}}));
  EXPECT_EQ(callsOf(QStringLiteral("saveWeeklyTemplateField")).last().args["value"], "A win");
  EXPECT_TRUE(page->pendingSectionKeys().isEmpty());

  // A flush that fails logs its own line.
  repo->failNext(QStringLiteral("saveWeeklyTemplateField"), std::make_exception_ptr(std::runtime_error("locked")));
  page->editReflection(day(), QStringLiteral("wins"), QStringLiteral("Again"));
  testing::await(page->flushPendingSaves());
  EXPECT_TRUE(log.contains(QStringLiteral("DailyPage: flush saveWeeklyTemplateField failed: locked")));
  setLogSink(previous);
}

TEST_F(DailyPageStateTest, WritesAtDisposalGoToTheRepositoryCurrentWhenTheyWereQueued) {
  open(QDate(2026, 3, 29));
  page->editReflection(day(), QStringLiteral("thanks"), QStringLiteral("for the first user"));
  const auto first = repo;
  // The stack is rebuilt for another user before the page goes away.
  repo = std::make_shared<FakePlannerRepository>();
  // Makes the provider evaluate its override again, which now returns the second fake. The edit
  // above was queued while the first one was current.
  harness->container().invalidate(plannerRepositoryProvider);
  page.reset();
  ASSERT_TRUE(testing::spinUntil([&] { return first->callCount("saveWeeklyTemplateField") == 1; }));
  // The text of the first user must not end up in the data of the second, even though the write
  // starts after the switch.
  EXPECT_EQ(repo->callCount("saveWeeklyTemplateField"), 0);
}

// ---- sleep figures and the day grid ----

TEST_F(DailyPageStateTest, SleepFiguresAreReadInOrderAndFeedTheChipTheChartAndBothOverlays) {
  const QDate shown(2026, 3, 29);
  // Covers eight days: the seven of the chart, 23 to 29 March, and the day after, which the
  // carry-over needs. The shown day gets 7.5 hours, so that the half-hour nap brings it level with
  // the others.
  for (int i = -6; i <= 1; ++i) testing::await(repo->setSleepHoursForDay(shown.addDays(i), i == 0 ? 7.5 : 8));
  repo->putBlock(testing::makeBlock("work", testing::at(shown, 7), testing::at(shown, 8)));
  repo->putBlock(testing::makeBlock("tomorrow", testing::at(shown.addDays(1), 6), testing::at(shown.addDays(1), 7)));
  repo->putBlock(testing::makeBlock("nap", testing::at(shown, 14), testing::at(shown, 14, 30), "sleep", "Nap"));
  // Clears the calls made by the setup, so the order compared below holds the page's own reads.
  repo->clearCalls();
  open(shown);
  page->setGridWidth(400);
  // This value comes from the last of the four reads, so once it is there the other figures can be
  // compared too.
  ASSERT_TRUE(testing::spinUntil([&] { return page->nextDayFirstBlockStart().has_value(); }));

  QStringList reads;
  for (const auto& c : repo->calls()) {
    if (c.operation.startsWith("getSleep") || c.operation.startsWith("getTimeBlocks"))
      reads << c.operation + " " + QString::fromStdString(c.args.dump());
  }
  // The expected third entry is built from the recorded call itself, so for that read the position
  // is checked and not its range.
  EXPECT_EQ(reads, QStringList({R"(getSleepHoursForRange {"start":"2026-03-29","end":"2026-03-31"})",
                                R"(getSleepHoursForRange {"start":"2026-03-23","end":"2026-03-30"})",
                                "getTimeBlocksForRange " +
                                    QString::fromStdString(callsOf("getTimeBlocksForRange")[0].args.dump()),
                                R"(getTimeBlocksForDay {"day":"2026-03-30"})"}));
  EXPECT_EQ(page->sleepChipText(), "7.5h");
  EXPECT_EQ(page->sevenDayValues(), QList<double>({8, 8, 8, 8, 8, 8, 8}));  // 7.5 h plus the half-hour nap
  EXPECT_EQ(page->averageText(), "8.0h");
  EXPECT_DOUBLE_EQ(page->ringProgress(), 1);
  EXPECT_EQ(page->chartLabels().last(), "3/29\nToday");
  EXPECT_EQ(page->nightText(), "7.5h");
  EXPECT_EQ(page->napText(), "0.5h");
  EXPECT_EQ(page->totalText(), "8.0h");
  EXPECT_TRUE(page->showNap());
  EXPECT_EQ(*page->nextDayFirstBlockStart(), testing::at(shown.addDays(1), 6));
  // Lead-in from 23:30 the night before (cut at the visible start) to 07:00, carry-over from 22:00 to
  // midnight (no end hour is stored, so the grid runs to 24:00).
  const TimeGridLayout& layout = page->grid()->layout();
  // A slot is 13 high and the grid starts at slot 20, 05:00. The lead-in ends at the first block,
  // 07:00, which leaves 8 visible slots. For the carry-over, the next day's 8 hours end at its
  // first block at 06:00 and so begin at 22:00, slot 88; from there to 24:00 are again 8 slots.
  ASSERT_EQ(layout.overlays.size(), 2);
  EXPECT_DOUBLE_EQ(layout.overlays[0].y, 0);
  EXPECT_DOUBLE_EQ(layout.overlays[0].height, 8 * 13.0);
  EXPECT_DOUBLE_EQ(layout.overlays[1].y, (88 - 20) * 13.0);
  EXPECT_DOUBLE_EQ(layout.overlays[1].height, 8 * 13.0);
  EXPECT_DOUBLE_EQ(layout.overlays[0].width, 400 - 30);
  // The grid shows the day's blocks (not the next day's) with the day's geometry.
  EXPECT_EQ(page->grid()->rowCount(), 2);
}

TEST_F(DailyPageStateTest, AFailedSleepReadIsLoggedAndKeepsTheFiguresShown) {
  const QDate shown(2026, 3, 29);
  testing::await(repo->setSleepHoursForDay(shown, 6));
  open(shown);
  ASSERT_TRUE(testing::spinUntil([&] { return page->sleepChipText() == "6h"; }));
  testing::LogCapture log;
  // Fails the third read, after the sleep hours have already been read. The figures shown must
  // still not change in part.
  repo->failNext("getTimeBlocksForRange", std::make_exception_ptr(std::runtime_error("disk gone")));
  testing::await(repo->setSleepHoursForDay(shown, 9));
  page->nextDay();
  ASSERT_TRUE(testing::spinUntil([&] { return !log.linesStartingWith("Error loading sleep data: ").isEmpty(); }));
  EXPECT_EQ(log.linesStartingWith("Error loading sleep data: ").first(), "Error loading sleep data: disk gone");
  settle();
  // The next day has no stored hours and would show a dash, so the old "6h" means that nothing of
  // the failed load was applied.
  EXPECT_EQ(page->sleepChipText(), "6h");
  // The next load applies what it reads.
  page->previousDay();
  ASSERT_TRUE(testing::spinUntil([&] { return page->sleepChipText() == "9h"; }));
}

TEST_F(DailyPageStateTest, WithoutStoredHoursTheChipShowsADashAndTheChartStillHasSevenDays) {
  open(QDate(2026, 10, 25));
  ASSERT_TRUE(testing::spinUntil([&] { return page->sevenDayValues().size() == 7; }));
  EXPECT_EQ(page->sleepChipText(), "-");
  EXPECT_EQ(page->sevenDayValues(), QList<double>(7, 0.0));
  EXPECT_EQ(page->bedtime(), "23:00");
  EXPECT_EQ(page->wakeTime(), "07:00");
  // Bedtime 23:00 on the evening of the fall-back night in Berlin: the wall clock gives 8 hours, the
  // elapsed time is what the monitor counts.
  const double elapsed = testing::at(QDate(2026, 10, 24), 23).secsTo(testing::at(QDate(2026, 10, 25), 7)) / 3600.0;
  // The expected text is computed because it depends on the time zone of the machine: 23:00 to
  // 07:00 lasts 9.0 hours in Berlin on that night, and 8.0 where the clock does not change.
  EXPECT_EQ(page->nightText(), QString::number(elapsed, 'f', 1) + "h");
}

}  // namespace
}  // namespace tarvo
