/*
 * Maps category keys to display names: a fixed table supplies keys and defaults, and the
 * preferences store supplies the user's own names. loadAll and saveAll move custom names between
 * the store and a CategoryNames map, and displayLabel picks the name to show from such a map
 * without reading the store.
 */
#include "core/services/category_names_service.h"

#include <array>

namespace tarvo {
namespace {

struct CategoryDefault {
  const char* key;
  const char* name;
};

// The order here is the order of categoryKeys and so of the map loadAll builds. The keys are also
// part of the stored preference keys, so renaming one loses sight of the names saved under it.
constexpr std::array<CategoryDefault, 9> kCategories{{
    {"impact_direct", "Neon Amber"},
    {"impact_indirect", "Light Purple"},
    {"growth", "Cyber Cyan"},
    {"life", "Teal"},
    {"relationship", "Indigo"},
    {"dream", "Neon Pink"},
    {"dark_gray", "Blue Gray"},
    {"brown_mocha", "Warm Mocha"},
    {"sleep", "Sleep"},
}};

}  // namespace

const QStringList& categoryKeys() {
  static const QStringList keys = [] {
    QStringList k;
    for (const auto& c : kCategories) k.append(QString::fromLatin1(c.key));
    return k;
  }();
  return keys;
}

std::optional<QString> defaultCategoryName(const QString& key) {
  for (const auto& c : kCategories) {
    if (key == QLatin1String(c.key)) return QString::fromLatin1(c.name);
  }
  return std::nullopt;
}

QString CategoryNamesService::preferenceKey(const QString& categoryKey) {
  return QStringLiteral("categoryCustomName_") + categoryKey;
}

CategoryNames CategoryNamesService::loadAll(const PreferencesStore& prefs) {
  CategoryNames names;
  for (const QString& key : categoryKeys()) {
    const auto stored = prefs.getString(preferenceKey(key));
    if (stored && !stored->isEmpty()) names.insert(key, *stored);
  }
  return names;
}

void CategoryNamesService::saveAll(PreferencesStore& prefs, const CategoryNames& names) {
  for (const auto& [key, name] : names) prefs.setString(preferenceKey(key), name);
}

// With no custom names, "growth" gives "Cyber Cyan", while a key outside the table comes back
// unchanged.
QString CategoryNamesService::displayLabel(const QString& key, const CategoryNames& customNames) {
  const QString custom = customNames.value(key);
  if (!custom.isEmpty()) return custom;
  return defaultCategoryName(key).value_or(key);
}

}  // namespace tarvo
