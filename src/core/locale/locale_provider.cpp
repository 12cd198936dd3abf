/*
 * Holds the application's language code as provider state, read from the preferences at
 * construction; a toggle goes through the same setter as a direct choice, which changes the state
 * before it writes the preference.
 */
#include "core/locale/locale_provider.h"

#include "core/theme/theme_mode_provider.h"
#include "platform/run_detached.h"

namespace tarvo {

const NotifierProvider<LocaleNotifier> localeProvider(QStringLiteral("localeProvider"), [](Ref& ref) {
  return std::make_shared<LocaleNotifier>(ref.watch(sharedPrefsProvider));
});

// The stored code is read through the parameter before preferences_ takes it over by move, because
// the base is initialised before the members.
LocaleNotifier::LocaleNotifier(std::shared_ptr<PreferencesStore> preferences)
    : StateNotifier<QString>(loadFromPrefs(*preferences)), preferences_(std::move(preferences)) {}

QString LocaleNotifier::loadFromPrefs(const PreferencesStore& preferences) {
  std::optional<QString> stored;
  try {
    stored = preferences.getString(kPreferenceKey);
  } catch (const PreferenceTypeError&) {
    // Not a text: treated as no stored language.
  }
  return stored.value_or(kDefaultLocale);
}

QCoro::Task<> LocaleNotifier::setLocale(QString code) {
  setState(code);
  auto preferences = preferences_;
  preferences->setString(kPreferenceKey, code);
  co_return;
}

void LocaleNotifier::toggle() {
  runDetached(setLocale(isKorean() ? QStringLiteral("en") : QStringLiteral("ko")),
              QStringLiteral("LocaleNotifier.toggle"));
}

}  // namespace tarvo
