/*
 * Checks how custom category names are stored in preferences, read back and turned into the label
 * a user sees. The tests write raw preference strings or call saveAll, then read through loadAll,
 * so the key format is checked against both directions. Throughout, an empty stored name counts as
 * having no custom name. FailingStore breaks partway through a save to show what has already been
 * kept.
 */
#include "core/services/category_names_service.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <stdexcept>

namespace tarvo {
namespace {

// Copies the names into a vector of pairs so that EXPECT_EQ compares their order as well as their
// content.
std::vector<std::pair<QString, QString>> entries(const CategoryNames& n) { return {n.begin(), n.end()}; }

TEST(CategoryKeys, NineKeysWithTheirDefaultNames) {
  EXPECT_EQ(categoryKeys(), (QStringList{"impact_direct", "impact_indirect", "growth", "life", "relationship", "dream",
                                         "dark_gray", "brown_mocha", "sleep"}));
  const QStringList names = {"Neon Amber", "Light Purple", "Cyber Cyan", "Teal", "Indigo",
                             "Neon Pink",  "Blue Gray",    "Warm Mocha", "Sleep"};
  // Names are matched by position, so the list above has to follow categoryKeys(): index 2 is
  // growth and Cyber Cyan.
  for (int i = 0; i < categoryKeys().size(); ++i) EXPECT_EQ(defaultCategoryName(categoryKeys()[i]), names[i]);
  EXPECT_EQ(defaultCategoryName("_managed_sleep_"), std::nullopt);
  EXPECT_EQ(CategoryNamesService::preferenceKey("growth"), "categoryCustomName_growth");
}

TEST(CategoryNamesService, LoadAllKeepsNonEmptyNamesInKeyOrder) {
  InMemoryPreferencesStore prefs;
  // Sleep is stored before impact_direct, yet the result must list impact_direct first, as
  // categoryKeys() does.
  prefs.setString("categoryCustomName_sleep", "Rest");
  prefs.setString("categoryCustomName_growth", "");
  prefs.setString("categoryCustomName_impact_direct", "Deep work");
  // The prefix is right but the rest is not in categoryKeys(), so loadAll leaves the entry out.
  prefs.setString("categoryCustomName__managed_sleep_", "ignored");
  prefs.setString("categoryLabel_life", "ignored too");
  EXPECT_EQ(entries(CategoryNamesService::loadAll(prefs)),
            (std::vector<std::pair<QString, QString>>{{"impact_direct", "Deep work"}, {"sleep", "Rest"}}));
  EXPECT_TRUE(CategoryNamesService::loadAll(InMemoryPreferencesStore()).isEmpty());

  // A value of the wrong type under a known key makes the whole load throw; it is not skipped like
  // an empty name.
  prefs.setInt("categoryCustomName_dream", 3);
  EXPECT_THROW(CategoryNamesService::loadAll(prefs), PreferenceTypeError);
}

TEST(CategoryNamesService, SaveAllWritesEveryEntryAndLeavesOthers) {
  QTemporaryDir dir;
  const QString path = dir.path() + "/prefs.json";
  {
    // The inner scope destroys this store before the file is opened again, so the checks read what
    // reached the disk.
    QSettingsPreferencesStore prefs(path);
    prefs.setString("categoryCustomName_life", "Family");
    prefs.setString("categoryCustomName_growth", "Study");
    CategoryNamesService::saveAll(prefs,
                                  CategoryNames{{"dream", "Someday"}, {"growth", ""}, {"impact_direct", "Work"}});
  }
  QSettingsPreferencesStore reopened(path);
  EXPECT_EQ(reopened.getString("categoryCustomName_growth"), QString(""));  // stored, reads as no custom name
  EXPECT_EQ(
      entries(CategoryNamesService::loadAll(reopened)),
      (std::vector<std::pair<QString, QString>>{{"impact_direct", "Work"}, {"life", "Family"}, {"dream", "Someday"}}));
}

// A store whose writes start failing after a number of them.
class FailingStore final : public PreferencesStore {
 public:
  explicit FailingStore(int writesBeforeFailure) : left_(writesBeforeFailure) {}
  void remove(const QString& key) override { inner_.remove(key); }
  bool contains(const QString& key) const override { return inner_.contains(key); }
  QStringList keys() const override { return inner_.keys(); }

 protected:
  std::optional<QVariant> read(const QString& key) const override {
    if (auto s = inner_.getString(key)) return QVariant(*s);
    return std::nullopt;
  }
  void write(const QString& key, const QVariant& value) override {
    // The count is tested before it is lowered: starting from 1, the first write passes and the
    // second throws without touching inner_.
    if (left_-- <= 0) throw std::runtime_error("disk full");
    inner_.setString(key, value.toString());
  }

 private:
  int left_;
  InMemoryPreferencesStore inner_;
};

TEST(CategoryNamesService, FailurePartWayKeepsEarlierWrites) {
  FailingStore prefs(1);
  // Life uses up the single allowed write and dream throws. Nothing is rolled back, so life can
  // still be loaded afterwards.
  EXPECT_THROW(CategoryNamesService::saveAll(prefs, CategoryNames{{"life", "Family"}, {"dream", "Someday"}}),
               std::runtime_error);
  EXPECT_EQ(entries(CategoryNamesService::loadAll(prefs)),
            (std::vector<std::pair<QString, QString>>{{"life", "Family"}}));
}

TEST(CategoryNamesService, DisplayLabel) {
  struct Case {
    const char* key;
    CategoryNames names;
    const char* expected;
  };
  // A non-empty custom name wins, then the default name, then the key itself. An empty name for
  // dream gives Neon Pink, while _managed_sleep_, which has no default, shows its own key until it
  // is named.
  for (const auto& c :
       {Case{"dream", {}, "Neon Pink"}, Case{"dream", {{"dream", ""}}, "Neon Pink"},
        Case{"dream", {{"dream", "Someday"}}, "Someday"}, Case{"dream", {{"life", "Family"}}, "Neon Pink"},
        Case{"sleep", {}, "Sleep"}, Case{"_managed_sleep_", {}, "_managed_sleep_"},
        Case{"_managed_sleep_", {{"_managed_sleep_", "Night"}}, "Night"}, Case{"", {}, ""}}) {
    EXPECT_EQ(CategoryNamesService::displayLabel(QString::fromUtf8(c.key), c.names), QString::fromUtf8(c.expected))
        << c.key;
  }
}

}  // namespace
}  // namespace tarvo
