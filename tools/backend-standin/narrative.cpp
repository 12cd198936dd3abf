/*
 * Builds the cycle summary text by filling fixed sentence templates from a JSON digest, with no
 * state kept between calls. The helpers read the digest leniently: a missing or wrongly typed
 * field turns into zero, an empty list or week 1 instead of an exception. cycleNarrative first
 * collects the numbers and names it needs, then fills either the Korean or the English sentences,
 * and finally builds the three lists, where both languages share the same conditions.
 */
#include "narrative.h"

#include <QStringList>

#include <algorithm>

namespace tarvo::standin {

namespace {

// Zero stands for a missing key as well as for a value that is not a number. A caller that must
// tell "no data" from zero needs a second field, as the sleep sentences do with sleepDayCount.
double number(const Json& digest, const char* key) {
  if (!digest.contains(key) || !digest.at(key).is_number()) return 0.0;
  return digest.at(key).get<double>();
}

// QString::number does not follow the user's locale, so the decimal mark is a point in both
// languages: 7 becomes "7.0".
QString fixed1(double v) { return QString::number(v, 'f', 1); }

// The category names of "topCategories", most time first.
QStringList topCategories(const Json& digest) {
  QStringList names;
  if (!digest.contains("topCategories") || !digest.at("topCategories").is_array()) return names;
  // Nothing is sorted here: the digest's own order decides which category the narrative calls the
  // largest. A malformed entry is skipped and the later ones move up.
  for (const Json& c : digest.at("topCategories")) {
    if (c.is_object() && c.contains("category") && c.at("category").is_string())
      names << toQ(c.at("category").get<std::string>());
  }
  return names;
}

// The most frequent words over every reflection field, most frequent first (ties by word).
QStringList topWords(const Json& digest, int limit) {
  std::vector<std::pair<QString, qint64>> counts;
  if (digest.contains("wordFrequencyByField") && digest.at("wordFrequencyByField").is_object()) {
    for (const auto& [field, list] : digest.at("wordFrequencyByField").items()) {
      if (!list.is_array()) continue;
      for (const Json& entry : list) {
        if (!entry.is_object() || !entry.contains("word") || !entry.at("word").is_string()) continue;
        const QString word = toQ(entry.at("word").get<std::string>());
        // An entry without an integer count still counts once. A word with 3 in one field and 2 in
        // another ends up with 5. Words are compared exactly, so "Rest" and "rest" are counted
        // apart.
        const qint64 count =
            entry.contains("count") && entry.at("count").is_number_integer() ? entry.at("count").get<qint64>() : 1;
        auto it = std::find_if(counts.begin(), counts.end(), [&](const auto& p) { return p.first == word; });
        if (it == counts.end()) {
          counts.emplace_back(word, count);
        } else {
          it->second += count;
        }
      }
    }
  }
  // Each word is in the list once, so the tie rule leaves no two entries equal and the order does
  // not depend on the order of the fields.
  std::sort(counts.begin(), counts.end(), [](const auto& a, const auto& b) {
    return a.second != b.second ? a.second > b.second : a.first < b.first;
  });
  QStringList words;
  for (const auto& [word, count] : counts) {
    if (words.size() >= limit) break;
    words << word;
  }
  return words;
}

// The 1-based number of the week with the most hours. Starting from -1 lets a first week of 0
// hours win, and the strict comparison keeps the earliest of equal weeks: 10, 32, 32 gives week 2.
// A missing or empty list gives week 1.
int bestWeek(const Json& digest) {
  int best = 0;
  double bestHours = -1;
  if (!digest.contains("weeklyLoggedHours") || !digest.at("weeklyLoggedHours").is_array()) return 1;
  const Json& weeks = digest.at("weeklyLoggedHours");
  for (int i = 0; i < int(weeks.size()); ++i) {
    // An entry that is not a number counts as 0 hours but keeps its place, so the weeks after it
    // keep their numbers.
    const double h = weeks.at(i).is_number() ? weeks.at(i).get<double>() : 0.0;
    if (h > bestHours) {
      bestHours = h;
      best = i;
    }
  }
  return best + 1;
}

}  // namespace

Json cycleNarrative(const QString& locale, const Json& digest) {
  const bool ko = locale == QStringLiteral("ko");
  const double journaled = number(digest, "journaledDayCount");
  // At least 1, so the summary does not speak of a cycle of 0 days when the digest has no total.
  const double totalDays = std::max(1.0, number(digest, "totalDayCount"));
  const double logged = number(digest, "totalLoggedHours");
  const double fill = number(digest, "fillRatePercent");
  const double sleepAvg = number(digest, "averageSleepHours");
  const double sleepMin = number(digest, "minSleepHours");
  const double sleepMax = number(digest, "maxSleepHours");
  const double sleepDays = number(digest, "sleepDayCount");
  const QStringList categories = topCategories(digest);
  // The fallback is a phrase that fits the same sentences as a category name, so the templates
  // need no variant for a cycle without categories.
  const QString first = categories.value(0, ko ? QStringLiteral("기록된 활동") : QStringLiteral("your logged work"));
  // With one category (or none) the time insight names one, not the same name twice.
  const QString second = categories.value(1);
  const QStringList words = topWords(digest, 5);
  const int week = bestWeek(digest);
  const QString days = QString::number(qint64(journaled));
  const QString total = QString::number(qint64(totalDays));

  Json n = Json::object();
  if (ko) {
    // The Korean sentence names the total before the journaled days, so these two arguments stand
    // in the opposite order to the English branch.
    n["summary"] =
        toStd(QStringLiteral(
                  "이번 사이클 %1일 중 %2일을 기록했고, 총 %3시간을 계획했습니다. 가장 많은 시간을 쓴 영역은 %4입니다.")
                  .arg(total, days, fixed1(logged), first));
    const QString centre = second.isEmpty() ? first : QStringLiteral("%1와(과) %2").arg(first, second);
    // The overload that fills several markers at once takes only strings, so the integer week goes
    // in through a call of its own.
    n["timeInsight"] = toStd(
        QStringLiteral("시간의 중심은 %1였습니다. 하루 시간의 %2%를 블록으로 채웠고, %3주차가 가장 밀도 높은 주였습니다.")
            .arg(centre, fixed1(fill))
            .arg(week));
    // The day count decides, not the average: without sleep records the hours read as 0 and would
    // otherwise be reported as real values.
    n["sleepInsight"] =
        sleepDays > 0
            ? toStd(QStringLiteral("%1일의 수면 기록에서 평균 %2시간(최소 %3시간, 최대 %4시간)을 잤습니다.")
                        .arg(QString::number(qint64(sleepDays)), fixed1(sleepAvg), fixed1(sleepMin), fixed1(sleepMax)))
            : std::string("이번 사이클에는 수면 기록이 없습니다.");
    n["suggestion"] =
        toStd(QStringLiteral("다음 사이클에는 %1에 쓰는 시간을 지키면서, 기록하지 못한 날을 줄여 보세요.").arg(first));
    n["closing"] = "12주 동안의 꾸준함이 다음 사이클의 출발점입니다.";
  } else {
    n["summary"] = toStd(
        QStringLiteral(
            "You journaled on %1 of %2 days this cycle and planned %3 hours in total. Most of your time went to %4.")
            .arg(days, total, fixed1(logged), first));
    const QString centre = second.isEmpty() ? first : QStringLiteral("%1 and %2").arg(first, second);
    n["timeInsight"] = toStd(
        QStringLiteral("Your time centred on %1. Blocks filled %2% of your days, and week %3 was the fullest.")
            .arg(centre, fixed1(fill))
            .arg(week));
    n["sleepInsight"] =
        sleepDays > 0
            ? toStd(QStringLiteral("Across %1 recorded nights you slept %2 hours on average (between %3 and %4).")
                        .arg(QString::number(qint64(sleepDays)), fixed1(sleepAvg), fixed1(sleepMin), fixed1(sleepMax)))
            : std::string("No sleep was recorded this cycle.");
    n["suggestion"] = toStd(
        QStringLiteral("Next cycle, keep protecting your time for %1 and close the gaps on days you did not journal.")
            .arg(first));
    n["closing"] = "Twelve weeks of steady effort are the starting line of the next cycle.";
  }
  Json themes = Json::array();
  for (const QString& w : words) themes.push_back(toStd(w));
  n["reflectionThemes"] = themes;
  Json strengths = Json::array();
  // mid() copes with fewer than three names, so no categories gives an empty list.
  for (const QString& c : categories.mid(0, 3)) {
    strengths.push_back(
        toStd(ko ? QStringLiteral("%1에 꾸준히 시간을 씀").arg(c) : QStringLiteral("Steady time for %1").arg(c)));
  }
  n["strengths"] = strengths;
  Json overcame = Json::array();
  // With 70 of 84 days journaled this reports 14 days; a full cycle adds nothing.
  if (journaled < totalDays) {
    overcame.push_back(toStd(
        ko ? QStringLiteral("기록하지 못한 %1일이 있었지만 다시 돌아옴").arg(qint64(totalDays - journaled))
           : QStringLiteral("Came back after %1 days without a journal entry").arg(qint64(totalDays - journaled))));
  }
  // The day count is checked first because a missing minimum reads as 0, which is below 6. A
  // minimum of 5.5 hours adds the line, exactly 6.0 does not.
  if (sleepDays > 0 && sleepMin < 6.0) {
    overcame.push_back(toStd(ko ? QStringLiteral("%1시간 수면으로 버틴 날").arg(fixed1(sleepMin))
                                : QStringLiteral("Days on %1 hours of sleep").arg(fixed1(sleepMin))));
  }
  n["overcame"] = overcame;
  return n;
}

}  // namespace tarvo::standin
