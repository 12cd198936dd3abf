/*
 * Checks the plan table from its arithmetic up to its Qt model. Free functions first turn a width
 * into columns, and a cycle, a date and a map of weekly templates into rows; the model tests then
 * pass the same inputs through the model and watch which signals come out. The rows of the free
 * function also serve as the expected value for the model. The dates are fixed, so a row's number
 * can be worked out by counting weeks from the cycle's first Monday.
 */
#include "features/plan/presentation/plan_table_model.h"

#include "data/utils/planner_date_utils.h"

#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QSignalSpy>

namespace tarvo {
namespace {

// The week column takes 44 and the rest splits into ten equal parts, seven for the days and three
// for the last column. At 1144 that is 1100 / 10 = 110 a day, so the last column starts at 44 +
// 770 = 814 and is 330 wide. At 617 the days are dropped and the last column takes all that
// follows the first, 617 - 44 = 573. Width 0 gives it 0, not -44.
TEST(PlanTableColumns, ComputesBothLayouts) {
  struct Case {
    double width;
    bool compact;
    double day;
    double oneThingX;
    double oneThing;
    int headers;
  };
  const Case cases[] = {
      {617, true, 0, 44, 573, 2},
      {618, false, 57.4, 44 + 7 * 57.4, 3 * 57.4, 9},
      {1144, false, 110, 814, 330, 9},
      {0, true, 0, 44, 0, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.width);
    const PlanTableColumns cols = planTableColumns(c.width);
    EXPECT_EQ(cols.compact, c.compact);
    EXPECT_NEAR(cols.dayWidth, c.day, 1e-9);
    EXPECT_NEAR(cols.oneThingX, c.oneThingX, 1e-9);
    EXPECT_NEAR(cols.oneThingWidth, c.oneThing, 1e-9);
    // A wrong count has to stop the test here, since the lines below index into the list.
    ASSERT_EQ(cols.headers.size(), c.headers);
    EXPECT_EQ(cols.headers.front().text, "Week");
    EXPECT_EQ(cols.headers.back().text, "One Week One Goal");
    if (!c.compact) {
      EXPECT_EQ(cols.headers[1].text, "Mon");
      EXPECT_EQ(cols.headers[7].text, "Sun");
      EXPECT_NEAR(cols.oneThingX + cols.oneThingWidth, c.width, 1e-9) << "the columns fill the width";
    }
  }
}

TEST(PlanWeekRows, FillsMarksDatesAndTexts) {
  // Saturday 4 July 2026: week 13 of the cycle from 6 April.
  const QDate today(2026, 7, 4);
  const CycleNavigation nav = CycleNavigation::ofToday(today);
  WeeklyTemplates templates;
  templates.insert("2026-04-13", Json::parse(R"({"dontForget":[{"text":"Ship","status":"done"}],
      "plan_subgoals":[{"text":"a"},{"text":"b"}],"day_7_event":[{"text":"Rest"}]})"));
  // Rows follow the weeks from 6 April, so the template keyed 2026-04-13 belongs to rows[1]. Day
  // keys count from 1 and the lists from 0, which puts day_7_event at dayTexts[6].
  const QList<PlanWeekRow> rows = planWeekRows(nav, today, templates);
  ASSERT_EQ(rows.size(), 13);

  EXPECT_EQ(rows[0].fillRole, "weekRowFill");
  EXPECT_EQ(rows[1].fillRole, "weekRowAltFill");
  EXPECT_EQ(rows[12].fillRole, "currentWeekFill") << "the current week wins over the strategy week";
  EXPECT_TRUE(rows[12].current);
  EXPECT_TRUE(rows[12].strategy);
  EXPECT_EQ(rows[12].label, "Review");
  EXPECT_EQ(rows[0].label, "1");

  EXPECT_EQ(rows[1].oneThing, "Ship");
  EXPECT_EQ(rows[1].subGoals, (QStringList{"a", "b", ""}));
  EXPECT_EQ(rows[1].dayTexts, QStringList({"", "", "", "", "", "", "Rest"}));
  EXPECT_EQ(rows[0].subGoals, (QStringList{"", "", ""}));

  const QVariantMap monday = rows[0].days[0].toMap();
  EXPECT_EQ(monday["label"].toString(), "4/6");
  EXPECT_EQ(monday["key"].toString(), "2026-04-06");
  EXPECT_EQ(monday["labelColor"].toString(), "");
  const QVariantMap saturday = rows[0].days[5].toMap();
  EXPECT_TRUE(saturday["weekend"].toBool());
  EXPECT_EQ(saturday["labelColor"].toString(), "#ff42a5f5");
  EXPECT_EQ(rows[0].days[6].toMap()["labelColor"].toString(), "#ffef5350");
  // Today (a Saturday): the today colours replace the weekend ones.
  const QVariantMap todayCell = rows[12].days[5].toMap();
  EXPECT_TRUE(todayCell["today"].toBool());
  EXPECT_FALSE(todayCell["weekend"].toBool());
  EXPECT_EQ(todayCell["labelColor"].toString(), "#ffd81b60");

  // One cycle back, 4 July lies outside all the rows, so none is current and row 12 shows the
  // strategy fill that the current week covered before.
  CycleNavigation elsewhere = nav;
  elsewhere.move(-1, today);
  for (const PlanWeekRow& r : planWeekRows(elsewhere, today, {})) {
    EXPECT_FALSE(r.current);
    for (const QVariant& d : r.days) EXPECT_FALSE(d.toMap()["today"].toBool());
  }
  EXPECT_EQ(planWeekRows(elsewhere, today, {})[12].fillRole, "strategyWeekFill");
}

TEST(PlanTableModel, OneChangedWeekChangesOneRow) {
  PlanTableModel model;
  // The tester stays attached for the whole test and aborts when the model breaks the contract of
  // Qt item models, for example with an invalid index.
  QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
  const QDate today(2026, 4, 15);
  const CycleNavigation nav = CycleNavigation::ofToday(today);
  model.update(nav, today, {});
  ASSERT_EQ(model.rowCount(), 13);

  // The spies start after the first update, so filling the empty model is not counted. The
  // arguments of dataChanged are the first index, the last index and the changed roles.
  QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
  QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
  WeeklyTemplates templates;
  // 4 May is 28 days after 6 April, four whole weeks, hence row 4.
  templates.insert("2026-05-04", Json::parse(R"({"dontForget":[{"text":"Week 5"}]})"));
  model.update(nav, today, templates);
  ASSERT_EQ(changed.count(), 1);
  EXPECT_EQ(changed[0][0].toModelIndex().row(), 4);
  EXPECT_EQ(reset.count(), 0);
  EXPECT_EQ(changed[0][2].value<QList<int>>(), QList<int>{PlanTableModel::roleOf("oneThing")});
  // A day's Focus changes the texts of the row, not its days (whose cells the view would build anew).
  templates["2026-05-04"]["day_2_event"] = Json::parse(R"([{"text":"Dentist"}])");
  model.update(nav, today, templates);
  ASSERT_EQ(changed.count(), 2);
  EXPECT_EQ(changed[1][0].toModelIndex().row(), 4);
  EXPECT_EQ(changed[1][2].value<QList<int>>(), QList<int>{PlanTableModel::roleOf("dayTexts")});

  QSignalSpy geometry(&model, &PlanTableModel::geometryChanged);
  // 618 and 617 lie on the two sides of the layout switch, and each call has to announce its new
  // geometry once.
  model.setWidth(618);
  EXPECT_FALSE(model.compact());
  model.setWidth(617);
  EXPECT_TRUE(model.compact());
  EXPECT_EQ(geometry.count(), 2);
}

// A week's template arriving makes that row again and leaves the other twelve; once the day or the cycle
// is another than the rows were made for, every row is made again, so that today's mark never shows on two
// days.
TEST(PlanTableModel, AnArrivingWeekChangesItsRowAloneUnlessTheDayOrTheCycleMoved) {
  PlanTableModel model;
  QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
  const QDate today(2026, 4, 15);
  const CycleNavigation nav = CycleNavigation::ofToday(today);
  model.update(nav, today, {});
  QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
  WeeklyTemplates templates;
  templates.insert("2026-05-04", Json::parse(R"({"dontForget":[{"text":"Week 5"}]})"));
  model.updateWeek(nav, today, templates, 4);
  ASSERT_EQ(changed.count(), 1);
  EXPECT_EQ(changed[0][0].toModelIndex().row(), 4);
  EXPECT_EQ(changed[0][1].toModelIndex().row(), 4);
  EXPECT_EQ(model.items(), planWeekRows(nav, today, templates));

  struct Case {
    const char* what;
    CycleNavigation nav;
    QDate today;
  };
  const QDate nextWeek = today.addDays(7);
  // 91 days are the 13 weeks of one cycle, so 15 July falls into the one starting on 6 July.
  const QDate nextCycle = today.addDays(91);
  const Case cases[] = {
      {"past midnight", nav, today.addDays(1)},
      {"a week later", CycleNavigation::ofToday(nextWeek), nextWeek},
      {"another cycle", CycleNavigation::ofToday(nextCycle), nextCycle},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Row 4 gets a new text although the call below names row 0. On the first pass, remaking row 0
    // alone would leave "Week 5" in row 4 and today's mark on 15 April in row 1.
    templates["2026-05-04"]["dontForget"] = Json::parse(R"([{"text":"Again"}])");
    templates.insert(weekKey(c.nav.start()), Json::parse(R"({"dontForget":[{"text":"First"}]})"));
    model.updateWeek(c.nav, c.today, templates, 0);
    EXPECT_EQ(model.items(), planWeekRows(c.nav, c.today, templates));
  }
}

}  // namespace
}  // namespace tarvo
