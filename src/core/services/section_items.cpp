#include "core/services/section_items.h"

namespace tarvo {

namespace {

std::string textOf(const Json& value) {
  if (value.is_string()) return value.get<std::string>();
  if (value.is_null()) return {};
  if (value.is_boolean()) return value.get<bool>() ? "true" : "false";
  if (value.is_number_integer()) return std::to_string(value.get<long long>());
  if (value.is_number_unsigned()) return std::to_string(value.get<unsigned long long>());
  if (value.is_number_float()) return toStd(QString::number(value.get<double>()));
  return value.dump();
}

}  // namespace

Json emptySectionItem() {
  Json item = Json::object();
  item["text"] = "";
  item["status"] = "none";
  return item;
}

Json readSectionItems(const Json& templateMap, const QString& key, int count) {
  Json items = Json::array();
  if (templateMap.is_object()) {
    const auto found = templateMap.find(toStd(key));
    if (found != templateMap.end() && found->is_array()) {
      for (const Json& element : *found) {
        if (int(items.size()) >= count) break;
        if (!element.is_object()) continue;
        Json item = Json::object();
        for (auto it = element.begin(); it != element.end(); ++it) item[it.key()] = textOf(it.value());
        if (!item.contains("text")) item["text"] = "";
        if (!item.contains("status")) item["status"] = "none";
        items.push_back(std::move(item));
      }
    }
  }
  while (int(items.size()) < count) items.push_back(emptySectionItem());
  return items;
}

QString weeklySectionSaveTimerKey(const QDate& weekStart, const QString& sectionKey) {
  return weekStart.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral("T00:00:00.000_") + sectionKey;
}

QString sectionItemText(const Json& item, const char* key) {
  if (!item.is_object()) return {};
  const auto found = item.find(key);
  if (found == item.end() || !found->is_string()) return {};
  return toQ(found->get<std::string>());
}

}  // namespace tarvo
