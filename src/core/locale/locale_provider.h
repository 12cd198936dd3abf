#pragma once

#include "platform/preferences.h"
#include "platform/providers/provider_container.h"

#include <qcoro/qcorotask.h>

#include <QString>

#include <memory>

namespace tarvo {

// Holds the language of the application's own texts as a code ("ko" or "en"), stored as "app_locale".
// Screens take the Korean text when the code is "ko" and the English text otherwise.
class LocaleNotifier final : public StateNotifier<QString> {
 public:
  static inline const QString kPreferenceKey = QStringLiteral("app_locale");
  static inline const QString kDefaultLocale = QStringLiteral("ko");

  explicit LocaleNotifier(std::shared_ptr<PreferencesStore> preferences);

  // Any text is accepted; takes effect at once and completes when the preference is written.
  QCoro::Task<> setLocale(QString code);
  // "ko" becomes "en", anything else "ko"; does not wait for the store.
  void toggle();

  bool isKorean() const { return state() == QStringLiteral("ko"); }

 private:
  static QString loadFromPrefs(const PreferencesStore& preferences);
  std::shared_ptr<PreferencesStore> preferences_;
};

extern const NotifierProvider<LocaleNotifier> localeProvider;

}  // namespace tarvo
