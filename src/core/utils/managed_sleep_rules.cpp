/*
 * Tells managed, legacy and plain sleep blocks apart by category and title, and derives a night's
 * minutes, wake time and bedtime from them. For a figure per day, sleepBlocksByNight groups the
 * blocks by the day they end on, then sleepMinutesOfNight hands one group to
 * totalSleepMinutesForDay, which drops duplicates before it adds. Dates and hours are compared in
 * local time, so the same blocks can fall into other nights in another time zone.
 */
#include "core/utils/managed_sleep_rules.h"

#include "data/utils/local_time.h"

#include <cmath>

namespace tarvo {
namespace {

QString twoDigits(qint64 v) { return QString::number(v).rightJustified(2, QLatin1Char('0')); }

bool overlaps(const PlannerTimeBlock& a, const PlannerTimeBlock& b) {
  return a.startAt < b.endAt && b.startAt < a.endAt;
}

QDate localStartDate(const PlannerTimeBlock& b) { return localWallTime(b.startAt).date; }
int localStartHour(const PlannerTimeBlock& b) { return localWallTime(b.startAt).time().hour(); }

double finiteOrZero(double v) { return std::isfinite(v) ? v : 0.0; }

}  // namespace

bool isManagedSleepCategory(const QString& category) {
  return category == QLatin1String(kManagedSleepCategory) || category == QLatin1String(kAutoSleepCategory);
}

bool isManagedSleepBlock(const PlannerTimeBlock& block) { return isManagedSleepCategory(block.category); }

bool isDefaultVoreSleepTitle(const QString& title) {
  const QString t = title.trimmed().toLower();
  return t == QLatin1String("sleep") || t == QStringLiteral("수면");
}

bool isLegacyVoreSleepBlock(const PlannerTimeBlock& block) {
  return block.category == QLatin1String(kSleepCategory) && isDefaultVoreSleepTitle(block.title);
}

bool isRealScheduleBlock(const QString& category) {
  return category != QLatin1String(kSleepCategory) && !isManagedSleepCategory(category);
}

QList<PlannerTimeBlock> blocksForLocalDay(const QList<PlannerTimeBlock>& blocks, const QDate& day) {
  QList<PlannerTimeBlock> result;
  for (const auto& b : blocks) {
    if (localStartDate(b) == day) result.append(b);
  }
  return result;
}

bool hasVoreManagedSleepOnDay(const QList<PlannerTimeBlock>& blocks) {
  for (const auto& b : blocks) {
    if (isManagedSleepBlock(b)) return true;
    // The hour limit keeps an afternoon nap titled "sleep" from passing for the night and pushing
    // out the stored hours.
    if (isLegacyVoreSleepBlock(b) && localStartHour(b) < 5) return true;
  }
  return false;
}

bool shouldHideDuplicateLegacyVoreBlock(const PlannerTimeBlock& block, const QList<PlannerTimeBlock>& blocks) {
  if (!isLegacyVoreSleepBlock(block)) return false;
  const QDate day = localStartDate(block);
  for (const auto& other : blocks) {
    if (isManagedSleepBlock(other) && localStartDate(other) == day && overlaps(block, other)) return true;
  }
  return false;
}

// A night of 450 managed minutes plus a 30 minute "sleep" block gives 480, whatever hours are
// stored. With no managed block, 7 stored hours and a legacy nap of 60 minutes at 13:00 give 420 +
// 60 = 480; the same nap at 01:00 replaces the stored hours and gives 60.
double totalSleepMinutesForDay(const QList<PlannerTimeBlock>& dayBlocks, std::optional<double> storedHours) {
  QList<PlannerTimeBlock> kept;
  for (const auto& b : dayBlocks) {
    // A legacy block that overlaps a managed one covers the same sleep, so keeping it would count
    // those minutes twice.
    if (!shouldHideDuplicateLegacyVoreBlock(b, dayBlocks)) kept.append(b);
  }
  qint64 managed = 0;
  qint64 sleep = 0;
  for (const auto& b : kept) {
    if (isManagedSleepBlock(b)) managed += b.durationMinutes();
    if (b.category == QLatin1String(kSleepCategory)) sleep += b.durationMinutes();
  }
  double base = 0;
  if (managed > 0) {
    base = double(managed);
  } else if (!hasVoreManagedSleepOnDay(kept)) {
    base = finiteOrZero(storedHours.value_or(0.0)) * 60.0;
  }
  return base + double(sleep);
}

QHash<QDate, QList<PlannerTimeBlock>> sleepBlocksByNight(const QList<PlannerTimeBlock>& blocks) {
  QHash<QDate, QList<PlannerTimeBlock>> byNight;
  for (const auto& b : blocks) {
    if (!isManagedSleepBlock(b) && b.category != QLatin1String(kSleepCategory)) continue;
    if (!(b.startAt < b.endAt)) continue;
    byNight[localWallTime(b.endAt).date].append(b);
  }
  return byNight;
}

double sleepMinutesOfNight(const QHash<QDate, QList<PlannerTimeBlock>>& byNight, const QDate& day,
                           std::optional<double> storedHours) {
  // A day without blocks yields an empty list, which leaves the stored hours as the whole result.
  return totalSleepMinutesForDay(byNight.value(day), storedHours);
}

QStringList managedSleepBlockIdsToClear(const QList<PlannerTimeBlock>& dayBlocks,
                                        const QList<PlannerTimeBlock>& nextDayBlocks) {
  QStringList ids;
  for (const auto& b : dayBlocks) {
    if ((isManagedSleepBlock(b) || isLegacyVoreSleepBlock(b)) && localStartHour(b) >= 12) ids.append(b.id);
  }
  // Legacy blocks of the next morning are left out on purpose of the rule: only managed ones are
  // listed before noon.
  for (const auto& b : nextDayBlocks) {
    if (isManagedSleepBlock(b) && localStartHour(b) < 12) ids.append(b.id);
  }
  return ids;
}

QString resolveVoreSyncWakeTime(const std::optional<QString>& storedWake, const QList<PlannerTimeBlock>& blocks) {
  static const QString fallback = QStringLiteral("07:00");
  if (!blocks.isEmpty()) {
    // Only the first block in list order is looked at, so the caller's order decides which start
    // is taken.
    const QTime start = blocks.first().startAt.toLocalTime().time();
    if (start.hour() >= 1 && start.hour() <= 12)
      return twoDigits(start.hour()) + QLatin1Char(':') + twoDigits(start.minute());
  }
  if (!storedWake) return fallback;
  const QStringList pieces = storedWake->split(QLatin1Char(':'));
  if (pieces.size() < 2) return fallback;
  bool hourOk = false;
  bool minuteOk = false;
  const int hour = pieces[0].toInt(&hourOk);
  // The minute only has to be an integer; its range is not checked, and the stored text is
  // returned as it stands, without padding.
  pieces[1].toInt(&minuteOk);
  if (hourOk && minuteOk && hour >= 1 && hour <= 12) return *storedWake;
  return fallback;
}

WakeTimeError::WakeTimeError(const QString& text)
    : std::invalid_argument(
          (QStringLiteral("Invalid wake time \"") + text + QStringLiteral("\": expected hh:mm")).toStdString()) {}

QString bedtimeFromWakeAndSleepHours(const QString& wake, double hours) {
  const QStringList pieces = wake.split(QLatin1Char(':'));
  if (pieces.size() < 2) throw WakeTimeError(wake);
  bool hourOk = false;
  bool minuteOk = false;
  const qint64 h = pieces[0].toLongLong(&hourOk);
  const qint64 m = pieces[1].toLongLong(&minuteOk);
  if (!hourOk || !minuteOk) throw WakeTimeError(wake);
  // Reduce everything modulo one day first so that no value can overflow.
  const double sleepMinutes = std::fmod(std::round(finiteOrZero(hours) * 60.0), 1440.0);
  // Taking h modulo 1440 before multiplying by 60 leaves the time of day unchanged, since 1440
  // hours are whole days.
  const qint64 wakeMinutes = ((h % 1440) * 60 + (m % 1440)) % 1440;
  // The remainder keeps the sign of its operand and lies between -1439 and 1439, so adding one day
  // is enough. Wake 07:00 with 7.5 hours gives 420 - 450 = -30, then 1410, which is 23:30.
  qint64 t = (wakeMinutes - qint64(sleepMinutes)) % 1440;
  if (t < 0) t += 1440;
  return twoDigits(t / 60) + QLatin1Char(':') + twoDigits(t % 60);
}

}  // namespace tarvo
