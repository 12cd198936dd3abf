#pragma once

#include "platform/json.h"

#include <QColor>
#include <QString>
#include <QStringList>

#include <array>
#include <optional>

namespace tarvo {

// The review record of one cycle: one flat map per cycle, keyed by the date key of the cycle's start.
//   "weeklyAchievement"  13 integers, percent per week (the strategy week last); the screen sets steps of 10
//   "reflections"        the six answers, trimmed
//   "overallAchievement" the overall impressions as free text, trimmed (text despite its name)
//   "nextCycleGoal", "nextCycleActions"  trimmed texts
// The repository adds "cycleKey" and "updatedAt"; saving merges, so other stored keys stay.
namespace review {

inline constexpr int kWeeks = 13;
inline constexpr int kQuestions = 6;
using Achievements = std::array<int, kWeeks>;

// What a stored record puts on the screen. Only what the record holds is set: a list shorter than the
// screen's rows leaves the rest as they are.
struct StoredReview {
  bool empty = true;
  // The first entries of "weeklyAchievement" (at most 13), fractions dropped; null and anything that is not
  // a number read as 0.
  QList<int> achievements;
  // The first entries of "reflections" (at most 6) as text ("" for null); absent when it is not a list.
  std::optional<QStringList> reflections;
  // Each key as text ("" when absent); a number reads as its decimal text.
  QString impressions;
  QString nextGoal;
  QString nextActions;
};

StoredReview readStoredReview(const Json& record);

// The map one save writes: all five keys, the texts trimmed.
Json savePayload(const Achievements& achievements, const QStringList& answers, const QString& impressions,
                 const QString& nextGoal, const QString& nextActions);

// The mean of the weeks rated above 0 (the strategy week counts like the others); 0 when none is.
double overallAchievement(const Achievements& achievements);
// "72.5%"
QString averageText(double average);

// Where a stored value puts the slider (0..100 in steps of 10): the nearest allowed position.
int sliderPosition(int value);

// The colour band of a value: 80 and above green, 60..79 orange, 40..59 amber, 1..39 red; 0 (and below)
// has none, and the screen uses its hint colour. The overall card goes by its average rounded to the
// nearest integer.
std::optional<QColor> bandColor(int value);

}  // namespace review
}  // namespace tarvo
