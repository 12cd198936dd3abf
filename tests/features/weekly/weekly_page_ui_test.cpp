// The weekly page on the real QML scene over the local store on a temporary file: mouse and key input,
// then the stored rows.

#include "support/async.h"
#include "support/qt_printers.h"
#include "support/ui_harness.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQuickItem>

namespace tarvo {
namespace {

using testing::UiHarness;
using testing::UiHarnessOptions;

// Wednesday of the week of Berlin's spring clock change (Sunday 29 March 2026).
const QDateTime kWednesday(QDate(2026, 3, 25), QTime(9, 0));

struct WeeklyUi {
  explicit WeeklyUi(QSize size = {1280, 900}, QDateTime now = kWednesday)
      : ui(UiHarnessOptions{.now = now, .windowSize = size}) {}
  QQuickItem* open(const QVariantMap& params = {{"from", "none"}}) {
    QQuickItem* page = ui.loadPage(QStringLiteral("WeeklyPage"), params);
    ui.waitFor([&] { return page && !state()->property("loading").toBool(); });
    ui.settle();
    ui.runFor(50);  // a frame: the layouts have placed the columns
    // Every write of a week's template leaves a line in a log table of the file (the schema exists now).
    if (!logged_) {
      logged_ = true;
      ui.file().exec(QStringLiteral(
          "CREATE TABLE write_log (week_key TEXT);"
          "CREATE TRIGGER log_insert AFTER INSERT ON local_weekly_templates BEGIN INSERT INTO write_log VALUES "
          "(new.week_key); END;"
          "CREATE TRIGGER log_update AFTER UPDATE ON local_weekly_templates BEGIN INSERT INTO write_log VALUES "
          "(new.week_key); END;"));
    }
    return page;
  }
  QObject* state() { return ui.page()->property("pageState").value<QObject*>(); }
  qint64 writes() { return ui.file().integer(QStringLiteral("SELECT COUNT(*) FROM write_log")); }
  QJsonObject stored(const QString& weekKey) {
    const QString data =
        ui.file().text(QStringLiteral("SELECT data FROM local_weekly_templates WHERE week_key = ?"), {weekKey});
    return QJsonDocument::fromJson(data.toUtf8()).object();
  }
  QQuickItem* fieldOf(const QString& rowName) {
    QQuickItem* row = ui.find(rowName);
    if (!row) return nullptr;
    const QList<QQuickItem*> fields = testing::itemsNamed(row, QStringLiteral("sectionTextField"));
    return fields.isEmpty() ? nullptr : fields.first();
  }
  UiHarness ui;
  bool logged_ = false;
};

TEST(WeeklyPageUiTest, AnActionsEditIsWrittenOnceHalfASecondAfterLeavingTheField) {
  WeeklyUi w;
  ASSERT_TRUE(w.open());
  QQuickItem* field = w.fieldOf(QStringLiteral("sectionRow_day_3_todo_1"));
  ASSERT_TRUE(field);
  w.ui.click(field);
  w.ui.typeText(QStringLiteral("Call the bank"));
  w.ui.key(Qt::Key_Return);
  w.ui.runFor(200);
  EXPECT_EQ(w.writes(), 0) << "nothing is written before 500 ms";
  ASSERT_TRUE(w.ui.waitFor([&] { return w.writes() > 0; }, 2000));
  w.ui.runFor(700);
  EXPECT_EQ(w.writes(), 1);
  const QJsonArray todos = w.stored(QStringLiteral("2026-03-23"))[QStringLiteral("day_3_todo")].toArray();
  ASSERT_EQ(todos.size(), 6) << w.ui.file()
                                    .rows(QStringLiteral("SELECT week_key, data FROM local_weekly_templates"))
                                    .value(0)
                                    .join(QStringLiteral(" "))
                                    .toStdString();
  EXPECT_EQ(todos[1].toObject()[QStringLiteral("text")].toString(), QStringLiteral("Call the bank"));
  EXPECT_EQ(todos[1].toObject()[QStringLiteral("status")].toString(), QStringLiteral("none"));
}

TEST(WeeklyPageUiTest, AKoreanCompositionSurvivesTextArrivingFromElsewhere) {
  WeeklyUi w;
  ASSERT_TRUE(w.open());
  QQuickItem* field = w.fieldOf(QStringLiteral("sectionRow_studyBook_0"));
  ASSERT_TRUE(field);
  w.ui.click(field);
  ASSERT_TRUE(field->hasActiveFocus()) << w.ui.toWindow(field).x() << "," << w.ui.toWindow(field).y();
  w.ui.preedit(QStringLiteral("하"));
  // Another screen writes the same section meanwhile.
  testing::await(w.ui.repository()->saveWeeklyTemplateSection(
      QDate(2026, 3, 23), QStringLiteral("studyBook"), Json::array({Json{{"text", "outside"}, {"status", "none"}}})));
  w.ui.settle();
  w.ui.composeKorean({QStringLiteral("한")}, QStringLiteral("한"));
  EXPECT_EQ(field->property("text").toString(), QStringLiteral("한"));
  w.ui.key(Qt::Key_Return);
  ASSERT_TRUE(w.ui.waitFor([&] {
    const QJsonArray items = w.stored(QStringLiteral("2026-03-23"))[QStringLiteral("studyBook")].toArray();
    return !items.isEmpty() && items[0].toObject()[QStringLiteral("text")].toString() == QStringLiteral("한");
  }));
}

TEST(WeeklyPageUiTest, TwoDayBoxClicksGiveOneSaveAndThePickerSetsAStatus) {
  WeeklyUi w;
  ASSERT_TRUE(w.open());
  w.ui.click(w.ui.find(QStringLiteral("habitDay_0_1")));
  w.ui.click(w.ui.find(QStringLiteral("habitDay_0_2")));
  ASSERT_TRUE(w.ui.waitFor([&] { return w.writes() > 0; }, 2000));
  w.ui.runFor(700);
  EXPECT_EQ(w.writes(), 1);
  QJsonObject row = w.stored(QStringLiteral("2026-03-23"))[QStringLiteral("checkHabit")].toArray()[0].toObject();
  EXPECT_EQ(row[QStringLiteral("d1")].toString(), QStringLiteral("x"));
  EXPECT_EQ(row[QStringLiteral("d2")].toString(), QStringLiteral("x"));

  // The status picker of the first habit row.
  QQuickItem* habitRow = w.ui.find(QStringLiteral("habitRow_0"));
  ASSERT_TRUE(habitRow);
  w.ui.click(testing::itemsNamed(habitRow, QStringLiteral("statusMarker")).first());
  ASSERT_TRUE(w.ui.waitFor([&] { return w.ui.find(QStringLiteral("statusOption_done")) != nullptr; }));
  EXPECT_TRUE(w.ui.waitFor([&] { return w.state()->property("dialogOpen").toBool(); }));
  w.ui.click(w.ui.find(QStringLiteral("statusOption_done")));
  ASSERT_TRUE(w.ui.waitFor([&] { return !w.state()->property("dialogOpen").toBool(); }));
  ASSERT_TRUE(w.ui.waitFor([&] { return w.writes() == 2; }, 2000));
  row = w.stored(QStringLiteral("2026-03-23"))[QStringLiteral("checkHabit")].toArray()[0].toObject();
  EXPECT_EQ(row[QStringLiteral("status")].toString(), QStringLiteral("done"));
  EXPECT_EQ(row[QStringLiteral("d2")].toString(), QStringLiteral("x"));
}

TEST(WeeklyPageUiTest, ChipChevronsSegmentsAndDaily) {
  WeeklyUi w;
  ASSERT_TRUE(w.open());
  auto chip = [&] { return w.ui.find(QStringLiteral("weekChipText"))->property("text").toString(); };
  EXPECT_EQ(chip(), QStringLiteral("W12"));
  w.ui.click(w.ui.find(QStringLiteral("nextWeekButton")));
  EXPECT_EQ(chip(), QStringLiteral("W13"));
  w.ui.click(w.ui.find(QStringLiteral("previousWeekButton")));
  w.ui.click(w.ui.find(QStringLiteral("previousWeekButton")));
  EXPECT_EQ(chip(), QStringLiteral("W11"));
  // The week picker: opens under the chip, moves within the cycle.
  w.ui.click(w.ui.find(QStringLiteral("weekChip")));
  ASSERT_TRUE(w.ui.waitFor([&] { return w.ui.find(QStringLiteral("weekOption_4")) != nullptr; }));
  const QPointF chipBottom = w.ui.find(QStringLiteral("weekChip"))->mapToScene(QPointF(0, 28));
  EXPECT_GE(w.ui.find(QStringLiteral("weekOption_1"))->mapToScene(QPointF(0, 0)).y(), chipBottom.y());
  w.ui.click(w.ui.find(QStringLiteral("weekOption_4")));
  ASSERT_TRUE(w.ui.waitFor([&] { return chip() == QStringLiteral("W4"); }));
  EXPECT_EQ(w.state()->property("weekKey").toString(), QStringLiteral("2026-01-26"));
  // Segments: the days shown.
  w.ui.click(w.ui.find(QStringLiteral("segment_second")));
  EXPECT_EQ(w.ui.findAll(QStringLiteral("dayColumn_2026-01-29")).size(), 1);
  EXPECT_TRUE(w.ui.find(QStringLiteral("dayColumn_2026-01-26")) == nullptr);
  w.ui.click(w.ui.find(QStringLiteral("segment_first")));
  EXPECT_TRUE(w.ui.find(QStringLiteral("dayColumn_2026-01-26")) != nullptr);
  EXPECT_TRUE(w.ui.find(QStringLiteral("dayColumn_2026-01-29")) == nullptr);
  EXPECT_EQ(w.state()->property("mode").toString(), QStringLiteral("first"));
  EXPECT_EQ(w.state()->property("weekKey").toString(), QStringLiteral("2026-01-26"));
  // Today returns to the current week in mode "all".
  w.ui.click(w.ui.find(QStringLiteral("todayButton")));
  EXPECT_EQ(chip(), QStringLiteral("W12"));
  EXPECT_EQ(w.state()->property("mode").toString(), QStringLiteral("all"));
}

TEST(WeeklyPageUiTest, At739PixelsTheBoxesMoveIntoThePanelSheet) {
  WeeklyUi w(QSize(739, 900));
  ASSERT_TRUE(w.open());
  EXPECT_EQ(w.state()->property("mode").toString(), QStringLiteral("first"));
  EXPECT_TRUE(w.ui.find(QStringLiteral("habitBox")) == nullptr);
  EXPECT_TRUE(w.ui.find(QStringLiteral("sectionBox_weeklyMeeting")) == nullptr);
  w.ui.click(w.ui.find(QStringLiteral("panelButton")));
  ASSERT_TRUE(w.ui.waitFor([&] { return w.ui.find(QStringLiteral("habitBox")) != nullptr; }));
  EXPECT_TRUE(w.ui.waitFor([&] { return w.state()->property("dialogOpen").toBool(); }));
  QQuickItem* sheet = w.ui.find(QStringLiteral("panelHandle"));
  ASSERT_TRUE(sheet);
  EXPECT_TRUE(w.ui.find(QStringLiteral("sectionBox_dontForget")) != nullptr);
  EXPECT_TRUE(w.ui.find(QStringLiteral("sectionBox_weeklyMeeting")) != nullptr);
  // A day box in the sheet saves like the one beside the grid.
  w.ui.click(w.ui.find(QStringLiteral("habitDay_2_3")));
  ASSERT_TRUE(w.ui.waitFor([&] { return w.writes() == 1; }, 2000));

  WeeklyUi wide(QSize(740, 900));
  ASSERT_TRUE(wide.open());
  EXPECT_EQ(wide.state()->property("mode").toString(), QStringLiteral("all"));
  EXPECT_TRUE(wide.ui.find(QStringLiteral("habitBox")) != nullptr);
  EXPECT_TRUE(wide.ui.find(QStringLiteral("panelButton")) == nullptr);
}

}  // namespace
}  // namespace tarvo
