/*
 * Reads, repairs and rearranges lists of JSON rows without touching the caller's list: each
 * operation builds a new list and returns it. Stored data may have any shape, so types are checked
 * before a value is read, and a position out of range gives the list back unchanged.
 */
#include "features/cycle/domain/list_items.h"

#include <QRandomGenerator>

namespace tarvo {
namespace {

const char kId[] = "id";
const char kText[] = "text";

QString scalarText(const Json& value) {
  if (value.is_null()) return {};
  // A string is read directly because dump() would put it in JSON quotes; a number such as 7
  // becomes "7".
  if (value.is_string()) return QString::fromStdString(value.get<std::string>());
  return QString::fromStdString(value.dump());
}

}  // namespace

QString newListItemId() {
  // The bound is exclusive, so the number always fits five digits: 2748 gives "[#00abc]".
  const quint32 n = QRandomGenerator::global()->bounded(quint32(1) << 20);
  return QStringLiteral("[#") + QStringLiteral("%1").arg(n, 5, 16, QLatin1Char('0')) + QLatin1Char(']');
}

QString listItemIdText(const Json& row) {
  if (!row.is_object() || !row.contains(kId)) return {};
  return scalarText(row[kId]);
}

QString listItemText(const Json& row) {
  if (!row.is_object() || !row.contains(kText)) return {};
  return scalarText(row[kText]);
}

NormalizedList normalizeListItems(const Json& stored, int minimumRows, const Json& emptyRow,
                                  const ListItemIdSource& newId) {
  NormalizedList out;
  const Json empty = Json::array();
  const Json& entries = stored.is_array() ? stored : empty;
  for (const Json& entry : entries) {
    if (!entry.is_object()) {
      out.changed = true;
      continue;
    }
    Json row = entry;
    // A null id counts as missing, but an empty string is kept as an id.
    if (!row.contains(kId) || row[kId].is_null()) {
      row[kId] = newId().toStdString();
      out.changed = true;
    }
    out.rows.push_back(std::move(row));
  }
  while (int(out.rows.size()) < minimumRows) {
    Json row = Json::object();
    row[kId] = newId().toStdString();
    for (const auto& [key, value] : emptyRow.items()) {
      // An "id" in the template is skipped, or every added row would carry that same one.
      if (key != kId) row[key] = value;
    }
    out.rows.push_back(std::move(row));
    out.changed = true;
  }
  if (out.rows.size() != entries.size()) out.changed = true;
  return out;
}

Json movedListItem(const Json& rows, int from, int to) {
  const int n = int(rows.size());
  if (!rows.is_array() || from < 0 || from >= n || to < 0 || to > n) return rows;
  Json out = rows;
  Json row = out[size_t(from)];
  out.erase(out.begin() + from);
  // Taking the row out shifts later rows down by one: in [a, b, c], from 0 to 2 inserts at 1 and
  // gives [b, a, c].
  const int at = from < to ? to - 1 : to;
  out.insert(out.begin() + at, std::move(row));
  return out;
}

Json removedListItem(const Json& rows, int row) {
  if (!rows.is_array() || row < 0 || row >= int(rows.size())) return rows;
  Json out = rows;
  out.erase(out.begin() + row);
  return out;
}

}  // namespace tarvo
