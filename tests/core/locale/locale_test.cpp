/*
 * Checks the language setting against an in-memory preferences store: what is read at the start,
 * what a toggle or an explicit choice changes, and when listeners are told. Each provider
 * container stands for one run of the app, and the store passed into it is what lasts from one run
 * to the next.
 */
#include "core/locale/locale_provider.h"
#include "core/theme/theme_mode_provider.h"
#include "support/async.h"

#include "support/qt_printers.h"

#include <gtest/gtest.h>

namespace tarvo {
namespace {

struct Stored {
  const char* what;
  std::function<void(PreferencesStore&)> put;
};

TEST(LocaleTest, LoadsTheStoredLanguageAsItIs) {
  struct Case {
    Stored stored;
    const char* expected;
    const char* afterToggle;
  };
  // A stored text is taken unchanged, even fr or an empty one, while a missing or non-text value
  // gives ko. The toggle leads to en only from ko; from anything else it leads to ko, so fr
  // becomes ko.
  const std::vector<Case> cases = {
      {{"first start", [](PreferencesStore&) {}}, "ko", "en"},
      {{"english", [](PreferencesStore& p) { p.setString("app_locale", "en"); }}, "en", "ko"},
      {{"other language", [](PreferencesStore& p) { p.setString("app_locale", "fr"); }}, "fr", "ko"},
      {{"empty text", [](PreferencesStore& p) { p.setString("app_locale", ""); }}, "", "ko"},
      {{"not a text", [](PreferencesStore& p) { p.setBool("app_locale", true); }}, "ko", "en"},
  };
  for (const Case& c : cases) {
    auto prefs = std::make_shared<InMemoryPreferencesStore>();
    c.stored.put(*prefs);
    ProviderContainer container({sharedPrefsProvider.overrideWithValue(prefs)});
    EXPECT_EQ(container.read(localeProvider), c.expected) << c.stored.what;
    container.notifier(localeProvider)->toggle();
    // The toggle takes effect at once and is stored without the caller waiting.
    EXPECT_EQ(container.read(localeProvider), c.afterToggle) << c.stored.what;
    EXPECT_EQ(prefs->getString("app_locale"), c.afterToggle) << c.stored.what;
  }
}

TEST(LocaleTest, NotifiesOnlyOnRealChangesAndKeepsTheSettingGlobal) {
  auto prefs = std::make_shared<InMemoryPreferencesStore>();
  prefs->setBool("is_local_first_user_u1", true);
  int redraws = 0;
  {
    ProviderContainer container({sharedPrefsProvider.overrideWithValue(prefs)});
    auto sub = container.listen(localeProvider, [&] { ++redraws; });
    auto notifier = container.notifier(localeProvider);
    // Already the language of an empty store, so no listener is called.
    testing::await(notifier->setLocale("ko"));
    EXPECT_EQ(redraws, 0);
    testing::await(notifier->setLocale("en"));
    EXPECT_EQ(redraws, 1);
    EXPECT_FALSE(notifier->isKorean());
  }
  // A new run (and any user) reads the same stored language.
  ProviderContainer next({sharedPrefsProvider.overrideWithValue(prefs)});
  EXPECT_EQ(next.read(localeProvider), "en");
  // The filter matches parts of names, so a key with a user's id added to app_locale would be
  // found too and fail this.
  EXPECT_EQ(prefs->keys().filter("app_locale"), QStringList{"app_locale"});
}

}  // namespace
}  // namespace tarvo
