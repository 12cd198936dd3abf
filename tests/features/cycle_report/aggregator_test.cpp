// The cycle digest from a repository: the fake and the local store over a temporary SQLite file, under
// three time zones, including a cycle across the clock change of 29 March 2026.

#include "features/cycle_report/domain/cycle_report_aggregator.h"
#include "features/cycle_report/domain/cycle_report_time_record.h"

#include "core/utils/block_fixtures.h"
#include "core/utils/template_keys.h"
#include "data/repositories/local/repository_harness.h"
#include "data/utils/planner_date_utils.h"
#include "support/async.h"
#include "support/fake_clock.h"

#include <gtest/gtest.h>

#include <functional>

namespace tarvo {
namespace {

using testing::at;
using testing::await;
using testing::makeBlock;

// Day offsets in the tests count from here: day 0 is this Monday, day 90 is Sunday 5 April, and
// day 91, 6 April, is already outside. A day's week is its offset divided by 7, so day 90 is in
// week 12.
const QDate kStart(2026, 1, 5);  // a Monday

using Harnesses = std::vector<std::function<std::unique_ptr<testing::RepositoryHarness>(const Clock&)>>;
// Returns factories rather than harnesses, so a call builds a new, empty store on the caller's
// clock. The tests declare the clock first, and so it is destroyed after the harness that was
// given a reference to it.
Harnesses harnesses() {
  return {[](const Clock& c) { return std::make_unique<testing::FakeHarness>(c); },
          [](const Clock& c) { return std::make_unique<testing::LocalHarness>(c); }};
}
// The index follows the order of the list in harnesses(), so the two have to change together.
const char* nameOf(size_t i) { return i == 0 ? "fake" : "local store"; }

// Copies the map in its own iteration order, so that a comparison checks the order of the
// categories as well as their minutes.
std::vector<std::pair<QString, double>> entries(const CategoryMinutes& m) { return {m.begin(), m.end()}; }

void addBlock(PlannerRepositoryInterface& repo, const QString& category, const QDateTime& start, const QDateTime& end,
              const QString& title = QStringLiteral("block")) {
  await(repo.createTimeBlock(title, category, start, end, 2));
}

TEST(CycleReportAggregator, AnEmptyCycle) {
  for (size_t h = 0; h < harnesses().size(); ++h) {
    testing::FakeClock clock;
    auto harness = harnesses()[h](clock);
    const CycleReportDigest d = await(CycleReportAggregator(harness->repo()).build(kStart));
    EXPECT_EQ(d.cycleStart, kStart);
    EXPECT_EQ(d.cycleEnd, QDate(2026, 4, 6));
    EXPECT_EQ(d.cycleEndInclusive(), QDate(2026, 4, 5));
    EXPECT_EQ(d.totalDayCount, 91);
    // 91 days of 1440 minutes.
    EXPECT_EQ(d.wallClockMinutes, 131040) << nameOf(h);
    EXPECT_EQ(d.journaledDayCount, 0);
    EXPECT_TRUE(d.categoryMinutes.isEmpty());
    EXPECT_TRUE(d.excerpts.isEmpty());
    EXPECT_TRUE(d.wordFrequencyByField.isEmpty());
    // Compared as a list to fix the order of the fields too. The six fields are there with a count
    // of 0, whereas the word frequencies above have no entry for a field without text.
    std::vector<std::pair<QString, int>> counts(d.reflectionCountsByField.begin(), d.reflectionCountsByField.end());
    EXPECT_EQ(counts, (std::vector<std::pair<QString, int>>{{"reflection_affirmation", 0},
                                                            {"reflection_thanks", 0},
                                                            {"reflection_wins", 0},
                                                            {"reflection_choice", 0},
                                                            {"reflection_next", 0},
                                                            {"reflection_growth", 0}}));
    for (int w = 0; w < 13; ++w) {
      EXPECT_EQ(d.weeklyLoggedMinutes[size_t(w)], 0);
      // A week without nights averages to 0, not to the result of a division by zero.
      EXPECT_EQ(d.weeklySleepAverageHours[size_t(w)], 0);
      EXPECT_EQ(d.weeklyJournaledDays[size_t(w)], 0);
    }
    EXPECT_FALSE(d.hasAnyData());
    EXPECT_EQ(d.unscheduledMinutes(), 131040);
    EXPECT_EQ(d.fillRatePercent(), 0);
    EXPECT_EQ(d.sleepDayCount, 0);
    EXPECT_EQ(d.minSleepHours, 0);
  }
}

TEST(CycleReportAggregator, ReflectionsBlocksAndNights) {
  for (size_t h = 0; h < harnesses().size(); ++h) {
    SCOPED_TRACE(nameOf(h));
    testing::FakeClock clock;
    auto harness = harnesses()[h](clock);
    PlannerRepositoryInterface& repo = harness->repo();

    // Week 0: three fields on Wednesday, white space only on Thursday, a list where a text belongs.
    await(repo.saveWeeklyTemplateFields(kStart, Json{{"day_3_reflection_wins", "  운동을 끝냈다, 운동 최고  "},
                                                     {"day_3_reflection_affirmation", "나는 할 수 있다"},
                                                     {"day_3_reflection_growth", "Shipped the report"},
                                                     {"day_4_reflection_thanks", " \n\t "}}));
    // The key is that of a reflection but the value is a list, so it must add neither an excerpt
    // nor a count; the check on reflection_next below covers this.
    await(repo.saveWeeklyTemplateSection(kStart, QStringLiteral("day_5_reflection_next"),
                                         Json::array({Json{{"text", "not a reflection"}, {"status", "none"}}})));
    // Week 2, Sunday; and a week outside the cycle, which is never read.
    await(repo.saveWeeklyTemplateField(kStart.addDays(14), QStringLiteral("day_7_reflection_thanks"),
                                       QString::fromUtf8("가족과 저녁")));
    // Day 91 is the exclusive end of the cycle, so this is the first week that must stay out.
    await(repo.saveWeeklyTemplateField(kStart.addDays(91), QStringLiteral("day_1_reflection_thanks"),
                                       QStringLiteral("next cycle")));

    // 23:00 the day before to 01:00 on the first day: 60 minutes in the cycle, in week 0.
    addBlock(repo, QStringLiteral("growth"), at(kStart.addDays(-1), 23), at(kStart, 1));
    // Equal minutes: life was met first, so it stays first.
    addBlock(repo, QStringLiteral("life"), at(kStart.addDays(8), 9), at(kStart.addDays(8), 10));
    addBlock(repo, QStringLiteral("dream"), at(kStart.addDays(9), 9), at(kStart.addDays(9), 10));
    // A "sleep" block (not legacy: its title is not "sleep") counts as sleep only.
    addBlock(repo, QStringLiteral("sleep"), at(kStart.addDays(20), 14), at(kStart.addDays(20), 15),
             QStringLiteral("nap"));
    // The last day's block; one after the cycle is not read.
    addBlock(repo, QStringLiteral("growth"), at(kStart.addDays(90), 20), at(kStart.addDays(90), 21));
    addBlock(repo, QStringLiteral("growth"), at(kStart.addDays(91), 8), at(kStart.addDays(91), 9));
    // Nights of 6, 7 and 8 hours in week 0, a stored 0 that is no night, and a stored night after the cycle.
    await(repo.setSleepHoursForDay(kStart.addDays(1), 6));
    await(repo.setSleepHoursForDay(kStart.addDays(2), 7));
    await(repo.setSleepHoursForDay(kStart.addDays(3), 8));
    await(repo.setSleepHoursForDay(kStart.addDays(4), 0));
    // Day 91 again: taken in by mistake, these 5 hours would make a fifth night and change the
    // average.
    await(repo.setSleepHoursForDay(kStart.addDays(91), 5));

    const CycleReportDigest d = await(CycleReportAggregator(repo).build(kStart));

    // Three texts from Wednesday of week 0 and one from Sunday of week 2. The blank text, the list
    // and the text of the next cycle leave no excerpt.
    ASSERT_EQ(d.excerpts.size(), 4);
    // Same day: in field order.
    EXPECT_EQ(d.excerpts[0].fieldKey, QStringLiteral("reflection_affirmation"));
    // The wins were saved before the affirmation, so this order comes from the fields and not from
    // the order in the stored JSON. The text is also trimmed of the spaces it was saved with.
    EXPECT_EQ(d.excerpts[1].fieldKey, QStringLiteral("reflection_wins"));
    EXPECT_EQ(d.excerpts[1].text, QString::fromUtf8("운동을 끝냈다, 운동 최고"));
    EXPECT_EQ(d.excerpts[2].fieldKey, QStringLiteral("reflection_growth"));
    // day_3 is the third day of its week, so its offset is 2; day_7 of the week that starts on day
    // 14 is 14 + 6 = 20.
    EXPECT_EQ(d.excerpts[0].date, kStart.addDays(2));
    EXPECT_EQ(d.excerpts[3].date, kStart.addDays(20));
    // Days are counted, not texts: the three excerpts of Wednesday make one day.
    EXPECT_EQ(d.journaledDayCount, 2);
    EXPECT_EQ(d.weeklyJournaledDays[0], 1);
    EXPECT_EQ(d.weeklyJournaledDays[2], 1);
    EXPECT_EQ(d.reflectionCountsByField.value(QStringLiteral("reflection_thanks")), 1);
    EXPECT_EQ(d.reflectionCountsByField.value(QStringLiteral("reflection_next")), 0);
    EXPECT_EQ(d.wordFrequencyByField.keys().front(), QStringLiteral("reflection_affirmation"));
    EXPECT_EQ(d.wordFrequencyByField.value(QStringLiteral("reflection_wins")).first().word, QString::fromUtf8("운동"));

    // Growth has 60 minutes left of its two-hour block across the start, plus 60 on the last day.
    // The nap does not appear, as sleep is no category here.
    EXPECT_EQ(entries(d.categoryMinutes),
              (std::vector<std::pair<QString, double>>{{"growth", 120}, {"life", 60}, {"dream", 60}}));
    const auto ranked = d.categoriesByMinutesDesc();
    EXPECT_EQ(ranked[1].first, QStringLiteral("life"));
    // 120 + 60 + 60, without the hour of the nap.
    EXPECT_EQ(d.nonSleepScheduledMinutes, 240);
    EXPECT_EQ(d.weeklyLoggedMinutes[0], 60);
    // Days 8 and 9 both fall in week 1, so the life and dream blocks add up here.
    EXPECT_EQ(d.weeklyLoggedMinutes[1], 120);
    EXPECT_EQ(d.weeklyLoggedMinutes[2], 0) << "sleep is not logged activity";
    EXPECT_EQ(d.weeklyLoggedMinutes[12], 60);

    // Nights: 6, 7 and 8 hours in week 0; the one-hour nap on day 20 (week 2).
    EXPECT_EQ(d.sleepDayCount, 4);
    // 6 + 7 + 8 = 21 hours and the nap's one hour make 22 hours; over four nights the average is
    // 5.5.
    EXPECT_EQ(d.totalSleepMinutes, 21 * 60 + 60);
    EXPECT_EQ(d.minSleepHours, 1);
    EXPECT_EQ(d.maxSleepHours, 8);
    EXPECT_DOUBLE_EQ(d.averageSleepHours, 22.0 / 4);
    // (6 + 7 + 8) / 3: the average is taken over the nights there are, not over seven days, and
    // the stored 0 does not pull it down.
    EXPECT_EQ(d.weeklySleepAverageHours[0], 7);
    EXPECT_EQ(d.weeklySleepAverageHours[2], 1);
    EXPECT_EQ(d.weeklySleepAverageHours[1], 0);
    EXPECT_TRUE(d.hasAnyData());
  }
}

TEST(CycleReportAggregator, ReadsInOrderAndPassesFailuresOn) {
  testing::FakeClock clock;
  testing::FakePlannerRepository repo(clock);
  await(CycleReportAggregator(repo).build(kStart));
  // The list is compared whole, so an extra read or another order fails the test. Screen tests
  // rely on the sleep read being the last one when they hold a generation there.
  EXPECT_EQ(repo.callNames(),
            (QStringList{"getAllWeeklyTemplatesForCycle", "getTimeBlocksForRange", "getSleepHoursForRange"}));
  const auto calls = repo.calls();
  // Blocks from the local midnight of the day before the cycle; sleep of the 91 days.
  const QDateTime from = QDateTime::fromString(toQ(calls[1].args.at("start").get<std::string>()), Qt::ISODateWithMs);
  // The blocks are read from a day early because a night that ends on the first day may begin the
  // evening before. The sleep hours need no such lead, since they are stored under a day.
  EXPECT_EQ(from, kStart.addDays(-1).startOfDay());
  EXPECT_EQ(toQ(calls[2].args.at("end").get<std::string>()), QStringLiteral("2026-04-06"));

  for (const char* operation : {"getAllWeeklyTemplatesForCycle", "getTimeBlocksForRange", "getSleepHoursForRange"}) {
    // One read is made to fail per pass, and the reads before it succeed, so the error is seen to
    // come through from each of the three places. Reaching ADD_FAILURE would mean that build()
    // swallowed it.
    repo.failNext(QString::fromLatin1(operation), std::make_exception_ptr(std::runtime_error("disk on fire")));
    try {
      await(CycleReportAggregator(repo).build(kStart));
      ADD_FAILURE() << operation;
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), "disk on fire") << operation;
    }
  }
  // assemble() is called directly with data already read; a week key that is not a date throws
  // instead of being skipped.
  EXPECT_THROW(CycleReportAggregator::assemble(kStart, {{QStringLiteral("not-a-date"), Json::object()}}, {}, {}),
               WeekKeyError);
}

