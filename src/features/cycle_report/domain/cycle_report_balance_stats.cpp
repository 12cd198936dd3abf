/*
 * Splits the cycle's wall-clock time into shares and sums some of them into four life areas.
 * Everything is filled once from a digest: categories first, then sleep, then the unscheduled
 * rest, and the later queries only read that map. Percentages are taken of the wall-clock time and
 * not of the sum of the shares, so they need not add up to 100.
 */
#include "features/cycle_report/domain/cycle_report_balance_stats.h"

#include <algorithm>

namespace tarvo {

CycleReportBalanceStats CycleReportBalanceStats::fromDigest(const CycleReportDigest& digest,
                                                            const CategoryLabels& labels) {
  CycleReportBalanceStats stats;
  for (const auto& [key, minutes] : digest.categoryMinutes) {
    // Sleep is left out here because it is added below from the digest's sleep total. The negated
    // comparison also drops a NaN.
    if (key == QLatin1String("sleep") || !(minutes > 0)) continue;
    stats.minutesByKey_.insert(key, minutes);
  }
  if (digest.totalSleepMinutes > 0) stats.minutesByKey_.insert(QStringLiteral("sleep"), digest.totalSleepMinutes);
  const double unscheduled = digest.unscheduledMinutes();
  if (unscheduled > 0) stats.minutesByKey_.insert(kUnscheduledKey, unscheduled);
  stats.totalMinutes_ = digest.wallClockMinutes;
  stats.labels_ = labels;
  return stats;
}

double CycleReportBalanceStats::percentOf(double minutes) const {
  // An empty cycle gives 0 percent instead of a division by zero.
  return totalMinutes_ > 0 ? minutes / totalMinutes_ * 100.0 : 0.0;
}

QList<CategoryShare> CycleReportBalanceStats::categorySharesDesc() const {
  QList<CategoryShare> shares;
  for (const auto& [key, minutes] : minutesByKey_) {
    if (minutes > 0) shares.append({key, minutes, percentOf(minutes)});
  }
  std::stable_sort(shares.begin(), shares.end(),
                   [](const CategoryShare& a, const CategoryShare& b) { return a.minutes > b.minutes; });
  return shares;
}

QSet<QString> CycleReportBalanceStats::resolveGrowthKeys() const {
  QSet<QString> keys = {QStringLiteral("growth"), QStringLiteral("dream")};
  // Labels can be renamed, so the result depends on the current names. The set keeps a key that
  // matches twice from being counted twice.
  for (const auto& [key, label] : labels_) {
    const QString lower = label.toLower();
    if (lower.contains(QLatin1String("zuvak")) || lower.contains(QLatin1String("dsp"))) keys.insert(key);
  }
  return keys;
}

double CycleReportBalanceStats::minutesForKeys(const QStringList& keys) const {
  double sum = 0;
  // A key without minutes adds 0, but a key listed twice would be added twice, so callers pass
  // distinct keys.
  for (const QString& key : keys) sum += minutesByKey_.value(key, 0.0);
  return sum;
}

BalanceBucket CycleReportBalanceStats::bucket(const QString& key, const QStringList& keys) const {
  const double minutes = minutesForKeys(keys);
  return {key, minutes, percentOf(minutes)};
}

BalanceBucket CycleReportBalanceStats::work() const {
  return bucket(QStringLiteral("work"), {QStringLiteral("impact_direct"), QStringLiteral("impact_indirect")});
}

BalanceBucket CycleReportBalanceStats::growth() const {
  QStringList keys = resolveGrowthKeys().values();
  // A QSet's order can vary between runs; sorting adds the floating-point minutes in the same
  // order each time.
  keys.sort();
  return bucket(QStringLiteral("growth"), keys);
}

BalanceBucket CycleReportBalanceStats::life() const {
  return bucket(QStringLiteral("life"), {QStringLiteral("life"), QStringLiteral("relationship")});
}

BalanceBucket CycleReportBalanceStats::sleep() const {
  return bucket(QStringLiteral("sleep"), {QStringLiteral("sleep")});
}

}  // namespace tarvo
