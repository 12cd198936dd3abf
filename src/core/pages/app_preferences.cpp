/*
 * Gives pages plain functions over the locale and theme providers: two pass a choice to its
 * notifier, and one reads back the theme choice along with the darkness now drawn.
 */
#include "core/pages/app_preferences.h"

#include "core/locale/locale_provider.h"
#include "core/pages/app_scope.h"
#include "core/theme/theme_controller.h"
#include "core/theme/theme_mode_provider.h"
#include "platform/run_detached.h"

#include <QQmlEngine>

namespace tarvo {

void toggleAppLocale(ProviderContainer& container) { container.notifier(localeProvider)->toggle(); }

void chooseAppThemeMode(ProviderContainer& container, const QString& mode) {
  runDetached(container.notifier(themeModeProvider)->setThemeMode(themeModeFromName(mode)),
              QStringLiteral("ThemeModeNotifier.setThemeMode"));
}

AppThemeReading readAppTheme(ProviderContainer& container, const QObject* item) {
  AppThemeReading reading;
  reading.mode = themeModeName(container.read(themeModeProvider));
  // This holds only without an engine, where "system" counts as not dark; otherwise the window's
  // theme replaces it below.
  reading.dark = reading.mode == QStringLiteral("dark");
  if (QQmlEngine* engine = item ? qmlEngine(item) : nullptr)
    reading.dark = AppScope::forEngine(engine)->theme()->dark();
  return reading;
}

}  // namespace tarvo
