/*
 * Checks how a week's template is read into plain texts and how edited texts become stored lists.
 * Reading is lenient: a section of the wrong shape gives empty texts, not an error. Writing fills
 * in a status and all the places, so a stored list has an entry for each text the reader returns.
 */
#include "features/plan/domain/plan_template_sections.h"

#include <gtest/gtest.h>

namespace tarvo {
namespace {

using namespace plan_sections;

TEST(PlanTemplateSections, ReadsTheFirstItemOnlyWhenItIsAMap) {
  struct Case {
    const char* weekTemplate;
    const char* expected;
  };
  // In the last case the list is itself JSON text inside a string and is read like a real list; a
  // string that is no list gives an empty text.
  const Case cases[] = {
      {R"({})", ""},
      {R"({"dontForget":[]})", ""},
      {R"({"dontForget":["bare"]})", ""},
      {R"({"dontForget":"not a list"})", ""},
      {R"({"dontForget":[{"text":null,"status":"done"}]})", ""},
      {R"({"dontForget":[{"status":"done"}]})", ""},
      {R"({"dontForget":[{"text":"Ship","status":"important"},{"text":"other"}]})", "Ship"},
      {R"({"dontForget":"[{\"text\":\"From text\",\"status\":\"none\"}]"})", "From text"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(firstItemText(Json::parse(c.weekTemplate), kOneThing).toStdString(), c.expected) << c.weekTemplate;
  }
  EXPECT_EQ(firstItemText(Json::parse(R"({"day_3_event":[{"text":"Dentist"}]})"), dayFocusKey(3)),
            QStringLiteral("Dentist"));
}

TEST(PlanTemplateSections, SubGoalsAreTheFirstThreeMapTextsFilledUp) {
  struct Case {
    const char* weekTemplate;
    QStringList expected;
  };
  // In the fourth case the bare string is passed over without using up a place, while the map
  // without a text takes one as an empty string. The first three are therefore a, empty and c, and
  // d is dropped.
  const Case cases[] = {
      {R"({})", {"", "", ""}},
      {R"({"plan_subgoals":{"text":"x"}})", {"", "", ""}},
      {R"({"plan_subgoals":[{"text":"a"}]})", {"a", "", ""}},
      {R"({"plan_subgoals":[{"text":"a"},"skip",{"status":"done"},{"text":"c"},{"text":"d"}]})", {"a", "", "c"}},
      {R"({"plan_subgoals":[{"text":"1"},{"text":"2"},{"text":"3"},{"text":"4"},{"text":"5"}]})", {"1", "2", "3"}},
  };
  for (const Case& c : cases) EXPECT_EQ(subGoalTexts(Json::parse(c.weekTemplate)), c.expected) << c.weekTemplate;
}

TEST(PlanTemplateSections, WritesWholeListsWithStatusNone) {
  EXPECT_EQ(singleItem(QString()), Json::parse(R"([{"text":"","status":"none"}])"));
  EXPECT_EQ(
      subGoalItems({QString(), QStringLiteral("second")}),
      Json::parse(R"([{"text":"","status":"none"},{"text":"second","status":"none"},{"text":"","status":"none"}])"));
  // A fourth text is cut off, so a list never grows past what is read back.
  EXPECT_EQ(subGoalItems({"1", "2", "3", "4"}).size(), 3u);
  EXPECT_EQ(dayFocusKey(7), QStringLiteral("day_7_event"));
}

}  // namespace
}  // namespace tarvo
