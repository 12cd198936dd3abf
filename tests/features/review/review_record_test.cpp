/*
 * Pins down how a stored review turns into typed values and back, and how achievement numbers are
 * shown. readStoredReview takes JSON of doubtful shape and must repair or drop bad parts rather
 * than fail, while savePayload writes the strict form with its keys present. The display helpers
 * work on plain numbers: an average over the weeks, its text, a colour band and a slider position.
 * The tests share no state, so they can run in any order.
 */
#include "features/review/domain/review_record.h"

#include <gtest/gtest.h>

namespace tarvo {
namespace {

using namespace review;

// List entries keep their positions: in the third case null, "80" and true turn into 0 instead of
// being skipped, so -10.5 still lands in fifth place as -10.
TEST(ReviewRecord, ReadsWhatTheRecordHolds) {
  struct Case {
    const char* name;
    const char* record;
    QList<int> achievements;
    std::optional<QStringList> reflections;
    QString impressions;
  };
  const Case cases[] = {
      {"fifteen entries fill thirteen rows",
       R"({"weeklyAchievement":[1,2,3,4,5,6,7,8,9,10,11,12,13,14,15]})",
       {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13},
       std::nullopt,
       ""},
      {"five entries fill five", R"({"weeklyAchievement":[10,20,30,40,50]})", {10, 20, 30, 40, 50}, std::nullopt, ""},
      {"fractions dropped, null and non-numbers read as 0",
       R"({"weeklyAchievement":[72.9,null,"80",true,-10.5,250]})",
       {72, 0, 0, 0, -10, 250},
       std::nullopt,
       ""},
      {"not a list: nothing", R"({"weeklyAchievement":"x","reflections":{"a":1}})", {}, std::nullopt, ""},
      {"eight reflections give six",
       R"({"reflections":["1","2",null,"4","5","6","7","8"]})",
       {},
       QStringList{"1", "2", "", "4", "5", "6"},
       ""},
      {"a number as impressions shows as its text", R"({"overallAchievement":72.5})", {}, std::nullopt, "72.5"},
      {"an integer too", R"({"overallAchievement":5})", {}, std::nullopt, "5"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const StoredReview r = readStoredReview(Json::parse(c.record));
    // A record with a key counts as filled even if its values are unusable, as in the "not a list"
    // case; just {} and null are empty.
    EXPECT_FALSE(r.empty);
    EXPECT_EQ(r.achievements, c.achievements);
    EXPECT_EQ(r.reflections, c.reflections);
    EXPECT_EQ(r.impressions, c.impressions);
  }
  EXPECT_TRUE(readStoredReview(Json::object()).empty);
  EXPECT_TRUE(readStoredReview(Json()).empty);
}

TEST(ReviewRecord, SavePayloadHasAllFiveKeysTrimmed) {
  Achievements a{};
  a[0] = 100;
  a[12] = 40;
  const Json payload = savePayload(a, {" one ", "two\n", "", "", "", ""}, "  fine ", " goal", "read\nrun \n");
  EXPECT_EQ(payload, Json::parse(R"({"weeklyAchievement":[100,0,0,0,0,0,0,0,0,0,0,0,40],
      "reflections":["one","two","","","",""],"overallAchievement":"fine","nextCycleGoal":"goal",
      "nextCycleActions":"read\nrun"})"));
}

// Zeros count as unrated: 100 and 80 beside eleven zeros average 90, not 180 / 13. With no rated
// week the result is 0, not a division by zero.
TEST(ReviewRecord, AverageOfRatedWeeks) {
  Achievements a{};
  EXPECT_EQ(averageText(overallAchievement(a)), QStringLiteral("0.0%"));
  a[0] = 100;
  a[1] = 80;
  EXPECT_EQ(averageText(overallAchievement(a)), QStringLiteral("90.0%"));
  a[12] = 50;  // the strategy week counts like the others
  EXPECT_DOUBLE_EQ(overallAchievement(a), 230.0 / 3);
  EXPECT_EQ(averageText(overallAchievement(a)), QStringLiteral("76.7%"));
}

// Bands begin at 1, 40, 60 and 80. Slider values fit rounding to tens, halves up, within 0 to 100:
// 45 gives 50 and 250 gives 100.
TEST(ReviewRecord, BandsAndSliderPositions) {
  struct Case {
    int value;
    std::optional<QRgb> band;
    int slider;
  };
  const Case cases[] = {
      {0, std::nullopt, 0},   {1, 0xFFE53935, 0},     {39, 0xFFE53935, 40},  {40, 0xFFFFB300, 40},
      {59, 0xFFFFB300, 60},   {60, 0xFFFB8C00, 60},   {79, 0xFFFB8C00, 80},  {80, 0xFF43A047, 80},
      {100, 0xFF43A047, 100}, {250, 0xFF43A047, 100}, {-5, std::nullopt, 0}, {45, 0xFFFFB300, 50},
  };
  for (const Case& c : cases) {
    const std::optional<QColor> band = bandColor(c.value);
    EXPECT_EQ(band.has_value(), c.band.has_value()) << c.value;
    if (band && c.band) EXPECT_EQ(band->rgba(), *c.band) << c.value;
    EXPECT_EQ(sliderPosition(c.value), c.slider) << c.value;
  }
}

}  // namespace
}  // namespace tarvo
