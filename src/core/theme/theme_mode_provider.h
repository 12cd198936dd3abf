#pragma once

#include "platform/preferences.h"
#include "platform/preferences_provider.h"
#include "platform/providers/provider_container.h"

#include <qcoro/qcorotask.h>

#include <QString>

#include <memory>

namespace tarvo {

enum class ThemeMode { light, dark, system };

QString themeModeName(ThemeMode mode);
// "light" and "dark" exactly; anything else (absent, "system", other words) is system.
ThemeMode themeModeFromName(const std::optional<QString>& name);

// Holds the theme mode (light, dark or following the system), stored as "theme_mode".
class ThemeModeNotifier final : public StateNotifier<ThemeMode> {
 public:
  static inline const QString kPreferenceKey = QStringLiteral("theme_mode");

  explicit ThemeModeNotifier(std::shared_ptr<PreferencesStore> preferences);

  // Takes effect at once; completes when the preference is written.
  QCoro::Task<> setThemeMode(ThemeMode mode);

 private:
  static ThemeMode loadFromPrefs(const PreferencesStore& preferences);
  std::shared_ptr<PreferencesStore> preferences_;
};

extern const NotifierProvider<ThemeModeNotifier> themeModeProvider;

}  // namespace tarvo
