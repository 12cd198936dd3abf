#pragma once

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

namespace tarvo {

// The kinds of entry a search finds.
enum class PlannerSearchResultType {
  timeBlock,
  dailyTodo,
  dailyEvent,
  weeklyOneThing,
  weeklyMeeting,
  weeklyWorkGoal,
  weeklyLifeGoal,
  weeklyGrowthGoal,
  weeklySubgoal,
  cycleGoal,
  goalTodo,
  habitItem,
};

// One entry found by a search. A plain value.
struct PlannerSearchResult {
  PlannerSearchResultType type = PlannerSearchResultType::timeBlock;
  QString title;  // the entry's text as stored (a day's Focus trimmed)
  // The day of a block or daily entry, the Monday of a weekly entry, the start of the cycle for cycle
  // entries; opening the result goes to openDate, which is always the same date.
  QDate date;
  QDate openDate;
  std::optional<QDate> weekStart;    // entries of the nine weekly sections only
  std::optional<QDateTime> startAt;  // blocks only, local time
  std::optional<QDateTime> endAt;
  std::optional<QString> category;  // blocks only
  int cycleIndex = 0;               // 0 when no stored cycle holds the date
  QString cycleTitle;

  // An entry of one of the weekly sections shown on the weekly screen (the habit checks excluded).
  bool isWeeklyPlannerItem() const;

  bool operator==(const PlannerSearchResult&) const = default;
};

struct PlannerSearchResponse {
  QList<PlannerSearchResult> results;  // at most 200, nearest to today first
  int totalCount = 0;                  // the number of results
  int currentCycleCount = 0;           // how many of them belong to the current cycle

  bool operator==(const PlannerSearchResponse&) const = default;
};

}  // namespace tarvo
