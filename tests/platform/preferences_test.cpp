/*
 * Runs one set of checks on the in-memory and the file-backed preferences, then tests what only
 * the file brings: types that survive a reopen, and a start from unreadable contents. Values are
 * read back as optionals, so an absent key differs from a stored false or zero, while a key of
 * another type throws. Every test works in a temporary directory of its own.
 */
#include "platform/preferences.h"

#include "support/log_capture.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QRegularExpression>

#include <QFile>
#include <QTemporaryDir>

#include <functional>
#include <memory>

namespace tarvo {
namespace {

// Both stores must behave the same; the QSettings one is also read back through a fresh instance so the
// file format itself has to keep the types.
struct StoreFactory {
  // Becomes the last part of the test's name, where GoogleTest accepts only letters, digits and
  // underscores.
  const char* name;
  // Called once the test's directory exists; the in-memory store ignores the path.
  std::function<std::unique_ptr<PreferencesStore>(const QString& dir)> make;
};

class PreferencesStoreTest : public ::testing::TestWithParam<StoreFactory> {
 protected:
  QTemporaryDir dir_;
};

TEST_P(PreferencesStoreTest, ValuesKeepTheirTypeAndMissingKeysReadAsNothing) {
  auto store = GetParam().make(dir_.path());
  store->setString("app_locale", "en");
  store->setInt("local_seed_version", 1);
  store->setBool("is_local_first_user_u1", true);
  store->setDouble("ratio", 0.5);
  store->setStringList("list", {"a", "b"});

  EXPECT_EQ(store->getString("app_locale"), QString("en"));
  EXPECT_EQ(store->getInt("local_seed_version"), 1);
  EXPECT_EQ(store->getBool("is_local_first_user_u1"), true);
  EXPECT_EQ(store->getDouble("ratio"), 0.5);
  EXPECT_EQ(store->getStringList("list"), (QStringList{"a", "b"}));
  EXPECT_EQ(store->getString("missing"), std::nullopt);
  EXPECT_EQ(store->getInt("missing"), std::nullopt);
  EXPECT_TRUE(store->contains("ratio"));

  store->remove("ratio");
  EXPECT_FALSE(store->contains("ratio"));
  EXPECT_EQ(store->getDouble("ratio"), std::nullopt);
}

// No conversion takes place in either direction: the text "3" is not parsed, 3.0 is not narrowed
// to an integer, and the integer 3 is not widened to a real.
TEST_P(PreferencesStoreTest, WrongTypeIsAClearError) {
  auto store = GetParam().make(dir_.path());
  store->setInt("n", 3);
  store->setString("s", "3");
  store->setDouble("d", 3.0);
  EXPECT_THROW(store->getString("n"), PreferenceTypeError);
  EXPECT_THROW(store->getInt("s"), PreferenceTypeError);
  EXPECT_THROW(store->getBool("n"), PreferenceTypeError);
  EXPECT_THROW(store->getInt("d"), PreferenceTypeError);
  EXPECT_THROW(store->getDouble("n"), PreferenceTypeError);
  // Called a second time for the message alone; the check above already demands that it throws.
  try {
    store->getString("n");
  } catch (const PreferenceTypeError& e) {
    EXPECT_STREQ(e.what(), "Preference \"n\" holds a integer value, not a text");
  }
}

INSTANTIATE_TEST_SUITE_P(
    Stores, PreferencesStoreTest,
    ::testing::Values(StoreFactory{"memory",
                                   [](const QString&) { return std::make_unique<InMemoryPreferencesStore>(); }},
                      StoreFactory{"qsettings",
                                   [](const QString& dir) {
                                     return std::make_unique<QSettingsPreferencesStore>(dir + "/prefs.json");
                                   }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(QSettingsPreferencesStoreFile, TypesSurviveAReopen) {
  QTemporaryDir dir;
  // The folder "sub" does not exist yet, so the store has to make it for the values to last.
  const QString path = dir.path() + "/sub/prefs.json";
  {
    // The block ends the first store before the second opens the path, so the values have to come
    // from the file.
    QSettingsPreferencesStore store(path);
    store.setInt("count", 42);
    // The same digits as "count", but as text: the file must keep 42 and "42" apart.
    store.setString("digits", "42");
    store.setBool("flag", false);
    store.setDouble("hours", 7.0);
    store.setStringList("names", {"x"});
  }
  QSettingsPreferencesStore reopened(path);
  EXPECT_EQ(reopened.getInt("count"), 42);
  EXPECT_EQ(reopened.getString("digits"), QString("42"));
  // Compared with an optional, so a lost key, read as nullopt, would not pass for false.
  EXPECT_EQ(reopened.getBool("flag"), false);
  EXPECT_EQ(reopened.getDouble("hours"), 7.0);  // a whole real stays a real
  EXPECT_THROW(reopened.getInt("hours"), PreferenceTypeError);
  EXPECT_EQ(reopened.getStringList("names"), QStringList{"x"});
  EXPECT_EQ(reopened.keys().size(), 5);
}

TEST(QSettingsPreferencesStoreFile, AnUnreadableFileIsKeptAsideAndLoggedThenTheDefaultsApply) {
  struct Case {
    QByteArray contents;
    QString reason;  // "" when the file is used as it is
  };
  // The first entry doesn't parse; the array and the bare string are valid JSON but hold no keys.
  // An empty or blank file counts as having no preferences yet, so it is neither set aside nor
  // logged.
  const std::vector<Case> cases = {
      {"{ not json", "it is not valid JSON"},
      {"[\"is_local_first_user_u1\", true]", "it does not hold a JSON object"},
      {"\"ko\"", "it does not hold a JSON object"},
      {"", ""},
      {"  \n", ""},
      {R"({"app_locale": "en"})", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.contents.toStdString());
    QTemporaryDir dir;
    const QString path = dir.path() + "/prefs.json";
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(c.contents);
    // Closing flushes the contents to disk before the store reads them.
    f.close();
    // Must come before the store, which reads the file and logs the trouble while it is being
    // constructed.
    testing::LogCapture log;
    QSettingsPreferencesStore store(path);

    const QStringList aside = QDir(dir.path()).entryList({"prefs.json.unreadable-*"}, QDir::Files);
    if (c.reason.isEmpty()) {
      EXPECT_TRUE(aside.isEmpty());
      EXPECT_TRUE(log.lines().isEmpty());
      continue;
    }
    ASSERT_EQ(aside.size(), 1);
    // Eight digits, a dash and six digits follow the name, as in
    // prefs.json.unreadable-20260102-030405.
    EXPECT_TRUE(QRegularExpression("^prefs\\.json\\.unreadable-\\d{8}-\\d{6}$").match(aside[0]).hasMatch())
        << aside[0].toStdString();
    QFile kept(dir.filePath(aside[0]));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    // Compared byte for byte, so the user's old contents can still be recovered by hand.
    EXPECT_EQ(kept.readAll(), c.contents) << "what the file held is kept";
    EXPECT_EQ(log.lines(), QStringList{QString("Preferences: %1 could not be read (%2); it was kept as %3 and the "
                                               "preferences start from their defaults")
                                           .arg(path, c.reason, dir.filePath(aside[0]))});
    EXPECT_TRUE(store.keys().isEmpty());
    EXPECT_EQ(store.getString("app_locale"), std::nullopt);
    store.setString("app_locale", "ko");
    // A second store on the same path sees the new value, so the path is usable again after the
    // bad file was moved away.
    EXPECT_EQ(QSettingsPreferencesStore(path).getString("app_locale"), QString("ko"));
    // Opening the path again adds no further copy, since what is there now can be read.
    EXPECT_EQ(QDir(dir.path()).entryList({"prefs.json.unreadable-*"}, QDir::Files), aside) << "kept aside once";
  }
}

}  // namespace
}  // namespace tarvo
