/*
 * Gathers a cycle's stored data and condenses it into one digest. The build step awaits three
 * repository reads one after another and hands the results to assemble, which does no reading and
 * can be called on its own with data at hand. Assembly first collects the reflection texts from
 * the weekly templates, then sorts them, and only then derives excerpts and word counts from the
 * sorted list. The time and sleep figures come from a separate record made from the blocks and
 * sleep hours.
 */
#include "features/cycle_report/domain/cycle_report_aggregator.h"

#include "core/utils/template_keys.h"
#include "data/utils/planner_date_utils.h"
#include "features/cycle_report/domain/reflection_fields.h"

#include <QSet>

#include <algorithm>

namespace tarvo {

namespace {

// An excerpt with where it was found, for ordering excerpts of the same day.
struct Found {
  CycleReflectionExcerpt excerpt;
  // From 1 to 7, counted from the day the week key names.
  int weekday = 0;
  // Index in reflectionFieldKeys(), which gives the order of texts within a day.
  int field = 0;
};

}  // namespace

// The date is taken by value because a coroutine outlives the call expression: a reference could
// dangle after the first co_await. The repository must likewise live until the task has finished.
QCoro::Task<CycleReportDigest> CycleReportAggregator::build(QDate cycleStart) {
  const QDate start = cycleStart;
  // The end is exclusive: it is the first day after the cycle.
  const QDate end = start.addDays(CycleReportDigest::kTotalDays);
  const WeeklyTemplates templates = co_await repository_.getAllWeeklyTemplatesForCycle(start);
  // Blocks from the day before: a block that starts late on that day can run into the first day.
  const QDateTime from = start.addDays(-1).startOfDay();
  const QDateTime to = end.startOfDay();
  const QList<PlannerTimeBlock> blocks = co_await repository_.getTimeBlocksForRange(from, to);
  const SleepHours sleep = co_await repository_.getSleepHoursForRange(start, end);
  co_return assemble(start, templates, blocks, sleep);
}

CycleReportDigest CycleReportAggregator::assemble(const QDate& cycleStart, const WeeklyTemplates& templates,
                                                  const QList<PlannerTimeBlock>& blocks, const SleepHours& sleepHours) {
  CycleReportDigest digest;
  digest.cycleStart = cycleStart;
  digest.cycleEnd = cycleStart.addDays(CycleReportDigest::kTotalDays);
  const QStringList& fields = reflectionFieldKeys();
  // Starting each field at 0 keeps fields without any text in the counts and fixes their order.
  for (const QString& field : fields) digest.reflectionCountsByField.insert(field, 0);

  std::vector<Found> found;
  QSet<QDate> journaled;
  std::array<QSet<QDate>, kCycleWeeks> journaledByWeek;
  for (auto it = templates.cbegin(); it != templates.cend(); ++it) {
    const QDate weekFirstDay = TemplateKeys::parseWeekKey(it.key());
    const TemplateMap& map = it.value();
    for (int weekday = 1; weekday <= 7; ++weekday) {
      const QDate day = weekFirstDay.addDays(weekday - 1);
      const qint64 dayNumber = cycleStart.daysTo(day);
      // Only the weekly sets depend on this. Without the check a day before the cycle would give a
      // negative number and, as size_t, an index far outside the array; day 20 goes to week 20 / 7
      // = 2.
      const bool inCycle = dayNumber >= 0 && dayNumber <= kCycleLastDayOffset;
      for (int f = 0; f < fields.size(); ++f) {
        if (!map.is_object()) break;
        const auto value = map.find(toStd(reflectionTemplateKey(weekday, fields.at(f))));
        if (value == map.end() || !value->is_string()) continue;
        const QString text = toQ(value->get<std::string>()).trimmed();
        // A text of nothing but white space counts as not written, so it adds neither an excerpt
        // nor a journaled day.
        if (text.isEmpty()) continue;
        found.push_back({{day, fields.at(f), text}, weekday, f});
        // The sets count a day once however many fields it has, while the count by field rises for
        // each text: three fields filled on one day give 1 day and 3 texts.
        journaled.insert(day);
        if (inCycle) journaledByWeek[size_t(dayNumber / 7)].insert(day);
        digest.reflectionCountsByField[fields.at(f)] += 1;
      }
    }
  }
  // The weekday only decides when two week keys reach the same date from different first days;
  // otherwise texts of one day follow the field order.
  std::stable_sort(found.begin(), found.end(), [](const Found& a, const Found& b) {
    if (a.excerpt.date != b.excerpt.date) return a.excerpt.date < b.excerpt.date;
    if (a.weekday != b.weekday) return a.weekday < b.weekday;
    return a.field < b.field;
  });
  std::vector<std::pair<QString, QString>> texts;
  texts.reserve(found.size());
  // Excerpts and word counts use the same sorted list, so the fields of the word counts appear in
  // the order of their earliest text.
  for (const Found& f : found) {
    digest.excerpts.append(f.excerpt);
    texts.emplace_back(f.excerpt.fieldKey, f.excerpt.text);
  }
  digest.wordFrequencyByField = CycleReflectionWordFrequency::topWordsByField(texts);
  digest.journaledDayCount = int(journaled.size());
  for (int w = 0; w < kCycleWeeks; ++w) digest.weeklyJournaledDays[size_t(w)] = int(journaledByWeek[size_t(w)].size());

  // The blocks may begin before the cycle, so its bounds are passed along with them.
  const auto record = CycleReportTimeRecord::fromRange(blocks, cycleStart, digest.cycleEnd, sleepHours);
  digest.categoryMinutes = record.categoryMinutes;
  digest.averageSleepHours = record.averageSleepHours;
  digest.weeklyLoggedMinutes = record.weeklyLoggedMinutes;
  digest.weeklySleepAverageHours = record.weeklySleepAverageHours;
  digest.minSleepHours = record.minSleepHours;
  digest.maxSleepHours = record.maxSleepHours;
  digest.sleepDayCount = record.sleepDayCount;
  digest.totalSleepMinutes = record.totalSleepMinutes;
  digest.wallClockMinutes = record.wallClockMinutes;
  digest.nonSleepScheduledMinutes = record.nonSleepScheduledMinutes();
  return digest;
}

}  // namespace tarvo
