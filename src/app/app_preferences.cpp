/*
 * Forwards the user's language and theme choices to their notifiers; the theme change is a task
 * nobody here awaits, so it is started detached under a name that identifies it.
 */
#include "app/app_preferences.h"

#include "core/locale/locale_provider.h"
#include "core/theme/theme_mode_provider.h"
#include "platform/run_detached.h"

namespace tarvo {

void toggleAppLocale(ProviderContainer& container) { container.notifier(localeProvider)->toggle(); }

void chooseAppThemeMode(ProviderContainer& container, const QString& mode) {
  runDetached(container.notifier(themeModeProvider)->setThemeMode(themeModeFromName(mode)),
              QStringLiteral("ThemeModeNotifier.setThemeMode"));
}

}  // namespace tarvo