TEST(CycleReportAggregator, ACycleAcrossTheSpringClockChange) {
  // 29 March 2026: clocks go forward in Berlin (02:00 -> 03:00); Seoul and UTC have no change.
  const QDate start(2026, 3, 23);
  const QDate change(2026, 3, 29);
  for (size_t h = 0; h < harnesses().size(); ++h) {
    SCOPED_TRACE(nameOf(h));
    testing::FakeClock clock;
    auto harness = harnesses()[h](clock);
    PlannerRepositoryInterface& repo = harness->repo();
    // One o'clock to four is three hours on the clock face, but in Berlin the hour from two to
    // three does not exist and secsTo() gives 7200 seconds, so the block has to count as 120
    // minutes there and 180 in the other zones.
    const QDateTime blockStart = at(change, 1);
    const QDateTime blockEnd = at(change, 4);
    addBlock(repo, QStringLiteral("impact_direct"), blockStart, blockEnd);
    const QDateTime nightStart = at(change.addDays(-1), 23);
    const QDateTime nightEnd = at(change, 7);
    addBlock(repo, QStringLiteral("_managed_sleep_"), nightStart, nightEnd);
    // Stored for the day after the change, so it is a second night and not the stored copy of the
    // managed one: 7.5 hours are the 450 minutes in the total below.
    await(repo.setSleepHoursForDay(change.addDays(1), 7.5));

    const CycleReportDigest d = await(CycleReportAggregator(repo).build(start));
    const double blockMinutes = double(blockStart.secsTo(blockEnd) / 60);
    EXPECT_EQ(d.categoryMinutes.value(QStringLiteral("impact_direct")), blockMinutes);
    EXPECT_EQ(d.weeklyLoggedMinutes[0], blockMinutes) << "the change falls in the first week";
    EXPECT_EQ(d.wallClockMinutes, 91 * 1440) << "days of the calendar, whatever their length";
    EXPECT_EQ(d.sleepDayCount, 2);
    // From 23:00 to 07:00 is 480 minutes, or 420 in Berlin, so the total is 930 or 870.
    EXPECT_EQ(d.totalSleepMinutes, double(nightStart.secsTo(nightEnd) / 60) + 450);
    // The managed night belongs to the day it ends on (the 29th, day 6 of the cycle); the 30th is week 1.
    EXPECT_DOUBLE_EQ(d.weeklySleepAverageHours[0], nightStart.secsTo(nightEnd) / 3600.0);
    EXPECT_DOUBLE_EQ(d.weeklySleepAverageHours[1], 7.5);
    // The checks above take their expected values from secsTo() and hold in any zone. This one
    // fixes the actual numbers, and so shows that the clock change was really part of the run.
    if (qEnvironmentVariable("TZ") == QStringLiteral("Europe/Berlin")) {
      EXPECT_EQ(blockMinutes, 120);
      EXPECT_EQ(nightStart.secsTo(nightEnd), 7 * 3600);
    }
  }
}

