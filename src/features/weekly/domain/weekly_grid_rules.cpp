/*
 * Matches block titles against a weekday's Focus and important Actions to pick a badge, and turns
 * stored sleep hours into grid spans. Both badge routes go through dayTitles and badgeOf;
 * PriorityBadges only adds a cache per weekday, so the rules stay in one place. The overlays take
 * a day's first ordinary block as the moment of waking and count back from it by the stored hours,
 * in slots of 15 minutes with 96 to a day.
 */
#include "features/weekly/domain/weekly_grid_rules.h"

#include "core/services/section_items.h"
#include "core/utils/managed_sleep_rules.h"
#include "data/utils/planner_date_utils.h"

#include <QHash>

#include <algorithm>
#include <cmath>

namespace tarvo {

namespace {

PriorityBadges::DayTitles dayTitles(const Json& templateMap, int weekday) {
  const QString w = QString::number(weekday);
  PriorityBadges::DayTitles titles;
  titles.focus =
      sectionItemText(sectionItems(templateMap, QStringLiteral("day_") + w + QStringLiteral("_event"), 1)[0], "text")
          .trimmed();
  for (const Json& item : sectionItems(templateMap, QStringLiteral("day_") + w + QStringLiteral("_todo"), 6)) {
    const QString status = sectionItemText(item, "status");
    // Done Actions count too, so ticking one off does not move its badge to the next.
    if (status == QLatin1String("important") || status == QLatin1String("important_done"))
      titles.important.append(sectionItemText(item, "text").trimmed());
  }
  return titles;
}

QString badgeOf(const PriorityBadges::DayTitles& titles, const QString& blockTitle) {
  const QString title = blockTitle.trimmed();
  // The order of the tests decides ties: a title that is both the Focus and an important Action
  // gets P1. Important Actions after the second get no badge.
  if (!titles.focus.isEmpty() && titles.focus == title) return QStringLiteral("P1");
  if (!titles.important.isEmpty() && titles.important[0] == title) return QStringLiteral("P2");
  if (titles.important.size() >= 2 && titles.important[1] == title) return QStringLiteral("P3");
  return {};
}

}  // namespace

QString resolvePriorityBadge(const Json& templateMap, const PlannerTimeBlock& block) {
  return priorityBadgeOnWeekday(templateMap, block.title,
                                PlannerDateUtils::toLocalCalendarDate(block.startAt).dayOfWeek());
}

QString priorityBadgeOnWeekday(const Json& templateMap, const QString& blockTitle, int weekday) {
  return badgeOf(dayTitles(templateMap, weekday), blockTitle);
}

QString PriorityBadges::forBlock(const PlannerTimeBlock& block) const {
  return onWeekday(block.title, PlannerDateUtils::toLocalCalendarDate(block.startAt).dayOfWeek());
}

QString PriorityBadges::onWeekday(const QString& blockTitle, int weekday) const {
  // Weekdays outside 1 to 7 skip the cache, which keeps the index inside the array of 8; an
  // invalid date gives weekday 0.
  if (weekday < 1 || weekday > 7) return priorityBadgeOnWeekday(template_, blockTitle, weekday);
  std::optional<DayTitles>& titles = days_[size_t(weekday)];
  if (!titles) titles = dayTitles(template_, weekday);
  return badgeOf(*titles, blockTitle);
}

namespace {

// The first ordinary block of a day (`dayBlocks`, those starting on it), when it starts between 01:00 and
// 12:59: its start slot.
std::optional<int> wakeSlot(const QList<PlannerTimeBlock>& dayBlocks) {
  QList<PlannerTimeBlock> ordinary;
  for (const PlannerTimeBlock& b : dayBlocks)
    if (isRealScheduleBlock(b.category)) ordinary.append(b);
  if (ordinary.isEmpty()) return std::nullopt;
  std::stable_sort(ordinary.begin(), ordinary.end(),
                   [](const PlannerTimeBlock& a, const PlannerTimeBlock& b) { return a.startAt < b.startAt; });
  const QTime start = ordinary.first().startAt.toLocalTime().time();
  // Only the earliest block is tried: one at 00:30 gives no wake slot even if another starts at
  // 08:00. A start at 07:40 gives 28 + 2 = slot 30.
  if (start.hour() < 1 || start.hour() > 12) return std::nullopt;
  return start.hour() * 4 + start.minute() / 15;
}

std::optional<double> storedHours(const SleepHours& hours, const QDate& day) {
  const auto it = hours.constFind(weekKey(day));
  if (it == hours.constEnd() || !std::isfinite(it.value()) || it.value() <= 0) return std::nullopt;
  return it.value();
}

}  // namespace

QList<TimeGridOverlaySpan> weeklySleepOverlays(const QList<PlannerTimeBlock>& blocks, const QList<QDate>& days,
                                               const SleepHours& sleepHours, int S, int E, const QString& label) {
  QList<TimeGridOverlaySpan> spans;
  // The blocks by the local day they start on (the grid asks for the overlays at every redraw).
  QHash<QDate, QList<PlannerTimeBlock>> byDay;
  for (const PlannerTimeBlock& b : blocks) byDay[PlannerDateUtils::toLocalCalendarDate(b.startAt)].append(b);
  for (int i = 0; i < days.size(); ++i) {
    const QDate& day = days[i];
    const QList<PlannerTimeBlock> dayBlocks = byDay.value(day);
    // A day with managed sleep gets no estimated overlay from its own hours, neither in its column
    // nor in the one before.
    if (hasVoreManagedSleepOnDay(dayBlocks)) continue;
    const auto h = storedHours(sleepHours, day);
    if (!h) continue;
    const auto wake = wakeSlot(dayBlocks);
    if (!wake) continue;
    // Hours become the nearest whole number of slots: 7.4 hours are 29.6 slots, so 30.
    const int k = int(std::lround(*h * 60 / 15));
    const int bed = *wake - k;
    const int from = std::max({bed, 0, S});
    const int to = std::min(*wake, E);
    if (to > from) spans.append({i, from, to, label});
    // A negative bed means sleep began the evening before. Waking at slot 28 after 30 slots gives
    // bed = -2, so the previous column is filled from slot 94. The first shown day has no column
    // before it.
    if (bed < 0 && i >= 1) {
      const int eveningFrom = std::max(bed + 96, S);
      if (eveningFrom < E) spans.append({i - 1, eveningFrom, E, label});
    }
  }
  if (!days.isEmpty()) {
    // The day after the last one has no column, so only its part before midnight is drawn. Its
    // blocks must be in the list for this.
    const QDate next = days.last().addDays(1);
    const auto h = storedHours(sleepHours, next);
    const auto wake = h ? wakeSlot(byDay.value(next)) : std::nullopt;
    if (h && wake) {
      const int bed = *wake - int(std::lround(*h * 60 / 15));
      if (bed < 0) {
        const int from = std::max(bed + 96, S);
        if (from < E) spans.append({int(days.size()) - 1, from, E, label});
      }
    }
  }
  return spans;
}

}  // namespace tarvo
