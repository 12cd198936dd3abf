#pragma once

// Section items of a week's template, shared by the weekly and day pages: a section is a list of text
// maps with at least "text" (default "") and "status" (default "none"); habit rows add "d1" to "d7".
//
//   Json items = sectionItems(templ, QStringLiteral("day_3_todo"), 6);   // exactly six items
//   items[2] = itemWithText(items[2], QStringLiteral("Call the bank"));
//   saver.schedule(sectionSaveKey(weekStart, key), items, ...);
//
// Habit rows take their names from the cycle's habit list by position (withHabitNames); renaming a row
// also renames the cycle's habit (renamedHabitList).

#include "platform/json.h"

#include <QDate>
#include <QString>

#include <functional>

namespace tarvo {

// The items of the section `key`: every map element of a stored list (others skipped) with its values
// turned into text and "text"/"status" filled in, padded with empty items and cut to `count`. A value
// that is not a list reads as no items.
Json sectionItems(const Json& templateMap, const QString& key, int count);

// An empty item: {"text": "", "status": "none"}.
Json emptySectionItem();

// A value of a stored map as text: strings as they are, null as "", numbers and booleans in their JSON form.
QString itemValueText(const Json& value);
// The text of an item's value under `key` ("" for a missing key or an item that is not a map).
QString sectionItemText(const Json& item, const char* key);

// The item with exactly "text" = text and the item's "status" (or "none"); other keys are dropped.
Json itemWithText(const Json& item, const QString& text);
// A copy of the item with `key` set to `value` (other keys kept).
Json itemWith(const Json& item, const QString& key, const QString& value);

// The save key of one section (or field) of one week: the week start as local ISO-8601 text with
// milliseconds ("2026-01-05T00:00:00.000"), "_" and the key.
QString sectionSaveKey(const QDate& weekStart, const QString& key);

// Habit rows: 5 while the habit list is empty, else one per habit.
int habitRowCount(const Json& habits);
// The rows with the non-empty habit names laid over their "text", by position.
Json withHabitNames(Json rows, const Json& habits);

// A new habit id "[#" + five lowercase hex digits + "]" that no habit of the list has yet. `draw` gives
// random values; a value whose id is already taken is drawn again.
QString newHabitId(const Json& habits, const std::function<quint32()>& draw);
// The cycle's habit list after renaming habit `index` to `text`: filled up to five habits and up to the
// index with new empty habits, the renamed one keeping its id and other keys (a non-map entry becomes a
// new habit).
Json renamedHabitList(const Json& habits, int index, const QString& text, const std::function<quint32()>& draw);

}  // namespace tarvo
