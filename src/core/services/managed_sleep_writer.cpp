/*
 * Works out a night's sleep times, stores them in the weekly template and redraws the night's
 * blocks through the repository. deriveSleepTimes produces the SleepTimes that saveSleepTimes
 * writes, and its two time texts can feed rewriteManagedSleepNight. The repository calls are
 * awaited one by one with no rollback, so a failure part way keeps the steps already done and
 * passes to the caller.
 */
#include "core/services/managed_sleep_writer.h"

#include "core/utils/managed_sleep_night.h"
#include "core/utils/managed_sleep_rules.h"
#include "data/utils/planner_date_utils.h"
#include "platform/log.h"

#include <algorithm>

namespace tarvo {

QString bedtimeKey(int weekday) { return QStringLiteral("day_%1_bedtime").arg(weekday); }
QString waketimeKey(int weekday) { return QStringLiteral("day_%1_waketime").arg(weekday); }

QCoro::Task<SleepTimes> deriveSleepTimes(std::shared_ptr<PlannerRepositoryInterface> repo, QDate day, double hours) {
  SleepTimes times;
  times.monday = mondayOf(day);
  // Qt counts from 1 for Monday to 7 for Sunday, and this number goes into the template keys.
  times.weekday = day.dayOfWeek();
  const TemplateMap tpl = co_await repo->getWeeklyTemplate(times.monday);
  QList<PlannerTimeBlock> blocks;
  // Managed sleep blocks must not count here, or the night drawn earlier could set its own wake
  // time.
  for (const PlannerTimeBlock& b : co_await repo->getTimeBlocksForDay(day))
    if (isRealScheduleBlock(b.category)) blocks.append(b);
  // Puts the day's earliest block first; blocks with the same start keep the repository's order.
  std::stable_sort(blocks.begin(), blocks.end(),
                   [](const PlannerTimeBlock& a, const PlannerTimeBlock& b) { return a.startAt < b.startAt; });
  std::optional<QString> stored;
  if (tpl.is_object()) {
    const auto it = tpl.find(toStd(waketimeKey(times.weekday)));
    // A missing field or one that is not text leaves stored empty, so the wake time falls back as
    // if none had been saved.
    if (it != tpl.end() && it->is_string()) stored = toQ(it->get<std::string>());
  }
  times.wake = resolveVoreSyncWakeTime(stored, blocks);
  times.bedtime = bedtimeFromWakeAndSleepHours(times.wake, hours);
  co_return times;
}

QCoro::Task<> saveSleepTimes(std::shared_ptr<PlannerRepositoryInterface> repo, SleepTimes times) {
  Json fields = Json::object();
  fields[toStd(bedtimeKey(times.weekday))] = toStd(times.bedtime);
  fields[toStd(waketimeKey(times.weekday))] = toStd(times.wake);
  co_await repo->saveWeeklyTemplateFields(times.monday, fields);
}

// A night can begin on the evening before, so both dates are read, and the full id list is fixed
// before the first deletion.
QCoro::Task<> clearManagedSleepNight(std::shared_ptr<PlannerRepositoryInterface> repo, QDate day) {
  const QList<PlannerTimeBlock> before = co_await repo->getTimeBlocksForDay(day.addDays(-1));
  const QList<PlannerTimeBlock> onDay = co_await repo->getTimeBlocksForDay(day);
  const QStringList ids = managedSleepBlockIdsToClear(before, onDay);
  logLine(QStringLiteral("[DEBUG_SLEEP] Deleting sleep block IDs: [") + ids.join(QStringLiteral(", ")) +
          QLatin1Char(']'));
  for (const QString& id : ids) co_await repo->deleteTimeBlock(id);
}

QCoro::Task<> rewriteManagedSleepNight(std::shared_ptr<PlannerRepositoryInterface> repo, QDate day, QString bedtime,
                                       QString wake, QString title, std::optional<double> hours) {
  // Computed before anything is deleted, so a bad time text leaves the old night in place.
  const QList<SleepInterval> night = managedSleepIntervals(day, bedtime, wake);  // throws on a bad time text
  // Clearing comes before the creates; run afterwards, it would read the new blocks along with the
  // old ones.
  co_await clearManagedSleepNight(repo, day);
  // Without hours there is no length to compare, and the night is drawn from the two texts as
  // given.
  if (hours && !managedSleepNightMatchesHours(bedtime, wake, *hours)) {
    logLine(QStringLiteral("[DEBUG_SLEEP] night of ") + weekKey(day) + QStringLiteral(" not drawn: bedtime=") +
            bedtime + QStringLiteral(", waketime=") + wake + QStringLiteral(", hours=") + QString::number(*hours) +
            QStringLiteral(" do not fit on the clock"));
    co_return;
  }
  for (const SleepInterval& block : night)
    co_await repo->createTimeBlock(title, QString::fromLatin1(kManagedSleepCategory), block.start, block.end, 1);
}

}  // namespace tarvo
