#pragma once

#include "platform/json.h"

#include <QString>
#include <QStringList>

namespace tarvo {

// The weekly template sections that the twelve-week plan reads and writes. Each is written whole as a list
// of {"text", "status": "none"} items: a save here always resets the status, whatever it was.
namespace plan_sections {

// The week's ONE THING (one item).
inline const QString kOneThing = QStringLiteral("dontForget");
// The week's three sub-goals.
inline const QString kSubGoals = QStringLiteral("plan_subgoals");
inline constexpr int kSubGoalCount = 3;
// The Focus of weekday n (1 = Monday .. 7 = Sunday; one item).
QString dayFocusKey(int weekday);

// The section's items: a list, or JSON text of a list; anything else reads as no items.
Json sectionItems(const Json& weekTemplate, const QString& key);
// The "text" of the first item when the section is a non-empty list whose first item is a map; else "".
QString firstItemText(const Json& weekTemplate, const QString& key);
// The texts of the section's map items (other items are skipped), the first three, filled up with empty
// texts to three.
QStringList subGoalTexts(const Json& weekTemplate);

// [{"text": text, "status": "none"}]
Json singleItem(const QString& text);
// Three items in order, empty texts included (missing ones are empty; more than three are cut).
Json subGoalItems(const QStringList& texts);

}  // namespace plan_sections
}  // namespace tarvo
