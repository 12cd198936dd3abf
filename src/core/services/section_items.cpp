/*
 * Reads and edits the JSON lists behind the template's sections and habits, tolerating values of
 * the wrong shape. Functions return new JSON and leave their arguments unchanged, so callers must
 * store the result. itemValueText is the common step that turns a value into text, and
 * sectionItems uses it to give a section a fixed number of uniform rows.
 */
#include "core/services/section_items.h"

#include <QDateTime>

namespace tarvo {

namespace {

const std::string kText = "text";
const std::string kStatus = "status";

}  // namespace

Json emptySectionItem() { return Json{{kText, ""}, {kStatus, "none"}}; }

QString sectionItemText(const Json& item, const char* key) {
  if (!item.is_object()) return QString();
  const auto found = item.find(key);
  return found == item.end() ? QString() : itemValueText(*found);
}

// Text comes back without quotes, null as empty, and the rest as JSON: 3 gives "3" and true gives
// "true".
QString itemValueText(const Json& value) {
  if (value.is_string()) return toQ(value.get<std::string>());
  if (value.is_null()) return QString();
  return toQ(value.dump());
}

Json sectionItems(const Json& templateMap, const QString& key, int count) {
  Json items = Json::array();
  const std::string k = toStd(key);
  // contains must come first, since operator[] on a const Json requires the key to exist.
  if (templateMap.is_object() && templateMap.contains(k) && templateMap[k].is_array()) {
    for (const Json& element : templateMap[k]) {
      if (static_cast<int>(items.size()) >= count) break;
      // A skipped element uses up no row: with count 2, a plain string followed by one object
      // gives that object and then an empty item.
      if (!element.is_object()) continue;
      Json item = Json::object();
      for (auto it = element.begin(); it != element.end(); ++it) item[it.key()] = toStd(itemValueText(it.value()));
      if (!item.contains(kText)) item[kText] = "";
      if (!item.contains(kStatus)) item[kStatus] = "none";
      items.push_back(std::move(item));
    }
  }
  while (static_cast<int>(items.size()) < count) items.push_back(emptySectionItem());
  return items;
}

// Builds a fresh item from text and status, so other keys of the item are dropped; itemWith keeps
// them.
Json itemWithText(const Json& item, const QString& text) {
  QString status = QStringLiteral("none");
  if (item.is_object() && item.contains(kStatus)) status = itemValueText(item[kStatus]);
  return Json{{kText, toStd(text)}, {kStatus, toStd(status)}};
}

Json itemWith(const Json& item, const QString& key, const QString& value) {
  Json copy = item.is_object() ? item : emptySectionItem();
  copy[toStd(key)] = toStd(value);
  return copy;
}

// The week starting 1 January 2024 with key "goals" gives "2024-01-01T00:00:00.000_goals".
QString sectionSaveKey(const QDate& weekStart, const QString& key) {
  return weekStart.startOfDay().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")) + QLatin1Char('_') + key;
}

// An empty or missing list shows 5 rows, but a list of 2 shows 2.
int habitRowCount(const Json& habits) {
  return habits.is_array() && !habits.empty() ? static_cast<int>(habits.size()) : 5;
}

Json withHabitNames(Json rows, const Json& habits) {
  if (!habits.is_array() || !rows.is_array()) return rows;
  // Rows beyond the habits keep their own text, and habits beyond the rows are ignored.
  const size_t n = std::min(rows.size(), habits.size());
  for (size_t i = 0; i < n; ++i) {
    const Json& habit = habits[i];
    if (!habit.is_object() || !habit.contains(kText)) continue;
    const QString name = itemValueText(habit[kText]);
    if (!name.isEmpty()) rows[i] = itemWith(rows[i], QStringLiteral("text"), name);
  }
  return rows;
}

QString newHabitId(const Json& habits, const std::function<quint32()>& draw) {
  for (;;) {
    // The mask keeps 20 bits, which is five hex digits: a draw of 0x2a gives "[#0002a]". A taken
    // id leads to another draw, so draw must not keep returning the same value.
    const QString id = QStringLiteral("[#%1]").arg(draw() & 0xFFFFF, 5, 16, QLatin1Char('0'));
    bool taken = false;
    if (habits.is_array()) {
      for (const Json& h : habits) taken = taken || (h.is_object() && h.contains("id") && itemValueText(h["id"]) == id);
    }
    if (!taken) return id;
  }
}

Json renamedHabitList(const Json& habits, int index, const QString& text, const std::function<quint32()>& draw) {
  Json list = habits.is_array() ? habits : Json::array();
  // Grows to at least five entries and far enough to hold index: index 6 on a list of 3 gives 7.
  // The index must not be negative.
  while (list.size() < 5 || static_cast<int>(list.size()) <= index) {
    // The ids are checked against list, not habits, so entries added by this loop cannot share
    // one.
    list.push_back(Json{{"id", toStd(newHabitId(list, draw))}, {kText, ""}});
  }
  Json& entry = list[static_cast<size_t>(index)];
  // An object keeps its id and other keys, so a rename does not change which habit it is; another
  // kind of value is replaced under a new id.
  if (entry.is_object()) {
    entry[kText] = toStd(text);
  } else {
    entry = Json{{"id", toStd(newHabitId(list, draw))}, {kText, toStd(text)}};
  }
  return list;
}

}  // namespace tarvo