TEST(CycleReportAggregator, ANightCountsOnceOnTheDayItEnds) {
  struct Block {
    const char* category;
    // Days are offsets from kStart and may be negative: -1 is the day before the cycle.
    int startDay, startHour, startMinute, endDay, endHour, endMinute;
  };
  struct Case {
    const char* what;
    std::vector<Block> blocks;
    // Hours stored for the same night as the blocks; adding them to the blocks would count the
    // night twice.
    std::optional<std::pair<int, double>> stored;  // day of the cycle, hours
    int nights;
    double hours;  // of each night
    int week;      // where the night is averaged
  };
  // In the first case half an hour before midnight and seven hours after it are one night of 7.5
  // hours, the same as the stored value, so neither 15 hours nor a night of 0.5 may come out. The
  // second begins on day 6 and ends on day 7, so it belongs wholly to week 1. In the last one an
  // hour lies inside the cycle, but the night ends on day 91 and therefore does not count.
  const std::vector<Case> cases = {
      {"a managed night drawn across midnight",
       {{"_managed_sleep_", 9, 23, 30, 10, 0, 0}, {"_managed_sleep_", 10, 0, 0, 10, 7, 0}},
       std::pair{10, 7.5},
       1,
       7.5,
       1},
      {"one sleep block across midnight", {{"sleep", 6, 23, 30, 7, 7, 0}}, std::nullopt, 1, 7.5, 1},
      {"the night ending on the first day",
       {{"_managed_sleep_", -1, 23, 0, 0, 0, 0}, {"_managed_sleep_", 0, 0, 0, 0, 6, 0}},
       std::pair{0, 7.0},
       1,
       7,
       0},
      {"the night after the last day",
       {{"_managed_sleep_", 90, 23, 0, 91, 0, 0}, {"_managed_sleep_", 91, 0, 0, 91, 7, 0}},
       std::pair{91, 8.0},
       0,
       0,
       0},
  };
  for (const Case& c : cases) {
    for (size_t h = 0; h < harnesses().size(); ++h) {
      SCOPED_TRACE(std::string(c.what) + ", " + nameOf(h));
      testing::FakeClock clock;
      auto harness = harnesses()[h](clock);
      PlannerRepositoryInterface& repo = harness->repo();
      for (const Block& b : c.blocks) {
        addBlock(repo, QString::fromLatin1(b.category), at(kStart.addDays(b.startDay), b.startHour, b.startMinute),
                 at(kStart.addDays(b.endDay), b.endHour, b.endMinute));
      }
      if (c.stored) await(repo.setSleepHoursForDay(kStart.addDays(c.stored->first), c.stored->second));

      const CycleReportDigest d = await(CycleReportAggregator(repo).build(kStart));
      EXPECT_EQ(d.sleepDayCount, c.nights);
      EXPECT_DOUBLE_EQ(d.totalSleepMinutes, c.nights * c.hours * 60);
      // With the maximum below, this pins one length for the night: a part split off at midnight
      // would show up as a smaller minimum.
      EXPECT_DOUBLE_EQ(d.minSleepHours, c.hours) << "no part of a night is a night of its own";
      EXPECT_DOUBLE_EQ(d.maxSleepHours, c.hours);
      EXPECT_DOUBLE_EQ(d.weeklySleepAverageHours[size_t(c.week)], c.hours);
      const Json payload = d.toAiPayload({});
      EXPECT_EQ(payload["sleepDayCount"], c.nights);
      EXPECT_DOUBLE_EQ(payload["minSleepHours"].get<double>(), c.hours);
      // The payload gives hours where the digest holds minutes, and both have to follow from the
      // same nights.
      EXPECT_DOUBLE_EQ(payload["totalSleepHours"].get<double>(), c.nights * c.hours);
    }
  }
}

