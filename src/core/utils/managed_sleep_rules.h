#pragma once

#include "data/models/planner_time_block.h"

#include <QDate>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace tarvo {

// Rules that tell sleep blocks apart and derive a night's sleep. A managed sleep block is one the views
// write for a night ("_managed_sleep_"; "_auto_sleep_" is treated alike); a legacy sleep block is a block of
// category "sleep" titled "sleep" or "수면" that a user drew by hand. Wake time and bedtime are "hh:mm" text.

inline constexpr char kManagedSleepCategory[] = "_managed_sleep_";
inline constexpr char kAutoSleepCategory[] = "_auto_sleep_";
inline constexpr char kSleepCategory[] = "sleep";

bool isManagedSleepCategory(const QString& category);
bool isManagedSleepBlock(const PlannerTimeBlock& block);
// The trimmed, lower-cased title is "sleep" or "수면".
bool isDefaultVoreSleepTitle(const QString& title);
bool isLegacyVoreSleepBlock(const PlannerTimeBlock& block);
// Neither "sleep" nor a managed sleep category; the views re-derive the night only after writing such a block.
bool isRealScheduleBlock(const QString& category);

// The blocks, in their order, whose local start falls on the day.
QList<PlannerTimeBlock> blocksForLocalDay(const QList<PlannerTimeBlock>& blocks, const QDate& day);

// Any managed sleep block, or any legacy sleep block starting (local time) before 05:00.
bool hasVoreManagedSleepOnDay(const QList<PlannerTimeBlock>& blocks);

// The block is a legacy sleep block and a managed sleep block among blocks starts on the same local date and
// overlaps it (touching does not count).
bool shouldHideDuplicateLegacyVoreBlock(const PlannerTimeBlock& block, const QList<PlannerTimeBlock>& blocks);

// Minutes of sleep of one day: recorded managed sleep wins over the stored hours (which also give way to an
// early legacy block), and blocks of category "sleep" are added on top. Stored hours that are absent or not
// finite count as 0.
double totalSleepMinutesForDay(const QList<PlannerTimeBlock>& dayBlocks,
                               std::optional<double> storedHours = std::nullopt);

// The sleep blocks (category "sleep" or managed) of the night ending on each local day: a block belongs to
// the day on which it ends, and an end at midnight to the day that starts there. A night from 23:30 to 07:00,
// drawn as 23:30-00:00 and 00:00-07:00, is one night of its morning's day, never also a half hour of the
// evening's. Blocks that do not end after they start belong to no night.
QHash<QDate, QList<PlannerTimeBlock>> sleepBlocksByNight(const QList<PlannerTimeBlock>& blocks);

// Minutes of the night ending on `day` (totalSleepMinutesForDay over its blocks in sleepBlocksByNight and the
// day's stored hours): the one rule of every figure of sleep per day.
double sleepMinutesOfNight(const QHash<QDate, QList<PlannerTimeBlock>>& byNight, const QDate& day,
                           std::optional<double> storedHours);

// Ids of the blocks that make up the night starting on a day, in order: the day's managed and legacy sleep
// blocks starting at 12:00 or later, then the next day's managed sleep blocks starting before 12:00.
QStringList managedSleepBlockIdsToClear(const QList<PlannerTimeBlock>& dayBlocks,
                                        const QList<PlannerTimeBlock>& nextDayBlocks);

// The wake time of a day: the start of the first block when it is between 01:00 and 12:59, else the stored
// wake time when its hour is an integer from 1 to 12, else "07:00".
QString resolveVoreSyncWakeTime(const std::optional<QString>& storedWake, const QList<PlannerTimeBlock>& blocks);

// A wake time was not "hh:mm".
class WakeTimeError : public std::invalid_argument {
 public:
  explicit WakeTimeError(const QString& text);
};

// The bedtime that gives the sleep hours before the wake time, "hh:mm" on the 24-hour clock. Hours are
// rounded to whole minutes, half away from zero; hours that are not finite count as 0. Throws WakeTimeError
// when the wake text lacks two integer pieces.
QString bedtimeFromWakeAndSleepHours(const QString& wake, double hours);

}  // namespace tarvo
