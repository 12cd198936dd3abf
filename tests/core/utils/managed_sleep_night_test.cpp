/*
 * Checks the sleep blocks laid out for the night that ends on a given day, and whether such a
 * night lasts the hours that were asked for. Bedtime and wake time come in as clock texts; a night
 * that begins the evening before is cut at midnight into two blocks. The second test derives the
 * bedtime from wake time and hours before it asks for the match.
 */
#include "core/utils/managed_sleep_night.h"

#include "core/utils/managed_sleep_rules.h"
#include "data/utils/iso8601.h"
#include "support/qt_printers.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace tarvo {
namespace {

QDateTime at(const QDate& day, int hour, int minute = 0) { return localDateTime(day, QTime(hour, minute)); }

TEST(ManagedSleepNight, BlocksOfTheNightEndingOnTheDay) {
  const QDate tue(2026, 3, 24);
  const QDate sun(2026, 3, 29);   // Berlin's clocks skip 02:00-03:00 that night
  const QDate oct(2026, 10, 25);  // and repeat 02:00-03:00 that night
  // A bedtime from noon on belongs to the day before, an earlier one to the day itself. Bedtime
  // 00:00 therefore gives one block without an empty piece before it, and equal bedtime and wake
  // at 07:00 give none.
  struct Case {
    const char* name;
    QDate day;
    QString bedtime, wake;
    QList<SleepInterval> blocks;
  } cases[] = {
      {"evening before", tue, "23:00", "06:30", {{at(tue.addDays(-1), 23), at(tue, 0)}, {at(tue, 0), at(tue, 6, 30)}}},
      {"after midnight", tue, "01:00", "07:00", {{at(tue, 1), at(tue, 7)}}},
      {"midnight bedtime", tue, "00:00", "07:00", {{at(tue, 0), at(tue, 7)}}},
      {"noon bedtime", tue, "12:00", "07:00", {{at(tue.addDays(-1), 12), at(tue, 0)}, {at(tue, 0), at(tue, 7)}}},
      {"no sleep", tue, "07:00", "07:00", {}},
      {"spring forward", sun, "23:00", "07:00", {{at(sun.addDays(-1), 23), at(sun, 0)}, {at(sun, 0), at(sun, 7)}}},
      {"fall back", oct, "23:00", "07:00", {{at(oct.addDays(-1), 23), at(oct, 0)}, {at(oct, 0), at(oct, 7)}}},
  };
  for (const Case& c : cases) {
    const QList<SleepInterval> blocks = managedSleepIntervals(c.day, c.bedtime, c.wake);
    EXPECT_EQ(blocks, c.blocks) << c.name;
    for (const SleepInterval& b : blocks) EXPECT_EQ(b.end.toLocalTime().time().second(), 0) << c.name;
  }
  // The blocks follow the clock, not the elapsed time: in Berlin this night still ends at 07:00
  // though it is an hour shorter.
  EXPECT_EQ(managedSleepIntervals(sun, "23:00", "07:00").last().end.toLocalTime().time(), QTime(7, 0));
  EXPECT_THROW(managedSleepIntervals(tue, "23", "07:00"), std::invalid_argument);
  EXPECT_THROW(managedSleepIntervals(tue, "23:00", "seven"), std::invalid_argument);
}

TEST(ManagedSleepNight, ANightThatDoesNotLastItsHoursOnTheClockIsRefused) {
  struct Case {
    QString wake;
    double hours;
    bool drawn;
  } cases[] = {
      // The examples of every day: drawn.
      {"06:30", 7.5, true},
      {"07:00", 6, true},
      {"07:00", 0, true},
      {"08:00", 8.25, true},
      {"12:59", 14, true},
      {"12:30", 0.75, true},
      {"01:30", 13.5, true},
      {"01:00", 13, true},
      // A 12:xx wake with no more sleep than its minutes past noon: the bedtime falls after noon.
      {"12:30", 0.5, false},
      {"12:30", 0.25, false},
      {"12:30", 0, false},
      {"12:00", 0, false},
      // A 01:xx wake with more than 12 hours plus the wake time.
      {"01:30", 13.75, false},
      {"01:00", 14, false},
  };
  for (const Case& c : cases) {
    // 12:30 less 0.5 h is 12:00, which counts as noon of the day before, so the night would be far
    // too long; less 0.75 h it is 11:45 on the same day and fits. 01:30 less 13.5 h is noon of the
    // day before and fits, while 13.75 h gives 11:45, which is placed on the day itself, after the
    // wake time.
    const QString bedtime = bedtimeFromWakeAndSleepHours(c.wake, c.hours);
    EXPECT_EQ(managedSleepNightMatchesHours(bedtime, c.wake, c.hours), c.drawn)
        << c.wake.toStdString() << " " << c.hours << " bedtime " << bedtime.toStdString();
  }
}

}  // namespace
}  // namespace tarvo
