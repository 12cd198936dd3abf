// The day grid's geometry (the shared time grid with the day's constants), its badges and sleep overlays,
// the sleep monitor's figures and the seven-day chart's geometry.
#include "core/utils/managed_sleep_rules.h"
#include "core/widgets/sleep_hours_editor_model.h"
#include "data/utils/planner_date_utils.h"
#include "features/daily/application/daily_sleep_rules.h"
#include "features/daily/presentation/daily_page_state.h"
#include "features/daily/presentation/sleep_chart_item.h"
#include "features/weekly/domain/weekly_grid_rules.h"

#include "../../core/utils/block_fixtures.h"
#include "support/qt_printers.h"

#include <gtest/gtest.h>

namespace tarvo {
namespace {

using testing::at;
using testing::makeBlock;

// As weekday 7 it takes its template entries from the day_7_ fields used below.
const QDate kDay(2026, 3, 29);  // Sunday; Berlin moves its clocks forward at 02:00
const QString kManaged = QString::fromLatin1(kManagedSleepCategory);

// The default range is the visible day, slot 20 (05:00) up to slot 92 (23:00), at 13 px a slot. A
// block's y therefore counts from 05:00 unless a test passes a start of 0.
TimeGridLayout dayLayout(QList<PlannerTimeBlock> blocks, double width = 400, int start = 20, int end = 92) {
  TimeGridInput in;
  in.blocks = std::move(blocks);
  in.days = {kDay};
  in.startSlot = start;
  in.endSlot = end;
  in.width = width;
  // The page's own options are used, so a changed slot height or margin in the page shows up in
  // these tests.
  return layoutTimeGrid(in, DailyPageState::kGridOptions);
}

// The pointer leads into the layout passed in, so the caller has to keep that layout in a
// variable; one from a temporary would dangle. Null means the block was left out of the grid.
const TimeGridBlock* byId(const TimeGridLayout& layout, const QString& id) {
  for (const TimeGridBlock& b : layout.blocks)
    if (b.block.id == id) return &b;
  return nullptr;
}

TEST(DailyGrid, OverlappingBlocksShareTheBandAndManagedSleepSpansItWithoutNarrowingThem) {
  const auto layout = dayLayout(
      {makeBlock("a", at(kDay, 9), at(kDay, 11)), makeBlock("b", at(kDay, 9, 30), at(kDay, 10)),
       makeBlock("c", at(kDay, 10), at(kDay, 12)), makeBlock("s", at(kDay, 6), at(kDay, 10), kManaged, "Sleep")});
  // a and b overlap, c follows b in its column: two columns.
  const double w = (400.0 - 30) / 2;
  // Of the width, 30 px are kept free, 24 of them on the left. Two columns of 370 px are 185 px
  // each, and a block is 2 px narrower than its column.
  struct Case {
    const char* id;
    int column;
    double x, width, y, height, handle;
  };
  // b is two slots (26 px) tall: its strips are a third of it, not 10 px.
  for (const Case& c : {Case{"a", 0, 24, w - 2, (36 - 20) * 13.0, 8 * 13.0, 10},
                        Case{"b", 1, 24 + w, w - 2, (38 - 20) * 13.0, 2 * 13.0, 26.0 / 3},
                        Case{"c", 1, 24 + w, w - 2, (40 - 20) * 13.0, 8 * 13.0, 10},
                        Case{"s", 0, 24, 370 - 2, (24 - 20) * 13.0, 16 * 13.0, 10}}) {
    SCOPED_TRACE(c.id);
    // For "c" this gives x = 24 + 185 = 209, a width of 183 and y = (40 - 20) * 13 = 260. It
    // starts at the moment "b" ends, and touching is not overlapping, so it reuses column 1.
    const TimeGridBlock* b = byId(layout, c.id);
    ASSERT_TRUE(b);
    EXPECT_DOUBLE_EQ(b->x, c.x);
    EXPECT_DOUBLE_EQ(b->width, c.width);
    EXPECT_DOUBLE_EQ(b->y, c.y);
    EXPECT_DOUBLE_EQ(b->height, c.height);
    EXPECT_DOUBLE_EQ(b->topHandle, c.handle);
    EXPECT_DOUBLE_EQ(b->bottomHandle, c.handle);
  }
  // The sleep block overlaps "a" and "b" but takes no column of its own: it is 368 px wide while
  // the others still share the band in two.
  EXPECT_EQ(byId(layout, "s")->kind, TimeGridBlockKind::sleep);
  EXPECT_EQ(byId(layout, "s")->title, "Sleep");
}

TEST(DailyGrid, ResizeStripsAreTenPixelsButLeaveTheMiddleThirdOfAShortBlockToTheTapLayer) {
  // A new block is one slot (13 px): two 10 px strips would cover it and no tap could reach its editor.
  struct Case {
    int minutes;
    double handle;
  };
  // The strip is the smaller of 10 px and a third of the height. One slot gives 13 / 3, about 4.3
  // px; from three slots on (39 px, a third being 13) the 10 px apply.
  for (const Case& c : {Case{15, 13.0 / 3}, Case{30, 26.0 / 3}, Case{45, 10}, Case{120, 10}}) {
    SCOPED_TRACE(c.minutes);
    const auto layout = dayLayout({makeBlock("b", at(kDay, 9), at(kDay, 9).addSecs(c.minutes * 60))});
    ASSERT_EQ(layout.blocks.size(), 1);
    EXPECT_DOUBLE_EQ(layout.blocks[0].topHandle, c.handle);
    EXPECT_DOUBLE_EQ(layout.blocks[0].bottomHandle, c.handle);
  }
  // Covers every length up to a whole day of 96 slots. A strip has to have some height, or the
  // edge could not be grabbed, and the two together must leave a third for the tap.
  for (int length = 1; length <= 96; ++length) {
    const double height = length * 13.0;
    const double t = timeGridHandleHeight(height, false, DailyPageState::kGridOptions);
    EXPECT_GT(t, 0) << length;
    // The small allowance is for rounding: for short blocks the middle is exactly a third, and the
    // subtraction may land just below it.
    EXPECT_GE(height - 2 * t, height / 3 - 1e-9) << length;
  }
}

TEST(DailyGrid, ThreeOverlappingBlocksTakeColumnsZeroToTwo) {
  const auto layout = dayLayout({makeBlock("a", at(kDay, 9), at(kDay, 10)), makeBlock("b", at(kDay, 9), at(kDay, 10)),
                                 makeBlock("c", at(kDay, 9), at(kDay, 10))},
                                600);
  // The columns are 190 px wide, so the blocks begin at 24, 214 and 404. With equal times they
  // take their columns in the order they were given.
  const double w = (600.0 - 30) / 3;
  for (int i = 0; i < 3; ++i) {
    const TimeGridBlock* b = byId(layout, QString(QChar('a' + i)));
    ASSERT_TRUE(b);
    EXPECT_DOUBLE_EQ(b->x, 24 + i * w);
    EXPECT_DOUBLE_EQ(b->width, w - 2);
  }
}

TEST(DailyGrid, TheMorningPartOfABlockFromTheEveningBeforeIsTapOnlyWithABottomHandle) {
  const PlannerTimeBlock late = makeBlock("late", at(kDay.addDays(-1), 23), at(kDay, 1));
  // The whole day is laid out here, because the part after midnight lies before the usual visible
  // start.
  const auto fromMidnight = dayLayout({late}, 400, 0, 96);
  ASSERT_EQ(fromMidnight.blocks.size(), 1);
  const TimeGridBlock& b = fromMidnight.blocks.first();
  EXPECT_EQ(b.startSlot, 0);
  // 1:00 on the spring-forward night is still slot 4 on the wall clock.
  EXPECT_EQ(b.endSlot, 4);
  EXPECT_DOUBLE_EQ(b.height, 4 * 13.0);
  EXPECT_EQ(b.kind, TimeGridBlockKind::tapOnly);
  // The start belongs to the evening before, so there is no top edge to drag on this day. The end
  // is here and keeps its full strip, as a third of 52 px is more than 10.
  EXPECT_DOUBLE_EQ(b.topHandle, 0);
  EXPECT_DOUBLE_EQ(b.bottomHandle, 10);
  EXPECT_TRUE(dayLayout({late}).blocks.isEmpty());  // nothing of it from 05:00 on
}

TEST(DailyGrid, BlocksOutsideTheVisibleHoursAreCutOrLeftOut) {
  const auto layout =
      dayLayout({makeBlock("early", at(kDay, 4), at(kDay, 6)), makeBlock("gone", at(kDay, 3), at(kDay, 4, 45))});
  ASSERT_TRUE(byId(layout, "early"));
  // "early" loses its first hour and begins at the top edge with the four slots from 05:00 to
  // 06:00. "gone" ends at 04:45, before the grid begins, and gets no segment at all.
  EXPECT_DOUBLE_EQ(byId(layout, "early")->y, 0);
  EXPECT_DOUBLE_EQ(byId(layout, "early")->height, 4 * 13.0);
  EXPECT_FALSE(byId(layout, "gone"));
}

TEST(DailyGrid, TheTimeLineFollowsTheClockOnTheShownDayOnly) {
  struct Case {
    QDateTime now;
    bool shown;
    double y;
  };
  // The position within a slot counts: 14:37 is slot 56 plus 37 / 15, about 58.47, so the line
  // moves between the slot boundaries. The expected y then lies 6 px above that point.
  const double p1437 = 14 * 4 + 37 / 15.0;
  for (const Case& c :
       {Case{at(kDay, 14, 37), true, (p1437 - 20) * 13 - 6}, Case{at(kDay.addDays(1), 14, 37), false, 0},
        Case{at(kDay, 23, 5), false, 0}, Case{at(kDay, 23, 0), true, 72 * 13.0 - 6}, Case{at(kDay, 4, 59), false, 0}}) {
    SCOPED_TRACE(c.now.toString(Qt::ISODate).toStdString());
    // The visible slots are left at the input's defaults, which have to match 05:00 to 23:00 for
    // the cases here. The end belongs to the range: 23:00 still has a line and 23:05 has none.
    TimeGridInput in;
    in.days = {kDay};
    in.width = 400;
    in.now = c.now;
    const auto layout = layoutTimeGrid(in, DailyPageState::kGridOptions);
    ASSERT_EQ(layout.timeLine.has_value(), c.shown);
    if (c.shown) {
      EXPECT_NEAR(layout.timeLine->y, c.y, 1e-9);
      // The line runs over the full width, including the 30 px that blocks leave free.
      EXPECT_DOUBLE_EQ(layout.timeLine->width, 400);
    }
  }
}

Json templateWith(const char* focus, Json todos) {
  // Builds the two lists the badges are read from, the day's focus as a single event and its
  // actions with their status.
  return Json{{"day_7_event", Json::array({Json{{"text", focus}, {"status", "none"}}})},
              {"day_7_todo", std::move(todos)}};
}

TEST(DailyGrid, BadgesComeFromTheShownWeekdaysFocusAndImportantActions) {
  // The focus is P1, and the first two important actions are P2 and P3. "Write" is the first
  // important action as well, but the focus wins; "Gym" is the second and gets P3 although done;
  // "Read" is the third and gets none. Spaces around a text are ignored, upper and lower case are
  // not.
  const Json tpl = templateWith(" Write ", Json::array({Json{{"text", "Call"}, {"status", "done"}},
                                                        Json{{"text", "Write"}, {"status", "important"}},
                                                        Json{{"text", " Gym"}, {"status", "important_done"}},
                                                        Json{{"text", "Read"}, {"status", "important"}}}));
  struct Case {
    const char* title;
    int weekday;
    const char* badge;
  };
  const PriorityBadges badges(tpl);
  for (const Case& c : {Case{"Write", 7, "P1"}, Case{"  Write", 7, "P1"}, Case{"Gym", 7, "P3"}, Case{"Read", 7, ""},
                        Case{"Call", 7, ""}, Case{"gym", 7, ""}, Case{"Write", 6, ""}}) {
    SCOPED_TRACE(c.title);
    // The function reads the template on each call, while PriorityBadges is built once and asked
    // many times. Both have to give the same answer for each title.
    EXPECT_EQ(priorityBadgeOnWeekday(tpl, c.title, c.weekday), c.badge);
    EXPECT_EQ(badges.onWeekday(c.title, c.weekday), c.badge);
  }
  // Without a focus the first important action is still P2. The number belongs to the place in the
  // plan, so P1 stays empty and nothing moves up.
  const Json second = templateWith("", Json::array({Json{{"text", "Plan"}, {"status", "important"}}}));
  EXPECT_EQ(priorityBadgeOnWeekday(second, "Plan", 7), "P2");
  EXPECT_EQ(PriorityBadges(second).onWeekday("Plan", 7), "P2");
}

TEST(DailyGrid, SleepBlocksAreLabelledSleepAndNeverBadged) {
  TimeGridInput in;
  in.blocks = {makeBlock("legacy", at(kDay, 13), at(kDay, 14), "sleep", "Sleep")};
  in.days = {kDay};
  in.width = 400;
  in.isKorean = true;
  // Offers a badge for whatever block it is asked about, so the empty badge below comes from the
  // layout's own rule for sleep.
  in.badgeFor = [](const PlannerTimeBlock&) { return QStringLiteral("P1"); };
  const auto layout = layoutTimeGrid(in, DailyPageState::kGridOptions);
  ASSERT_EQ(layout.blocks.size(), 1);
  // The label follows the language and not the stored title, which is "Sleep" here.
  EXPECT_EQ(layout.blocks[0].title, "수면");
  EXPECT_EQ(layout.blocks[0].badge, "");
}

using Spans = QList<std::tuple<int, int>>;
Spans spansOf(const QList<TimeGridOverlaySpan>& spans) {
  Spans out;
  // Plain pairs of slots can be compared and printed as a whole, so a failing case shows all its
  // spans.
  for (const auto& s : spans) out.append({s.fromSlot, s.toSlot});
  return out;
}

TEST(DailySleepOverlays, LeadInAndCarryOver) {
  const PlannerTimeBlock at7 = makeBlock("w", at(kDay, 7), at(kDay, 8));
  const PlannerTimeBlock at14 = makeBlock("w", at(kDay, 14), at(kDay, 15));
  const PlannerTimeBlock managed = makeBlock("m", at(kDay, 0), at(kDay, 7), kManaged);
  const PlannerTimeBlock nap = makeBlock("n", at(kDay, 6), at(kDay, 7), "sleep", "Nap");
  // The lead-in is the night before the day's first ordinary block, the carry-over the evening
  // part of the next night. Each needs its own hours and its own first block, and an empty
  // optional stands for one that is not known.
  struct Case {
    const char* name;
    QList<PlannerTimeBlock> blocks;
    std::optional<double> today, next;
    std::optional<QDateTime> nextFirst;
    int start, end;
    Spans spans;
  };
  // For 7.5 hours before 07:00 the night starts at 23:30 the day before, so the span is cut to the
  // visible start, slot 20. For 8 hours before 06:00 of the next day it starts at 22:00, slot 88,
  // and runs to the end of the grid. With managed sleep on the day no lead-in is drawn, as a block
  // already shows that night.
  const Case cases[] = {
      {"7.5 h before 07:00 from the visible start", {at7}, 7.5, {}, {}, 20, 92, {{20, 28}}},
      {"from midnight", {at7}, 7.5, {}, {}, 0, 96, {{0, 28}}},
      {"8 h before 14:00, whatever the hour", {at14}, 8, {}, {}, 20, 92, {{24, 56}}},
      {"no hours", {at7}, {}, {}, {}, 20, 92, {}},
      {"zero hours", {at7}, 0, {}, {}, 20, 92, {}},
      {"managed sleep on the day", {managed, at7}, 7.5, {}, {}, 20, 92, {}},
      {"only a nap (no ordinary block)", {nap}, 7.5, {}, {}, 20, 92, {}},
      {"carry-over of 8 h before 06:00", {}, {}, 8, at(kDay.addDays(1), 6), 20, 92, {{88, 92}}},
      {"carry-over up to the end slot", {}, {}, 8, at(kDay.addDays(1), 6), 0, 96, {{88, 96}}},
      {"next night starts after midnight", {}, {}, 5, at(kDay.addDays(1), 6), 20, 92, {}},
      {"next first block at 13:00", {}, {}, 16, at(kDay.addDays(1), 13), 20, 92, {}},
      {"next first block at 00:30", {}, {}, 8, at(kDay.addDays(1), 0, 30), 20, 92, {}},
      {"carry-over before the visible end only", {}, {}, 8, at(kDay.addDays(1), 6), 20, 80, {}},
      {"both", {at7}, 7.5, 8, at(kDay.addDays(1), 6), 20, 92, {{20, 28}, {88, 92}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(spansOf(dailySleepOverlays(c.blocks, c.today, c.next, c.nextFirst, c.start, c.end)), c.spans);
  }
}

TEST(DailySleepTexts, HoursAndLabels) {
  // Hours are rounded to quarters: 7.1 is 28.4 quarters and becomes 7, while 7.125 is 28.5 and
  // goes up to 7.25. For -0.1 the result is zero and must be written without a minus sign.
  for (const auto& [hours, text] : std::vector<std::pair<double, const char*>>{{7, "7h"},
                                                                               {7.5, "7.5h"},
                                                                               {7.1, "7h"},
                                                                               {7.25, "7.25h"},
                                                                               {7.125, "7.25h"},
                                                                               {0, "0h"},
                                                                               {10, "10h"},
                                                                               {-0.1, "0h"}}) {
    EXPECT_EQ(SleepHoursEditorModel::formatHours(hours), text) << hours;
  }
  for (const auto& [hours, text] :
       std::vector<std::pair<double, const char*>>{{7.5, "7.5h"}, {14, "14h"}, {0.25, "0.25h"}})
    EXPECT_EQ(SleepHoursEditorModel::sliderLabel(hours), text) << hours;
  // The labels run from six days before up to the shown day, the same order as the chart's values.
  // The last one has a second line.
  EXPECT_EQ(sleepChartLabels(QDate(2026, 3, 9)), QStringList({"3/3", "3/4", "3/5", "3/6", "3/7", "3/8", "3/9\nToday"}));
  // The count back has to cross the month's end: six days before 2 March 2026 is 24 February.
  EXPECT_EQ(sleepChartLabels(QDate(2026, 3, 2)).first(), "2/24");
}

TEST(DailySleepFigures, SevenDaysFromHoursAndBlocks) {
  SleepHours hours;
  for (int i = 0; i < 7; ++i) hours.insert(weekKey(kDay.addDays(-i)), 8);
  SevenDaySleep eight = sevenDaySleep({}, hours, kDay);
  EXPECT_EQ(eight.values, QList<double>(7, 8.0));
  EXPECT_DOUBLE_EQ(eight.average, 8);
  // Managed sleep recorded for a day wins over its hours; a nap adds to them.
  hours.insert(weekKey(kDay.addDays(-6)), 4);
  const QList<PlannerTimeBlock> blocks = {makeBlock("m", at(kDay.addDays(-1), 0), at(kDay.addDays(-1), 6), kManaged),
                                          makeBlock("n", at(kDay, 14), at(kDay, 15), "sleep", "Nap")};
  const SevenDaySleep mixed = sevenDaySleep(blocks, hours, kDay);
  // The day before has 6 hours of managed sleep in place of its 8, and the last day has its 8 plus
  // one hour of nap. The sum of 51 is divided by 7.
  EXPECT_EQ(mixed.values, QList<double>({4, 8, 8, 8, 8, 6, 9}));
  EXPECT_DOUBLE_EQ(mixed.average, 51.0 / 7);
}

// A night counts once, on the day it ends: the evening part of a night is no night of the evening's day.
TEST(DailySleepFigures, ANightCountsOnTheDayItEnds) {
  const QDate day(2026, 3, 27);  // a week with no clock change in the zones tests run in
  const QDate eve = day.addDays(-1);
  // The oldest of the seven days. Its night begins on an evening outside the range, and that part
  // has to be counted as well.
  const QDate first = day.addDays(-6);
  struct Case {
    const char* name;
    QList<PlannerTimeBlock> blocks;
    SleepHours hours;
    QList<double> values;
  };
  const Case cases[] = {
      {"a managed night across midnight",
       {makeBlock("e", at(eve, 23, 30), at(day, 0), kManaged), makeBlock("m", at(day, 0), at(day, 7), kManaged)},
       {{weekKey(eve), 6}},
       {0, 0, 0, 0, 0, 6, 7.5}},
      {"one sleep block across midnight", {makeBlock("s", at(eve, 22), at(day, 6), "sleep", "Sleep")}, {}, {0, 0, 0, 0, 0, 0, 8}},
      {"the night ending on the first day began the evening before",
       {makeBlock("e", at(first.addDays(-1), 23), at(first, 0), kManaged),
        makeBlock("m", at(first, 0), at(first, 6), kManaged)},
       {},
       {7, 0, 0, 0, 0, 0, 0}},
      {"the night after the day is not yet shown",
       {makeBlock("e", at(day, 23), at(day.addDays(1), 0), kManaged)},
       {{weekKey(day), 8}},
       {0, 0, 0, 0, 0, 0, 8}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // In the first case the half hour before midnight and the 7 hours after it make 7.5 on the
    // later day. The evening's own day keeps its stored 6 hours: the managed block there belongs
    // to the next night and does not replace them.
    EXPECT_EQ(sevenDaySleep(c.blocks, c.hours, day).values, c.values);
  }
}

TEST(DailySleepFigures, BedtimeAndWakeTimeShown) {
  const Json tpl{{"day_7_bedtime", "22:30"}, {"day_7_waketime", "06:15"}};
  const Json onlyWake{{"day_7_waketime", "06:15"}};
  // Evening and morning parts are separate blocks, so the bedtime is sought on the day before and
  // the wake time on the day itself.
  const PlannerTimeBlock eve = makeBlock("e", at(kDay.addDays(-1), 23), at(kDay, 0), kManaged);
  // Sleep that starts at 17:30 is too early to be a bedtime. The night then begins with the
  // morning block, at 00:00.
  const PlannerTimeBlock early = makeBlock("x", at(kDay.addDays(-1), 17, 30), at(kDay.addDays(-1), 18), kManaged);
  const PlannerTimeBlock morning = makeBlock("m", at(kDay, 0), at(kDay, 7), kManaged);
  const PlannerTimeBlock work = makeBlock("w", at(kDay, 6, 30), at(kDay, 8));
  struct Case {
    const char* name;
    Json tpl;
    QList<PlannerTimeBlock> blocks;
    std::optional<double> hours;
    const char* bed;
    const char* wake;
  };
  // Managed blocks come first, then the hours counted back from the first ordinary block or the
  // stored wake time, then the template, and at last 23:00 and 07:00. Counting back follows the
  // clock: 06:30 minus 7.5 hours is 23:00, even on this night with its skipped hour. Zero hours
  // count as none.
  const Case cases[] = {
      {"managed blocks of the night", tpl, {eve, morning}, 8, "23:00", "07:00"},
      {"an evening block before 18:00 is no bedtime", tpl, {early, morning}, {}, "00:00", "07:00"},
      {"no wake from blocks: the template", tpl, {eve}, {}, "22:30", "06:15"},
      {"hours and the first block", onlyWake, {work}, 7.5, "23:00", "06:30"},
      {"hours and the stored wake", onlyWake, {}, 8, "22:15", "06:15"},
      {"hours only", Json::object(), {}, 8, "23:00", "07:00"},
      {"nothing", onlyWake, {}, {}, "23:00", "06:15"},
      {"zero hours", Json::object(), {}, 0, "23:00", "07:00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto [bed, wake] = dailyBedAndWake(c.tpl, c.blocks, kDay, c.hours);
    EXPECT_EQ(bed, c.bed);
    EXPECT_EQ(wake, c.wake);
  }
}

TEST(DailySleepFigures, NightNapAndTotal) {
  const QList<PlannerTimeBlock> naps = {makeBlock("n1", at(kDay, 13), at(kDay, 13, 45), "sleep", "Nap"),
                                        makeBlock("n2", at(kDay.addDays(-1), 13), at(kDay.addDays(-1), 14), "sleep")};
  // The stored 6.5 hours win over the 8 between the two times. Of the naps, the 45 minutes of the
  // shown day count and the hour of the day before does not, which gives 6.5 + 0.75.
  const auto stored = sleepMonitorFigures("23:00", "07:00", naps, kDay, 6.5);
  EXPECT_DOUBLE_EQ(stored.night, 6.5);
  EXPECT_DOUBLE_EQ(stored.nap, 0.75);
  EXPECT_DOUBLE_EQ(stored.total(), 7.25);
  // Without stored hours: the wall clock from bedtime to wake time (an hour is skipped on this night in
  // Berlin, so the elapsed length is what counts there).
  const auto derived = sleepMonitorFigures("23:00", "07:00", {}, kDay, std::nullopt);
  // The expected length is computed from real points in time, so the test holds in every zone: 7
  // hours in Berlin on this night and 8 where no hour is skipped.
  const double elapsed = at(kDay.addDays(-1), 23).secsTo(at(kDay, 7)) / 3600.0;
  EXPECT_DOUBLE_EQ(derived.night, elapsed);
  // A bedtime after midnight belongs to the shown day itself and not to the evening before, which
  // would have added a whole day.
  EXPECT_DOUBLE_EQ(sleepMonitorFigures("01:30", "07:00", {}, kDay, std::nullopt).night,
                   at(kDay, 1, 30).secsTo(at(kDay, 7)) / 3600.0);
  // A time that cannot be read gives a night of 0 hours and no error.
  EXPECT_DOUBLE_EQ(sleepMonitorFigures("bad", "07:00", {}, kDay, std::nullopt).night, 0);
}

// Labels stay whole inside the item: centred under their point unless that passes an edge of the chart's
// side margins.
TEST(SleepChartGeometry, LabelsStayInsideTheItem) {
  struct Case {
    double x, labelWidth, left;
  };
  for (const Case& c : {Case{150, 20, 140}, Case{0, 20, -10}, Case{0, 40, -14}, Case{300, 28, 286}, Case{300, 34, 280},
                        Case{300, 400, -14}}) {
    // With a width of 300 and margins of 14 a label may reach from -14 to 314. Under x = 300 a
    // label of 28 px just fits, and one of 34 px is moved left to 280. One of 400 px fits nowhere,
    // so its left edge is kept and the right one runs over.
    const QRectF box = sleepChartLabelBox(QPointF(c.x, 66), QSizeF(c.labelWidth, 13), 300, 14);
    EXPECT_DOUBLE_EQ(box.left(), c.left) << c.x << " " << c.labelWidth;
    EXPECT_DOUBLE_EQ(box.top(), 66);
    EXPECT_DOUBLE_EQ(box.width(), c.labelWidth);
  }
}

TEST(SleepChartGeometry, ScaleGuideLinesPointsAndLabels) {
  const QList<double> values = {7, 6, 0, 8, 5, 7.5, 6.5};
  const SleepChartGeometry g = sleepChartGeometry(values, 300, 80);
  EXPECT_DOUBLE_EQ(g.plotHeight, 55);
  EXPECT_DOUBLE_EQ(g.baseline, 60);
  // The scale ends a tenth above the largest value, 8 * 1.1, so the highest point does not touch
  // the top. Four hours then lie 4 / 8.8 * 55 = 25 px above the baseline at 60.
  EXPECT_DOUBLE_EQ(g.scaleTop, 8.8);
  ASSERT_EQ(g.guideLines.size(), 2);
  EXPECT_NEAR(g.guideLines[0], 35, 1e-9);  // 4 h
  EXPECT_NEAR(g.guideLines[1], 10, 1e-9);  // 8 h
  ASSERT_EQ(g.points.size(), 7);
  EXPECT_DOUBLE_EQ(g.points[0].x(), 0);
  EXPECT_DOUBLE_EQ(g.points[6].x(), 300);
  EXPECT_NEAR(g.points[2].y(), 60, 1e-9);  // 0 h on the baseline
  // There is one pair of control points for each stretch between neighbouring points. Both lie
  // halfway across the step of 50 px, each at the height of its own end, so the curve leaves and
  // enters every point level.
  ASSERT_EQ(g.controls.size(), 6);
  EXPECT_NEAR(g.controls[0].first.x(), 25, 1e-9);
  EXPECT_NEAR(g.controls[0].first.y(), g.points[0].y(), 1e-9);
  EXPECT_NEAR(g.controls[0].second.x(), 25, 1e-9);
  EXPECT_NEAR(g.controls[0].second.y(), g.points[1].y(), 1e-9);
  EXPECT_EQ(g.labelAnchors.size(), 7);
  EXPECT_EQ(g.labelAnchors[6], QPointF(300, 66));  // under the dot of a 0-hour night (radius 4.5)

  const SleepChartGeometry tall = sleepChartGeometry({12, 4}, 300, 80);
  // A longer night stretches the scale to 12 * 1.1, and the guide line for 8 hours sinks with it
  // to about 26.7. The guide lines stay at 4 and 8 hours and do not follow the data.
  EXPECT_NEAR(tall.scaleTop, 13.2, 1e-9);
  EXPECT_NEAR(tall.guideLines[1], 55 - 8 / 13.2 * 55 + 5, 1e-9);
  EXPECT_DOUBLE_EQ(tall.step, 50);  // the step stays W ÷ 6 with fewer points

  // Without values there is nothing to scale by, so guide lines and labels are left out along with
  // the points.
  const SleepChartGeometry none = sleepChartGeometry({}, 300, 80);
  EXPECT_TRUE(none.points.isEmpty());
  EXPECT_TRUE(none.guideLines.isEmpty());
  EXPECT_TRUE(none.labelAnchors.isEmpty());
}

}  // namespace
}  // namespace tarvo
