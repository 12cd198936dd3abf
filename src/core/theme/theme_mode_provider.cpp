#include "core/theme/theme_mode_provider.h"

namespace tarvo {

const NotifierProvider<ThemeModeNotifier> themeModeProvider(QStringLiteral("themeModeProvider"), [](Ref& ref) {
  return std::make_shared<ThemeModeNotifier>(ref.watch(sharedPrefsProvider));
});

QString themeModeName(ThemeMode mode) {
  switch (mode) {
    case ThemeMode::light: return QStringLiteral("light");
    case ThemeMode::dark: return QStringLiteral("dark");
    case ThemeMode::system: break;
  }
  return QStringLiteral("system");
}

ThemeMode themeModeFromName(const std::optional<QString>& name) {
  if (name == QStringLiteral("light")) return ThemeMode::light;
  if (name == QStringLiteral("dark")) return ThemeMode::dark;
  return ThemeMode::system;
}

ThemeModeNotifier::ThemeModeNotifier(std::shared_ptr<PreferencesStore> preferences)
    : StateNotifier<ThemeMode>(loadFromPrefs(*preferences)), preferences_(std::move(preferences)) {}

ThemeMode ThemeModeNotifier::loadFromPrefs(const PreferencesStore& preferences) {
  std::optional<QString> stored;
  try {
    stored = preferences.getString(kPreferenceKey);
  } catch (const PreferenceTypeError&) {
    // A value of another type is no theme mode name: follow the system.
  }
  return themeModeFromName(stored);
}

QCoro::Task<> ThemeModeNotifier::setThemeMode(ThemeMode mode) {
  setState(mode);
  // Keep the store alive for the write even if the notifier goes away meanwhile.
  auto preferences = preferences_;
  preferences->setString(kPreferenceKey, themeModeName(mode));
  co_return;
}

}  // namespace tarvo
