#pragma once

#include "data/repositories/planner_search_types.h"
#include "platform/json.h"

#include <QMap>
#include <QString>

#include <vector>

namespace tarvo {

// One searchable text of a weekly template.
struct TemplateEntry {
  PlannerSearchResultType type = PlannerSearchResultType::dailyTodo;
  int day = 0;   // 1 (Monday) .. 7 for a day's to-do or Focus; 0 for an entry of a weekly section
  QString text;  // the item's text as stored; a Focus trimmed

  bool operator==(const TemplateEntry&) const = default;
};

// Every searchable text of one week's template, in search order: for each day 1..7 the items of
// "day_<n>_todo" and then the day's Focus ("day_<n>_event"); then the items of the sections "dontForget",
// "weeklyMeeting", "plan_subgoals", the four half-year objectives, "studyBook" and "checkHabit".
//
// A section is a list of maps, or text holding the JSON of such a list; other elements, unreadable JSON
// and values of other kinds give no items. An item's text is its "text" value: a text as it is, another
// value as its compact JSON text, null or missing as the empty text. A Focus is a non-empty trimmed text
// value, or the first map element of a list whose trimmed "text" is not empty.
std::vector<TemplateEntry> templateEntries(const Json& weekTemplate);

// The text of an item map (its "text" value: a text as it is, another value as its compact JSON text,
// null or missing as the empty text). Also the rule for the goal to-dos and habits of a cycle.
QString templateItemText(const Json& item);

// A template entry found by a text search, with the key of its week as stored.
struct WeekEntryMatch {
  QString weekKey;
  TemplateEntry entry;
  bool operator==(const WeekEntryMatch&) const = default;
};

// The entries of the templates (by week key, in the map's order) whose normalised text contains the
// normalised query, week by week.
std::vector<WeekEntryMatch> matchTemplateEntries(const QMap<QString, Json>& templates, const QString& normalizedQuery);

}  // namespace tarvo
