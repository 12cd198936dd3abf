#pragma once

// The managed sleep blocks of one night, from its bedtime and wake time ("hh:mm"). The night of day D ends
// on D's morning: a bedtime at 12:00 or later is the evening before D (one block to midnight, one from
// midnight to the wake time), an earlier bedtime lies on D itself (one block). A block is drawn only when
// it ends after it starts. Times are wall-clock times (localDateTime), so a night across a clock change
// keeps its stated bedtime and wake time.

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>

namespace tarvo {

struct SleepInterval {
  QDateTime start;
  QDateTime end;
  bool operator==(const SleepInterval&) const = default;
};

// Hour and minute of "h:m" (each an integer). Throws std::invalid_argument otherwise.
std::pair<int, int> parseSleepClock(const QString& text);

QList<SleepInterval> managedSleepIntervals(const QDate& day, const QString& bedtime, const QString& wake);

// Minutes from bedtime to wake time on the wall clock, as the intervals above place them (negative when
// a same-day bedtime lies after the wake time).
int managedSleepWallMinutes(const QString& bedtime, const QString& wake);

// Whether the night built from bedtime and wake time is round(hours × 60) minutes long. Not so for a wake
// time 12:xx with no more sleep than its minutes past noon (the bedtime falls after noon and the night
// would last about a day), nor for a wake time 01:xx with more than 12 hours plus the wake time.
bool managedSleepNightMatchesHours(const QString& bedtime, const QString& wake, double hours);

}  // namespace tarvo
