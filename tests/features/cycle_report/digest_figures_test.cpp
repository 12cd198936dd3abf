// Figures made from a digest: balance shares and life areas, the narrative summary (order, rounding, cut
// excerpts, labels) and the rounding of printed numbers.

#include "features/cycle_report/domain/cycle_report_balance_stats.h"
#include "features/cycle_report/domain/cycle_report_digest.h"
#include "features/cycle_report/domain/reflection_fields.h"
#include "features/cycle_report/domain/report_numbers.h"

#include <gtest/gtest.h>

namespace tarvo {
namespace {

// Compares the figures computed from a digest with values worked out by hand. The digest tests
// start from emptyDigest(), a cycle with nothing logged, fill in the fields a figure depends on,
// and read the result from CycleReportBalanceStats::fromDigest(), toAiPayload() or the digest's
// own methods. Nothing totals the digest for them, so a sum such as nonSleepScheduledMinutes is
// set beside the category minutes it has to match. The rounding table comes first because the
// payload's hours follow the same rule. All dates hang on kStart, so moving it also changes the
// date strings expected in the payload tests.
const QDate kStart(2026, 1, 5);

// The cycle is 13 weeks: 91 days of 1440 minutes make 131040, and cycleEnd is the day after the
// last one, April 6. Every reflection field gets a count of 0 because the payload lists fields
// without entries too. Tests that work on a single day overwrite wallClockMinutes but leave the
// dates alone.
CycleReportDigest emptyDigest() {
  CycleReportDigest d;
  d.cycleStart = kStart;
  d.cycleEnd = kStart.addDays(91);
  d.wallClockMinutes = 131040;
  for (const QString& f : reflectionFieldKeys()) d.reflectionCountsByField.insert(f, 0);
  return d;
}

TEST(ReportNumbers, HalvesRoundUpOnTheDecimalForm) {
  struct Case {
    double value;
    int decimals;
    const char* text;
  };
  // The value 0.15 is stored slightly below 0.15, so rounding the binary value would give 0.1; the
  // expected 0.2 comes from its decimal digits. Ties go up, not to the even digit: 2.5 gives 3 and
  // 7.25 gives 7.3. Rounding happens once, so 0.049 gives 0.0 and does not pass through 0.05 to
  // 0.1. A carry may add a digit (99.95 to 100.0), and 1e-7 covers a number whose short text form
  // has an exponent.
  const std::vector<Case> cases = {
      {7.25, 1, "7.3"},  {12, 1, "12.0"},    {95.0 / 60, 1, "1.6"}, {0.15, 1, "0.2"},
      {1.05, 1, "1.1"},  {57.25, 1, "57.3"}, {1.5, 0, "2"},         {2.5, 0, "3"},
      {0.049, 1, "0.0"}, {9.96, 1, "10.0"},  {99.95, 1, "100.0"},   {131040.0 / 60, 0, "2184"},
      {0, 1, "0.0"},     {1e-7, 1, "0.0"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(formatHalfUp(c.value, c.decimals), QString::fromLatin1(c.text)) << c.value;
    // The numeric variant has to agree with the printed one, so both are held to the same text.
    EXPECT_DOUBLE_EQ(roundHalfUp(c.value, c.decimals), QString::fromLatin1(c.text).toDouble()) << c.value;
  }
}

TEST(CycleReportBalanceStats, SharesAndLifeAreas) {
  CycleReportDigest d = emptyDigest();
  // The figures fill the day exactly: 600 + 300 + 120 = 1020 scheduled, plus 420 of sleep, is
  // 1440. That leaves nothing unscheduled, and dark_gray has no minutes, so four shares remain.
  // Percentages are of the wall clock, for example 600 / 1440 = 41.67.
  d.categoryMinutes = {{"impact_direct", 600}, {"growth", 300}, {"life", 120}, {"dark_gray", 0}};
  d.nonSleepScheduledMinutes = 1020;
  d.totalSleepMinutes = 420;
  d.wallClockMinutes = 1440;
  const auto stats = CycleReportBalanceStats::fromDigest(d, {});
  const auto shares = stats.categorySharesDesc();
  // An assertion that stops the test, because the loop below indexes the list by position.
  ASSERT_EQ(shares.size(), 4) << "no unscheduled share when the day is full; no share of 0 minutes";
  const std::vector<std::pair<const char*, double>> expected = {
      {"impact_direct", 41.67}, {"sleep", 29.17}, {"growth", 20.83}, {"life", 8.33}};
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(shares[qsizetype(i)].key, QString::fromLatin1(expected[i].first));
    EXPECT_NEAR(shares[qsizetype(i)].percent, expected[i].second, 0.005);
  }
  EXPECT_EQ(stats.work().minutes, 600);
  EXPECT_EQ(stats.growth().minutes, 300);
  EXPECT_EQ(stats.life().minutes, 120);
  EXPECT_NEAR(stats.sleep().percent, 29.17, 0.005);
}

TEST(CycleReportBalanceStats, EdgeCases) {
  struct Case {
    const char* label;
    CategoryMinutes minutes;
    double sleep;
    double wall;
    CategoryLabels labels;
    std::vector<const char*> order;  // share keys, largest first
    // Expected minutes per life area. The areas need not add up to the logged time: one category
    // may count in two of them or in none.
    double work, growth, life, sleepBucket;
  };
  // In the tie case 1920 - 960 - 480 leaves 480 unscheduled, so all four shares are equal and only
  // a stable sort gives the expected order. Labels decide areas as well as keys do: dark_gray's
  // 100 minutes reach growth under "DSP Study" but no area under "D-S-P". In the last case the
  // sleep share and area come from totalSleepMinutes, 300, and the 200 logged under the sleep key
  // are not added to it.
  const std::vector<Case> cases = {
      {"no sleep: no sleep share, an empty sleep area",
       {{"life", 60}},
       0,
       1440,
       {},
       {"__unscheduled__", "life"},
       0,
       0,
       60,
       0},
      {"equal minutes keep the map's order (categories, sleep, unscheduled)",
       {{"dream", 480}, {"life", 480}},
       480,
       1920,
       {},
       {"dream", "life", "sleep", "__unscheduled__"},
       0,
       480,
       480,
       480},
      {"a DSP label puts a category into growth",
       {{"dark_gray", 100}},
       0,
       1440,
       {{"dark_gray", "DSP Study"}},
       {"__unscheduled__", "dark_gray"},
       0,
       100,
       0,
       0},
      {"a Zuvak label counts in work and growth",
       {{"impact_direct", 90}},
       0,
       1440,
       {{"impact_direct", "Zuvak Project"}},
       {"__unscheduled__", "impact_direct"},
       90,
       90,
       0,
       0},
      {"letters apart do not match",
       {{"dark_gray", 100}},
       0,
       1440,
       {{"dark_gray", "D-S-P"}},
       {"__unscheduled__", "dark_gray"},
       0,
       0,
       0,
       0},
      {"a sleep category entry is not a share of its own",
       {{"sleep", 200}, {"life", 10}},
       300,
       1440,
       {},
       {"__unscheduled__", "sleep", "life"},
       0,
       0,
       10,
       300},
  };
  for (const Case& c : cases) {
    CycleReportDigest d = emptyDigest();
    d.categoryMinutes = c.minutes;
    d.nonSleepScheduledMinutes = 0;
    // Sums every entry, a sleep one included, so the last case has 210 scheduled minutes.
    for (const auto& [k, m] : c.minutes) d.nonSleepScheduledMinutes += m;
    d.totalSleepMinutes = c.sleep;
    d.wallClockMinutes = c.wall;
    const auto stats = CycleReportBalanceStats::fromDigest(d, c.labels);
    QStringList keys;
    for (const auto& s : stats.categorySharesDesc()) keys << s.key;
    QStringList expected;
    for (const char* k : c.order) expected << QString::fromLatin1(k);
    EXPECT_EQ(keys, expected) << c.label;
    EXPECT_EQ(stats.work().minutes, c.work) << c.label;
    EXPECT_EQ(stats.growth().minutes, c.growth) << c.label;
    EXPECT_EQ(stats.life().minutes, c.life) << c.label;
    EXPECT_EQ(stats.sleep().minutes, c.sleepBucket) << c.label;
  }

  CycleReportDigest none = emptyDigest();
  none.categoryMinutes = {{"life", 30}};
  // With no wall clock there is nothing to divide by; percentages must come out as 0, not as
  // infinity or NaN.
  none.wallClockMinutes = 0;
  const auto zero = CycleReportBalanceStats::fromDigest(none, {});
  for (const auto& s : zero.categorySharesDesc()) EXPECT_EQ(s.percent, 0);
  EXPECT_EQ(zero.life().percent, 0);
}

TEST(CycleReportDigest, DerivedFigures) {
  CycleReportDigest d = emptyDigest();
  d.wallClockMinutes = 1440;
  d.nonSleepScheduledMinutes = 1200;
  d.totalSleepMinutes = 600;
  // 1200 + 600 is 125% of 1440, so the rate is capped at 100; the unscheduled time would be -360
  // and is held at 0.
  EXPECT_EQ(d.fillRatePercent(), 100) << "activity and sleep beyond the wall clock";
  EXPECT_EQ(d.unscheduledMinutes(), 0);
  d.totalSleepMinutes = 0;
  EXPECT_NEAR(d.fillRatePercent(), 83.333, 0.001);
  EXPECT_EQ(d.unscheduledMinutes(), 240);
}

TEST(CycleReportPayload, AnEmptyDigest) {
  const Json p = emptyDigest().toAiPayload({});
  std::vector<std::string> keys;
  for (const auto& [k, v] : p.items()) keys.push_back(k);
  // Compares names and order together, so a field added to the payload, removed or moved fails
  // here until this list is changed on purpose.
  EXPECT_EQ(keys, (std::vector<std::string>{"cycleStart",           "cycleEnd",
                                            "journaledDayCount",    "totalDayCount",
                                            "totalLoggedHours",     "minutesByCategory",
                                            "topCategories",        "averageSleepHours",
                                            "minSleepHours",        "maxSleepHours",
                                            "sleepDayCount",        "totalSleepHours",
                                            "wallClockHours",       "fillRatePercent",
                                            "weeklyLoggedHours",    "weeklySleepAverageHours",
                                            "weeklyJournaledDays",  "reflectionCountsByField",
                                            "wordFrequencyByField", "excerpts"}))
      << "nothing that identifies the user is among them";
  EXPECT_EQ(p.at("cycleStart"), "2026-01-05T00:00:00.000");
  EXPECT_EQ(p.at("cycleEnd"), "2026-04-06T00:00:00.000");
  EXPECT_EQ(p.at("minutesByCategory"), Json::object());
  EXPECT_EQ(p.at("topCategories"), Json::array());
  EXPECT_EQ(p.at("wordFrequencyByField"), Json::object());
  EXPECT_EQ(p.at("excerpts"), Json::array());
  EXPECT_EQ(p.at("reflectionCountsByField").dump(),
            R"({"reflection_affirmation":0,"reflection_thanks":0,"reflection_wins":0,"reflection_choice":0,)"
            R"("reflection_next":0,"reflection_growth":0})");
  // Compared as text because a JSON 0 and 0.0 are equal as numbers: hours must keep their decimal
  // point, while day counts stay integers. There is one entry per week, 13 in all, even for weeks
  // without data.
  EXPECT_EQ(p.at("weeklyLoggedHours").dump(), "[0.0,0.0,0.0,0.0,0.0,0.0,0.0,0.0,0.0,0.0,0.0,0.0,0.0]");
  EXPECT_EQ(p.at("weeklyJournaledDays").dump(), "[0,0,0,0,0,0,0,0,0,0,0,0,0]");
  EXPECT_EQ(p.at("wallClockHours").dump(), "2184.0");
  EXPECT_EQ(p.at("fillRatePercent").dump(), "0.0");
  EXPECT_EQ(p.at("totalDayCount"), 91);
}

TEST(CycleReportPayload, FiguresLabelsAndWords) {
  CycleReportDigest d = emptyDigest();
  // The seven entries add up to 763 minutes, which is 12.7 hours after rounding. They are not
  // sorted by size, so the test can tell the order of minutesByCategory, which follows the digest,
  // from that of topCategories, which is largest first and stops at five.
  d.categoryMinutes = {{"impact_direct", 95}, {"growth", 600},    {"life", 30},     {"dream", 20},
                       {"relationship", 10},  {"brown_mocha", 5}, {"custom_key", 3}};
  d.nonSleepScheduledMinutes = 763;
  d.averageSleepHours = 7.25;
  d.minSleepHours = 6;
  // Just under the half: 8.04999 must give 8.0, where rounding to two decimals first would give
  // 8.1.
  d.maxSleepHours = 8.04999;
  d.sleepDayCount = 3;
  d.totalSleepMinutes = 1305;
  d.weeklyLoggedMinutes[0] = 95;  // 1.583 h
  d.weeklyLoggedMinutes[1] = 9;   // 0.15 h: a half on the decimal form
  d.weeklySleepAverageHours[0] = 7.25;
  d.weeklyJournaledDays[0] = 3;
  d.wordFrequencyByField.insert(QStringLiteral("reflection_wins"),
                                {{QStringLiteral("운동"), 4}, {QStringLiteral("api"), 2}});
  // Covers each source of a category name: a given label wins ("Deep Work"), an empty label counts
  // as none (life becomes "Teal"), a known key without a label gets its default name, and
  // custom_key, which has no default, appears as itself.
  const Json p = d.toAiPayload({{"impact_direct", "Deep Work"}, {"life", ""}});

  EXPECT_EQ(p.at("minutesByCategory").dump(),
            R"({"Deep Work":95.0,"Cyber Cyan":600.0,"Teal":30.0,"Neon Pink":20.0,"Indigo":10.0,"Warm Mocha":5.0,)"
            R"("custom_key":3.0})");
  const Json& top = p.at("topCategories");
  ASSERT_EQ(top.size(), 5u);
  EXPECT_EQ(top[0].dump(), R"({"categoryKey":"growth","category":"Cyber Cyan","hours":10.0})");
  EXPECT_EQ(top[1].dump(), R"({"categoryKey":"impact_direct","category":"Deep Work","hours":1.6})");
  EXPECT_EQ(p.at("totalLoggedHours").dump(), "12.7");
  EXPECT_EQ(p.at("averageSleepHours").dump(), "7.3");
  EXPECT_EQ(p.at("maxSleepHours").dump(), "8.0");
  // 1305 / 60 is 21.75, a tie that goes up.
  EXPECT_EQ(p.at("totalSleepHours").dump(), "21.8");
  EXPECT_EQ(p.at("weeklyLoggedHours")[0].dump(), "1.6");
  EXPECT_EQ(p.at("weeklyLoggedHours")[1].dump(), "0.2");
  EXPECT_EQ(p.at("weeklySleepAverageHours")[0].dump(), "7.3");
  EXPECT_EQ(p.at("weeklyJournaledDays")[0], 3);
  EXPECT_EQ(p.at("wordFrequencyByField").dump(),
            R"({"reflection_wins":[{"word":"운동","count":4},{"word":"api","count":2}]})");

  // Two keys with the same name: the later key's minutes replace the earlier ones.
  const Json clash = d.toAiPayload({{"impact_direct", "Focus"}, {"growth", "Focus"}});
  // The result is 600, not the sum 695, and seven categories leave six names.
  EXPECT_EQ(clash.at("minutesByCategory").at("Focus"), 600.0);
  EXPECT_EQ(clash.at("minutesByCategory").size(), 6u);
}

TEST(CycleReportPayload, ExcerptsAreSampledAndCut) {
  struct Case {
    const char* label;
    QString text;
    QString sent;
  };
  // Lengths are in UTF-16 units, and the emoji takes two. After 219 letters a cut at 220 would
  // keep only its first half, so the cut moves back to 219; after 218 letters the pair ends
  // exactly at 220 and stays. The ellipsis comes on top of the limit, so a cut text can be 221
  // units long.
  const QString a219(219, QLatin1Char('a'));
  const QString emoji = QString::fromUtf8("😀");
  const std::vector<Case> cases = {
      {"220 units go whole", a219 + QLatin1Char('b'), a219 + QLatin1Char('b')},
      {"221 units are cut to 220 and an ellipsis", a219 + QStringLiteral("bc"),
       a219 + QLatin1Char('b') + QChar(0x2026)},
      {"never between the halves of a surrogate pair", a219 + emoji + QStringLiteral("tail"), a219 + QChar(0x2026)},
      {"a pair that ends at 220 stays", QString(218, QLatin1Char('a')) + emoji + QStringLiteral("x"),
       QString(218, QLatin1Char('a')) + emoji + QChar(0x2026)},
  };
  for (const Case& c : cases) {
    CycleReportDigest d = emptyDigest();
    d.excerpts = {{kStart.addDays(3), QStringLiteral("reflection_thanks"), c.text}};
    const Json p = d.toAiPayload({});
    ASSERT_EQ(p.at("excerpts").size(), 1u) << c.label;
    // Comparing dumps also fixes the key order. Excerpt dates carry no time, unlike cycleStart and
    // cycleEnd.
    EXPECT_EQ(p.at("excerpts")[0].dump(),
              Json({{"fieldKey", "reflection_thanks"}, {"date", "2026-01-08"}, {"text", toStd(c.sent)}}).dump())
        << c.label;
    // The text survives a round trip through UTF-8: no lone surrogate.
    EXPECT_EQ(toQ(p.at("excerpts")[0].at("text").get<std::string>()), c.sent) << c.label;
  }

  CycleReportDigest many = emptyDigest();
  // The 40 entries rotate through the six fields and fall on every second day, the last on day 78,
  // inside the cycle. Only the number sent is checked, not which entries were chosen.
  for (int i = 0; i < 40; ++i) {
    many.excerpts << CycleReflectionExcerpt{kStart.addDays(i * 2), reflectionFieldKeys().at(i % 6),
                                            QStringLiteral("entry %1").arg(i)};
  }
  EXPECT_EQ(many.toAiPayload({}).at("excerpts").size(), 36u);
}

}  // namespace
}  // namespace tarvo
