/*
 * Mirrors the theme choice and the drawn darkness into properties for QML and passes the language
 * and theme actions on to shared functions. Changes of the provider and of the window's theme both
 * lead to refreshTheme(), which signals only the values that differ.
 */
#include "core/pages/app_bar_page_state.h"

#include "core/pages/app_preferences.h"
#include "core/pages/app_scope.h"
#include "core/theme/theme_mode_provider.h"
#include "platform/clock_provider.h"

#include <QQmlEngine>

namespace tarvo {

AppBarPageState::AppBarPageState(QString pageName, QObject* parent)
    : PageState(parent), pageName_(std::move(pageName)) {}

void AppBarPageState::followTheme() {
  themeMenu_.setClock(container().read(clockProvider));
  follow(
      themeModeProvider, [this] { refreshTheme(); }, pageName_ + QStringLiteral(".themeMode"));
  // The drawn theme can change while the stored choice stays "system", so it is followed
  // separately; without an engine there is no window theme to follow.
  if (QQmlEngine* engine = qmlEngine(this)) {
    connect(AppScope::forEngine(engine)->theme(), &ThemeController::darkChanged, this, [this] { refreshTheme(); });
  }
}

void AppBarPageState::refreshTheme() {
  const auto [mode, dark] = readAppTheme(container(), this);
  if (mode != themeMode_) {
    themeMode_ = mode;
    emit themeModeChanged();
  }
  if (dark != dark_) {
    dark_ = dark;
    pageDarkChanged();
    emit darkChanged();
  }
}

void AppBarPageState::toggleLocale() {
  runSafely(pageName_ + QStringLiteral(".toggleLocale"), [this] { toggleAppLocale(container()); });
}

void AppBarPageState::chooseThemeMode(const QString& mode) {
  themeMenu_.close();
  runSafely(pageName_ + QStringLiteral(".chooseThemeMode"), [this, mode] { chooseAppThemeMode(container(), mode); });
}

}  // namespace tarvo
