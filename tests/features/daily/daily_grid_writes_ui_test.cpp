// Editing on the day grid through the real DailyPage.qml over the local store on a temporary SQLite file:
// taps, the block and sleep-hours dialogs, drags, resizes and the time pickers driven by mouse and key
// events, then the stored rows. Each case runs on the days of Berlin's two clock changes.

#include "core/composition/planner_repository_provider.h"
#include "core/utils/time_block_day_segments.h"
#include "core/widgets/message_bar.h"
#include "data/utils/iso8601.h"
#include "data/utils/planner_date_utils.h"
#include "features/daily/presentation/daily_page_state.h"
#include "support/async.h"
#include "support/fake_planner_repository.h"
#include "support/log_capture.h"
#include "support/qt_printers.h"
#include "support/block_edges.h"
#include "support/screenshots.h"
#include "support/ui_harness.h"

#include <gtest/gtest.h>

#include <QCursor>
#include <QGuiApplication>
#include <QQuickItem>
#include <QStyleHints>

#include <optional>
#include <stdexcept>

namespace tarvo {
namespace {

using testing::UiHarness;
using testing::UiHarnessOptions;

QDateTime at(const QDate& day, int hour, int minute = 0) { return localDateTime(day, QTime(hour, minute)); }

struct DayUi {
  DayUi(QDate day, UiHarnessOptions options = {}) : day(day), ui(withNow(day, std::move(options))) {}
  static UiHarnessOptions withNow(QDate day, UiHarnessOptions options) {
    options.now = QDateTime(day, QTime(21, 0));
    if (options.windowSize == QSize(1280, 900)) options.windowSize = QSize(1280, 860);
    return options;
  }
  bool open() {
    QQuickItem* page = ui.loadPage("DailyPage", {{"date", QVariant(day.startOfDay())}, {"from", "none"}});
    state = page ? page->findChild<DailyPageState*>() : nullptr;
    if (!state || !ui.waitFor([&] { return state->loaded() && state->selectedDate() == day; })) return false;
    ui.settle();
    ui.runFor(50);
    return true;
  }
  std::shared_ptr<PlannerRepositoryInterface> repo() { return ui.repository(); }
  void addBlock(const QString& title, const QDateTime& start, const QDateTime& end,
                const QString& category = "growth") {
    testing::await(repo()->createTimeBlock(title, category, start, end, 2));
  }
  QQuickItem* grid() { return ui.find("dailyTimeGrid"); }
  QQuickItem* scroll() { return ui.find("dailyGridScroll")->property("contentItem").value<QQuickItem*>(); }
  int startSlot() { return state->visibleStartSlot(); }
  // A point of the slot's row in window coordinates (`dy` pixels into the row).
  QPointF slot(int s, double dy = 6) {
    return ui.toWindow(grid(), QPointF(grid()->width() / 2, (s - startSlot()) * 13 + dy));
  }
  bool gridAtRest() { return !scroll()->property("moving").toBool(); }
  // Scrolls with the wheel, a notch at a time, until the slot's row is in the upper part of the window; true
  // when the grid has come to rest with the row in its view. A notch's flick carries the grid on after the
  // notch (a second notch while it runs, much further), so a row's place holds only once the grid rests.
  bool scrollTo(int s) {
    for (int i = 0; i < 40 && slot(s).y() > 400; ++i) {
      ui.wheelNotch(QPointF(200, 500), -120);
      if (!ui.waitFor([&] { return gridAtRest(); })) return false;
    }
    return slot(s).y() >= ui.toWindow(ui.find("dailyGridScroll"), QPointF(0, 0)).y() && slot(s).y() <= 400;
  }
  // Where the grid stood, for the message of a tap that opened nothing.
  std::string gridState(int s) {
    return QStringLiteral("grid at rest: %1, contentY %2, first slot %3, row %4 at window y %5, dialog open: %6")
        .arg(gridAtRest())
        .arg(scroll()->property("contentY").toDouble())
        .arg(startSlot())
        .arg(s)
        .arg(slot(s).y())
        .arg(state->dialogOpen())
        .toStdString();
  }
  QString blockId(const QString& title) {
    return ui.file().text("SELECT id FROM local_time_blocks WHERE title = ? AND status != 'deleted' LIMIT 1", {title});
  }
  QQuickItem* segment(const QString& title) {
    return ui.find(
        QStringLiteral("block-%1@%2-%3-%4").arg(blockId(title)).arg(day.year()).arg(day.month()).arg(day.day()));
  }
  // The middle of a block's top or bottom resize handle, in window coordinates.
  QPointF edge(const QString& title, testing::BlockEdge which) { return testing::blockEdge(ui, segment(title), which); }
  // "start-end category priority" of the live blocks with this title, by start, as local wall-clock times.
  QStringList rows(const QString& title) {
    QStringList out;
    for (const QStringList& r :
         ui.file().rows("SELECT start_at_ms, end_at_ms, category, priority FROM local_time_blocks WHERE title = ? AND "
                        "status != 'deleted' ORDER BY start_at_ms",
                        {title}))
      out.append(QDateTime::fromMSecsSinceEpoch(r[0].toLongLong()).toString("MM-dd HH:mm") + "-" +
                 QDateTime::fromMSecsSinceEpoch(r[1].toLongLong()).toString("HH:mm") + " " + r[2] + " " + r[3]);
    return out;
  }
  QString row(int startHour, int startMinute, int endHour, int endMinute, const char* category = "growth",
              int priority = 2) {
    return at(day, startHour, startMinute).toString("MM-dd HH:mm") + "-" + QTime(endHour, endMinute).toString("HH:mm") +
           " " + category + " " + QString::number(priority);
  }
  // The live managed sleep blocks of the night ending on `d`, as local "MM-dd HH:mm-HH:mm".
  QStringList night(QDate d) {
    QStringList out;
    for (const QStringList& r : ui.file().rows(
             "SELECT start_at_ms, end_at_ms FROM local_time_blocks WHERE category = '_managed_sleep_' AND status != "
             "'deleted' AND start_at_ms >= ? AND start_at_ms < ? ORDER BY start_at_ms",
             {d.addDays(-1).startOfDay().toMSecsSinceEpoch(), d.addDays(1).startOfDay().toMSecsSinceEpoch()}))
      out.append(QDateTime::fromMSecsSinceEpoch(r[0].toLongLong()).toString("MM-dd HH:mm") + "-" +
                 QDateTime::fromMSecsSinceEpoch(r[1].toLongLong()).toString("HH:mm"));
    return out;
  }
  qint64 hundredthsSlept(QDate d) {
    return ui.file().integer("SELECT CAST(ROUND(hours * 100) AS INTEGER) FROM local_sleep WHERE date LIKE ?",
                             {weekKey(d) + "%"});
  }
  qint64 liveBlocks() {
    return ui.file().integer(
        "SELECT COUNT(*) FROM local_time_blocks WHERE status != 'deleted' AND category != '_managed_sleep_'");
  }
  bool dialogClosed() {
    return ui.waitFor([&] { return !state->dialogOpen(); }) && ui.waitFor([&] { return state->pendingWrites() == 0; });
  }
  bool idle() {
    const bool done = ui.waitFor([&] { return state->pendingWrites() == 0; });
    ui.settle();
    ui.runFor(30);
    return done;
  }
  MessageBarState& bar() { return *ui.container().read(messageBarProvider); }

