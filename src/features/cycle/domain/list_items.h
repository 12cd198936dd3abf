#pragma once

#include "platform/json.h"

#include <QString>

#include <functional>

namespace tarvo {

// The lists of maps that the cycle and plan screens edit as a whole: the habit list ({"id", "text"}) and
// the action to-dos ({"id", "text", "done"}). Each row is identified within its cycle by its "id".

// A new row id: "[#" + five lower-case hexadecimal digits (a random 20-bit number, zero-padded) + "]".
QString newListItemId();
using ListItemIdSource = std::function<QString()>;

// The text of a row id as shown in keys ("" when absent or null; other values as their JSON text).
QString listItemIdText(const Json& row);
// A row's "text" ("" when absent or null; other values as their JSON text).
QString listItemText(const Json& row);

struct NormalizedList {
  Json rows = Json::array();
  // An id was given, a row was added, or entries were dropped: the list differs from what is stored.
  bool changed = false;
};

// The rows to show for a stored list: the maps of `stored` in order (anything else is dropped; a value that
// is not a list counts as empty), each without an id given a new one, then copies of `emptyRow` (each with
// a new id) until there are `minimumRows`.
NormalizedList normalizeListItems(const Json& stored, int minimumRows, const Json& emptyRow,
                                  const ListItemIdSource& newId = newListItemId);

// The list with the row at `from` taken out and put at `to`, `to` counted before the row was taken out:
// it lands at to - 1 when from < to, else at to. Out-of-range positions leave the list as it is.
Json movedListItem(const Json& rows, int from, int to);

// The list without the row at `row`.
Json removedListItem(const Json& rows, int row);

}  // namespace tarvo
