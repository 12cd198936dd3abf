/*
 * Flattens a weekly template, a JSON map with keys such as "day_1_todo", into typed texts and
 * matches them against a search query. templateEntries walks the days and then the weekly
 * sections; addItems and focusText turn the stored values into texts, and matchTemplateEntries
 * keeps the hits together with their week key. Nothing is held between calls, and values of an
 * unexpected kind yield no entries instead of an error.
 */
#include "data/repositories/template_entries.h"

#include "data/repositories/planner_search_query.h"

#include <array>
#include <utility>

namespace tarvo {
namespace {

struct SectionType {
  const char* key;
  PlannerSearchResultType type;
};

// The order here is the order of the results. Both halves of a work or life objective share one
// type, so a result does not tell which half it came from.
constexpr std::array<SectionType, 9> kSections{{
    {"dontForget", PlannerSearchResultType::weeklyOneThing},
    {"weeklyMeeting", PlannerSearchResultType::weeklyMeeting},
    {"plan_subgoals", PlannerSearchResultType::weeklySubgoal},
    {"businessObjectiveFirstHalf", PlannerSearchResultType::weeklyWorkGoal},
    {"personalObjectiveFirstHalf", PlannerSearchResultType::weeklyLifeGoal},
    {"businessObjectiveSecondHalf", PlannerSearchResultType::weeklyWorkGoal},
    {"personalObjectiveSecondHalf", PlannerSearchResultType::weeklyLifeGoal},
    {"studyBook", PlannerSearchResultType::weeklyGrowthGoal},
    {"checkHabit", PlannerSearchResultType::habitItem},
}};

QString fromStd(const std::string& s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }

// The text of one item value: a text as it is, null as empty, anything else as compact JSON.
QString valueText(const Json& value) {
  if (value.is_string()) return fromStd(value.get_ref<const std::string&>());
  if (value.is_null()) return {};
  // The replace handler substitutes a character for invalid UTF-8, where the default handler would
  // throw.
  return fromStd(value.dump(-1, ' ', false, Json::error_handler_t::replace));
}

// The map elements of a section value: a list as it is, or a non-empty text holding the JSON of a list.
Json sectionList(const Json* value) {
  if (!value) return Json::array();
  if (value->is_array()) return *value;
  if (value->is_string()) {
    const std::string& text = value->get_ref<const std::string&>();
    if (text.empty()) return Json::array();
    // With exceptions off, unreadable text parses to a discarded value, which is no array and so
    // falls through to the empty list.
    Json parsed = Json::parse(text, nullptr, false);
    if (parsed.is_array()) return parsed;
  }
  return Json::array();
}

// The pointer leads into weekTemplate and is valid only as long as that map is; a missing key
// gives null.
const Json* field(const Json& weekTemplate, const std::string& key) {
  const auto it = weekTemplate.find(key);
  return it == weekTemplate.end() ? nullptr : &*it;
}

void addItems(std::vector<TemplateEntry>& out, const Json* value, PlannerSearchResultType type, int day) {
  for (const Json& element : sectionList(value)) {
    if (!element.is_object()) continue;
    QString text = templateItemText(element);
    // An empty text can never hold a searchable query.
    if (!text.isEmpty()) out.push_back({type, day, std::move(text)});
  }
}

// A text is the Focus itself and is not parsed, unlike in sectionList: the text "[]" gives the
// Focus "[]".
QString focusText(const Json* value) {
  if (!value) return {};
  if (value->is_string()) return fromStd(value->get_ref<const std::string&>()).trimmed();
  if (value->is_array()) {
    for (const Json& element : *value) {
      if (!element.is_object()) continue;
      const QString text = templateItemText(element).trimmed();
      if (!text.isEmpty()) return text;
    }
  }
  return {};
}

}  // namespace

QString templateItemText(const Json& item) {
  const auto it = item.find("text");
  return it == item.end() ? QString() : valueText(*it);
}

std::vector<TemplateEntry> templateEntries(const Json& weekTemplate) {
  std::vector<TemplateEntry> out;
  if (!weekTemplate.is_object()) return out;
  for (int day = 1; day <= 7; ++day) {
    const std::string prefix = "day_" + std::to_string(day);
    addItems(out, field(weekTemplate, prefix + "_todo"), PlannerSearchResultType::dailyTodo, day);
    QString focus = focusText(field(weekTemplate, prefix + "_event"));
    if (!focus.isEmpty()) out.push_back({PlannerSearchResultType::dailyEvent, day, std::move(focus)});
  }
  for (const SectionType& section : kSections) addItems(out, field(weekTemplate, section.key), section.type, 0);
  return out;
}

std::vector<WeekEntryMatch> matchTemplateEntries(const QMap<QString, Json>& templates, const QString& normalizedQuery) {
  std::vector<WeekEntryMatch> out;
  for (auto it = templates.cbegin(); it != templates.cend(); ++it) {
    // The list is a temporary that lives for the whole loop, so a matching entry can be moved out
    // of it.
    for (TemplateEntry& e : templateEntries(it.value())) {
      if (PlannerSearchQuery::matches(e.text, normalizedQuery)) out.push_back({it.key(), std::move(e)});
    }
  }
  return out;
}

}  // namespace tarvo
