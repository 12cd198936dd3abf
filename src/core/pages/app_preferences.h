#pragma once

// The language toggle and the theme choice that the shell and the pages with an app bar offer. Both store
// the choice ("app_locale", "theme_mode"); every screen follows localeProvider and themeModeProvider.
//
//   void HomePageState::toggleLocale() {
//     runSafely(QStringLiteral("HomePage.toggleLocale"), [this] { toggleAppLocale(container()); });
//   }

#include "platform/providers/provider_container.h"

#include <QString>

class QObject;

namespace tarvo {

// The stored theme choice ("light", "dark", "system") and whether the screen is drawn dark now: the
// window's theme when `item` lives in a QML engine (it resolves "system"), otherwise the choice itself.
struct AppThemeReading {
  QString mode;
  bool dark = false;
};
AppThemeReading readAppTheme(ProviderContainer& container, const QObject* item);

// Korean <-> English.
void toggleAppLocale(ProviderContainer& container);
// "light", "dark" or "system" (anything else counts as "system"); stored without waiting, a failure goes to
// the uncaught-error hook.
void chooseAppThemeMode(ProviderContainer& container, const QString& mode);

}  // namespace tarvo
