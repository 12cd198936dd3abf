/*
 * Derives figures from a filled digest and packs it into the JSON sent for the AI text. The
 * derived values keep to their ranges even when scheduled time and sleep together exceed the wall
 * clock. The payload limits what is sent: a sample of the excerpts, each cut to a maximum length,
 * and the five largest categories, with hours rounded to one decimal. Nothing here changes the
 * digest, so the calls may come in any order once it is filled.
 */
#include "features/cycle_report/domain/cycle_report_digest.h"

#include "data/utils/iso8601.h"
#include "features/cycle_report/domain/cycle_report_excerpt_sampler.h"
#include "features/cycle_report/domain/report_numbers.h"

#include <algorithm>

namespace tarvo {

namespace {

double oneDecimal(double v) { return roundHalfUp(v, 1); }

// The divisor converts the unit before rounding; rounding first would carry the error into the
// quotient.
Json roundedList(const WeeklyValues& values, double divisor) {
  Json list = Json::array();
  for (double v : values) list.push_back(oneDecimal(v / divisor));
  return list;
}

}  // namespace

double CycleReportDigest::unscheduledMinutes() const {
  // Of 131040 minutes with 40000 scheduled and 43680 asleep, 47360 remain. Overlapping entries can
  // push the rest below 0, which the clamp turns into 0.
  const double rest = wallClockMinutes - (nonSleepScheduledMinutes + totalSleepMinutes);
  // The inner max keeps the upper bound from falling under 0, which std::clamp does not allow.
  return std::clamp(rest, 0.0, std::max(0.0, wallClockMinutes));
}

double CycleReportDigest::fillRatePercent() const {
  // Written as a negation so that a NaN returns 0 as well, and no division by zero follows.
  if (!(wallClockMinutes > 0)) return 0;
  // With the same 131040 minutes and 83680 of them covered, the rate is about 63.9 percent.
  return std::clamp((nonSleepScheduledMinutes + totalSleepMinutes) / wallClockMinutes * 100.0, 0.0, 100.0);
}

std::vector<std::pair<QString, double>> CycleReportDigest::categoriesByMinutesDesc() const {
  std::vector<std::pair<QString, double>> entries(categoryMinutes.begin(), categoryMinutes.end());
  // A stable sort leaves categories with equal minutes in the map's order, so the five sent to the
  // AI do not change between calls.
  std::stable_sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
  return entries;
}

bool CycleReportDigest::hasAnyData() const {
  return journaledDayCount >= 1 || !categoryMinutes.isEmpty() || sleepDayCount >= 1;
}

QString CycleReportDigest::payloadExcerptText(const QString& text) {
  // Lengths are in UTF-16 units. The ellipsis is added after the cut, so a shortened text can be
  // one unit longer than the limit.
  if (text.size() <= kPayloadExcerptLength) return text;
  qsizetype cut = kPayloadExcerptLength;
  // A lone high surrogate would make the request text invalid.
  if (text.at(cut - 1).isHighSurrogate()) --cut;
  return text.left(cut) + QChar(0x2026);
}

Json CycleReportDigest::toAiPayload(const CategoryLabels& labels) const {
  const auto sample = CycleReportExcerptSampler::balancedByWeekAndField(excerpts, cycleStart, kPayloadExcerpts);
  const auto ranked = categoriesByMinutesDesc();

  Json minutesByName = Json::object();
  for (const auto& [key, minutes] : categoryMinutes) {
    // These minutes go out unrounded under the display label, while the list of top categories
    // below gives rounded hours and the key too.
    minutesByName[toStd(CategoryNamesService::displayLabel(key, labels))] = minutes;
  }
  Json top = Json::array();
  // Both conditions are needed, since a cycle may have fewer than five categories. A category of
  // 100 minutes is sent as 1.7 hours.
  for (size_t i = 0; i < ranked.size() && i < 5; ++i) {
    const auto& [key, minutes] = ranked[i];
    top.push_back(Json{{"categoryKey", toStd(key)},
                       {"category", toStd(CategoryNamesService::displayLabel(key, labels))},
                       {"hours", oneDecimal(minutes / 60.0)}});
  }
  Json journaled = Json::array();
  for (int days : weeklyJournaledDays) journaled.push_back(days);
  Json counts = Json::object();
  for (const auto& [field, count] : reflectionCountsByField) counts[toStd(field)] = count;
  Json words = Json::object();
  for (const auto& [field, list] : wordFrequencyByField) {
    Json rows = Json::array();
    for (const auto& w : list) rows.push_back(Json{{"word", toStd(w.word)}, {"count", w.count}});
    words[toStd(field)] = std::move(rows);
  }
  Json sampled = Json::array();
  for (const auto& excerpt : sample) {
    sampled.push_back(Json{{"fieldKey", toStd(excerpt.fieldKey)},
                           {"date", toStd(excerpt.date.toString(QStringLiteral("yyyy-MM-dd")))},
                           {"text", toStd(payloadExcerptText(excerpt.text))}});
  }

  Json payload = Json::object();
  payload["cycleStart"] = toStd(toIsoLocal(cycleStart.startOfDay()));
  // This is the start of the first day after the cycle, not the last day in it.
  payload["cycleEnd"] = toStd(toIsoLocal(cycleEnd.startOfDay()));
  payload["journaledDayCount"] = journaledDayCount;
  payload["totalDayCount"] = totalDayCount;
  // Sleep is not part of the logged hours; it has its own total below.
  payload["totalLoggedHours"] = oneDecimal(nonSleepScheduledMinutes / 60.0);
  payload["minutesByCategory"] = std::move(minutesByName);
  payload["topCategories"] = std::move(top);
  payload["averageSleepHours"] = oneDecimal(averageSleepHours);
  payload["minSleepHours"] = oneDecimal(minSleepHours);
  payload["maxSleepHours"] = oneDecimal(maxSleepHours);
  payload["sleepDayCount"] = sleepDayCount;
  payload["totalSleepHours"] = oneDecimal(totalSleepMinutes / 60.0);
  payload["wallClockHours"] = oneDecimal(wallClockMinutes / 60.0);
  payload["fillRatePercent"] = oneDecimal(fillRatePercent());
  payload["weeklyLoggedHours"] = roundedList(weeklyLoggedMinutes, 60.0);
  // These values are hours already, so they are divided by 1, unlike the logged minutes above.
  payload["weeklySleepAverageHours"] = roundedList(weeklySleepAverageHours, 1.0);
  // The local arrays are moved to avoid copying them, so they must not be read after this point.
  payload["weeklyJournaledDays"] = std::move(journaled);
  payload["reflectionCountsByField"] = std::move(counts);
  payload["wordFrequencyByField"] = std::move(words);
  payload["excerpts"] = std::move(sampled);
  return payload;
}

}  // namespace tarvo
