/*
 * Checks the helpers that turn loosely typed JSON from a weekly template into rows of a fixed
 * count, and that edit those rows and the habit list. Stored data may be missing, too short, too
 * long or of the wrong type, and the result must still have the requested shape. Habit names are
 * laid over the week's rows by index, and new habits get ids from a draw function passed in, which
 * makes the ids predictable here.
 */
#include "core/services/section_items.h"

#include "support/qt_printers.h"

#include <gtest/gtest.h>

#include <QDate>

#include <deque>

namespace tarvo {
namespace {

const Json kEmpty{{"text", ""}, {"status", "none"}};

TEST(SectionItemsTest, StoredSectionsAreReadAsExactlyCountTextItems) {
  struct Case {
    const char* name;
    Json stored;
    int count;
    Json expected;
  };
  const Case cases[] = {
      {"absent", Json(), 2, Json::array({kEmpty, kEmpty})},
      {"not a list", Json("text"), 1, Json::array({kEmpty})},
      {"padded", Json::array({Json{{"text", "a"}}}), 3,
       Json::array({Json{{"text", "a"}, {"status", "none"}}, kEmpty, kEmpty})},
      {"cut, elements that are not maps skipped",
       Json::array({1, Json{{"text", "a"}}, "x", Json{{"text", "b"}}, Json{{"text", "c"}}}), 2,
       Json::array({Json{{"text", "a"}, {"status", "none"}}, Json{{"text", "b"}, {"status", "none"}}})},
      {"values turned into text, other keys kept",
       Json::array({Json{{"text", 12}, {"status", nullptr}, {"d3", "x"}, {"flag", true}}}), 1,
       Json::array({Json{{"text", "12"}, {"status", ""}, {"d3", "x"}, {"flag", "true"}}})},
  };
  for (const Case& c : cases) {
    Json templ = Json::object();
    // A null stored value means that the key is left out of the template, so the first case tests
    // a missing section and not a stored null.
    if (!c.stored.is_null()) templ["day_1_todo"] = c.stored;
    EXPECT_EQ(sectionItems(templ, "day_1_todo", c.count), c.expected) << c.name;
  }
  EXPECT_EQ(sectionItems(Json("not a map"), "day_1_todo", 1), Json::array({kEmpty}));
}

TEST(SectionItemsTest, AnEditKeepsTheStatusOnlyAndAFieldChangeKeepsEverythingElse) {
  const Json item{{"text", "old"}, {"status", "done"}, {"d1", "x"}};
  // Changing the text drops d1 because the item is built anew from text and status; itemWith below
  // changes one field and keeps d1.
  EXPECT_EQ(itemWithText(item, "new"), (Json{{"text", "new"}, {"status", "done"}}));
  EXPECT_EQ(itemWithText(Json{{"text", "old"}}, "new"), (Json{{"text", "new"}, {"status", "none"}}));
  EXPECT_EQ(itemWith(item, "d3", "x"), (Json{{"text", "old"}, {"status", "done"}, {"d1", "x"}, {"d3", "x"}}));
  EXPECT_EQ(sectionSaveKey(QDate(2026, 1, 5), "checkHabit"), QStringLiteral("2026-01-05T00:00:00.000_checkHabit"));
}

TEST(SectionItemsTest, HabitNamesNameTheRowsAndRenamesFillTheCyclesList) {
  const Json habits =
      Json::array({Json{{"id", "[#00001]"}, {"text", "Read"}}, Json{{"id", "[#00002]"}, {"text", ""}}, "odd"});
  // The entry that is not a map still counts as a row, while an empty list gives five rows.
  EXPECT_EQ(habitRowCount(habits), 3);
  EXPECT_EQ(habitRowCount(Json::array()), 5);
  const Json rows = withHabitNames(
      Json::array({Json{{"text", "week a"}}, Json{{"text", "week b"}}, Json{{"text", "week c"}}}), habits);
  EXPECT_EQ(rows[0]["text"], "Read");
  EXPECT_EQ(rows[1]["text"], "week b") << "an empty name leaves the week's text";
  EXPECT_EQ(rows[2]["text"], "week c");

  // Draws: 1 collides with an existing id and is drawn again; 0x12345abc keeps its low 20 bits.
  std::deque<quint32> draws{1, 0x12345abc, 7, 8, 9};
  auto draw = [&] {
    const quint32 v = draws.front();
    draws.pop_front();
    return v;
  };
  EXPECT_EQ(newHabitId(habits, draw), QStringLiteral("[#45abc]"));
  // Index 2 holds "odd", and the list is filled up to five entries. Entries 2, 3 and 4 need new
  // ids, which take the three remaining draws 7, 8 and 9.
  const Json renamed = renamedHabitList(habits, 2, "Walk", draw);
  ASSERT_EQ(renamed.size(), 5u);
  EXPECT_EQ(renamed[0], habits[0]);
  EXPECT_EQ(renamed[2]["text"], "Walk") << "a non-map entry becomes a new habit";
  EXPECT_EQ(renamed[3]["text"], "");
  QStringList ids;
  for (const Json& h : renamed) ids << QString::fromStdString(h["id"]);
  ids.removeDuplicates();
  EXPECT_EQ(ids.size(), 5);
  // An index past the usual five rows makes the list grow to reach it: index 6 needs seven
  // entries.
  EXPECT_EQ(renamedHabitList(Json::array(), 6, "seventh", [n = 0u]() mutable { return ++n; }).size(), 7u);
}

}  // namespace
}  // namespace tarvo
