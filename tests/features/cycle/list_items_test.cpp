/*
 * Checks the functions that keep stored list rows usable: making ids, normalizing a JSON list,
 * moving and removing rows, and reading a row's text or id. Rows are plain JSON, and expected
 * lists are compared whole, so a changed key or order shows up as well. A counter replaces the
 * random ids where the result has to be predictable.
 */
#include "features/cycle/domain/list_items.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

namespace tarvo {
namespace {

// Ids "n1", "n2", ... so results can be compared whole.
struct CountingIds {
  int next = 0;
  QString operator()() { return QStringLiteral("n") + QString::number(++next); }
};

const Json kEmptyHabit = Json{{"id", ""}, {"text", ""}};
const Json kEmptyTodo = Json{{"id", ""}, {"text", ""}, {"done", false}};

TEST(ListItems, NewIdsAreFiveHexDigitsInBrackets) {
  const QRegularExpression form(QStringLiteral(R"(^\[#[0-9a-f]{5}\]$)"));
  QSet<QString> seen;
  for (int i = 0; i < 200; ++i) {
    const QString id = newListItemId();
    ASSERT_TRUE(form.match(id).hasMatch()) << id.toStdString();
    seen.insert(id);
  }
  // 200 draws from 16^5 = 1,048,576 ids repeat about 0.02 times on average, so the limit leaves
  // ample room for chance.
  EXPECT_GT(seen.size(), 190);  // drawn at random, not counted
}

TEST(ListItems, NormalizeKeepsMapsGivesIdsAndPads) {
  struct Case {
    const char* name;
    Json stored;
    int minimum;
    Json emptyRow;
    Json expected;
    bool changed;
  };
  // Padding counts the rows that are kept: with a minimum of 5, the one row without an id takes n1
  // and the padding n2 to n5. In the complete list row "c" has neither text nor done and is still
  // left as it is, because a missing field other than the id is not filled in.
  const Case cases[] = {
      {"empty habit list gets five rows", Json::array(), 5, kEmptyHabit,
       Json::parse(R"([{"id":"n1","text":""},{"id":"n2","text":""},{"id":"n3","text":""},{"id":"n4","text":""},
                       {"id":"n5","text":""}])"),
       true},
      {"a row without id keeps its text", Json::parse(R"([{"text":"Run"}])"), 5, kEmptyHabit,
       Json::parse(R"([{"text":"Run","id":"n1"},{"id":"n2","text":""},{"id":"n3","text":""},{"id":"n4","text":""},
                       {"id":"n5","text":""}])"),
       true},
      {"a bare text is dropped",
       Json::parse(R"(["Run",{"id":"a","text":"A"},{"id":"b","text":"B"},{"id":"c","text":""},{"id":"d","text":""},
                       {"id":"e","text":" E "}])"),
       5, kEmptyHabit,
       Json::parse(R"([{"id":"a","text":"A"},{"id":"b","text":"B"},{"id":"c","text":""},{"id":"d","text":""},
                       {"id":"e","text":" E "}])"),
       true},
      {"a complete list is left alone",
       Json::parse(R"([{"id":"a","text":"x","done":true},{"id":"b","text":"","done":false},{"id":"c"}])"), 3,
       kEmptyTodo, Json::parse(R"([{"id":"a","text":"x","done":true},{"id":"b","text":"","done":false},{"id":"c"}])"),
       false},
      {"a null id is replaced", Json::parse(R"([{"id":null,"text":"x","done":false}])"), 1, kEmptyTodo,
       Json::parse(R"([{"id":"n1","text":"x","done":false}])"), true},
      {"empty to-dos get three rows", Json::array(), 3, kEmptyTodo,
       Json::parse(R"([{"id":"n1","text":"","done":false},{"id":"n2","text":"","done":false},
                       {"id":"n3","text":"","done":false}])"),
       true},
      {"not a list reads as empty", Json("[]"), 1, kEmptyHabit, Json::parse(R"([{"id":"n1","text":""}])"), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new counter for each case lets the expected ids start at n1 again.
    CountingIds ids;
    const NormalizedList out = normalizeListItems(c.stored, c.minimum, c.emptyRow, std::ref(ids));
    EXPECT_EQ(out.rows, c.expected) << out.rows.dump();
    EXPECT_EQ(out.changed, c.changed);
  }
}

TEST(ListItems, MoveCountsTheTargetBeforeTakingTheRowOut) {
  auto rows = [](std::initializer_list<int> ids) {
    Json out = Json::array();
    for (int id : ids) out.push_back(Json{{"id", id}});
    return out;
  };
  struct Case {
    Json from;
    int a;
    int b;
    Json expected;
  };
  // b names a gap in the list as it was before the move. For 0 -> 3 in five rows, taking row 1 out
  // shifts the gap to 3 - 1 = 2, giving 2, 3, 1, 4, 5. Moving up needs no shift, and b equal to a
  // or a + 1 leaves the order alone.
  const Case cases[] = {
      {rows({1, 2, 3, 4, 5}), 0, 3, rows({2, 3, 1, 4, 5})},  // row 1 dropped below row 3
      {rows({1, 2, 3}), 0, 3, rows({2, 3, 1})},              // onto the last position: index 2
      {rows({1, 2, 3}), 2, 0, rows({3, 1, 2})},
      {rows({1, 2, 3}), 1, 1, rows({1, 2, 3})},
      {rows({1, 2, 3}), 1, 2, rows({1, 2, 3})},
      {rows({1, 2, 3}), 3, 0, rows({1, 2, 3})},  // out of range: unchanged
  };
  for (const Case& c : cases) {
    EXPECT_EQ(movedListItem(c.from, c.a, c.b), c.expected) << c.a << "->" << c.b;
  }
  EXPECT_EQ(removedListItem(rows({1, 2, 3}), 1), rows({1, 3}));
  EXPECT_EQ(removedListItem(rows({1}), 4), rows({1}));
}

TEST(ListItems, TextsOfRows) {
  EXPECT_EQ(listItemText(Json::parse(R"({"text":null})")), QString());
  EXPECT_EQ(listItemText(Json::parse(R"({"text":"  a "})")), QStringLiteral("  a "));
  EXPECT_EQ(listItemText(Json::parse(R"({"text":7})")), QStringLiteral("7"));
  EXPECT_EQ(listItemIdText(Json::parse(R"({"id":"[#0a1b2]"})")), QStringLiteral("[#0a1b2]"));
  // A value that is not an object reads as an empty id instead of throwing.
  EXPECT_EQ(listItemIdText(Json("x")), QString());
}

}  // namespace
}  // namespace tarvo
