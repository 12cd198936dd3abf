/*
 * Checks the weekly time grid on fixed inputs: blocks, days and visible slots go in, and expected
 * pixel rectangles, edge handles, overlays and model signals come out. Slots are quarter hours
 * counted from midnight, so 09:00 is slot 36, and a row is 11 px high unless the options say
 * otherwise. Most layout tests start from input(), change one or two fields, run layoutTimeGrid
 * and look up the result by key with find. The resize tests press once and then move, as a drag
 * would. The model test feeds successive inputs to one model and counts the signals in between, so
 * its steps depend on their order. The last tests check priority badges and sleep overlays, which
 * are computed without the layout.
 */
#include "core/widgets/time_grid_layout.h"
#include "core/widgets/time_grid_model.h"
#include "features/weekly/domain/weekly_grid_rules.h"

#include "../utils/block_fixtures.h"
#include "support/qt_printers.h"

#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QSignalSpy>

namespace tarvo {
namespace {

using testing::at;
using testing::makeBlock;

// The week of Berlin's spring clock change: Monday 23 March to Sunday 29 March 2026.
const QDate kMonday(2026, 3, 23);

// Column index equals the offset from kMonday, so tests can write kMonday.addDays(n) for a block
// expected in column n.
QList<QDate> week() {
  QList<QDate> days;
  for (int i = 0; i < 7; ++i) days.append(kMonday.addDays(i));
  return days;
}

// 7 columns of 100 px: a column's band is 18..96, 78 px wide.
TimeGridInput input(QList<PlannerTimeBlock> blocks) {
  TimeGridInput in;
  in.blocks = std::move(blocks);
  in.days = week();
  // Slot 20 is 05:00 and slot 92 is 23:00, which leaves 72 visible rows. The end slot is
  // exclusive: the last visible row is 91.
  in.startSlot = 20;
  in.endSlot = 92;
  in.width = 700;
  return in;
}

// Returns a pointer into layout.blocks, so the layout must outlive it. Null means that no segment
// with this key was drawn. Keys join the block id and the day of the segment, with month and day
// unpadded, as in "block-b@2026-3-23".
const TimeGridBlock* find(const TimeGridLayout& layout, const QString& key) {
  for (const TimeGridBlock& b : layout.blocks)
    if (b.key == key) return &b;
  return nullptr;
}

// The height is the number of visible slots times the slot height: 72 * 11 = 792, 96 * 11 = 1056,
// and 96 * 13 = 1248 with the taller rows.
TEST(TimeGridLayout, HeightFollowsTheVisibleHours) {
  TimeGridInput in = input({});
  EXPECT_DOUBLE_EQ(layoutTimeGrid(in).height, 792);
  in.startSlot = 0;
  in.endSlot = 96;
  EXPECT_DOUBLE_EQ(layoutTimeGrid(in).height, 1056);
  EXPECT_DOUBLE_EQ(layoutTimeGrid(in, {.slotHeight = 13}).height, 1248);
}

TEST(TimeGridLayout, ABlockAcrossMidnightIsDrawnAsTwoSegmentsWithTheirOwnHandlesAndGestures) {
  const auto layout = layoutTimeGrid(input({makeBlock("b", at(kMonday, 22), at(kMonday.addDays(1), 2))}));
  // The Tuesday part covers slots 0 to 8, all above start slot 20, so one segment is left.
  ASSERT_EQ(layout.blocks.size(), 1);
  const TimeGridBlock* monday = find(layout, "block-b@2026-3-23");
  ASSERT_TRUE(monday);
  // Monday from 22:00 (slot 88) to the grid's end at 23:00: rows, not columns, tell the slots.
  EXPECT_EQ(monday->column, 0);
  EXPECT_DOUBLE_EQ(monday->x, 18);
  EXPECT_DOUBLE_EQ(monday->y, (88 - 20) * 11);
  EXPECT_DOUBLE_EQ(monday->height, 4 * 11);
  EXPECT_DOUBLE_EQ(monday->width, 78);
  EXPECT_EQ(monday->kind, TimeGridBlockKind::draggable);
  // A handle belongs to a real edge of the block. Monday's segment holds the start but is cut at
  // its lower end, so it gets a top handle and none at the bottom; Tuesday's segment is the
  // reverse.
  EXPECT_DOUBLE_EQ(monday->topHandle, 6);
  EXPECT_DOUBLE_EQ(monday->bottomHandle, 0);
  // Tuesday 00:00-02:00 lies above the visible start: not drawn; with hours 0-24 it is.
  TimeGridInput all = input({makeBlock("b", at(kMonday, 22), at(kMonday.addDays(1), 2))});
  all.startSlot = 0;
  all.endSlot = 96;
  const auto full = layoutTimeGrid(all);
  const TimeGridBlock* second = find(full, "block-b@2026-3-24");
  ASSERT_TRUE(second);
  // Column 1 begins at 100 px and its band is indented by 18.
  EXPECT_DOUBLE_EQ(second->x, 118);
  EXPECT_DOUBLE_EQ(second->y, 0);
  EXPECT_DOUBLE_EQ(second->height, 8 * 11);
  // The part after midnight reacts to taps but can't be dragged; moving the block goes through its
  // first segment.
  EXPECT_EQ(second->kind, TimeGridBlockKind::tapOnly);
  EXPECT_DOUBLE_EQ(second->topHandle, 0);
  EXPECT_DOUBLE_EQ(second->bottomHandle, 6);
  EXPECT_FALSE(find(layout, "block-b@2026-3-24"));
}

// 04:00 to 06:00 is slots 16 to 24, cut to 20 to 24: it starts at y 0 and is 4 rows high. 01:00 to
// 03:00 is slots 4 to 12, wholly above the visible start, so it leaves no segment at all. The line
// limit follows from the 44 px that remain visible.
TEST(TimeGridLayout, VisibleHoursCutSegments) {
  const auto layout = layoutTimeGrid(
      input({makeBlock("early", at(kMonday, 4), at(kMonday, 6)), makeBlock("night", at(kMonday, 1), at(kMonday, 3))}));
  ASSERT_EQ(layout.blocks.size(), 1);
  EXPECT_DOUBLE_EQ(layout.blocks[0].y, 0);
  EXPECT_DOUBLE_EQ(layout.blocks[0].height, 4 * 11);
  EXPECT_EQ(layout.blocks[0].maxLines, 2);
}

// Blocks a (slots 24 to 32) and b (28 to 36) overlap and halve the 78 px band to 39 each, which
// puts b at 218 + 39 = 257. The managed sleep block overlaps both, yet it isn't counted as a third
// lane, and it keeps the full width itself.
TEST(TimeGridLayout, OverlapsShareTheBandAndManagedSleepSpansItWithoutNarrowingThem) {
  const QDate wed = kMonday.addDays(2);
  const auto layout =
      layoutTimeGrid(input({makeBlock("a", at(wed, 6), at(wed, 8)), makeBlock("b", at(wed, 7), at(wed, 9)),
                            makeBlock("s", at(wed, 5), at(wed, 7, 30), "_managed_sleep_", "Sleep"),
                            makeBlock("auto", at(wed, 9), at(wed, 10), "_auto_sleep_")}));
  ASSERT_EQ(layout.blocks.size(), 3) << "_auto_sleep_ is never drawn";
  const TimeGridBlock* a = find(layout, "block-a@2026-3-25");
  const TimeGridBlock* b = find(layout, "block-b@2026-3-25");
  const TimeGridBlock* s = find(layout, "block-s@2026-3-25");
  EXPECT_DOUBLE_EQ(a->width, 39);
  EXPECT_DOUBLE_EQ(b->width, 39);
  EXPECT_DOUBLE_EQ(a->x, 218);
  EXPECT_DOUBLE_EQ(b->x, a->x + a->width);
  EXPECT_DOUBLE_EQ(s->x, 218);
  EXPECT_DOUBLE_EQ(s->width, 78);
  EXPECT_EQ(s->kind, TimeGridBlockKind::sleep);
  EXPECT_EQ(s->blockDay, wed);
}

// The Monday sleep block lies inside the managed sleep of 05:00 to 08:00 and is dropped, while the
// Thursday one has no managed sleep on its day and stays. That leaves two of the three blocks.
TEST(TimeGridLayout, SleepBlocksAreLabelledInTheLanguageWithoutBadgeAndHiddenUnderManagedSleep) {
  const QDate thu = kMonday.addDays(3);
  TimeGridInput in = input({makeBlock("legacy", at(thu, 6), at(thu, 7), "sleep", "sleep"),
                            makeBlock("hidden", at(kMonday, 6), at(kMonday, 7), "sleep", "sleep"),
                            makeBlock("m", at(kMonday, 5), at(kMonday, 8), "_managed_sleep_", "x")});
  // The callback offers a badge for every block, so an empty badge below shows that the layout
  // itself withholds it from sleep blocks.
  in.badgeFor = [](const PlannerTimeBlock&) { return QStringLiteral("P1"); };
  for (const bool korean : {true, false}) {
    in.isKorean = korean;
    const auto layout = layoutTimeGrid(in);
    ASSERT_EQ(layout.blocks.size(), 2);
    const TimeGridBlock* legacy = find(layout, "block-legacy@2026-3-26");
    ASSERT_TRUE(legacy);
    EXPECT_EQ(legacy->title, korean ? QStringLiteral("수면") : QStringLiteral("Sleep"));
    EXPECT_EQ(legacy->badge, QString());
    EXPECT_EQ(legacy->kind, TimeGridBlockKind::draggable);
  }
  // These two blocks differ only in the fourth makeBlock argument, so the colour must come from
  // it. A value the layout doesn't recognise still gets a colour of its own.
  EXPECT_EQ(layoutTimeGrid(input({makeBlock("x", at(thu, 9), at(thu, 10))})).blocks[0].color,
            QColor::fromRgba(0xFFFF9F1C));
  EXPECT_EQ(layoutTimeGrid(input({makeBlock("x", at(thu, 9), at(thu, 10), "from_elsewhere")})).blocks[0].color,
            QColor::fromRgba(0xFF607D8B));
}

// The line's position p is the time in slots with its fraction: 09:40 is 36 + 40 / 15 = 38.67, so
// y is 18.67 * 11 - 6 = 199.33. The end is inclusive here, unlike for cells: 23:00 is p = 92 and
// still shown. 04:59 is p = 19.93, just before the start, and the following Sunday-plus-one has no
// column.
TEST(TimeGridLayout, TheTimeLineStandsInTodaysColumnWithinTheVisibleHours) {
  struct Case {
    QDateTime now;
    bool shown;
    double x, y;
  } cases[] = {
      {at(kMonday.addDays(6), 23, 5), false, 0, 0},  // p = 92.33 > 92
      {at(kMonday.addDays(6), 23, 0), true, 600, 792 - 6},
      {at(kMonday.addDays(2), 9, 40), true, 200, (36 + 40.0 / 15 - 20) * 11 - 6},
      {at(kMonday.addDays(7), 9, 0), false, 0, 0},
      {at(kMonday, 4, 59), false, 0, 0},
  };
  for (const Case& c : cases) {
    TimeGridInput in = input({});
    in.now = c.now;
    const auto line = layoutTimeGrid(in).timeLine;
    // ASSERT leaves the test on a mismatch, so the line is dereferenced below only when it exists.
    ASSERT_EQ(line.has_value(), c.shown) << c.now.toString().toStdString();
    if (!line) continue;
    EXPECT_DOUBLE_EQ(line->x, c.x);
    EXPECT_NEAR(line->y, c.y, 1e-9);
    // The line spans the whole 100 px column from its left edge, without the 18 px indent that
    // blocks have.
    EXPECT_DOUBLE_EQ(line->width, 100);
    EXPECT_DOUBLE_EQ(line->height, 13);
  }
}

// The smaller of the two limits applies. 30 minutes is 22 px high, and 30 percent of that is 6.6;
// 150 minutes is 110 px high, where 30 percent would be 33, so the handle stops at 20.
TEST(TimeGridLayout, NarrowHandlesAreTwentyPixelsOrThirtyPercentOfTheSegment) {
  TimeGridInput in = input({makeBlock("s", at(kMonday, 9), at(kMonday, 9, 30)),
                            makeBlock("l", at(kMonday.addDays(1), 9), at(kMonday.addDays(1), 11, 30))});
  in.narrow = true;
  const auto layout = layoutTimeGrid(in);
  EXPECT_NEAR(find(layout, "block-s@2026-3-23")->topHandle, 6.6, 1e-9);
  EXPECT_DOUBLE_EQ(find(layout, "block-l@2026-3-24")->bottomHandle, 20);
}

TEST(TimeGridLayout, ResizeStripsNeverCoverMoreThanAThirdOfABlockEach) {
  // A one-slot block is 11 px: two 6 px strips would cover all of it and leave nothing to tap or drag.
  struct Case {
    double height;
    bool narrow;
    double handle;
  };
  // In the wide layout the handle is 6 px or a third of the height, whichever is less: 11 / 3 =
  // 3.67, but 22 / 3 = 7.33 gives 6. The narrow layout takes 30 percent, up to 20 px.
  for (const Case& c : {Case{11, false, 11.0 / 3}, Case{22, false, 6}, Case{44, false, 6}, Case{11, true, 3.3},
                        Case{22, true, 6.6}, Case{110, true, 20}}) {
    EXPECT_NEAR(timeGridHandleHeight(c.height, c.narrow), c.handle, 1e-9) << c.height << " narrow " << c.narrow;
  }
  const auto layout = layoutTimeGrid(input({makeBlock("s", at(kMonday, 9), at(kMonday, 9, 15))}));
  const TimeGridBlock* one = find(layout, "block-s@2026-3-23");
  ASSERT_TRUE(one);
  EXPECT_DOUBLE_EQ(one->height, 11);
  EXPECT_DOUBLE_EQ(one->topHandle, 11.0 / 3);
  EXPECT_DOUBLE_EQ(one->bottomHandle, 11.0 / 3);
  // Whatever the strip height asked for, the middle third of every block is left.
  for (const double asked : {6.0, 10.0, 40.0}) {
    for (int length = 1; length <= 96; ++length) {
      for (const bool narrow : {false, true}) {
        const TimeGridOptions o{.handleHeight = asked, .narrowHandleHeight = asked};
        const double t = timeGridHandleHeight(length * 11.0, narrow, o);
        // The tolerance is needed because short blocks meet the bound exactly: with 11 px, two
        // strips of 11 / 3 leave just 11 / 3, and rounding could fall either way.
        EXPECT_GE(length * 11.0 - 2 * t, length * 11.0 / 3 - 1e-9) << asked << " " << length << " " << narrow;
      }
    }
  }
}

TEST(TimeGridLayout, AResizePreviewRedrawsOnlyThatBlock) {
  TimeGridInput in =
      input({makeBlock("a", at(kMonday, 9), at(kMonday, 10)), makeBlock("b", at(kMonday, 12), at(kMonday, 13))});
  // The preview holds a block id, a start slot and a length in slots. It replaces the stored 36 to
  // 40 of block a with 34 to 42, while block b stays on row 48.
  in.preview = TimeGridResizePreview{"a", 34, 8};
  const auto layout = layoutTimeGrid(in);
  EXPECT_DOUBLE_EQ(find(layout, "block-a@2026-3-23")->y, (34 - 20) * 11);
  EXPECT_DOUBLE_EQ(find(layout, "block-a@2026-3-23")->height, 8 * 11);
  EXPECT_DOUBLE_EQ(find(layout, "block-b@2026-3-23")->y, (48 - 20) * 11);
  // On the days the clocks change (in Berlin) the preview stands on its wall-clock slot: 12:00 is row 48.
  for (const QDate day : {QDate(2026, 3, 29), QDate(2026, 10, 25)}) {
    TimeGridInput changing = input({makeBlock("c", at(day, 12), at(day, 13))});
    changing.days = {day};
    changing.preview = TimeGridResizePreview{"c", 48, 7};
    const QString key = QStringLiteral("block-c@%1-%2-%3").arg(day.year()).arg(day.month()).arg(day.day());
    const auto moved = layoutTimeGrid(changing);
    ASSERT_TRUE(find(moved, key)) << key.toStdString();
    EXPECT_DOUBLE_EQ(find(moved, key)->y, (48 - 20) * 11) << key.toStdString();
    EXPECT_DOUBLE_EQ(find(moved, key)->height, 7 * 11) << key.toStdString();
  }
}

// The arguments are x, y, width, column count, start slot and end slot. Positions are floored: x
// 250 of 700 is column 2, and y 186.9 is row 16, which is slot 36. Points outside the grid are
// clamped to the nearest cell, so 5000 gives the last column and slot 91, never the exclusive end
// 92.
TEST(TimeGridLayout, CellsUnderThePointerAndRowFills) {
  EXPECT_EQ(timeGridCellAt(0, 0, 700, 7, 20, 92), (TimeGridCell{0, 20}));
  EXPECT_EQ(timeGridCellAt(250, 11 * 16 + 10.9, 700, 7, 20, 92), (TimeGridCell{2, 36}));
  EXPECT_EQ(timeGridCellAt(699.9, 791.9, 700, 7, 20, 92), (TimeGridCell{6, 91}));
  EXPECT_EQ(timeGridCellAt(-5, -5, 700, 7, 20, 92), (TimeGridCell{0, 20}));
  EXPECT_EQ(timeGridCellAt(5000, 5000, 700, 3, 20, 92), (TimeGridCell{2, 91}));
  EXPECT_EQ(timeGridCellAt(50, 26, 300, 3, 0, 96, {.slotHeight = 13}), (TimeGridCell{0, 2}));
  // The samples sit on the borders of the muted bands, where an off-by-one would show: 04:00,
  // 08:00, 12:00, 13:00 and 17:00. Outside those bands the fill follows the parity of the slot.
  const std::pair<int, TimeGridRowFill> fills[] = {{15, TimeGridRowFill::odd},   {16, TimeGridRowFill::muted},
                                                   {31, TimeGridRowFill::muted}, {32, TimeGridRowFill::even},
                                                   {47, TimeGridRowFill::odd},   {48, TimeGridRowFill::muted},
                                                   {52, TimeGridRowFill::even},  {67, TimeGridRowFill::odd},
                                                   {68, TimeGridRowFill::muted}, {95, TimeGridRowFill::muted}};
  for (const auto& [slot, fill] : fills) EXPECT_EQ(timeGridRowFill(slot), fill) << slot;
}

// A drag is the pointer's distance from the press, rounded to whole slots. Dragging the top edge
// keeps the end at slot 40, so start and duration change together: up 3 slots gives 33 and 7.
// Dragging the bottom edge keeps the start at 36 and can reach the visible end, 92 - 36 = 56.
// Neither edge can shrink the block below one slot.
TEST(TimeGridResize, EdgesStayWithinTheirBounds) {
  const auto block = makeBlock("a", at(kMonday, 9), at(kMonday, 10));  // slots 36..40
  struct Case {
    bool top;
    double dy;
    int start, duration;
  } cases[] = {
      {true, -11 * 3, 33, 7},    {true, -11 * 40, 20, 20},  // not above the visible start
      {true, 11 * 10, 39, 1},    {true, 5.4, 36, 4},        // less than half a slot: unchanged
      {true, 5.5, 37, 3},        {false, -5.5, 36, 3},      // halves away from zero
      {false, 11 * 100, 36, 56}, {false, -11 * 10, 36, 1},
  };
  for (const Case& c : cases) {
    // The press is at y 400 and the move at 400 + dy, so only the difference may count. The end
    // slot is given at the press, the visible start with each move.
    TimeGridResize r = beginTimeGridResize(block, c.top, kMonday, false, 400, 92);
    updateTimeGridResize(r, 400 + c.dy, 20);
    EXPECT_EQ(r.previewStart, c.start) << c.top << " " << c.dy;
    EXPECT_EQ(r.previewDuration, c.duration) << c.top << " " << c.dy;
  }
  // A block starting before the visible start may keep its start but not move further up.
  TimeGridResize early =
      beginTimeGridResize(makeBlock("e", at(kMonday, 4), at(kMonday, 6)), true, kMonday, false, 0, 92);
  // Ten slots up from slot 16 would be 6. The lower bound is the block's own start here, as that
  // is already above visible slot 20; clamping to 20 would shorten the block as soon as it was
  // touched.
  updateTimeGridResize(early, -110, 20);
  EXPECT_EQ(early.previewStart, 16);
  // The second-day part of a block from 22:00: at least 9 slots, at most 96.
  const auto night = makeBlock("n", at(kMonday, 22), at(kMonday.addDays(1), 2));
  TimeGridResize second = beginTimeGridResize(night, false, kMonday.addDays(1), true, 0, 92);
  // From 22:00 to midnight is 8 slots, and the ninth keeps at least one slot on the second day, so
  // the segment being dragged can't vanish under the pointer.
  EXPECT_EQ(second.minDuration, 9);
  EXPECT_EQ(second.maxDuration, 96);
  // The return value tells whether the preview changed. No movement gives false; 20 slots up from
  // a length of 16 is held at 9, which is a change.
  EXPECT_FALSE(updateTimeGridResize(second, 0, 20));
  EXPECT_TRUE(updateTimeGridResize(second, -11 * 20, 20));
  EXPECT_EQ(second.previewDuration, 9);
}

TEST(TimeGridModel, UpdatesOnlyTheRowsThatChange) {
  TimeGridModel model;
  // The tester watches the model's signals and indexes through all the updates below and aborts
  // the run on a breach of the item model contract.
  QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
  TimeGridInput in =
      input({makeBlock("a", at(kMonday, 9), at(kMonday, 10)), makeBlock("b", at(kMonday, 12), at(kMonday, 13))});
  model.update(in);
  ASSERT_EQ(model.rowCount(), 2);
  // The spies are attached after the first update, so the insertion of the first two rows isn't
  // counted.
  QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
  QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
  QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
  // The same delivery again, and the clock moving: no row changes.
  in.now = at(kMonday, 9, 30);
  model.update(in);
  EXPECT_EQ(changed.count(), 0);
  EXPECT_TRUE(model.timeLineVisible());
  // A resize step: only the resized row.
  in.preview = TimeGridResizePreview{"a", 36, 6};
  model.update(in);
  ASSERT_EQ(changed.count(), 1);
  EXPECT_EQ(changed[0][0].value<QModelIndex>().row(), 0);
  EXPECT_EQ(reset.count() + inserted.count(), 0);
  // cellAt takes just the pointer position and relies on the geometry of the last update: x 150 is
  // column 1, and 44 px is 4 rows below start slot 20.
  EXPECT_EQ(model.cellAt(150, 11 * 4).value(QStringLiteral("column")).toInt(), 1);
  EXPECT_EQ(model.cellAt(150, 11 * 4).value(QStringLiteral("slot")).toInt(), 24);
  // Another week's blocks take the rows (and so the delegates) of the old ones.
  QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
  // The spy still holds the signal of the resize step, which would add to the count below.
  changed.clear();
  const QDate next = kMonday.addDays(7);
  in = input({makeBlock("c", at(next, 9), at(next, 10))});
  // input() has already filled in the current week, so without this the grid would have 14
  // columns.
  in.days.clear();
  for (int i = 0; i < 7; ++i) in.days.append(next.addDays(i));
  model.update(in);
  ASSERT_EQ(model.rowCount(), 1);
  EXPECT_EQ(model.at(0).blockId, QStringLiteral("c"));
  // Two rows become one: row 0 is rewritten from a to c, and the surplus row is removed, with no
  // reset.
  EXPECT_EQ(changed.count(), 1);
  EXPECT_EQ(removed.count(), 1);
  EXPECT_EQ(reset.count() + inserted.count(), 0);
}

TEST(WeeklyGridRules, PriorityBadgesComeFromTheWeekdaysFocusAndImportantActions) {
  const Json tpl = Json{{"day_2_event", Json::array({Json{{"text", " Write "}}})},
                        {"day_2_todo", Json::array({Json{{"text", "Write"}, {"status", "important"}},
                                                    Json{{"text", "Gym"}, {"status", "done"}},
                                                    Json{{"text", "Read"}, {"status", "important_done"}}})},
                        {"day_3_todo", Json::array({Json{{"text", "Write"}, {"status", "important"}}})}};
  const QDate tue = kMonday.addDays(1);
  struct Case {
    const char* title;
    QDate day;
    const char* badge;
  } cases[] = {{"Write", tue, "P1"},
               {"Read", tue, "P3"},
               {"Gym", tue, ""},
               {"write", tue, ""},
               {"Write", tue.addDays(1), "P2"},
               {"Read", tue.addDays(1), ""}};
  // One set of badges read once per weekday answers every block as the single look-up does, twice over.
  const PriorityBadges badges(tpl);
  for (int round = 0; round < 2; ++round) {
    for (const Case& c : cases) {
      const PlannerTimeBlock block = makeBlock("x", at(c.day, 9), at(c.day, 10), "growth", c.title);
      EXPECT_EQ(resolvePriorityBadge(tpl, block), QString::fromUtf8(c.badge)) << c.title;
      EXPECT_EQ(badges.forBlock(block), QString::fromUtf8(c.badge)) << c.title;
    }
  }
}

TEST(WeeklyGridRules, SleepOverlaysFollowTheStoredHoursAndTheFirstBlock) {
  const QDate tue = kMonday.addDays(1);
  // The key is the day of waking, zero-padded, unlike the block keys of the layout.
  const SleepHours hours{{"2026-03-24", 7.5}};
  using Spans = QList<std::tuple<int, int, int>>;
  // Reduces each overlay to column, first slot and end slot. The comparison depends on order: the
  // morning part comes before the evening part of the day before.
  auto spans = [&](const QList<PlannerTimeBlock>& blocks, const SleepHours& h, QList<QDate> days = week()) {
    Spans out;
    for (const auto& s : weeklySleepOverlays(blocks, days, h, 20, 92, "Sleep"))
      out.append({s.column, s.fromSlot, s.toSlot});
    return out;
  };
  // 7.5 hours is 30 slots, counted back from the first block at slot 24 to -6. Tuesday's part, 0
  // to 24, is cut to 20 to 24; the other 6 slots are 90 to 96 on Monday, cut to 90 to 92.
  EXPECT_EQ(spans({makeBlock("w", at(tue, 6), at(tue, 7))}, hours), (Spans{{1, 20, 24}, {0, 90, 92}}));
  EXPECT_EQ(spans({makeBlock("w", at(tue, 0, 30), at(tue, 7))}, hours), Spans{});
  // Counting back from 13:00 would give slots 22 to 52, well within the visible hours, yet a first
  // block this late yields no overlay.
  EXPECT_EQ(spans({makeBlock("w", at(tue, 13), at(tue, 14))}, hours), Spans{});
  EXPECT_EQ(
      spans({makeBlock("w", at(tue, 6), at(tue, 7)), makeBlock("m", at(tue, 0), at(tue, 6), "_managed_sleep_")}, hours),
      Spans{});
  // The Monday after a shown Sunday: carried into the Sunday column, managed sleep or not.
  const QDate next = kMonday.addDays(7);
  // 8 hours before 06:00 begins at 22:00 on Sunday, slot 88. The Monday itself isn't among the
  // shown days, so there is no morning part.
  EXPECT_EQ(
      spans({makeBlock("w", at(next, 6), at(next, 7)), makeBlock("m", at(next, 0), at(next, 6), "_managed_sleep_")},
            {{"2026-03-30", 8}}),
      (Spans{{6, 88, 92}}));
  // The first shown column gets no evening part.
  EXPECT_EQ(spans({makeBlock("w", at(tue, 6), at(tue, 7))}, hours, {tue, tue.addDays(1)}), (Spans{{0, 20, 24}}));
}

}  // namespace
}  // namespace tarvo
