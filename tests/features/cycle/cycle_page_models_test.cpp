/*
 * Checks what the cycle page shows and how it reacts to dragging: week tiles derived from a
 * navigation, the width that fits them to a row, and the drop position and line worked out from
 * row geometry. The habit list model is then fed whole lists and must turn a reordering into a row
 * move, with keys built from cycle and id.
 */
#include "features/cycle/application/cycle_page_models.h"

#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QSignalSpy>

#include <utility>
#include <vector>

namespace tarvo {
namespace {

TEST(WeekTiles, ThirteenTilesWithDatesNowAndReview) {
  // April 15 lies in the second week of the cycle from 4/6, hence tile index 1.
  const CycleNavigation nav = CycleNavigation::ofToday(QDate(2026, 4, 15));
  const QList<WeekTileRow> tiles = weekTiles(nav);
  ASSERT_EQ(tiles.size(), 13);
  EXPECT_EQ(tiles[0].label, "W1");
  EXPECT_EQ(tiles[0].dates, "4/6\u20134/12");
  EXPECT_EQ(tiles[12].label, "Review");
  EXPECT_TRUE(tiles[12].strategy);
  EXPECT_EQ(tiles[12].dates, "6/29\u20137/5");
  int now = 0;
  for (const WeekTileRow& t : tiles) now += t.now ? 1 : 0;
  EXPECT_EQ(now, 1);
  EXPECT_TRUE(tiles[1].now);

  CycleNavigation other = nav;
  other.move(+1, QDate(2026, 4, 15));
  for (const WeekTileRow& t : weekTiles(other)) EXPECT_FALSE(t.now);
}

TEST(WeekTiles, EqualWidthsFillTheRow) {
  struct Case {
    double available;
    double spacing;
    double width;
  };
  // The width shares out what the gaps leave: 848 holds seven tiles and six gaps, so 800 / 7. At
  // 2000 all thirteen share one row; at 100 a single tile shrinks to fit.
  for (const Case& c : {Case{848, 8, (848 - 6 * 8) / 7.0}, Case{112, 8, 112}, Case{100, 8, 100},
                        Case{2000, 8, (2000 - 12 * 8) / 13.0}, Case{240, 8, 116}}) {
    EXPECT_DOUBLE_EQ(weekTileWidth(c.available, c.spacing), c.width) << c.available;
  }
}

TEST(DropPosition, CountsTheRowMiddlesAboveTheDrop) {
  const QList<double> middles = {26, 78, 130, 182, 234};
  EXPECT_EQ(dropPositionAmong(middles, 0), 0);
  EXPECT_EQ(dropPositionAmong(middles, 161), 3);  // row 1 dropped below row 3 goes to 3 - 1
  EXPECT_EQ(dropPositionAmong(middles, 500), 5);
}

// The drop line lies at the top of the row the dragged row goes before (rows of unequal height), or at the end.
TEST(DropPosition, TheLineMarksTheTopOfTheRowTheDropGoesBefore) {
  // The row middles are 20, 80, 140 and 180, and the line changes there: 79 still gives 40, 81
  // gives 120.
  const QList<double> tops = {0, 40, 120, 160};
  const double end = 200;
  for (const auto& [y, line] : std::vector<std::pair<double, double>>{
           {-5, 0}, {19, 0}, {21, 40}, {79, 40}, {81, 120}, {150, 160}, {181, 200}, {400, 200}}) {
    EXPECT_DOUBLE_EQ(dropLineAmong(tops, end, y), line) << y;
  }
  // Without rows the line falls back to the end.
  EXPECT_DOUBLE_EQ(dropLineAmong({}, 0, 10), 0);
}

TEST(HabitListModel, RowsFollowTheWorkingListByKey) {
  HabitListModel model;
  QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
  model.setList("cycle_2", Json::parse(R"([{"id":"[#00001]","text":"a"},{"id":"[#00002]","text":"b"}])"));
  ASSERT_EQ(model.rowCount(), 2);
  EXPECT_EQ(model.at(0).key, "habit_cycle_2_[#00001]");
  EXPECT_EQ(model.at(1).number, 2);

  // The spies start after the first fill, so they count only the reordering.
  QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
  QSignalSpy moved(&model, &QAbstractItemModel::rowsMoved);
  model.setList("cycle_2", Json::parse(R"([{"id":"[#00002]","text":"b"},{"id":"[#00001]","text":"a"}])"));
  EXPECT_EQ(reset.count(), 0);
  EXPECT_EQ(moved.count(), 1);
  EXPECT_EQ(model.at(0).number, 1);
  // 1.6 row heights lie below both middles, at 0.5 and 1.5.
  EXPECT_DOUBLE_EQ(model.dropPosition(1.6 * HabitListModel::kRowHeight), 2);

  // Another cycle: other keys, so the view makes new fields.
  model.setList("cycle_3", Json::parse(R"([{"id":"[#00002]","text":"b"}])"));
  EXPECT_EQ(model.at(0).key, "habit_cycle_3_[#00002]");
}

}  // namespace
}  // namespace tarvo
