/*
 * Adds up, per category, the minutes that planner blocks share with a time range, and checks both
 * the sums and the order of the categories. The table cases go through one comparison, which
 * flattens the result into key and minute pairs. The last test edits the result the way a caller
 * would, by removing a key.
 */
#include "core/utils/minutes_by_category.h"

#include "block_fixtures.h"

#include <gtest/gtest.h>

namespace tarvo {
namespace {

using testing::at;
using testing::makeBlock;

const QDate kDay(2026, 3, 30);

// Comparing sequences rather than lookups makes a case fail when the categories come out in
// another order, even if the sums are right.
std::vector<std::pair<QString, double>> entries(const CategoryMinutes& m) { return {m.begin(), m.end()}; }

TEST(MinutesByCategory, OverlapPerCategoryInOrderOfFirstBlock) {
  struct Case {
    const char* label;
    QList<PlannerTimeBlock> blocks;
    std::vector<std::pair<QString, double>> expected;
  };
  const QDateTime from = at(kDay, 10);
  const QDateTime to = at(kDay, 11);
  // In the ordering case life gets 10 minutes from 10:00-10:10 and 30 from 10:30-11:00, where the
  // range cuts the block. Dream keeps only 10:00-10:20. The growth block starts after the range,
  // so it leaves no entry, not even a zero.
  const std::vector<Case> cases = {
      {"a block half inside", {makeBlock("a", at(kDay, 9), at(kDay, 10, 30), "growth")}, {{"growth", 30}}},
      {"a block that only touches the range", {makeBlock("a", at(kDay, 9), at(kDay, 10), "growth")}, {}},
      {"managed sleep adds nothing",
       {makeBlock("m", at(kDay, 10), at(kDay, 11), "_managed_sleep_"),
        makeBlock("a", at(kDay, 10), at(kDay, 11), "_auto_sleep_")},
       {}},
      {"sleep counts like any category",
       {makeBlock("s", at(kDay, 10, 15), at(kDay, 10, 45), "sleep", "nap")},
       {{"sleep", 30}}},
      {"less than a minute is not counted", {makeBlock("a", at(kDay, 10, 59, 30), at(kDay, 12), "life")}, {}},
      {"categories keep the order of their first block; minutes add up",
       {makeBlock("1", at(kDay, 10), at(kDay, 10, 10), "life"), makeBlock("2", at(kDay, 9), at(kDay, 10, 20), "dream"),
        makeBlock("3", at(kDay, 10, 30), at(kDay, 12), "life"), makeBlock("4", at(kDay, 12), at(kDay, 13), "growth")},
       {{"life", 40}, {"dream", 20}}},
      {"an unknown category is counted under its own key",
       {makeBlock("x", at(kDay, 10), at(kDay, 11), "custom_key")},
       {{"custom_key", 60}}},
  };
  for (const auto& c : cases) EXPECT_EQ(entries(minutesByCategory(c.blocks, from, to)), c.expected) << c.label;
}

TEST(MinutesByCategory, CallersCanDropSleep) {
  // The second block names no category, so its 60 minutes appear under the default of makeBlock.
  auto minutes =
      minutesByCategory({makeBlock("s", at(kDay, 1), at(kDay, 7), "sleep"), makeBlock("w", at(kDay, 9), at(kDay, 10))},
                        kDay.startOfDay(), kDay.addDays(1).startOfDay());
  EXPECT_EQ(minutes.value("sleep"), 360);
  EXPECT_TRUE(minutes.remove("sleep"));
  EXPECT_EQ(entries(minutes), (std::vector<std::pair<QString, double>>{{"impact_direct", 60}}));
}

}  // namespace
}  // namespace tarvo
