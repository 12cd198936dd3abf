/*
 * Translates between the JSON sections of a weekly template and the plain texts the plan edits.
 * Both text readers go through sectionItems(), which turns a missing or unusable section into an
 * empty list, so they only have to check the items themselves. The writers build new items from
 * texts alone.
 */
#include "features/plan/domain/plan_template_sections.h"

#include "features/cycle/domain/list_items.h"

namespace tarvo::plan_sections {
namespace {

Json item(const QString& text) {
  Json row = Json::object();
  row["text"] = text.toStdString();
  row["status"] = "none";
  return row;
}

}  // namespace

QString dayFocusKey(int weekday) {
  return QStringLiteral("day_") + QString::number(weekday) + QStringLiteral("_event");
}

Json sectionItems(const Json& weekTemplate, const QString& key) {
  if (!weekTemplate.is_object()) return Json::array();
  const auto it = weekTemplate.find(key.toStdString());
  if (it == weekTemplate.end()) return Json::array();
  if (it->is_array()) return *it;
  if (it->is_string()) {
    // With exceptions turned off, malformed text parses to a discarded value, which is not an
    // array and so ends as no items.
    Json parsed = Json::parse(it->get<std::string>(), nullptr, false);
    if (parsed.is_array()) return parsed;
  }
  return Json::array();
}

QString firstItemText(const Json& weekTemplate, const QString& key) {
  const Json items = sectionItems(weekTemplate, key);
  if (items.empty() || !items.front().is_object()) return {};
  return listItemText(items.front());
}

QStringList subGoalTexts(const Json& weekTemplate) {
  QStringList texts;
  for (const Json& entry : sectionItems(weekTemplate, kSubGoals)) {
    // Counts accepted texts, not entries, so [5, {"text": "a"}] gives "a", "", "".
    if (texts.size() == kSubGoalCount) break;
    if (entry.is_object()) texts << listItemText(entry);
  }
  while (texts.size() < kSubGoalCount) texts << QString();
  return texts;
}

Json singleItem(const QString& text) { return Json::array({item(text)}); }

Json subGoalItems(const QStringList& texts) {
  Json items = Json::array();
  for (int i = 0; i < kSubGoalCount; ++i) items.push_back(item(i < texts.size() ? texts[i] : QString()));
  return items;
}

}  // namespace tarvo::plan_sections
