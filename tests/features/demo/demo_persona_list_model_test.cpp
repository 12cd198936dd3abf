/*
 * Checks that the persona table built from an empty configuration reaches the screen as five rows,
 * in English or Korean, and that a language switch rewrites those rows instead of replacing them.
 * The first test reads rows straight from the model, the second records the model's signals, and
 * the third binds the model to the locale setting in a QML Repeater and compares the delegates
 * before and after. The first two also run Qt's model tester, which aborts on a broken model
 * contract.
 */
#include "core/models/demo_persona_list_model.h"

#include "core/locale/locale_provider.h"
#include "core/pages/app_scope.h"
#include "support/async.h"
#include "support/screen_harness.h"

#include "support/qt_printers.h"

#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QQuickItem>
#include <QSignalSpy>

namespace tarvo {
namespace {

using testing::ScreenHarness;
using testing::spinUntil;

DemoPersonaTable defaultTable() {
  // A null Json and an empty QProcessEnvironment override nothing, so the rows come from the
  // built-in defaults and not from the environment the test runs in.
  return DemoPersonaTable::fromConfig(BackendConfig::fromJson(Json(), QProcessEnvironment()));
}

TEST(DemoPersonaListModelTest, FiveRolesNamedAndOpenedInThePagesLanguage) {
  DemoPersonaListModel model(defaultTable());
  QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
  ASSERT_EQ(model.count(), 5);

  struct Case {
    bool korean;
    int row;
    const char* slug;
    const char* name;
    const char* buttonName;
    const char* location;
  };
  for (const Case& c : std::vector<Case>{
           {false, 0, "developer", "The Developer", "Developer", "/demo?persona=developer"},
           {false, 4, "freelancer", "The Freelancer", "Freelancer", "/demo?persona=freelancer"},
           {true, 0, "developer", "개발자", "개발자", "/demo?persona=kr-developer"},
           {true, 2, "professional", "직장인", "직장인", "/demo?persona=kr-professional"},
       }) {
    SCOPED_TRACE(c.location);
    model.setKorean(c.korean);
    const DemoPersonaRow& r = model.at(c.row);
    EXPECT_EQ(r.slug, c.slug);
    EXPECT_EQ(r.name, c.name);
    EXPECT_EQ(r.buttonName, c.buttonName);
    EXPECT_EQ(r.location, c.location);
    // section('=', 1) keeps what follows the equals sign: "/demo?persona=kr-developer" gives
    // "kr-developer", while the slug of the same row stays "developer".
    EXPECT_EQ(r.openSlug, QString(c.location).section('=', 1));
  }
}

TEST(DemoPersonaListModelTest, AChangeOfLanguageUpdatesEveryRowInPlace) {
  DemoPersonaListModel model(defaultTable());
  QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
  QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
  QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
  QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
  QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
  // The rows told changed, however the model groups neighbouring rows into one signal.
  auto rowsTold = [&changed] {
    QList<int> rows;
    for (const QList<QVariant>& signal : changed) {
      // dataChanged carries its first and last index, both inclusive: one signal for 0 to 4 and
      // five signals of one row each give the same list. A row told twice would be listed twice
      // and fail the comparison.
      for (int row = signal.at(0).toModelIndex().row(); row <= signal.at(1).toModelIndex().row(); ++row) rows << row;
    }
    return rows;
  };
  model.setKorean(true);
  EXPECT_EQ(rowsTold(), (QList<int>{0, 1, 2, 3, 4}));
  EXPECT_EQ(reset.size() + inserted.size() + removed.size(), 0);
  // The slug is the key and stays; what is shown changes.
  const QList<int> roles = changed.first().at(2).value<QList<int>>();
  EXPECT_FALSE(roles.contains(DemoPersonaListModel::roleOf("slug")));
  EXPECT_TRUE(roles.contains(DemoPersonaListModel::roleOf("buttonName")));
  // Compared with a count taken here and not with 1, since the first switch may have sent several
  // signals.
  const qsizetype toldBefore = changed.size();
  model.setKorean(true);
  EXPECT_EQ(changed.size(), toldBefore) << "setting the same language changes nothing";
}

// In a view: the delegates stay and show the new language's names when the locale setting changes.
TEST(DemoPersonaListModelTest, DelegatesFollowTheLocaleSettingWithoutBeingRebuilt) {
  ScreenHarness harness;
  QQuickItem* root = harness.load(
      "import QtQuick\nimport TarvoApp\nColumn {\n"
      "  Repeater {\n"
      "    model: DemoPersonaListModel { korean: Shell.isKorean }\n"
      "    delegate: Text { required property string buttonName; required property string location;\n"
      "                     objectName: \"persona\"; text: buttonName + \" \" + location }\n"
      "  }\n}\n");
  ASSERT_TRUE(root);
  auto texts = [&] {
    QStringList out;
    for (QQuickItem* item : testing::itemsNamed(root, "persona")) out << item->property("text").toString();
    return out;
  };
  // The default locale is Korean.
  ASSERT_EQ(texts().size(), 5);
  EXPECT_EQ(texts().first(), "개발자 /demo?persona=kr-developer");
  // Kept as pointers, so the comparison after the switch tells the same delegate objects from new
  // ones that show equal text.
  const QList<QQuickItem*> before = testing::itemsNamed(root, "persona");

  harness.container().notifier(localeProvider)->toggle();
  ASSERT_TRUE(spinUntil([&] { return texts().first() == "Developer /demo?persona=developer"; }));
  EXPECT_EQ(texts().last(), "Freelancer /demo?persona=freelancer");
  EXPECT_EQ(testing::itemsNamed(root, "persona"), before);
  EXPECT_TRUE(harness.warningTexts().isEmpty()) << harness.warningTexts().join("\n").toStdString();
}

}  // namespace
}  // namespace tarvo
