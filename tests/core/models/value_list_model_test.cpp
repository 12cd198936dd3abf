/*
 * Checks that the list model turns a new list into the smallest fitting row signals instead of a
 * reset, and that its roles follow the properties of the row type. The tests load a first list,
 * attach a recorder, set a second list and compare the recorded signals as text. The recorder has
 * to come after the first load, or that load would be recorded as well. Qt's model tester watches
 * the same models and aborts on signals that contradict the model's contents.
 */
#include "core/models/value_list_model.h"

#include "support/qt_printers.h"

#include <gtest/gtest.h>

#include <QAbstractItemModelTester>

namespace tarvo {

// The three properties become the model's roles, in tests named by the same words. As Q_GADGET
// stands in a .cpp file, the generated .moc has to be included at the end.
struct TestRow {
  Q_GADGET
  Q_PROPERTY(QString id MEMBER id)
  Q_PROPERTY(QString title MEMBER title)
  Q_PROPERTY(int minutes MEMBER minutes)

 public:
  QString id;
  QString title;
  int minutes = 0;
  // Compares id, title and minutes, so a row with the same key but another title counts as
  // changed.
  bool operator==(const TestRow&) const = default;
};

namespace {

// The title falls back to the id, so replacing row a by row x changes two roles, which is why the
// expected texts say id,title.
TestRow row(const char* id, const char* title = nullptr, int minutes = 30) {
  return TestRow{QString::fromUtf8(id), QString::fromUtf8(title ? title : id), minutes};
}

// Every change the model announces, in order, as short text: "insert 1-2", "remove 0-0", "move 2->0",
// "change 1 title,minutes" (the roles by name), "reset".
class ChangeLog {
 public:
  // The connections hang on context_, so they end together with the log, and the model may live
  // longer. Only changes made after construction are recorded.
  explicit ChangeLog(QAbstractItemModel& model) {
    QObject::connect(&model, &QAbstractItemModel::rowsInserted, &context_,
                     [this](const QModelIndex&, int first, int last) {
                       lines << QStringLiteral("insert %1-%2").arg(first).arg(last);
                     });
    QObject::connect(&model, &QAbstractItemModel::rowsRemoved, &context_,
                     [this](const QModelIndex&, int first, int last) {
                       lines << QStringLiteral("remove %1-%2").arg(first).arg(last);
                     });
    QObject::connect(&model, &QAbstractItemModel::rowsMoved, &context_,
                     [this](const QModelIndex&, int start, int, const QModelIndex&, int row) {
                       // Qt gives the target as the row before which the moved one is placed,
                       // counted before the move. For moves upwards, the only ones in these tests,
                       // that equals the final row.
                       lines << QStringLiteral("move %1->%2").arg(start).arg(row);
                     });
    QObject::connect(&model, &QAbstractItemModel::dataChanged, &context_,
                     [this, &model](const QModelIndex& from, const QModelIndex& to, const QList<int>& roles) {
                       QStringList names;
                       for (int role : roles) names << QString::fromLatin1(model.roleNames().value(role));
                       // One signal may cover several rows; it is split into a line per row, so
                       // these texts do not depend on how rows are grouped. The grouping has a
                       // test of its own below.
                       for (int r = from.row(); r <= to.row(); ++r)
                         lines << QStringLiteral("change %1 %2").arg(r).arg(names.join(QLatin1Char(',')));
                     });
    QObject::connect(&model, &QAbstractItemModel::modelReset, &context_, [this] { lines << QStringLiteral("reset"); });
  }
  QStringList lines;

