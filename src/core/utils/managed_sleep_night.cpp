/*
 * Turns a bedtime and a wake time into the blocks of a night and into its length on the wall
 * clock. Both take a bedtime hour above 11 as the evening before, and the two tests must stay
 * alike, or the length check would judge another night than the one drawn.
 */
#include "core/utils/managed_sleep_night.h"

#include "data/utils/iso8601.h"

#include <cmath>
#include <stdexcept>

namespace tarvo {

std::pair<int, int> parseSleepClock(const QString& text) {
  const QStringList parts = text.split(QLatin1Char(':'));
  bool okHour = false;
  bool okMinute = false;
  const int hour = parts.size() == 2 ? parts[0].trimmed().toInt(&okHour) : 0;
  const int minute = parts.size() == 2 ? parts[1].trimmed().toInt(&okMinute) : 0;
  if (!okHour || !okMinute) throw std::invalid_argument("not a time of day: " + text.toStdString());
  return {hour, minute};
}

QList<SleepInterval> managedSleepIntervals(const QDate& day, const QString& bedtime, const QString& wake) {
  const auto [bh, bm] = parseSleepClock(bedtime);
  const auto [wh, wm] = parseSleepClock(wake);
  const QDateTime wakeAt = localDateTime(day, QTime(0, 0).addSecs(qint64(wh * 60 + wm) * 60));
  QList<SleepInterval> out;
  auto add = [&out](const QDateTime& start, const QDateTime& end) {
    if (end > start) out.append({start, end});
  };
  if (bh > 11) {
    const QDateTime midnight = localDateTime(day, QTime(0, 0));
    add(localDateTime(day.addDays(-1), QTime(0, 0).addSecs(qint64(bh * 60 + bm) * 60)), midnight);
    add(midnight, wakeAt);
  } else {
    add(localDateTime(day, QTime(0, 0).addSecs(qint64(bh * 60 + bm) * 60)), wakeAt);
  }
  return out;
}

int managedSleepWallMinutes(const QString& bedtime, const QString& wake) {
  const auto [bh, bm] = parseSleepClock(bedtime);
  const auto [wh, wm] = parseSleepClock(wake);
  const int bed = bh * 60 + bm;
  const int up = wh * 60 + wm;
  // 23:30 to 07:00 gives 1440 - 1410 + 420 = 450 minutes; 00:30 to 07:00 gives 420 - 30 = 390.
  return bh > 11 ? 24 * 60 - bed + up : up - bed;
}

bool managedSleepNightMatchesHours(const QString& bedtime, const QString& wake, double hours) {
  // llround has no defined result for NaN or infinity, so those count as 0 hours.
  const double h = std::isfinite(hours) ? hours : 0;
  return managedSleepWallMinutes(bedtime, wake) == std::llround(h * 60);
}

}  // namespace tarvo
