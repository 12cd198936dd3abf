#pragma once

#include "features/cycle_report/domain/cycle_report_digest.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

namespace tarvo {

// One share of the cycle's wall-clock time: a category key, "sleep" or "__unscheduled__".
struct CategoryShare {
  QString key;
  double minutes = 0;
  double percent = 0;
};

// One life area: "work", "growth", "life" or "sleep".
struct BalanceBucket {
  QString key;
  double minutes = 0;
  double percent = 0;
};

// How the cycle's wall-clock time divides among the categories, sleep and unscheduled time, and its sums
// for four life areas. The areas are not a partition: a category can count in two of them, and some in none.
class CycleReportBalanceStats {
 public:
  // The share key of the wall-clock time no block or sleep covers.
  static inline const QString kUnscheduledKey = QStringLiteral("__unscheduled__");

  static CycleReportBalanceStats fromDigest(const CycleReportDigest& digest, const CategoryLabels& labels);

  // Minutes per share key: the digest's categories (without "sleep", only those above 0), then "sleep",
  // then "__unscheduled__".
  const InsertionOrderedMap<double>& minutesByKey() const { return minutesByKey_; }
  double totalMinutes() const { return totalMinutes_; }
  const CategoryLabels& labels() const { return labels_; }

  // The shares above 0 minutes, largest first (equal minutes keep their order).
  QList<CategoryShare> categorySharesDesc() const;
  BalanceBucket work() const;
  BalanceBucket growth() const;
  BalanceBucket life() const;
  BalanceBucket sleep() const;

  // "growth" and "dream", plus every category whose label contains "zuvak" or "dsp" (any case).
  QSet<QString> resolveGrowthKeys() const;
  double minutesForKeys(const QStringList& keys) const;

 private:
  double percentOf(double minutes) const;
  BalanceBucket bucket(const QString& key, const QStringList& keys) const;

  InsertionOrderedMap<double> minutesByKey_;
  double totalMinutes_ = 0;
  CategoryLabels labels_;
};

}  // namespace tarvo