 private:
  QObject context_;
};

QStringList idsOf(const QList<TestRow>& rows) {
  QStringList ids;
  for (const TestRow& r : rows) ids << r.id;
  return ids;
}

TEST(ValueListModelTest, ChangesAreAnnouncedRowByRowAndNeverAsAReset) {
  struct Case {
    const char* what;
    bool keyed;
    QList<TestRow> from;
    QList<TestRow> to;
    QStringList changes;
    // When set, a row whose key is gone may be overwritten by a new one in its place, which gives
    // a change instead of a remove and an insert.
    bool reuseRows = false;
  };
  // Each change counts rows as they stand after the ones before it. In the case with everything at
  // once, a b c d loses row 2 and then row 0, leaving b d; the move 1->0 gives d b, and the insert
  // at 1-2 gives d x y b. Removing from the bottom up keeps the upper row numbers valid.
  const std::vector<Case> cases = {
      {"one row's title changes",
       true,
       {row("a"), row("b"), row("c")},
       {row("a"), row("b", "B!"), row("c")},
       {"change 1 title"}},
      {"the same list again", true, {row("a"), row("b")}, {row("a"), row("b")}, {}},
      {"a row is added in the middle", true, {row("a"), row("c")}, {row("a"), row("b"), row("c")}, {"insert 1-1"}},
      {"rows next to each other go",
       true,
       {row("a"), row("b"), row("c"), row("d")},
       {row("a"), row("d")},
       {"remove 1-2"}},
      {"the last row moves to the top",
       true,
       {row("a"), row("b"), row("c")},
       {row("c"), row("a"), row("b")},
       {"move 2->0"}},
      {"a row moves and changes",
       true,
       {row("a"), row("b")},
       {row("b", "b", 45), row("a")},
       {"move 1->0", "change 0 minutes"}},
      {"first load", true, {}, {row("a"), row("b"), row("c")}, {"insert 0-2"}},
      {"cleared", true, {row("a"), row("b")}, {}, {"remove 0-1"}},
      {"removed, moved and added at once",
       true,
       {row("a"), row("b"), row("c"), row("d")},
       {row("d"), row("x"), row("y"), row("b")},
       {"remove 2-2", "remove 0-0", "move 1->0", "insert 1-2"}},
      {"a repeated key is matched by position",
       true,
       {row("a"), row("b")},
       {row("a"), row("a", "again")},
       {"change 1 id,title"}},
      {"without a key, rows are matched by position",
       false,
       {row("a"), row("b"), row("c")},
       {row("a"), row("c")},
       {"change 1 id,title", "remove 2-2"}},
      {"reusing rows: a wholly new list takes the old rows' places",
       true,
       {row("a"), row("b"), row("c")},
       {row("x"), row("y")},
       {"change 0 id,title", "change 1 id,title", "remove 2-2"},
       true},
      {"reusing rows: a longer new list",
       true,
       {row("a")},
       {row("x"), row("y")},
       {"change 0 id,title", "insert 1-1"},
       true},
      {"reusing rows: a key that stays keeps its row",
       true,
       {row("a"), row("b")},
       {row("b"), row("x")},
       {"remove 0-0", "insert 1-1"},
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // An empty key function makes the model match rows by position.
    ValueListModel<TestRow> model(c.keyed ? ValueListModel<TestRow>::KeyFunction([](const TestRow& r) { return r.id; })
                                          : ValueListModel<TestRow>::KeyFunction());
    model.setReuseRows(c.reuseRows);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    model.setItems(c.from);
    ChangeLog log(model);
    int counted = 0;
    QObject::connect(&model, &ValueListModelBase::countChanged, &model, [&] { ++counted; });
    model.setItems(c.to);
    EXPECT_EQ(log.lines, c.changes);
    EXPECT_EQ(idsOf(model.items()), idsOf(c.to));
    EXPECT_EQ(model.items(), c.to);
    // The count is announced once per new list and only if the sizes differ. Going from a b c d to
    // d x y b passes through 2 rows but starts and ends with 4, so nothing is told.
    EXPECT_EQ(counted, c.from.size() == c.to.size() ? 0 : 1);
  }
}

// Neighbouring rows whose same roles changed are told in one signal (a view walks all its delegates for each
// signal); rows whose changed roles differ, or with a kept row, a move or an insert between them, apart.
TEST(ValueListModelTest, NeighbouringRowsWithTheSameChangedRolesAreToldAtOnce) {
  struct Case {
    const char* what;
    QList<TestRow> from;
    QList<TestRow> to;
    // The trailing underscore is needed because signals is a macro in Qt.
    QStringList signals_;
  };
  // Ids differ between the two weeks while titles and minutes agree, so id is the only changed
  // role in all 200 rows.
  QList<TestRow> week, nextWeek;
  for (int i = 0; i < 200; ++i) {
    week << TestRow{QStringLiteral("a%1").arg(i), QStringLiteral("Block %1").arg(i), 30};
    nextWeek << TestRow{QStringLiteral("b%1").arg(i), QStringLiteral("Block %1").arg(i), 30};
  }
  // In the move case rows 0 and 1 both end with changed minutes, yet they are told apart: c still
  // stands at row 2 when row 0 is announced, and its change can be told as row 1 only after the
  // move 2->1.
  const std::vector<Case> cases = {
      {"another week of 200 rows alike", week, nextWeek, {"change 0-199 id"}},
      {"the roles differ in the middle",
       {row("a"), row("b"), row("c"), row("d")},
       {row("w"), row("x", "x", 45), row("y"), row("z")},
       {"change 0-0 id,title", "change 1-1 id,title,minutes", "change 2-3 id,title"}},
      {"kept rows changed around an unchanged one",
       {row("a", "a", 1), row("b", "b", 1), row("c", "c", 1), row("d", "d", 1)},
       {row("a", "a", 2), row("b", "b", 1), row("c", "c", 2), row("d", "d", 2)},
       {"change 0-0 minutes", "change 2-3 minutes"}},
      {"a move between two changed rows",
       {row("a", "a", 1), row("b", "b", 1), row("c", "c", 1)},
       {row("a", "a", 2), row("c", "c", 2), row("b", "b", 1)},
       {"change 0-0 minutes", "move 2->1", "change 1-1 minutes"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ValueListModel<TestRow> model([](const TestRow& r) { return r.id; });
    // Without reuse the 200 new keys would count as removed and inserted rows, not as changes.
    model.setReuseRows(true);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    model.setItems(c.from);
    QStringList told;
    QObject::connect(&model, &QAbstractItemModel::dataChanged, &model,
                     [&](const QModelIndex& from, const QModelIndex& to, const QList<int>& roles) {
                       QStringList names;
                       for (int role : roles) names << QString::fromLatin1(model.roleNames().value(role));
                       // Keeps the range of each signal as it came, unlike ChangeLog, since the
                       // grouping itself is under test.
                       told << QStringLiteral("change %1-%2 %3").arg(from.row()).arg(to.row()).arg(names.join(','));
                     });
    QObject::connect(&model, &QAbstractItemModel::rowsMoved, &model,
                     [&](const QModelIndex&, int start, int, const QModelIndex&, int row) {
                       told << QStringLiteral("move %1->%2").arg(start).arg(row);
                     });
    model.setItems(c.to);
    EXPECT_EQ(told, c.signals_);
    EXPECT_EQ(model.items(), c.to);
  }
}

TEST(ValueListModelTest, RolesAreTheValueTypesPropertiesReadByName) {
  ValueListModel<TestRow> model([](const TestRow& r) { return r.id; });
  QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
  model.setItems({row("a", "Deep work", 90), row("b", "Review", 15)});

  const QHash<int, QByteArray> roles = model.roleNames();
  EXPECT_EQ(roles.size(), 3);
  const int title = ValueListModel<TestRow>::roleOf("title");
  EXPECT_EQ(roles.value(title), "title");
  // Names and keys that do not exist give -1, a row past the end gives an empty map, and a role
  // that is not a property, such as DisplayRole, gives an invalid value.
  EXPECT_EQ(ValueListModel<TestRow>::roleOf("nothing"), -1);
  EXPECT_EQ(model.data(model.index(1), title).toString(), "Review");
  EXPECT_EQ(model.data(model.index(0), ValueListModel<TestRow>::roleOf("minutes")).toInt(), 90);
  EXPECT_FALSE(model.data(model.index(0), Qt::DisplayRole).isValid());
  EXPECT_EQ(model.get(0), (QVariantMap{{"id", "a"}, {"title", "Deep work"}, {"minutes", 90}}));
  EXPECT_TRUE(model.get(2).isEmpty());
  EXPECT_EQ(model.rowOfKey("b"), 1);
  EXPECT_EQ(model.rowOfKey("z"), -1);

  // The single-row operations.
  ChangeLog log(model);
  // Only minutes differs from the stored row, so only that role is named. The insert then gives a
  // n b, and removing row 0 leaves n b.
  model.setAt(0, row("a", "Deep work", 60));
  model.setAt(1, row("b", "Review", 15));  // unchanged: nothing announced
  model.insertAt(1, row("n", "New"));
  model.removeAt(0);
  model.setAt(5, row("q"));  // out of range: ignored
  EXPECT_EQ(log.lines, QStringList({"change 0 minutes", "insert 1-1", "remove 0-0"}));
  EXPECT_EQ(idsOf(model.items()), QStringList({"n", "b"}));
  EXPECT_EQ(model.count(), 2);
}

}  // namespace
}  // namespace tarvo

#include "value_list_model_test.moc"
