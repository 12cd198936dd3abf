#include "features/daily/application/daily_sleep_rules.h"

#include "core/utils/managed_sleep_rules.h"
#include "data/utils/iso8601.h"
#include "data/utils/planner_date_utils.h"

#include <algorithm>
#include <cmath>

namespace tarvo {

namespace {

QList<PlannerTimeBlock> byStart(QList<PlannerTimeBlock> blocks) {
  std::stable_sort(blocks.begin(), blocks.end(),
                   [](const PlannerTimeBlock& a, const PlannerTimeBlock& b) { return a.startAt < b.startAt; });
  return blocks;
}

QList<PlannerTimeBlock> ordinaryByStart(const QList<PlannerTimeBlock>& blocks) {
  QList<PlannerTimeBlock> out;
  for (const PlannerTimeBlock& b : blocks)
    if (isRealScheduleBlock(b.category)) out.append(b);
  return byStart(out);
}

QList<PlannerTimeBlock> managedByStart(const QList<PlannerTimeBlock>& blocks) {
  QList<PlannerTimeBlock> out;
  for (const PlannerTimeBlock& b : blocks)
    if (isManagedSleepCategory(b.category)) out.append(b);
  return byStart(out);
}

int slotsOfHours(double hours) { return int(std::lround(hours * 60 / 15)); }

// A stored template text, when the field holds one.
std::optional<QString> templateText(const Json& map, const QString& key) {
  if (!map.is_object()) return std::nullopt;
  const auto it = map.find(key.toStdString());
  if (it == map.end() || !it->is_string()) return std::nullopt;
  const QString text = QString::fromStdString(it->get<std::string>());
  if (text.isEmpty()) return std::nullopt;
  return text;
}

// "h:m" with two integer pieces.
std::optional<QTime> clockOf(const QString& text) {
  const QStringList parts = text.split(QLatin1Char(':'));
  if (parts.size() != 2) return std::nullopt;
  bool okH = false, okM = false;
  const int h = parts[0].trimmed().toInt(&okH);
  const int m = parts[1].trimmed().toInt(&okM);
  if (!okH || !okM) return std::nullopt;
  const QTime t(h, m);
  if (!t.isValid()) return std::nullopt;
  return t;
}

}  // namespace

std::optional<double> storedSleepHours(const SleepHours& hours, const QDate& day) {
  const auto it = hours.constFind(weekKey(day));
  if (it == hours.constEnd() || !std::isfinite(it.value())) return std::nullopt;
  return it.value();
}

QList<TimeGridOverlaySpan> dailySleepOverlays(const QList<PlannerTimeBlock>& dayBlocks,
                                              std::optional<double> hoursToday, std::optional<double> hoursNextDay,
                                              const std::optional<QDateTime>& nextDayFirstBlockStart, int S, int E) {
  const QString label = QStringLiteral("Sleep");
  QList<TimeGridOverlaySpan> spans;
  if (!hasVoreManagedSleepOnDay(dayBlocks) && hoursToday && *hoursToday > 0) {
    const QList<PlannerTimeBlock> ordinary = ordinaryByStart(dayBlocks);
    if (!ordinary.isEmpty()) {
      const int f = localSlotOf(ordinary.first().startAt);
      const int from = std::max(f - slotsOfHours(*hoursToday), S);
      const int to = std::min(f, E);
      if (to > from) spans.append({0, from, to, label});
    }
  }
  if (hoursNextDay && *hoursNextDay > 0 && nextDayFirstBlockStart) {
    const int hour = nextDayFirstBlockStart->toLocalTime().time().hour();
    if (hour >= 1 && hour <= 12) {
      const int bed = localSlotOf(*nextDayFirstBlockStart) - slotsOfHours(*hoursNextDay);
      if (bed < 0) {
        const int from = std::max(bed + 96, S);
        if (E > from) spans.append({0, from, E, label});
      }
    }
  }
  return spans;
}

QStringList sleepChartLabels(const QDate& day) {
  QStringList labels;
  const QDate first = day.addDays(-6);
  for (int i = 0; i < 7; ++i) {
    const QDate d = first.addDays(i);
    labels.append(QStringLiteral("%1/%2").arg(d.month()).arg(d.day()));
  }
  labels.last() += QStringLiteral("\nToday");
  return labels;
}

SevenDaySleep sevenDaySleep(const QList<PlannerTimeBlock>& blocks, const SleepHours& hours, const QDate& day) {
  SevenDaySleep out;
  const QDate first = day.addDays(-6);
  const QHash<QDate, QList<PlannerTimeBlock>> byNight = sleepBlocksByNight(blocks);
  double sum = 0;
  for (int i = 0; i < 7; ++i) {
    const QDate d = first.addDays(i);
    const double value = sleepMinutesOfNight(byNight, d, storedSleepHours(hours, d)) / 60.0;
    out.values.append(value);
    sum += value;
  }
  out.average = sum / 7;
  return out;
}

QString sleepClockText(const QDateTime& moment) {
  return moment.toLocalTime().time().toString(QStringLiteral("HH:mm"));
}

std::pair<QString, QString> dailyBedAndWake(const Json& templateMap, const QList<PlannerTimeBlock>& rangeBlocks,
                                            const QDate& day, std::optional<double> hoursToday) {
  const QString w = QString::number(day.dayOfWeek());
  const std::optional<QString> storedBed =
      templateText(templateMap, QStringLiteral("day_") + w + QStringLiteral("_bedtime"));
  const std::optional<QString> storedWake =
      templateText(templateMap, QStringLiteral("day_") + w + QStringLiteral("_waketime"));

  // From the night's managed blocks.
  const QList<PlannerTimeBlock> evening = managedByStart(blocksForLocalDay(rangeBlocks, day.addDays(-1)));
  const QList<PlannerTimeBlock> morning = managedByStart(blocksForLocalDay(rangeBlocks, day));
  std::optional<QString> bed;
  for (auto it = evening.crbegin(); it != evening.crend(); ++it) {
    if (it->startAt.toLocalTime().time() >= QTime(18, 0)) {
      bed = sleepClockText(it->startAt);
      break;
    }
  }
  if (!bed && !morning.isEmpty()) bed = sleepClockText(morning.first().startAt);
  std::optional<QString> wake;
  for (const PlannerTimeBlock& b : morning) {
    if (b.endAt.toLocalTime().time() != QTime(0, 0)) {
      wake = sleepClockText(b.endAt);
      break;
    }
  }
  if (bed && wake) return {*bed, *wake};

  if (storedBed && storedWake) return {*storedBed, *storedWake};

  if (hoursToday && *hoursToday > 0) {
    const QString resolved = resolveVoreSyncWakeTime(storedWake, ordinaryByStart(blocksForLocalDay(rangeBlocks, day)));
    return {bedtimeFromWakeAndSleepHours(resolved, *hoursToday), resolved};
  }
  return {storedBed.value_or(QStringLiteral("23:00")), storedWake.value_or(QStringLiteral("07:00"))};
}

SleepMonitorFigures sleepMonitorFigures(const QString& bedtime, const QString& wake,
                                        const QList<PlannerTimeBlock>& rangeBlocks, const QDate& day,
                                        std::optional<double> hoursToday) {
  SleepMonitorFigures f;
  if (hoursToday) {
    f.night = *hoursToday;
  } else if (const auto bed = clockOf(bedtime), up = clockOf(wake); bed && up) {
    const QDateTime from = localDateTime(bed->hour() > 11 ? day.addDays(-1) : day, *bed);
    const QDateTime to = localDateTime(day, *up);
    f.night = double(from.secsTo(to) / 60) / 60;
  }
  qint64 napMinutes = 0;
  for (const PlannerTimeBlock& b : blocksForLocalDay(rangeBlocks, day))
    if (b.category == QLatin1String(kSleepCategory)) napMinutes += b.startAt.secsTo(b.endAt) / 60;
  f.nap = double(napMinutes) / 60;
  return f;
}

}  // namespace tarvo
