/*
 * Converts between the stored JSON review record and the values the review screen works with, and
 * derives the average, slider position and colour from the percentages. Reading is tolerant: an
 * entry of an unexpected type becomes text or 0 instead of failing, and lists are cut to the
 * screen's size. Writing produces the full set of keys in one map. The functions share no state.
 */
#include "features/review/domain/review_record.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace tarvo::review {
namespace {

QString asText(const Json& value) {
  if (value.is_null()) return {};
  if (value.is_string()) return QString::fromStdString(value.get<std::string>());
  if (value.is_number_float()) return QString::number(value.get<double>(), 'g', 17);
  return QString::fromStdString(value.dump());
}

QString textOf(const Json& record, const char* key) {
  const auto it = record.find(key);
  return it == record.end() ? QString() : asText(*it);
}

int achievementOf(const Json& entry) {
  if (entry.is_number_integer()) {
    const auto v = entry.get<long long>();
    return int(std::clamp<long long>(v, INT_MIN, INT_MAX));
  }
  if (entry.is_number_unsigned()) return int(std::min<unsigned long long>(entry.get<unsigned long long>(), INT_MAX));
  if (entry.is_number_float()) {
    // Dropping the fraction turns 72.9 into 72. The clamp comes before the cast because converting
    // a double outside int's range is undefined behaviour; NaN and infinities read as 0.
    const double v = std::trunc(entry.get<double>());
    if (!std::isfinite(v)) return 0;
    return int(std::clamp(v, double(INT_MIN), double(INT_MAX)));
  }
  return 0;
}

}  // namespace

StoredReview readStoredReview(const Json& record) {
  StoredReview out;
  if (!record.is_object() || record.empty()) return out;
  out.empty = false;
  if (const auto it = record.find("weeklyAchievement"); it != record.end() && it->is_array()) {
    for (const Json& entry : *it) {
      // The page state copies these into a fixed array of thirteen, so the cap keeps its index in
      // range.
      if (out.achievements.size() == kWeeks) break;
      out.achievements << achievementOf(entry);
    }
  }
  if (const auto it = record.find("reflections"); it != record.end() && it->is_array()) {
    QStringList answers;
    for (const Json& entry : *it) {
      if (answers.size() == kQuestions) break;
      answers << asText(entry);
    }
    // Set even for an empty list, which tells a stored list apart from a missing one.
    out.reflections = answers;
  }
  out.impressions = textOf(record, "overallAchievement");
  out.nextGoal = textOf(record, "nextCycleGoal");
  out.nextActions = textOf(record, "nextCycleActions");
  return out;
}

Json savePayload(const Achievements& achievements, const QStringList& answers, const QString& impressions,
                 const QString& nextGoal, const QString& nextActions) {
  Json weekly = Json::array();
  for (int a : achievements) weekly.push_back(a);
  Json reflections = Json::array();
  for (int i = 0; i < kQuestions; ++i) {
    // Missing answers are written as empty strings, so the stored list has six entries whatever
    // the caller passes.
    reflections.push_back((i < answers.size() ? answers[i].trimmed() : QString()).toStdString());
  }
  Json payload = Json::object();
  payload["weeklyAchievement"] = std::move(weekly);
  payload["reflections"] = std::move(reflections);
  payload["overallAchievement"] = impressions.trimmed().toStdString();
  payload["nextCycleGoal"] = nextGoal.trimmed().toStdString();
  payload["nextCycleActions"] = nextActions.trimmed().toStdString();
  return payload;
}

// Unrated weeks do not pull the mean down: 80, 0 and 60 give 70.
double overallAchievement(const Achievements& achievements) {
  double sum = 0;
  int rated = 0;
  for (int a : achievements) {
    if (a > 0) {
      sum += a;
      ++rated;
    }
  }
  return rated == 0 ? 0.0 : sum / rated;
}

QString averageText(double average) { return QString::number(average, 'f', 1) + QLatin1Char('%'); }

int sliderPosition(int value) {
  const int clamped = std::clamp(value, 0, 100);
  // Halves round up here, so 74 gives 70 and 75 gives 80.
  return int(std::lround(clamped / 10.0)) * 10;
}

std::optional<QColor> bandColor(int value) {
  if (value >= 80) return QColor(0xFF43A047);
  if (value >= 60) return QColor(0xFFFB8C00);
  if (value >= 40) return QColor(0xFFFFB300);
  if (value >= 1) return QColor(0xFFE53935);
  return std::nullopt;
}

}  // namespace tarvo::review
