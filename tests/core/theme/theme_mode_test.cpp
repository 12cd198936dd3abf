/*
 * Checks how the theme mode is loaded from the stored preferences and written back. Each test
 * overrides the shared preferences with a store of its own, fills or inspects the "theme_mode"
 * entry there, and reaches the mode through a provider container.
 */
#include "core/theme/theme_mode_provider.h"
#include "support/async.h"

#include "support/qt_printers.h"

#include <gtest/gtest.h>

namespace tarvo {
namespace {

// Filling the store through a function lets a case store nothing, or a value that is not text.
struct Stored {
  const char* what;
  std::function<void(PreferencesStore&)> put;
};

TEST(ThemeModeTest, LoadsStoredModesAndDefaultsToSystem) {
  struct Case {
    Stored stored;
    ThemeMode expected;
  };
  // The words match exactly: "Dark" with a capital falls back to system, as do empty text and the
  // number 1.
  const std::vector<Case> cases = {
      {{"nothing stored", [](PreferencesStore&) {}}, ThemeMode::system},
      {{"light", [](PreferencesStore& p) { p.setString("theme_mode", "light"); }}, ThemeMode::light},
      {{"dark", [](PreferencesStore& p) { p.setString("theme_mode", "dark"); }}, ThemeMode::dark},
      {{"system", [](PreferencesStore& p) { p.setString("theme_mode", "system"); }}, ThemeMode::system},
      {{"empty text", [](PreferencesStore& p) { p.setString("theme_mode", ""); }}, ThemeMode::system},
      {{"other word", [](PreferencesStore& p) { p.setString("theme_mode", "Dark"); }}, ThemeMode::system},
      {{"not a text", [](PreferencesStore& p) { p.setInt("theme_mode", 1); }}, ThemeMode::system},
  };
  for (const Case& c : cases) {
    // Store and container are new for each case, and the store is filled before the first read of
    // the mode.
    auto prefs = std::make_shared<InMemoryPreferencesStore>();
    c.stored.put(*prefs);
    ProviderContainer container({sharedPrefsProvider.overrideWithValue(prefs)});
    EXPECT_EQ(container.read(themeModeProvider), c.expected) << c.stored.what;
  }
}

// Counts writes so a test can tell "written twice" from "redrawn once".
class CountingPreferences final : public PreferencesStore {
 public:
  int writes = 0;
  void remove(const QString& key) override { values_.remove(key); }
  bool contains(const QString& key) const override { return values_.contains(key); }
  QStringList keys() const override { return values_.keys(); }

 protected:
  // An absent key gives nullopt, which stays distinct from a stored empty value.
  std::optional<QVariant> read(const QString& key) const override {
    if (!values_.contains(key)) return std::nullopt;
    return values_.value(key);
  }
  void write(const QString& key, const QVariant& value) override {
    // Counts the write even when the value equals the stored one.
    ++writes;
    values_.insert(key, value);
  }

 private:
  QHash<QString, QVariant> values_;
};

TEST(ThemeModeTest, SettingStoresEveryTimeButNotifiesOnlyOnChange) {
  auto prefs = std::make_shared<CountingPreferences>();
  ProviderContainer container({sharedPrefsProvider.overrideWithValue(prefs)});
  int redraws = 0;
  auto sub = container.listen(themeModeProvider, [&] { ++redraws; });
  auto notifier = container.notifier(themeModeProvider);

  testing::await(notifier->setThemeMode(ThemeMode::dark));
  testing::await(notifier->setThemeMode(ThemeMode::dark));
  // The second dark is written again (2 writes) but leaves the mode as it was, so the listener ran
  // once. Listening alone does not call it.
  EXPECT_EQ(prefs->writes, 2);
  EXPECT_EQ(redraws, 1);
  EXPECT_EQ(prefs->getString("theme_mode"), "dark");

  testing::await(notifier->setThemeMode(ThemeMode::system));
  // System is stored as a word of its own; the key is not removed.
  EXPECT_EQ(prefs->getString("theme_mode"), "system");
  EXPECT_EQ(container.read(themeModeProvider), ThemeMode::system);
  EXPECT_EQ(redraws, 2);
}

}  // namespace
}  // namespace tarvo
