// The stand-in's cycle narrative: every field present, in the asked language, the same for the same digest.

#include "narrative.h"

#include <gtest/gtest.h>

namespace tarvo::standin {
namespace {

// The digest has none of the fields the narrative draws on, so each text must come from a
// fallback. at() throws when a key is absent, which fails the test as well.
TEST(NarrativeTest, AnEmptyDigestStillGivesEveryField) {
  const Json n = cycleNarrative(QStringLiteral("en"), Json::object());
  for (const char* key : {"summary", "timeInsight", "sleepInsight", "suggestion", "closing"}) {
    ASSERT_TRUE(n.at(key).is_string()) << key;
    EXPECT_FALSE(n.at(key).get<std::string>().empty()) << key;
  }
  // The lists must be present and empty; a null or a missing key would not equal an empty array.
  for (const char* key : {"reflectionThemes", "strengths"}) EXPECT_EQ(n.at(key), Json::array()) << key;
  EXPECT_EQ(n.at("sleepInsight"), "No sleep was recorded this cycle.");
}

// "b" stands in two fields but is listed once, and leads with its 3 (or 5 in sum) before "a" with
// 2 and "c" with 1. The field that holds text instead of a list is passed over without an error,
// and the words stay as written under the Korean locale.
TEST(NarrativeTest, ThemesComeFromTheMostFrequentWordsAcrossFields) {
  const Json digest = Json::parse(R"({"wordFrequencyByField": {
      "reflection_wins": [{"word": "b", "count": 2}, {"word": "a", "count": 2}],
      "reflection_thanks": [{"word": "c", "count": 1}, {"word": "b", "count": 3}],
      "reflection_next": "not a list"}})");
  EXPECT_EQ(cycleNarrative(QStringLiteral("ko"), digest).at("reflectionThemes"), Json::parse(R"(["b", "a", "c"])"));
}

TEST(NarrativeTest, LanguageFollowsTheLocale) {
  const Json digest = Json::parse(R"({"journaledDayCount": 10, "totalDayCount": 91})");
  const std::string ko = cycleNarrative(QStringLiteral("ko"), digest).at("summary").get<std::string>();
  const std::string en = cycleNarrative(QStringLiteral("en"), digest).at("summary").get<std::string>();
  // The Korean sentence names the total before the journaled days, the reverse of the English one,
  // so each language needs its own expected text.
  EXPECT_NE(ko.find("91일 중 10일"), std::string::npos);
  EXPECT_NE(en.find("10 of 91 days"), std::string::npos);
  EXPECT_EQ(cycleNarrative(QStringLiteral("en"), digest), cycleNarrative(QStringLiteral("en"), digest));
}

// The time insight names the two categories with the most time; with only one there is one name, not the
// same name twice.
TEST(NarrativeTest, TimeInsightNamesEachCategoryOnce) {
  // Locale and digest are the input, `expected` the complete sentence, so a stray separator or a
  // repeated name shows up too.
  struct Case {
    const char* locale;
    const char* digest;
    const char* expected;
  };
  // The integer 40 is written with one decimal as 40.0%, and the single entry of weeklyLoggedHours
  // is week 1, since weeks count from one. The Korean joining particle appears in both its forms,
  // "와(과)", because the right one depends on how the name before it ends.
  const Case cases[] = {
      {"ko", R"({"topCategories": [{"category": "Deep Work"}], "fillRatePercent": 40, "weeklyLoggedHours": [1]})",
       "시간의 중심은 Deep Work였습니다. 하루 시간의 40.0%를 블록으로 채웠고, 1주차가 가장 밀도 높은 주였습니다."},
      {"en", R"({"topCategories": [{"category": "Deep Work"}], "fillRatePercent": 40, "weeklyLoggedHours": [1]})",
       "Your time centred on Deep Work. Blocks filled 40.0% of your days, and week 1 was the fullest."},
      {"ko", R"({"topCategories": [{"category": "Deep Work"}, {"category": "Rest"}], "fillRatePercent": 40,
                 "weeklyLoggedHours": [1]})",
       "시간의 중심은 Deep Work와(과) Rest였습니다. 하루 시간의 40.0%를 블록으로 채웠고, 1주차가 가장 밀도 높은 주였습니다."},
      {"en", R"({"topCategories": [{"category": "Deep Work"}, {"category": "Rest"}], "fillRatePercent": 40,
                 "weeklyLoggedHours": [1]})",
       "Your time centred on Deep Work and Rest. Blocks filled 40.0% of your days, and week 1 was the fullest."},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(cycleNarrative(QString::fromLatin1(c.locale), Json::parse(c.digest)).at("timeInsight"),
              std::string(c.expected))
        << c.locale << " " << c.digest;
  }
}

}  // namespace
}  // namespace tarvo::standin
