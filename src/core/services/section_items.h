#pragma once

// Section items of a week's template (weekly boxes, a day's Focus and Actions, habit rows): lists of
// text-to-text maps with at least "text" and "status". Used by the weekly and the day pages.
//
//   Json items = readSectionItems(templateMap, "day_3_todo", 6);  // always 6 well-formed items
//   items[1]["status"] = "done";

#include "platform/json.h"

#include <QDate>
#include <QString>

namespace tarvo {

// The items stored under `key`, cut or padded to `count`. Every map element becomes a map of texts (a
// missing value the empty text; numbers and flags their text form) with "text" = "" and "status" = "none"
// where absent; other elements are skipped; a value that is not a list reads as an empty list. Empty
// items fill up to `count`.
Json readSectionItems(const Json& templateMap, const QString& key, int count);

// An empty item: {"text": "", "status": "none"}.
Json emptySectionItem();

// The save key of one section of one week: the week start as local date-time text with milliseconds,
// "_", then the section key ("2026-01-05T00:00:00.000_studyBook").
QString weeklySectionSaveTimerKey(const QDate& weekStart, const QString& sectionKey);

// A text of a stored item's value ("" for a missing value).
QString sectionItemText(const Json& item, const char* key);

}  // namespace tarvo
