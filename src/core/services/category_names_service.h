#pragma once

#include "core/utils/insertion_ordered_map.h"
#include "platform/preferences.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace tarvo {

// The nine category keys in display order: impact_direct, impact_indirect, growth, life, relationship,
// dream, dark_gray, brown_mocha, sleep.
const QStringList& categoryKeys();
// The default display name of a category key ("Neon Amber" for impact_direct, ...), or nothing for a key
// outside the nine (such as a managed sleep category).
std::optional<QString> defaultCategoryName(const QString& key);
// The category new blocks take where a default is needed.
inline constexpr char kDefaultCategory[] = "impact_direct";

// Category key -> display name, in order.
using CategoryNames = InsertionOrderedMap<QString>;

// The user's own display names of the categories, kept in the preferences store as text under
// "categoryCustomName_" + key (empty text means no custom name).
class CategoryNamesService {
 public:
  static QString preferenceKey(const QString& categoryKey);

  // Every category, in key order, whose custom name is stored and not empty. A stored value of another type
  // than text throws PreferenceTypeError.
  static CategoryNames loadAll(const PreferencesStore& prefs);

  // Stores each entry's text, in the map's order (an empty text clears the custom name). Categories absent
  // from the map keep their stored value; a failure part way leaves the earlier entries written.
  static void saveAll(PreferencesStore& prefs, const CategoryNames& names);

  // The non-empty custom name of the key in the given map, else its default display name, else the key.
  static QString displayLabel(const QString& key, const CategoryNames& customNames);
};

}  // namespace tarvo
