// The balanced sample of reflection excerpts: synthetic buckets of weeks and fields.

#include "features/cycle_report/domain/cycle_report_excerpt_sampler.h"
#include "features/cycle_report/domain/reflection_fields.h"

#include <gtest/gtest.h>

#include <map>

namespace tarvo {
namespace {

const QDate kStart(2026, 1, 5);

CycleReflectionExcerpt excerpt(int day, int field, const QString& text = {}) {
  return {kStart.addDays(day), reflectionFieldKeys().at(field),
          text.isEmpty() ? QStringLiteral("d%1 f%2").arg(day).arg(field) : text};
}

// week -> field -> count
std::map<std::pair<int, QString>, int> buckets(const QList<CycleReflectionExcerpt>& list) {
  std::map<std::pair<int, QString>, int> counts;
  for (const auto& e : list) ++counts[{int(kStart.daysTo(e.date) / 7), e.fieldKey}];
  return counts;
}

bool sortedByDay(const QList<CycleReflectionExcerpt>& list) {
  return std::is_sorted(list.begin(), list.end(), [](const auto& a, const auto& b) { return a.date < b.date; });
}

TEST(ExcerptSampler, ALimitThatCoversEverythingReturnsAllSorted) {
  QList<CycleReflectionExcerpt> twenty;
  for (int i = 19; i >= 0; --i) twenty << excerpt(i * 4, i % 6);
  twenty << excerpt(-3, 0) << excerpt(120, 1);  // outside the cycle, still kept: nothing is dropped
  const auto all = CycleReportExcerptSampler::balancedByWeekAndField(twenty, kStart, 36);
  EXPECT_EQ(all.size(), 22);
  EXPECT_TRUE(sortedByDay(all));
  EXPECT_TRUE(CycleReportExcerptSampler::balancedByWeekAndField({}, kStart, 36).isEmpty());
}

TEST(ExcerptSampler, ALargeBucketIsThinnedEvenly) {
  // 100 excerpts of one field, all in week 0 (several a day).
  QList<CycleReflectionExcerpt> hundred;
  for (int i = 0; i < 100; ++i) hundred << excerpt(i / 15, 2, QStringLiteral("n%1").arg(i, 3, 10, QLatin1Char('0')));
  const auto sample = CycleReportExcerptSampler::balancedByWeekAndField(hundred, kStart, 36);
  QStringList texts;
  for (const auto& e : sample) texts << e.text;
  EXPECT_EQ(texts, (QStringList{"n000", "n012", "n025", "n037", "n050", "n062", "n075", "n087"}));
}

TEST(ExcerptSampler, PassesGoWeekByWeekAndFieldByField) {
  struct Case {
    const char* label;
    int fieldsPerWeek;
    int perBucket;
    int limit;
    // expected number of sampled excerpts per week
    std::vector<int> perWeek;
  };
  const std::vector<Case> cases = {
      // Every one of the 78 buckets filled: the first pass reaches only weeks 0 to 5.
      {"all buckets, limit 36", 6, 2, 36, {6, 6, 6, 6, 6, 6, 0, 0, 0, 0, 0, 0, 0}},
      // Three fields a week: 39 in the first pass, then 9 more from weeks 0, 1 and 2.
      {"three fields a week, limit 48", 3, 3, 48, {6, 6, 6, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3}},
      // Buckets of 20: never more than 8 of one bucket.
      {"one field a week, deep buckets", 1, 20, 200, {8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8}},
  };
  for (const Case& c : cases) {
    QList<CycleReflectionExcerpt> all;
    for (int week = 0; week < 13; ++week) {
      for (int field = 0; field < c.fieldsPerWeek; ++field) {
        for (int k = 0; k < c.perBucket; ++k) all << excerpt(week * 7 + k % 7, field);
      }
    }
    const auto sample = CycleReportExcerptSampler::balancedByWeekAndField(all, kStart, c.limit);
    std::vector<int> perWeek(13, 0);
    for (const auto& e : sample) ++perWeek[size_t(kStart.daysTo(e.date) / 7)];
    EXPECT_EQ(perWeek, c.perWeek) << c.label;
    EXPECT_TRUE(sortedByDay(sample)) << c.label;
    for (const auto& [bucket, count] : buckets(sample)) EXPECT_LE(count, 8) << c.label;
  }
}

TEST(ExcerptSampler, OutsideTheCycleAndUnknownFields) {
  QList<CycleReflectionExcerpt> all;
  for (int i = 0; i < 40; ++i) all << excerpt(i, i % 6);
  all << excerpt(-1, 0, QStringLiteral("before")) << excerpt(91, 0, QStringLiteral("after"));
  // An excerpt of a field outside the six counts as "wins".
  all << CycleReflectionExcerpt{kStart.addDays(90), QStringLiteral("custom"), QStringLiteral("odd field")};
  const auto sample = CycleReportExcerptSampler::balancedByWeekAndField(all, kStart, 36);
  EXPECT_EQ(sample.size(), 36);
  for (const auto& e : sample) {
    EXPECT_NE(e.text, QStringLiteral("before"));
    EXPECT_NE(e.text, QStringLiteral("after"));
  }
  const auto withOdd = CycleReportExcerptSampler::balancedByWeekAndField(all, kStart, 42);
  EXPECT_TRUE(std::any_of(withOdd.begin(), withOdd.end(), [](const auto& e) { return e.text == "odd field"; }));
}

}  // namespace
}  // namespace tarvo