TEST(CycleReportTimeRecord, RangesShorterThanACycle) {
  // Two days: only weeks that start before the end count, nights of the range only.
  const QDate start(2026, 2, 2);
  const QList<PlannerTimeBlock> blocks = {
      makeBlock("a", at(start, 9), at(start, 10), "growth"),
      makeBlock("b", at(start.addDays(1), 23), at(start.addDays(2), 2), "life"),
      makeBlock("s", at(start.addDays(1), 1), at(start.addDays(1), 8), "sleep", "Sleep"),
  };
  // The end is exclusive, so the range holds 2 and 3 February. The 9 hours stored for day 2 lie
  // outside it and must not appear.
  const auto record = CycleReportTimeRecord::fromRange(blocks, start, start.addDays(2),
                                                       {{weekKey(start), 6.5}, {weekKey(start.addDays(2)), 9}});
  EXPECT_EQ(record.wallClockMinutes, 2 * 1440);
  // Block b runs three hours, from 23:00 to 02:00, but only the 60 minutes before the end of the
  // range are counted.
  EXPECT_EQ(entries(record.categoryMinutes), (std::vector<std::pair<QString, double>>{{"growth", 60}, {"life", 60}}));
  EXPECT_EQ(record.weeklyLoggedMinutes[0], 120);
  EXPECT_EQ(record.weeklyLoggedMinutes[1], 0);
  // Day 1's early legacy block replaces any stored hours; day 0 uses the stored 6.5 hours.
  EXPECT_EQ(record.sleepDayCount, 2);
  // 6.5 stored hours are 390 minutes, and the sleep block from 01:00 to 08:00 is 420.
  EXPECT_EQ(record.totalSleepMinutes, 390 + 420);
  EXPECT_EQ(record.minSleepHours, 6.5);
  EXPECT_EQ(record.maxSleepHours, 7);
  EXPECT_EQ(record.nonSleepScheduledMinutes(), 120);
}

}  // namespace
}  // namespace tarvo
