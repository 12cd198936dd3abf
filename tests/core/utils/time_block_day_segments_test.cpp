/*
 * Follows a planner block on its way to a day grid: it is cut at local midnights into segments of
 * quarter-hour slots, and segments that overlap on a day are then placed side by side in columns.
 * The output of splitBlockByLocalDay is the input of computeSegmentColumns, whose results are
 * looked up by the text of timeBlockSegmentKey, so the key format links the two. Shared minutes
 * and the list of duration options are checked on their own at the end.
 */
#include "core/utils/time_block_day_segments.h"

#include "block_fixtures.h"
#include "core/utils/managed_sleep_rules.h"

#include <gtest/gtest.h>

namespace tarvo {
namespace {

using testing::at;
using testing::makeBlock;

const QDate kMon(2026, 3, 30);  // a Monday; no clock change in the days around it
const QDate kTue = kMon.addDays(1);
const QDate kWed = kMon.addDays(2);

// The part of a segment that a table case spells out, without the block. Slots count quarter hours
// from midnight and endSlot is exclusive: 36 to 39 means 09:00 to 09:45, and 96 is the end of the
// day.
struct Seg {
  QDate day;
  int startSlot;
  int endSlot;
  bool fromPrevious;
  bool toNext;
};

// Drops the block from each segment; the tests that care about it compare it separately.
std::vector<Seg> shape(const QList<TimeBlockDaySegment>& segments) {
  std::vector<Seg> out;
  for (const auto& s : segments)
    out.push_back({s.day, s.startSlot, s.endSlot, s.continuesFromPreviousDay, s.continuesToNextDay});
  return out;
}

// Failure text such as "2026-03-30 88-96 >; ", where < marks a segment continued from the day
// before and > one that goes on the next day.
std::string describe(const std::vector<Seg>& segs) {
  std::string out;
  for (const auto& s : segs) {
    out += s.day.toString(Qt::ISODate).toStdString() + " " + std::to_string(s.startSlot) + "-" +
           std::to_string(s.endSlot) + (s.fromPrevious ? " <" : "") + (s.toNext ? " >" : "") + "; ";
  }
  return out;
}

// Compares the lists as a whole, so that a failure prints both in full instead of one field.
void expectSegments(const QList<TimeBlockDaySegment>& actual, const std::vector<Seg>& expected, const char* label) {
  const auto got = shape(actual);
  bool same = got.size() == expected.size();
  // The sizes are compared first and the loop stops once same is false, so expected[i] cannot run
  // past its end.
  for (size_t i = 0; same && i < got.size(); ++i) {
    same = got[i].day == expected[i].day && got[i].startSlot == expected[i].startSlot &&
           got[i].endSlot == expected[i].endSlot && got[i].fromPrevious == expected[i].fromPrevious &&
           got[i].toNext == expected[i].toNext;
  }
  EXPECT_TRUE(same) << label << "\n  got:      " << describe(got) << "\n  expected: " << describe(expected);
}

TEST(SplitBlockByLocalDay, SlotsAndCutsAtMidnight) {
  struct Case {
    const char* label;
    QDateTime start;
    QDateTime end;
    std::vector<Seg> expected;
  };
  // The start is rounded down to its quarter hour and the length to the nearest one, with at least
  // one slot. 09:07-09:52 lasts 45 minutes: three slots from 36, ending at 39. The cut at midnight
  // comes after the rounding: 22:00 to 00:08 is 128 minutes, or 9 slots, so 88 + 9 = 97 leaves one
  // slot for Tuesday. 23:50 to 00:10 rounds to one slot and never reaches Tuesday.
  const std::vector<Case> cases = {
      {"09:07-09:52 is three slots from 36", at(kMon, 9, 7), at(kMon, 9, 52), {{kMon, 36, 39, false, false}}},
      {"7 minutes still take a slot", at(kMon, 10, 0), at(kMon, 10, 7), {{kMon, 40, 41, false, false}}},
      {"seconds of the start do not count", at(kMon, 9, 14, 59), at(kMon, 10, 14, 59), {{kMon, 36, 40, false, false}}},
      {"an end before the start takes one slot", at(kMon, 10, 0), at(kMon, 9, 0), {{kMon, 40, 41, false, false}}},
      {"an empty block takes one slot", at(kMon, 23, 45), at(kMon, 23, 45), {{kMon, 95, 96, false, false}}},
      {"ending at midnight stays on its day", at(kMon, 22, 0), at(kTue, 0, 0), {{kMon, 88, 96, false, false}}},
      {"20 minutes over midnight round to one slot and stay",
       at(kMon, 23, 50),
       at(kTue, 0, 10),
       {{kMon, 95, 96, false, false}}},
      {"22:00 to 00:08 continues with one slot",
       at(kMon, 22, 0),
       at(kTue, 0, 8),
       {{kMon, 88, 96, false, true}, {kTue, 0, 1, true, false}}},
      {"Monday 22:00 to Wednesday 00:00",
       at(kMon, 22, 0),
       at(kWed, 0, 0),
       {{kMon, 88, 96, false, true}, {kTue, 0, 96, true, false}}},
      {"Monday 22:00 to Wednesday 00:05: the 5 minutes get no segment",
       at(kMon, 22, 0),
       at(kWed, 0, 5),
       {{kMon, 88, 96, false, true}, {kTue, 0, 96, true, false}}},
      {"Monday 22:00 to Wednesday 00:08",
       at(kMon, 22, 0),
       at(kWed, 0, 8),
       {{kMon, 88, 96, false, true}, {kTue, 0, 96, true, true}, {kWed, 0, 1, true, false}}},
      {"three whole days",
       at(kMon, 0, 0),
       at(kMon.addDays(3), 0, 0),
       {{kMon, 0, 96, false, true}, {kTue, 0, 96, true, true}, {kWed, 0, 96, true, false}}},
      {"into the afternoon of the next day",
       at(kMon, 20, 0),
       at(kTue, 14, 30),
       {{kMon, 80, 96, false, true}, {kTue, 0, 58, true, false}}},
  };
  for (const auto& c : cases) {
    const auto block = makeBlock("b", c.start, c.end);
    const auto segments = splitBlockByLocalDay(block);
    expectSegments(segments, c.expected, c.label);
    for (const auto& s : segments) {
      // Each segment carries the whole block with its own times, not a copy cut to the day.
      EXPECT_EQ(s.block, block);
      // Holds for empty and reversed blocks too, because of the minimum of one slot.
      EXPECT_LT(s.startSlot, s.endSlot) << c.label;
    }
    // The same instants held in UTC give the same local segments.
    expectSegments(splitBlockByLocalDay(makeBlock("b", c.start.toUTC(), c.end.toUTC())), c.expected, c.label);
  }
}

TEST(SplitBlockByLocalDay, GivenTimesReplaceTheBlockTimes) {
  // Each given time replaces only its own side. With just an end of 11:00 the start stays at the
  // block's 09:00, which gives slots 36 to 44.
  const auto block = makeBlock("b", at(kMon, 9, 0), at(kMon, 10, 0));
  expectSegments(splitBlockByLocalDay(block, at(kMon, 13, 0), at(kMon, 14, 30)), {{kMon, 52, 58, false, false}},
                 "both");
  expectSegments(splitBlockByLocalDay(block, std::nullopt, at(kMon, 11, 0)), {{kMon, 36, 44, false, false}},
                 "end only");
  expectSegments(splitBlockByLocalDay(block, at(kMon, 23, 0), at(kTue, 1, 0)),
                 {{kMon, 92, 96, false, true}, {kTue, 0, 4, true, false}}, "moved over midnight");
}

TEST(SplitBlockByLocalDay, EveryCalendarDayOnceAcrossClockChanges) {
  // A week-long block over the spring change and one over the autumn change: each local day gets exactly one
  // segment, whether the day has 23, 24 or 25 hours.
  struct Case {
    QDate first;
    int days;
  };
  // The two weeks run from 27 March to 2 April and from 22 to 28 October, so each has its clock
  // change in the middle.
  for (const auto& c : {Case{QDate(2026, 3, 27), 7}, Case{QDate(2026, 10, 22), 7}}) {
    const auto segments = splitBlockByLocalDay(makeBlock("w", at(c.first, 0, 0), at(c.first.addDays(c.days), 0, 0)));
    // An ASSERT, because the loop below indexes up to c.days.
    ASSERT_EQ(segments.size(), c.days);
    for (int i = 0; i < c.days; ++i) {
      EXPECT_EQ(segments[i].day, c.first.addDays(i));
      EXPECT_EQ(segments[i].startSlot, 0);
      EXPECT_EQ(segments[i].continuesFromPreviousDay, i > 0);
      EXPECT_EQ(segments[i].continuesToNextDay, i < c.days - 1);
      // Days before the last fill all 96 slots whatever their real length. The end of the last day
      // comes from elapsed minutes, which the next test checks zone by zone.
      if (i < c.days - 1) EXPECT_EQ(segments[i].endSlot, 96);
    }
  }
}

TEST(SplitBlockByLocalDay, LastDayCountsElapsedMinutes) {
  // The final day's slots are the minutes elapsed since its midnight, so the figures differ by zone: the
  // spring change (29 March) gives Europe/Berlin a 23-hour Sunday and the autumn change (25 October) a
  // 4-hour stretch from 01:00 to 04:00 wall time.
  struct Zone {
    // Has to match the text of the TZ variable exactly.
    const char* tz;
    int sundaySlots;  // Saturday 22:00 to Monday 00:00, Sunday's part
    int autumnSlots;  // 25 October 01:00 to 04:00
  };
  // In Berlin the 23 hours of 29 March make 23 * 4 = 92 slots, and the four elapsed hours in
  // October make 16. Zones without a change get 96 and 12.
  const Zone zones[] = {{"UTC", 96, 12}, {"Asia/Seoul", 96, 12}, {"Europe/Berlin", 92, 16}};
  const QByteArray tz = qgetenv("TZ");
  const Zone* zone = nullptr;
  for (const Zone& z : zones) {
    if (tz == z.tz) zone = &z;
  }
  // GTEST_SKIP leaves the test, so zone is not null below this line. An unset TZ also ends here.
  if (!zone) GTEST_SKIP() << "no figures for TZ=" << tz.toStdString();

  const QDate sat(2026, 3, 28);
  const QDate sun(2026, 3, 29);
  const auto segments = splitBlockByLocalDay(makeBlock("n", at(sat, 22, 0), at(sun.addDays(1), 0, 0)));
  expectSegments(segments, {{sat, 88, 96, false, true}, {sun, 0, zone->sundaySlots, true, false}}, "spring change");

  const QDate oct25(2026, 10, 25);
  const auto autumn = splitBlockByLocalDay(makeBlock("a", at(oct25, 1, 0), at(oct25, 4, 0)));
  // The start slot follows the clock, 01:00 being slot 4, while the length follows elapsed time.
  // That puts the end at 4 + 16 = 20 in Berlin and at 4 + 12 = 16 in the other two zones.
  expectSegments(autumn, {{oct25, 4, 4 + zone->autumnSlots, false, false}}, "autumn change");
}

// The cap bounds the work for a broken end time. Without it, an end in the year 9999 would ask for
// almost three million segments.
TEST(SplitBlockByLocalDay, CorruptEndStopsAfterAYearOfDays) {
  const QDate jan1(2026, 1, 1);
  // Exactly 366 days: every day, and the last does not continue.
  const auto full = splitBlockByLocalDay(makeBlock("y", at(jan1, 0, 0), at(jan1.addDays(366), 0, 0)));
  ASSERT_EQ(full.size(), 366);
  EXPECT_EQ(full.last().day, jan1.addDays(365));
  EXPECT_FALSE(full.last().continuesToNextDay);

  // An end centuries away: 366 segments, consecutive, and the last says the block goes on.
  const auto capped = splitBlockByLocalDay(makeBlock("c", at(jan1, 8, 0), QDateTime(QDate(9999, 12, 31), QTime(0, 0))));
  ASSERT_EQ(capped.size(), kMaxSegmentDays);
  for (int i = 0; i < capped.size(); ++i) EXPECT_EQ(capped[i].day, jan1.addDays(i));
  // This flag tells a block that was cut off from one of exactly 366 days, since both give the
  // same number of segments.
  EXPECT_TRUE(capped.last().continuesToNextDay);
  EXPECT_EQ(capped.last().endSlot, 96);
}

TEST(TimeBlockSegmentKey, BlockIdAndUnpaddedDate) {
  const auto segments = splitBlockByLocalDay(makeBlock("b", at(QDate(2026, 3, 5), 22, 0), at(QDate(2026, 3, 6), 1, 0)));
  ASSERT_EQ(segments.size(), 2);
  // The day is part of the key because one block has a segment on each day it touches. Month and
  // day are not padded, unlike in a week key.
  EXPECT_EQ(timeBlockSegmentKey(segments[0]), "b@2026-3-5");
  EXPECT_EQ(timeBlockSegmentKey(segments[1]), "b@2026-3-6");
  EXPECT_TRUE(segments[0].isOnDay(QDate(2026, 3, 5)));
  EXPECT_FALSE(segments[0].isOnDay(QDate(2026, 3, 6)));
  EXPECT_EQ(timeBlockSegmentKey(
                splitBlockByLocalDay(makeBlock("x-1", at(QDate(2026, 12, 31), 9), at(QDate(2026, 12, 31), 10)))[0]),
            "x-1@2026-12-31");
}

// Makes a segment directly, without splitBlockByLocalDay, so a column test can choose its slots
// freely. The block gets matching times: slot 38 becomes 9 hours and 2 * 15 minutes, 09:30.
// startSlot has to stay below 96 to give a valid hour; endSlot may be 96, since the end is reached
// by adding seconds.
TimeBlockDaySegment segment(const QString& id, const QDate& day, int startSlot, int endSlot,
                            const QString& category = QStringLiteral("growth")) {
  const QDateTime start = at(day, startSlot / 4, (startSlot % 4) * 15);
  return {makeBlock(id, start, start.addSecs(qint64(endSlot - startSlot) * 15 * 60), category),
          day,
          startSlot,
          endSlot,
          false,
          false};
}

// Spells the key out instead of calling timeBlockSegmentKey, so the tests that use it also notice
// a change of format.
QString key(const QString& id, const QDate& day) {
  return id + "@" + QString("%1-%2-%3").arg(day.year()).arg(day.month()).arg(day.day());
}

TEST(ComputeSegmentColumns, ClustersAndFirstFitColumns) {
  // column counts from 0 at the left; count is the number of columns in the whole cluster, the
  // same for all its members.
  struct Expect {
    const char* id;
    int column;
    int count;
  };
  struct Case {
    const char* label;
    QList<TimeBlockDaySegment> segments;
    std::vector<Expect> expected;
  };
  // Segments are taken by start, and each goes into the first column that is free again. A cluster
  // lasts until a segment starts at or after the latest end so far. In the chain, c starts at 4
  // and reuses column 0 because a has ended, but b runs to 6 and keeps all three in one cluster.
  // Under the long segment, y reuses column 1 once x has ended at 8, and z at 11 needs a third
  // column.
  const std::vector<Case> cases = {
      {"chain 0-4, 2-6, 4-8 is one cluster of two columns",
       {segment("a", kMon, 0, 4), segment("b", kMon, 2, 6), segment("c", kMon, 4, 8)},
       {{"a", 0, 2}, {"b", 1, 2}, {"c", 0, 2}}},
      {"touching segments are separate clusters",
       {segment("a", kMon, 0, 4), segment("b", kMon, 4, 8)},
       {{"a", 0, 1}, {"b", 0, 1}}},
      {"input order does not matter",
       {segment("c", kMon, 4, 8), segment("a", kMon, 0, 4), segment("b", kMon, 2, 6)},
       {{"a", 0, 2}, {"b", 1, 2}, {"c", 0, 2}}},
      {"three at once need three columns; the next free start opens a new cluster",
       {segment("a", kMon, 0, 8), segment("b", kMon, 1, 8), segment("c", kMon, 2, 8), segment("d", kMon, 8, 9)},
       {{"a", 0, 3}, {"b", 1, 3}, {"c", 2, 3}, {"d", 0, 1}}},
      {"a long segment holds a cluster together",
       {segment("long", kMon, 0, 40), segment("x", kMon, 4, 8), segment("y", kMon, 10, 12), segment("z", kMon, 11, 20)},
       {{"long", 0, 3}, {"x", 1, 3}, {"y", 1, 3}, {"z", 2, 3}}},
      {"the same slots on different days do not overlap",
       {segment("a", kMon, 36, 40), segment("b", kTue, 36, 40)},
       {{"a", 0, 1}, {"b", 0, 1}}},
  };
  for (const auto& c : cases) {
    const auto columns = computeSegmentColumns(c.segments);
    // Catches surplus entries, which the loop over the expected ones would miss.
    EXPECT_EQ(columns.size(), qsizetype(c.expected.size())) << c.label;
    for (const auto& e : c.expected) {
      const QString id = QString::fromUtf8(e.id);
      QString k;
      // Takes the key from the segment with this id, so ids have to be unique within a case. An id
      // that is not found leaves k empty and fails the check below.
      for (const auto& s : c.segments) {
        if (s.block.id == id) k = timeBlockSegmentKey(s);
      }
      // value() returns a default for a missing key, so presence is checked first.
      ASSERT_TRUE(columns.contains(k)) << c.label << " " << e.id;
      EXPECT_EQ(columns.value(k), (TimeBlockColumn{e.column, e.count})) << c.label << " " << e.id;
    }
  }
}

TEST(ComputeSegmentColumns, EqualStartSlotsAreOrderedByBlockStart) {
  // Both start in slot 36; the block that starts earlier takes the left column whatever the input order.
  const auto early = makeBlock("early", at(kMon, 9, 0), at(kMon, 10, 0));
  const auto late = makeBlock("late", at(kMon, 9, 10), at(kMon, 10, 0));
  // The late block goes in first, so input order alone would give it the left column. Its start at
  // 09:10 rounds down to slot 36, the same as the early one.
  QList<TimeBlockDaySegment> segments = splitBlockByLocalDay(late) + splitBlockByLocalDay(early);
  const auto columns = computeSegmentColumns(segments);
  EXPECT_EQ(columns.value(key("early", kMon)), (TimeBlockColumn{0, 2}));
  EXPECT_EQ(columns.value(key("late", kMon)), (TimeBlockColumn{1, 2}));
}

TEST(ComputeSegmentColumns, ExcludedBlocksTakeNoColumn) {
  const QList<TimeBlockDaySegment> segments = {segment("sleep", kMon, 0, 32, QStringLiteral("_managed_sleep_")),
                                               segment("auto", kMon, 0, 10, QStringLiteral("_auto_sleep_")),
                                               segment("early", kMon, 4, 8)};
  // The test removes both sleep segments before columns are assigned, so the remaining one gets
  // the full width. Unfiltered, the two sleep segments fill columns 0 and 1 from slot 0 and push
  // it to column 2 of 3.
  const auto columns = computeSegmentColumns(segments, isManagedSleepBlock);
  EXPECT_EQ(columns.size(), 1);
  EXPECT_EQ(columns.value(key("early", kMon)), (TimeBlockColumn{0, 1}));
  EXPECT_FALSE(columns.contains(key("sleep", kMon)));
  // Without a test nothing is left out.
  EXPECT_EQ(computeSegmentColumns(segments).value(key("early", kMon)), (TimeBlockColumn{2, 3}));
  EXPECT_TRUE(computeSegmentColumns({}).isEmpty());
}

TEST(ComputeSegmentColumns, SegmentsOfBlocksOverMidnight) {
  // 22:00-02:00 and 01:00-03:00: they share only the next day.
  const auto night = makeBlock("night", at(kMon, 22, 0), at(kTue, 2, 0));
  const auto early = makeBlock("early", at(kTue, 1, 0), at(kTue, 3, 0));
  // Clusters are formed per day, so one block can have different widths: night is alone on Monday,
  // but on Tuesday its slots 0-8 overlap 4-12 of the other block.
  const auto columns = computeSegmentColumns(splitBlockByLocalDay(night) + splitBlockByLocalDay(early));
  EXPECT_EQ(columns.value(key("night", kMon)), (TimeBlockColumn{0, 1}));
  EXPECT_EQ(columns.value(key("night", kTue)), (TimeBlockColumn{0, 2}));
  EXPECT_EQ(columns.value(key("early", kTue)), (TimeBlockColumn{1, 2}));
}

TEST(OverlapMinutes, SharedWholeMinutes) {
  const auto block = makeBlock("b", at(kMon, 9, 0), at(kMon, 11, 0));
  struct Case {
    QDateTime start;
    QDateTime end;
    qint64 minutes;
  };
  // Part minutes are dropped: from 10:00:30 to the block's end at 11:00 is 59.5 minutes, counted
  // as 59. Ranges that only touch the block give 0, and so does a reversed range, never a negative
  // number.
  for (const auto& c : {Case{at(kMon, 10, 0), at(kMon, 12, 0), 60}, Case{at(kMon, 11, 0), at(kMon, 12, 0), 0},
                        Case{at(kMon, 8, 0), at(kMon, 12, 0), 120}, Case{at(kMon, 9, 30), at(kMon, 9, 45), 15},
                        Case{at(kMon, 10, 0, 30), at(kMon, 12, 0), 59}, Case{at(kMon, 6, 0), at(kMon, 9, 0), 0},
                        Case{at(kMon, 12, 0), at(kMon, 10, 0), 0}}) {
    EXPECT_EQ(overlapMinutes(block, c.start, c.end), c.minutes)
        << c.start.toString().toStdString() << " - " << c.end.toString().toStdString();
  }
  EXPECT_EQ(overlapMinutes(block, at(kMon, 10, 0).toUTC(), at(kMon, 12, 0).toUTC()), 60);
}

TEST(TimeBlockDurationOptions, FixedListPlusTheCurrentValue) {
  // The positions checked here fit steps of 1 up to 24, steps of 2 from 26 to 48 and steps of 4
  // from 52 to 96: 24 + 12 + 12 = 48 values.
  const QList<int> base = timeBlockDurationOptions();
  ASSERT_EQ(base.size(), 48);
  EXPECT_EQ(base.mid(0, 24).first(), 1);
  EXPECT_EQ(base[23], 24);
  EXPECT_EQ(base[24], 26);
  EXPECT_EQ(base[35], 48);
  EXPECT_EQ(base[36], 52);
  EXPECT_EQ(base.last(), 96);
  EXPECT_TRUE(std::is_sorted(base.begin(), base.end()));

  struct Case {
    int current;
    qsizetype size;
    int inserted;  // expected to appear, 0 for none
  };
  // 25, 50 and 95 fall into gaps of the list and are added. 1 and 30 are in it already, and 200, 0
  // and -5 lie outside its range and are ignored.
  for (const auto& c : {Case{25, 49, 25}, Case{30, 48, 0}, Case{200, 48, 0}, Case{0, 48, 0}, Case{-5, 48, 0},
                        Case{50, 49, 50}, Case{95, 49, 95}, Case{1, 48, 0}}) {
    const QList<int> options = timeBlockDurationOptions(c.current);
    EXPECT_EQ(options.size(), c.size) << c.current;
    EXPECT_TRUE(std::is_sorted(options.begin(), options.end())) << c.current;
    // In a sorted list equal values are neighbours, so finding no equal pair means there are no
    // duplicates.
    EXPECT_EQ(std::adjacent_find(options.begin(), options.end()), options.end()) << c.current;
    if (c.inserted) EXPECT_TRUE(options.contains(c.inserted)) << c.current;
  }
  const QList<int> with25 = timeBlockDurationOptions(25);
  EXPECT_EQ(with25[23], 24);
  EXPECT_EQ(with25[24], 25);
  EXPECT_EQ(with25[25], 26);
}

}  // namespace
}  // namespace tarvo