  QDate day;
  UiHarness ui;
  DailyPageState* state = nullptr;
};

class DailyGridWritesUiTest : public ::testing::TestWithParam<QDate> {};

INSTANTIATE_TEST_SUITE_P(ClockChangeDays, DailyGridWritesUiTest,
                         ::testing::Values(QDate(2026, 3, 29), QDate(2026, 10, 25)),
                         [](const auto& info) { return info.param.month() == 3 ? "Spring" : "Autumn"; });

TEST_P(DailyGridWritesUiTest, ATapOnARowOfTheScrolledGridTypedAndSavedIsOneBlock) {
  DayUi d(GetParam());
  ASSERT_TRUE(d.open());
  ASSERT_TRUE(d.scrollTo(60));
  ASSERT_GT(d.scroll()->property("contentY").toDouble(), 0) << "the grid scrolled";
  d.ui.click(d.grid(), d.grid()->mapFromScene(d.slot(60)));
  ASSERT_TRUE(d.ui.waitFor([&] { return d.ui.find("blockTitleField") != nullptr; })) << d.gridState(60);
  EXPECT_EQ(d.ui.find("blockStartBox")->property("currentText").toString(), "15:00");
  // One slot long, among the plain duration choices, the Duration under the Start.
  QQuickItem* duration = d.ui.find("blockDurationBox");
  ASSERT_TRUE(duration);
  EXPECT_EQ(duration->property("currentText").toString(), "15m");
  EXPECT_EQ(duration->property("count").toInt(), int(timeBlockDurationOptions().size()));
  EXPECT_GT(d.ui.toWindow(duration).y(), d.ui.toWindow(d.ui.find("blockStartBox")).y()) << "Duration under Start";
  d.ui.typeText("Review");
  d.ui.click(d.ui.find("blockSaveButton"));
  ASSERT_TRUE(d.dialogClosed());
  ASSERT_TRUE(d.ui.waitFor([&] { return d.liveBlocks() == 1; }));
  EXPECT_EQ(d.rows("Review"), QStringList{d.row(15, 0, 15, 15, "impact_direct", 1)});
}

// The create dialog's heading names the tapped slot, then the start chosen in its Start drop-down.
TEST_P(DailyGridWritesUiTest, TheCreateHeadingFollowsTheChosenStart) {
  DayUi d(GetParam());
  ASSERT_TRUE(d.open());
  ASSERT_TRUE(d.scrollTo(60));
  d.ui.click(d.grid(), d.grid()->mapFromScene(d.slot(60)));
  ASSERT_TRUE(d.ui.waitFor([&] { return d.ui.find("blockStartBox") != nullptr; })) << d.gridState(60);
  QQuickItem* heading = d.ui.find("blockEditorHeading");
  ASSERT_TRUE(heading);
  EXPECT_TRUE(heading->property("text").toString().endsWith(" · 15:00"))
      << heading->property("text").toString().toStdString();
  QQuickItem* start = d.ui.find("blockStartBox");
  d.ui.click(start);
  ASSERT_TRUE(d.ui.waitFor([&] { return start->property("popup").value<QObject*>()->property("opened").toBool(); }));
  d.ui.key(Qt::Key_Down);
  d.ui.key(Qt::Key_Down);
  d.ui.key(Qt::Key_Return);
  ASSERT_TRUE(d.ui.waitFor([&] { return start->property("currentText").toString() == "15:30"; }))
      << start->property("currentText").toString().toStdString();
  EXPECT_TRUE(heading->property("text").toString().endsWith(" · 15:30"))
      << heading->property("text").toString().toStdString();
  ASSERT_TRUE(d.ui.waitFor([&] { return !start->property("popup").value<QObject*>()->property("visible").toBool(); }));
  d.ui.click(d.ui.find("blockCancelButton"));
  ASSERT_TRUE(d.dialogClosed()) << "dialog open: " << d.state->dialogOpen();
  EXPECT_EQ(d.liveBlocks(), 0);
}

// An empty row answers a tap, with the mouse or a finger. A press that goes past the drag distance is no tap,
// whether the grid is at rest or still flicking from the wheel: it offers no block. A finger's drag scrolls
// the grid; the mouse scrolls it with the wheel and the scroll bar, and its drag leaves the grid in place.
TEST_P(DailyGridWritesUiTest, APressDraggedOffItsRowOffersNoBlockAndAFingerScrollsTheGrid) {
  struct Case {
    const char* name;
    bool touch;
    bool flicking;                 // the press comes while the wheel's flick still runs
    QPointF by;                    // where the pointer goes from the press, in 8 steps
    bool dialog;                   // the release opens the create dialog
    std::optional<int> scrolled;   // the sign of the change of the grid's contentY from the press to rest
  };
  const double drag = QGuiApplication::styleHints()->startDragDistance();
  const QPointF down(0, 25 * 13);
  for (const Case& c : {Case{"mouse down 25 rows", false, false, down, false, 0},
                        Case{"mouse up 20 rows", false, false, QPointF(0, -20 * 13), false, 0},
                        Case{"mouse down 25 rows while flicking", false, true, down, false, std::nullopt},
                        Case{"mouse sideways", false, false, QPointF(4 * drag, 0), false, 0},
                        Case{"mouse within the drag distance", false, false, QPointF(drag / 2, drag / 2), true, 0},
                        Case{"finger down 25 rows", true, false, down, false, -1},
                        Case{"finger up 20 rows", true, false, QPointF(0, -20 * 13), false, 1},
                        Case{"finger down 25 rows while flicking", true, true, down, false, std::nullopt},
                        Case{"finger within the drag distance", true, false, QPointF(drag / 2, drag / 2), true, 0}}) {
    DayUi d(GetParam());
    ASSERT_TRUE(d.open());
    ASSERT_TRUE(d.scrollTo(40)) << c.name;
    const QPointF from = d.slot(40);
    if (c.flicking) {
      d.ui.wheelNotch(QPointF(200, 500), -120, 0);
      ASSERT_FALSE(d.gridAtRest()) << c.name;
    }
    const double contentY = d.scroll()->property("contentY").toDouble();
    c.touch ? d.ui.touchPress(from) : d.ui.press(from);
    for (int i = 1; i <= 8; ++i) {
      c.touch ? d.ui.touchMove(from + c.by * (i / 8.0)) : d.ui.move(from + c.by * (i / 8.0));
      EXPECT_FALSE(d.ui.find("createPreview")) << c.name << ": the day grid draws no sizing preview";
    }
    c.touch ? d.ui.touchRelease(from + c.by) : d.ui.release(from + c.by);
    ASSERT_TRUE(d.ui.waitFor([&] { return d.gridAtRest(); })) << c.name;
    if (c.scrolled) {
      const double moved = d.scroll()->property("contentY").toDouble() - contentY;
      EXPECT_EQ((moved > 0) - (moved < 0), *c.scrolled) << c.name << ": contentY moved by " << moved;
    }
    if (c.dialog) {
      ASSERT_TRUE(d.ui.waitFor([&] { return d.ui.find("blockDurationBox") != nullptr; })) << c.name;
      EXPECT_EQ(d.ui.find("blockStartBox")->property("currentText").toString(), "10:00") << c.name;
      d.ui.key(Qt::Key_Escape);
      ASSERT_TRUE(d.dialogClosed()) << c.name;
    } else {
      // A tap opens the dialog's state at the release itself; the dialog follows on the event loop.
      d.ui.settle();
      EXPECT_FALSE(d.state->dialogOpen()) << c.name;
      EXPECT_FALSE(d.ui.find("blockDurationBox")) << c.name;
    }
    EXPECT_EQ(d.liveBlocks(), 0) << c.name;
  }
}

TEST_P(DailyGridWritesUiTest, AnEditMovedToTheDayBeforeDerivesBothNights) {
  DayUi d(GetParam());
  d.addBlock("Run", at(d.day, 7), at(d.day, 8));
  testing::await(d.repo()->setSleepHoursForDay(d.day, 7));
  testing::await(d.repo()->setSleepHoursForDay(d.day.addDays(-1), 7));
  ASSERT_TRUE(d.open());
  ASSERT_TRUE(d.scrollTo(28));
  testing::LogCapture log;
  d.ui.click(d.segment("Run"));
  ASSERT_TRUE(d.ui.waitFor([&] { return d.ui.find("blockDateField") != nullptr; }));
  EXPECT_EQ(d.ui.find("blockSaveButton")->property("text").toString(), "Update");
  EXPECT_EQ(d.ui.find("blockDateText")->property("text").toString(), weekKey(d.day));
  // The day is a Sunday: the month calendar opens on it and the Saturday before is picked.
  const QDate saturday = d.day.addDays(-1);
  d.ui.click(d.ui.find("blockDateField"));
  const QString saturdayCell =
      QStringLiteral("datePickerDay_%1-%2-%3").arg(saturday.year()).arg(saturday.month()).arg(saturday.day());
  ASSERT_TRUE(d.ui.waitFor([&] { return d.ui.find(saturdayCell) != nullptr; }));
  d.ui.click(d.ui.find(saturdayCell));
  ASSERT_TRUE(d.ui.waitFor([&] { return d.ui.find("datePickerGrid") == nullptr; }));
  EXPECT_EQ(d.ui.find("blockDateText")->property("text").toString(), weekKey(saturday));
  EXPECT_TRUE(d.state->dialogOpen()) << "picking a day leaves the block's dialog open";
  d.ui.click(d.ui.find("blockSaveButton"));
  ASSERT_TRUE(d.dialogClosed());
  ASSERT_TRUE(d.ui.waitFor([&] { return !d.night(saturday).isEmpty() && !d.night(d.day).isEmpty(); }));
  EXPECT_EQ(d.rows("Run"), QStringList{at(saturday, 7).toString("MM-dd HH:mm") + "-08:00 growth 2"});
  QStringList derived;
  for (const QString& line : log.linesStartingWith("[DEBUG_SLEEP] Daily: _autoSyncSleepFromFirstBlock: "))
    derived.append(line.section("date=", 1).section(',', 0, 0));
  EXPECT_EQ(derived, QStringList({weekKey(saturday), weekKey(d.day)}));
  // Saturday wakes at the block, 07:00; Sunday has no ordinary block left and wakes at 07:00 as well.
  EXPECT_EQ(d.night(saturday).last(), at(saturday, 0).toString("MM-dd HH:mm") + "-07:00");
}

TEST_P(DailyGridWritesUiTest, DragsMoveOrCopyWithTheCopyKeyReadAtPressOrDrop) {
  struct Case {
    const char* name;
    Qt::KeyboardModifiers atPress, atDrop;
    int slot;
    QStringList rows;  // the rows titled "Run" afterwards
  };
  for (const Case& c : {Case{"move", {}, {}, 40, {"10:00-11:00"}},
                        Case{"Alt at the press only", Qt::AltModifier, {}, 40, {"07:00-08:00", "10:00-11:00"}},
                        Case{"Alt at the drop only", {}, Qt::AltModifier, 40, {"07:00-08:00", "10:00-11:00"}},
                        Case{"its own slot", {}, {}, 28, {"07:00-08:00"}}}) {
    DayUi d(GetParam());
    d.addBlock("Run", at(d.day, 7), at(d.day, 8));
    ASSERT_TRUE(d.open());
    ASSERT_TRUE(d.scrollTo(28));
    QQuickItem* block = d.segment("Run");
    ASSERT_TRUE(block);
    const QPointF from = d.ui.toWindow(block);  // the middle: above and below are the resize handles
    d.ui.press(from, c.atPress);
    d.ui.move(from + QPointF(0, 10), c.atPress);
    d.ui.move(d.slot(c.slot, 2), c.atPress);
    EXPECT_TRUE(d.state->draggingBlock()) << c.name;
    ASSERT_TRUE(d.ui.find("dragImage")) << c.name;
    EXPECT_DOUBLE_EQ(d.ui.find("dragImage")->width(), d.grid()->width() - 30) << c.name;
    EXPECT_TRUE(d.ui.find("dropTarget")) << c.name;
    d.ui.release(d.slot(c.slot, 2), c.atDrop);
    EXPECT_FALSE(d.state->draggingBlock()) << c.name;
    ASSERT_TRUE(d.idle()) << c.name;
    QStringList expected;
    for (const QString& r : c.rows) expected.append(at(d.day, 0).toString("MM-dd ") + r + " growth 2");
    ASSERT_TRUE(d.ui.waitFor([&] { return d.rows("Run") == expected; }))
        << c.name << d.rows("Run").join(", ").toStdString();
  }
}

// While a block is dragged the window shows the grid as before the drag (the test scene is drawn by Qt Quick's
// software renderer, as on a display without hardware OpenGL): the cells, the hour labels and the other
// blocks away from the pointer keep their pixels.
TEST_P(DailyGridWritesUiTest, ADraggedBlockLeavesTheGridDrawnAroundIt) {
  for (const bool dark : {false, true}) {
    UiHarnessOptions options;
    options.dark = dark;
    DayUi d(GetParam(), options);
    d.addBlock("Run", at(d.day, 7), at(d.day, 8));
    d.addBlock("Read", at(d.day, 12), at(d.day, 13));
    ASSERT_TRUE(d.open());
    ASSERT_TRUE(d.scrollTo(28));
    QQuickItem* block = d.segment("Run");
    ASSERT_TRUE(block);
    // Points of the grid away from the drag: empty cells below it, the hour labels' band, the other block.
    QList<QPoint> points;
    for (int s : {44, 46, 49}) {
      points << d.slot(s).toPoint() << QPoint(int(d.ui.toWindow(d.grid(), QPointF(8, 0)).x()), d.slot(s).toPoint().y());
    }
    points << d.ui.toWindow(d.segment("Read")).toPoint();
    const QImage before = d.ui.window()->grabWindow();
    const QPointF from = d.ui.toWindow(block);
    d.ui.press(from);
    d.ui.move(from + QPointF(0, 10));
    d.ui.move(d.slot(34, 2));
    ASSERT_TRUE(d.state->draggingBlock());
    d.ui.runFor(30);
    const QImage during = d.ui.window()->grabWindow();
    if (const QString dir = qEnvironmentVariable("TARVO_SCREENSHOT_DIR"); !dir.isEmpty())
      during.save(dir + QStringLiteral("/daily-grid-dragging-%1.png").arg(dark ? "dark" : "light"));
    for (const QPoint& p : points) {
      EXPECT_EQ(during.pixelColor(p).name(), before.pixelColor(p).name())
          << (dark ? "dark " : "light ") << p.x() << "," << p.y();
    }
    d.ui.release(d.slot(34, 2));
    ASSERT_TRUE(d.idle());
  }
}

TEST_P(DailyGridWritesUiTest, EdgesResizeByRoundedSlotsWithoutScrollingAndACancelWritesNothing) {
  struct Case {
    testing::BlockEdge edge;
    double dy;
    QString stored;
  };
  using testing::BlockEdge;
  for (const Case& c : {Case{BlockEdge::bottom, 83.2, "07:00-09:30"}, Case{BlockEdge::bottom, 84.5, "07:00-09:45"},
                        Case{BlockEdge::top, -83.2, "05:30-08:00"}, Case{BlockEdge::top, -84.5, "05:15-08:00"}}) {
    DayUi d(GetParam());
    d.addBlock("Run", at(d.day, 7), at(d.day, 8));
    ASSERT_TRUE(d.open());
    ASSERT_TRUE(d.scrollTo(28));
    ASSERT_TRUE(d.segment("Run"));
    const QPointF p = d.edge("Run", c.edge);
    const double contentY = d.scroll()->property("contentY").toDouble();
    d.ui.press(p);
    for (int i = 1; i <= 4; ++i) d.ui.move(p + QPointF(0, c.dy * i / 4));
    EXPECT_TRUE(d.state->resizing());
    d.ui.wheel(QPointF(200, 500), -240);
    EXPECT_EQ(d.scroll()->property("contentY").toDouble(), contentY) << "no scrolling during a resize";
    d.ui.release(p + QPointF(0, c.dy));
    ASSERT_TRUE(d.idle());
    EXPECT_EQ(d.rows("Run"), QStringList{at(d.day, 0).toString("MM-dd ") + c.stored + " growth 2"}) << c.dy;
  }
  // A resize cancelled before the release writes nothing and draws the block from its times again.
  DayUi d(GetParam());
  d.addBlock("Run", at(d.day, 7), at(d.day, 8));
  ASSERT_TRUE(d.open());
  ASSERT_TRUE(d.scrollTo(28));
  const QPointF p = d.edge("Run", testing::BlockEdge::bottom);
  d.ui.press(p);
  d.ui.move(p + QPointF(0, 20));
  d.ui.move(p + QPointF(0, 40));
  EXPECT_DOUBLE_EQ(d.segment("Run")->height(), 7 * 13);
  QMetaObject::invokeMethod(d.state, "cancelResize");
  d.ui.settle();
  EXPECT_DOUBLE_EQ(d.segment("Run")->height(), 4 * 13);
  d.ui.release(p + QPointF(0, 40));
  ASSERT_TRUE(d.idle());
  EXPECT_EQ(d.rows("Run"), QStringList{d.row(7, 0, 8, 0)});
}

TEST_P(DailyGridWritesUiTest, ShortAndLongBlocksOpenOnATapAtTheMiddleResizeAtTheEdgesAndDragFromTheMiddle) {
  // A new block is one slot (13 px): its handles take a third each and leave the middle to taps and drags;
  // an hour's block keeps its 10 px handles.
  struct Case {
    const char* name;
    QTime end;
    double handle;
    QString bottomResized, topResized, dropped;
  };
  for (const Case& c : {Case{"one slot", QTime(9, 15), 13.0 / 3, "09:00-09:45", "08:30-09:45", "11:00-12:15"},
                        Case{"one hour", QTime(10, 0), 10, "09:00-10:30", "08:30-10:30", "11:00-13:00"}}) {
    SCOPED_TRACE(c.name);
    DayUi d(GetParam());
    d.addBlock("Call", at(d.day, 9), at(d.day, c.end.hour(), c.end.minute()));
    ASSERT_TRUE(d.open());
    ASSERT_TRUE(d.scrollTo(32));
    QQuickItem* block = d.segment("Call");
    ASSERT_TRUE(block);
    EXPECT_DOUBLE_EQ(testing::blockHandle(block, testing::BlockEdge::top), c.handle);
    EXPECT_DOUBLE_EQ(testing::blockHandle(block, testing::BlockEdge::bottom), c.handle);

    d.ui.click(block);
    ASSERT_TRUE(d.ui.waitFor([&] { return d.ui.find("blockTitleField") != nullptr; })) << "a tap at the middle";
    EXPECT_EQ(d.ui.find("blockTitleField")->property("text").toString(), "Call");
    EXPECT_EQ(d.ui.find("blockSaveButton")->property("text").toString(), "Update");
    d.ui.key(Qt::Key_Escape);
    ASSERT_TRUE(d.dialogClosed());

    // Two slots down at the bottom edge, then two slots up at the top edge.
    const auto resize = [&](testing::BlockEdge which, double dy) {
      const QPointF p = d.edge("Call", which);
      d.ui.press(p);
      for (int i = 1; i <= 4; ++i) d.ui.move(p + QPointF(0, dy * i / 4));
      EXPECT_TRUE(d.state->resizing()) << (which == testing::BlockEdge::top ? "top" : "bottom");
      d.ui.release(p + QPointF(0, dy));
      ASSERT_TRUE(d.idle());
    };
    const QString prefix = at(d.day, 0).toString("MM-dd ");
    resize(testing::BlockEdge::bottom, 26);
    ASSERT_TRUE(d.ui.waitFor([&] { return d.rows("Call") == QStringList{prefix + c.bottomResized + " growth 2"}; }))
        << d.rows("Call").join(", ").toStdString();
    resize(testing::BlockEdge::top, -26);
    ASSERT_TRUE(d.ui.waitFor([&] { return d.rows("Call") == QStringList{prefix + c.topResized + " growth 2"}; }))
        << d.rows("Call").join(", ").toStdString();

    d.ui.drag(d.ui.toWindow(d.segment("Call")), d.slot(44, 2));
    ASSERT_TRUE(d.idle());
    ASSERT_TRUE(d.ui.waitFor([&] { return d.rows("Call") == QStringList{prefix + c.dropped + " growth 2"}; }))
        << d.rows("Call").join(", ").toStdString();
  }
}

// The grid's pointer layer over the blocks: a press on a handle resizes that edge, a press between the
// handles opens the block, and a press beside a handle (within the inset at the block's sides) is the cell's
// below. The pointer shows the resize cursor where a press would resize, the arrow elsewhere.
TEST_P(DailyGridWritesUiTest, APressOnABlockIsAResizeATapOrTheCellsBelowByWhereItFalls) {
  struct Case {
    const char* where;
    double x;  // from the block's left (negative: from its right)
    double y;  // from its top (negative: from its bottom)
    const char* resizes;  // "top", "bottom" or "" (no resize)
    const char* opens;    // a new block's start time, in the dialog's heading
    const char* title;    // the dialog's title field: the block's own, or empty for a new block
  };
  for (const Case& c : {Case{"on the top handle", 20, 5, "top", nullptr, nullptr},
                        Case{"on the bottom handle", -20, -5, "bottom", nullptr, nullptr},
                        Case{"between the handles", 20, 26, "", nullptr, "Call"},
                        Case{"beside the top handle", 3, 5, "", "09:00", ""},
                        Case{"beside the bottom handle", -3, -5, "", "09:45", ""}}) {
    SCOPED_TRACE(c.where);
    DayUi d(GetParam());
    d.addBlock("Call", at(d.day, 9), at(d.day, 10));
    ASSERT_TRUE(d.open());
    ASSERT_TRUE(d.scrollTo(32));
    QQuickItem* block = d.segment("Call");
    ASSERT_TRUE(block);
    ASSERT_DOUBLE_EQ(testing::blockHandle(block, testing::BlockEdge::top), 10);
    const QPointF p = d.ui.toWindow(
        block, QPointF(c.x < 0 ? block->width() + c.x : c.x, c.y < 0 ? block->height() + c.y : c.y));
    d.ui.move(p);
    QQuickItem* layer = d.ui.find("blockPointerLayer");
    ASSERT_TRUE(layer);
    EXPECT_EQ(layer->cursor().shape(), *c.resizes ? Qt::SizeVerCursor : Qt::ArrowCursor);
    d.ui.press(p);
    EXPECT_EQ(d.state->resizing(), *c.resizes != 0);
    if (*c.resizes) {
      QMetaObject::invokeMethod(d.state, "cancelResize");
      d.ui.release(p);
      ASSERT_TRUE(d.idle());
      EXPECT_EQ(d.rows("Call"), QStringList{d.row(9, 0, 10, 0)});
      continue;
    }
    d.ui.release(p);
    ASSERT_TRUE(d.ui.waitFor([&] { return d.ui.find("blockTitleField") != nullptr; }));
    EXPECT_EQ(d.ui.find("blockTitleField")->property("text").toString(), c.title);
    if (*c.title == 0) {
      const QString heading = d.ui.find("blockEditorHeading")->property("text").toString();
      EXPECT_TRUE(heading.endsWith(QStringLiteral(" · ") + c.opens)) << heading.toStdString();
    }
    d.ui.key(Qt::Key_Escape);
    ASSERT_TRUE(d.dialogClosed());
  }
}

TEST_P(DailyGridWritesUiTest, AManagedBlockOpensTheSleepDialogSave7Point5ThenDelete) {
  DayUi d(GetParam());
  d.addBlock("Stretch", at(d.day, 6, 30), at(d.day, 7, 30));
  d.addBlock("Sleep", at(d.day, 1), at(d.day, 6), "_managed_sleep_");
  testing::await(d.repo()->saveUserSettings(Json{{"visibleStartHour", 0}, {"visibleEndHour", 24}}));
  ASSERT_TRUE(d.open());
  ASSERT_TRUE(d.ui.waitFor([&] { return d.startSlot() == 0; }));
  d.ui.runFor(50);
  ASSERT_TRUE(d.scrollTo(8));
  d.ui.click(d.segment("Sleep"));
  ASSERT_TRUE(d.ui.waitFor([&] { return d.ui.find("sleepHoursSlider") != nullptr; }));
  EXPECT_EQ(d.ui.find("sleepHoursValue")->property("text").toString(), "7h");
  d.ui.find("sleepHoursSlider")->forceActiveFocus();
  d.ui.key(Qt::Key_Right);
  d.ui.key(Qt::Key_Right);
  ASSERT_EQ(d.ui.find("sleepHoursValue")->property("text").toString(), "7.5h");
  d.ui.click(d.ui.find("sleepSaveButton"));
  ASSERT_TRUE(d.dialogClosed());
  const QDate before = d.day.addDays(-1);
  ASSERT_TRUE(d.ui.waitFor([&] {
    return d.night(d.day) == QStringList({at(before, 23).toString("MM-dd HH:mm") + "-00:00",
                                          at(d.day, 0).toString("MM-dd HH:mm") + "-06:30"});
  })) << d.night(d.day).join(", ").toStdString();
  EXPECT_EQ(d.hundredthsSlept(d.day), 750);
  ASSERT_TRUE(d.ui.waitFor([&] { return d.ui.find("sleepChipText")->property("text") == "7.5h"; }));

  // The chip opens the same dialog; Delete clears the night and stores 0.
  d.ui.runFor(300);
  d.ui.click(d.ui.find("sleepChipArea"));
  ASSERT_TRUE(d.ui.waitFor([&] { return d.ui.find("sleepDeleteButton") != nullptr; }));
  d.ui.click(d.ui.find("sleepDeleteButton"));
  ASSERT_TRUE(d.dialogClosed());
  ASSERT_TRUE(d.ui.waitFor([&] { return d.night(d.day).isEmpty(); }));
  ASSERT_TRUE(d.ui.waitFor([&] { return d.ui.find("sleepChipText")->property("text") == "0h"; }));
  EXPECT_EQ(d.hundredthsSlept(d.day), 0);
}

TEST_P(DailyGridWritesUiTest, TheBedtimePickerRewritesTheNight) {
  DayUi d(GetParam());
  testing::await(d.repo()->saveWeeklyTemplateFields(mondayOf(d.day),
                                                    Json{{"day_7_bedtime", "23:00"}, {"day_7_waketime", "07:00"}}));
  ASSERT_TRUE(d.open());
  QQuickItem* button = d.ui.find("bedtimeButton");
  ASSERT_TRUE(button);
  d.ui.click(button);
  ASSERT_TRUE(d.ui.waitFor([&] { return d.ui.find("timePickerHours") != nullptr; }));
  QQuickItem* hours = d.ui.find("timePickerHours");
  EXPECT_EQ(hours->property("currentIndex").toInt(), 23);
  // The hours wheel dragged down by one row: 22.
  const QPointF mid = d.ui.toWindow(hours);
  d.ui.press(mid);
  for (int i = 1; i <= 8; ++i) d.ui.move(mid + QPointF(0, 4 * i));
  d.ui.release(mid + QPointF(0, 32));
  ASSERT_TRUE(d.ui.waitFor(
      [&] { return hours->property("currentIndex").toInt() != 23 && !hours->property("moving").toBool(); }));
  const int picked = hours->property("currentIndex").toInt();
  d.ui.click(d.ui.find("timePickerOk"));
  ASSERT_TRUE(d.dialogClosed());
  const QDate before = d.day.addDays(-1);
  ASSERT_TRUE(d.ui.waitFor([&] { return !d.night(d.day).isEmpty(); }));
  EXPECT_EQ(d.night(d.day).first(), at(before, picked).toString("MM-dd HH:mm") + "-00:00");
  // A picked time stores the night's elapsed length (an hour off on a clock-change night).
  EXPECT_EQ(d.hundredthsSlept(d.day), at(before, picked).secsTo(at(d.day, 7)) / 36);
}

TEST_P(DailyGridWritesUiTest, ADemoAccountAndASignedOutUserWriteNothing) {
  for (const bool demo : {true, false}) {
    UiHarnessOptions options;
    if (demo)
      options.claims = Json{{"demoReadOnly", true}};
    else
      options.uid.reset();
    DayUi d(GetParam(), options);
    d.addBlock("Run", at(d.day, 7), at(d.day, 8));
    ASSERT_TRUE(d.open());
    ASSERT_TRUE(d.scrollTo(28));
    const QStringList before = d.rows("Run");
    d.ui.drag(d.ui.toWindow(d.segment("Run")), d.slot(40, 2));
    ASSERT_TRUE(d.ui.waitFor([&] { return d.bar().showing(); }));
    if (demo)
      EXPECT_TRUE(d.bar().persistent());
    else
      EXPECT_EQ(d.bar().current()->text, "Login expired. Cannot save. Please log in again.");
    ASSERT_TRUE(d.idle());
    EXPECT_EQ(d.rows("Run"), before);
    EXPECT_EQ(d.liveBlocks(), 1);
  }
}

TEST_P(DailyGridWritesUiTest, AFailingWriteShowsTheSaveFailedMessage) {
  auto fake = std::make_shared<testing::FakePlannerRepository>();
  UiHarnessOptions options;
  options.overrides.push_back(
      plannerRepositoryProvider.overrideWithValue(std::shared_ptr<PlannerRepositoryInterface>(fake)));
  DayUi d(GetParam(), options);
  PlannerTimeBlock run;
  run.id = "run";
  run.title = "Run";
  run.category = "growth";
  run.priority = 2;
  run.status = "planned";
  run.startAt = at(d.day, 7);
  run.endAt = at(d.day, 8);
  fake->putBlock(run);
  ASSERT_TRUE(d.open());
  ASSERT_TRUE(d.scrollTo(28));
  fake->failNext("updateTimeBlock", std::make_exception_ptr(std::runtime_error("disk full")));
  QQuickItem* block =
      d.ui.find(QStringLiteral("block-run@%1-%2-%3").arg(d.day.year()).arg(d.day.month()).arg(d.day.day()));
  ASSERT_TRUE(block);
  d.ui.drag(d.ui.toWindow(block), d.slot(40, 2));
  ASSERT_TRUE(d.ui.waitFor([&] { return d.bar().showing(); }));
  EXPECT_EQ(d.bar().current()->text, "Save failed. Please try again.");
  EXPECT_EQ(d.bar().current()->durationMs, 6000);
  EXPECT_EQ(fake->storedBlocks().first().startAt, at(d.day, 7));
}

TEST_P(DailyGridWritesUiTest, TwoQuickDropsLeaveOneNight) {
  DayUi d(GetParam());
  d.addBlock("Run", at(d.day, 8), at(d.day, 9));
  testing::await(d.repo()->setSleepHoursForDay(d.day, 7));
  ASSERT_TRUE(d.open());
  ASSERT_TRUE(d.scrollTo(32));
  d.ui.drag(d.ui.toWindow(d.segment("Run")), d.slot(36, 2));
  // The second drop follows before the first write has ended.
  ASSERT_TRUE(d.ui.waitFor([&] { return d.segment("Run") && d.rows("Run").value(0).contains(" 09:00"); }));
  d.ui.drag(d.ui.toWindow(d.segment("Run")), d.slot(40, 2));
  ASSERT_TRUE(d.idle());
  ASSERT_TRUE(d.ui.waitFor([&] { return d.rows("Run") == QStringList{d.row(10, 0, 11, 0)}; }));
  EXPECT_EQ(d.night(d.day), QStringList{at(d.day, 3).toString("MM-dd HH:mm") + "-10:00"});
}

// Pictures of the grid while editing (run under Xvfb with QT_QPA_PLATFORM=xcb and TARVO_SCREENSHOT_DIR set):
// each dialog open, a drag image over the drop targets and a resize preview, in every look.
TEST(DailyGridWritesScreenshots, DialogsDragAndResizeInEveryLook) {
  if (qEnvironmentVariable("TARVO_SCREENSHOT_DIR").isEmpty()) GTEST_SKIP() << "TARVO_SCREENSHOT_DIR is not set";
  const QDate day(2026, 3, 29);
  auto seed = [&](UiHarness& ui) {
    auto repo = ui.repository();
    const double nights[] = {6.5, 7, 8.25, 5.5, 7.75, 9, 7.5};
    for (int i = 0; i < 7; ++i) testing::await(repo->setSleepHoursForDay(day.addDays(i - 6), nights[i]));
    testing::await(repo->setSleepHoursForDay(day.addDays(1), 8));
    const auto block = [&](const char* title, const char* category, QTime from, QTime to) {
      testing::await(repo->createTimeBlock(title, category, localDateTime(day, from), localDateTime(day, to), 1));
    };
    block("Plan next week", "impact_direct", QTime(7, 0), QTime(8, 30));
    block("주간 리뷰 끝내기", "growth", QTime(8, 0), QTime(10, 0));
    block("Call mom", "relationship", QTime(9, 0), QTime(9, 45));
    block("Lunch", "life", QTime(12, 0), QTime(13, 0));
    block("Water plants", "life", QTime(11, 0), QTime(11, 15));  // one slot: a tap in its middle opens it
    QQuickItem* page = ui.loadPage("DailyPage", {{"date", QVariant(day.startOfDay())}});
    ASSERT_TRUE(page);
    auto* st = page->findChild<DailyPageState*>();
    ASSERT_TRUE(ui.waitFor([&] { return st->loaded() && st->dayBlockCount() == 5; }));
    ui.runFor(200);
  };
  auto state = [](UiHarness& ui) { return ui.page()->findChild<DailyPageState*>(); };
  auto segment = [&](UiHarness& ui, const char* title) {
    const QString id =
        ui.file().text("SELECT id FROM local_time_blocks WHERE title = ? AND status != 'deleted' LIMIT 1", {title});
    return ui.find(QStringLiteral("block-%1@2026-3-29").arg(id));
  };
  auto gridPoint = [&](UiHarness& ui, int slot) {
    QQuickItem* grid = ui.find("dailyTimeGrid");
    return ui.toWindow(grid, QPointF(grid->width() / 2, (slot - state(ui)->visibleStartSlot()) * 13 + 6));
  };
  UiHarnessOptions base{.now = QDateTime(day, QTime(9, 20))};
  testing::shootEveryLook("daily-edit-dialog", base, [&](UiHarness& ui) {
    seed(ui);
    ui.click(segment(ui, "Call mom"));
    ui.waitFor([&] { return ui.find("blockDateField") != nullptr; });
    ui.runFor(400);
  });
  testing::shootEveryLook("daily-edit-date-picker", base, [&](UiHarness& ui) {
    seed(ui);
    ui.click(segment(ui, "Call mom"));
    ui.waitFor([&] { return ui.find("blockDateField") != nullptr; });
    ui.runFor(400);
    ui.click(ui.find("blockDateField"));
    ui.waitFor([&] { return ui.find("datePickerGrid") != nullptr; });
    ui.runFor(400);
  });
  testing::shootEveryLook("daily-create-dialog", base, [&](UiHarness& ui) {
    seed(ui);
    // 10:00 is free (11:00 holds "Water plants"): the tap offers a new block.
    ui.click(ui.find("dailyTimeGrid"), ui.find("dailyTimeGrid")->mapFromScene(gridPoint(ui, 40)));
    EXPECT_TRUE(ui.waitFor([&] { return state(ui)->dialogOpen(); }));
    ui.typeText("Write");
    ui.runFor(400);
  });
  testing::shootEveryLook("daily-sleep-dialog", base, [&](UiHarness& ui) {
    seed(ui);
    ui.click(ui.find("sleepChipArea"));
    ui.waitFor([&] { return ui.find("sleepHoursSlider") != nullptr; });
    ui.runFor(400);
  });
  testing::shootEveryLook("daily-time-picker", base, [&](UiHarness& ui) {
    seed(ui);
    // On a narrow window the monitor lies below the grid: scroll it into sight first.
    QQuickItem* button = ui.find("bedtimeButton");
    for (QQuickItem* p = button->parentItem(); p; p = p->parentItem()) {
      if (!p->inherits("QQuickFlickable")) continue;
      const qreal y = button->mapToItem(p->property("contentItem").value<QQuickItem*>(), QPointF(0, 0)).y();
      p->setProperty("contentY", std::max<qreal>(0, y - 200));
      break;
    }
    ui.runFor(100);
    ui.click(button);
    ui.waitFor([&] { return ui.find("timePickerHours") != nullptr; });
    ui.runFor(400);
  });
  testing::shootEveryLook("daily-drag", base, [&](UiHarness& ui) {
    seed(ui);
    QQuickItem* lunch = segment(ui, "Lunch");
    const QPointF from = ui.toWindow(lunch);
    ui.press(from);
    ui.move(from + QPointF(0, 10));
    ui.move(from + QPointF(10, 40));
    ui.runFor(100);
  });
  testing::shootEveryLook("daily-resize", base, [&](UiHarness& ui) {
    seed(ui);
    const QPointF p = testing::blockEdge(ui, segment(ui, "Lunch"), testing::BlockEdge::bottom);
    ui.press(p);
    ui.move(p + QPointF(0, 20));
    ui.move(p + QPointF(0, 40));
    ui.runFor(100);
  });
}

}  // namespace
}  // namespace tarvo
