#pragma once

#include "core/services/category_names_service.h"
#include "core/utils/minutes_by_category.h"
#include "features/cycle_report/domain/cycle_reflection_excerpt.h"
#include "features/cycle_report/domain/cycle_reflection_word_frequency.h"
#include "features/cycle_report/domain/cycle_report_time_record.h"
#include "platform/json.h"

#include <QDate>
#include <QList>
#include <QString>

#include <array>
#include <utility>
#include <vector>

namespace tarvo {

// The user's own category labels (category key -> non-empty label) as the report uses them.
using CategoryLabels = CategoryNames;

// The figures of one cycle of 91 days from which every piece of the end-of-cycle report is made. Built
// afresh for each report, never stored.
struct CycleReportDigest {
  static constexpr int kTotalDays = 91;
  // Excerpts the narrative request carries, and their length in UTF-16 code units.
  static constexpr int kPayloadExcerpts = 36;
  static constexpr int kPayloadExcerptLength = 220;

  QDate cycleStart;  // the cycle's first day
  QDate cycleEnd;    // 91 days later (excluded)
  int journaledDayCount = 0;
  int totalDayCount = kTotalDays;
  CategoryMinutes categoryMinutes;
  double averageSleepHours = 0;
  // Every excerpt of the cycle, oldest first.
  QList<CycleReflectionExcerpt> excerpts;
  WeeklyValues weeklyLoggedMinutes{};
  WeeklyValues weeklySleepAverageHours{};
  std::array<int, kCycleWeeks> weeklyJournaledDays{};
  // All six field keys in field order, each with its number of excerpts.
  InsertionOrderedMap<int> reflectionCountsByField;
  // The 12 most frequent words of each field that has excerpts.
  WordFrequencyByField wordFrequencyByField;
  double minSleepHours = 0;
  double maxSleepHours = 0;
  int sleepDayCount = 0;
  double totalSleepMinutes = 0;
  double wallClockMinutes = 0;
  double nonSleepScheduledMinutes = 0;

  // wallClockMinutes − (activity + sleep), within 0 .. wallClockMinutes.
  double unscheduledMinutes() const;
  // (activity + sleep) ÷ wallClockMinutes × 100 within 0 .. 100; 0 without wall-clock time.
  double fillRatePercent() const;
  // The cycle's last day.
  QDate cycleEndInclusive() const { return cycleEnd.addDays(-1); }
  // The categories by minutes, largest first; equal minutes keep their order.
  std::vector<std::pair<QString, double>> categoriesByMinutesDesc() const;
  bool hasAnyData() const;

  // The condensed summary the narrative is written from: figures rounded to one decimal, categories by the
  // names the user sees, words per field and a balanced sample of excerpts cut to 220 code units. It holds
  // nothing that identifies the user.
  Json toAiPayload(const CategoryLabels& labels) const;

  // An excerpt's text as the summary carries it: at most 220 UTF-16 code units, longer ones cut and
  // followed by "…" (never between the two halves of a surrogate pair).
  static QString payloadExcerptText(const QString& text);
};

}  // namespace tarvo
