// The weekly page on the real QML scene over the local store on a temporary file: mouse and key input,
// then the stored rows.

#include "core/composition/planner_repository_provider.h"
#include "core/session/auth_providers.h"
#include "core/widgets/message_bar.h"
#include "data/local/connection/app_database.h"
#include "data/repositories/local_planner_repository.h"
#include "data/repositories/local_store_providers.h"
#include "data/services/sync_apply.h"
#include "data/utils/iso8601.h"
#include "features/weekly/presentation/weekly_page_state.h"
#include "platform/run_detached.h"
#include "support/async.h"
#include "support/block_edges.h"
#include "support/field_caption.h"
#include "support/presented_frame.h"
#include "support/qt_printers.h"
#include "support/ui_harness.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtMath>

namespace tarvo {
namespace {

using testing::UiHarness;
using testing::UiHarnessOptions;

// Wednesday of the week of Berlin's spring clock change (Sunday 29 March 2026).
const QDateTime kWednesday(QDate(2026, 3, 25), QTime(9, 0));

struct WeeklyUi {
  explicit WeeklyUi(QSize size = {1280, 900}, QDateTime now = kWednesday)
      : ui(UiHarnessOptions{.now = now, .windowSize = size}) {}
  explicit WeeklyUi(UiHarnessOptions options) : ui(std::move(options)) {}
  WeeklyPageState* page() { return qobject_cast<WeeklyPageState*>(state()); }
  // The stored managed sleep blocks of the night ending on the day, as "start-end" in ms.
  QString managedNight(const QDate& day) {
    QStringList out;
    for (const QStringList& r : ui.file().rows(
             QStringLiteral("SELECT start_at_ms, end_at_ms FROM local_time_blocks WHERE category = '_managed_sleep_' "
                            "AND status != 'deleted' AND start_at_ms >= ? AND start_at_ms < ? ORDER BY start_at_ms"),
             {day.addDays(-1).startOfDay().toMSecsSinceEpoch(), day.addDays(1).startOfDay().toMSecsSinceEpoch()}))
      out.append(r.join(QLatin1Char('-')));
    return out.join(QLatin1Char(' '));
  }
  qint64 hundredthsSlept() {
    return ui.file().integer(
        QStringLiteral("SELECT CAST(ROUND(hours * 100) AS INTEGER) FROM local_sleep WHERE date LIKE '2026-03-24%'"));
  }
  static QString night(const QList<std::pair<QDateTime, QDateTime>>& blocks) {
    QStringList out;
    for (const auto& [start, end] : blocks)
      out.append(QString::number(start.toMSecsSinceEpoch()) + QLatin1Char('-') +
                 QString::number(end.toMSecsSinceEpoch()));
    return out.join(QLatin1Char(' '));
  }
  QQuickItem* open(const QVariantMap& params = {{"from", "none"}}) {
    QQuickItem* page = ui.loadPage(QStringLiteral("WeeklyPage"), params);
    ui.waitFor([&] { return page && !state()->property("loading").toBool(); });
    ui.settle();
    ui.runFor(50);  // a frame: the layouts have placed the columns
    // Every write of a week's template leaves a line in a log table of the file (the schema exists now), with
    // the wall-clock millisecond it was made at.
    if (!logged_) {
      logged_ = true;
      ui.file().exec(QStringLiteral(
          "CREATE TABLE write_log (week_key TEXT, at_ms INTEGER);"
          "CREATE TRIGGER log_insert AFTER INSERT ON local_weekly_templates BEGIN INSERT INTO write_log VALUES "
          "(new.week_key, CAST(round((julianday('now') - 2440587.5) * 86400000.0) AS INTEGER)); END;"
          "CREATE TRIGGER log_update AFTER UPDATE ON local_weekly_templates BEGIN INSERT INTO write_log VALUES "
          "(new.week_key, CAST(round((julianday('now') - 2440587.5) * 86400000.0) AS INTEGER)); END;"));
    }
    return page;
  }
  QObject* state() { return ui.page()->property("pageState").value<QObject*>(); }
  qint64 writes() { return ui.file().integer(QStringLiteral("SELECT COUNT(*) FROM write_log")); }
  // When the first write was made, in milliseconds since the epoch.
  qint64 firstWriteAtMs() { return ui.file().integer(QStringLiteral("SELECT MIN(at_ms) FROM write_log")); }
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
  // The grid and its geometry in window coordinates.
  QQuickItem* grid() { return ui.find(QStringLiteral("timeGrid")); }
  QObject* gridModel() { return state()->property("grid").value<QObject*>(); }
  double columnWidth() { return gridModel()->property("columnWidth").toDouble(); }
  int startSlot() { return gridModel()->property("startSlot").toInt(); }
  QPointF cell(int column, int slot, double dy = 5) {
    return ui.toWindow(grid(), QPointF((column + 0.5) * columnWidth(), (slot - startSlot()) * 11 + dy));
  }
  // Scrolls with the wheel until the slot's row is in the upper part of the window.
  void scrollTo(int slot) {
    for (int i = 0; i < 40 && cell(0, slot).y() > 300; ++i) ui.wheel(QPointF(640, 500), -120);
  }
  void addBlock(const QString& title, const QDateTime& start, const QDateTime& end,
                const QString& category = "growth") {
    testing::await(ui.repository()->createTimeBlock(title, category, start, end, 2));
  }
  QString blockId(const QString& title) {
    return ui.file().text(QStringLiteral("SELECT id FROM local_time_blocks WHERE title = ?"), {title});
  }
  // The segment item of a block on a day ("block-<id>@2026-3-24").
  QQuickItem* segment(const QString& title, const QDate& day) {
    return ui.find(
        QStringLiteral("block-%1@%2-%3-%4").arg(blockId(title)).arg(day.year()).arg(day.month()).arg(day.day()));
  }
  // Closes what is left of a block dialog and waits until the page takes gestures again.
  bool closeDialog() {
    return ui.waitFor([&] { return !state()->property("dialogOpen").toBool(); });
  }
  qint64 blockCount() {
    return ui.file().integer(
        QStringLiteral("SELECT COUNT(*) FROM local_time_blocks WHERE status != 'deleted' AND "
                       "category != '_managed_sleep_'"));
  }
  qint64 startMs(const QString& title) {
    return ui.file().integer(QStringLiteral("SELECT start_at_ms FROM local_time_blocks WHERE title = ?"), {title});
  }
  // The stored start, end, category and priority of the block with this title.
  QString blockRow(const QString& title) {
    return ui.file()
        .rows(QStringLiteral("SELECT start_at_ms, end_at_ms, category, priority FROM local_time_blocks WHERE title = ? "
                             "AND status != 'deleted'"),
              {title})
        .value(0)
        .join(QLatin1Char(' '));
  }
  static QString row(const QDateTime& start, const QDateTime& end, const char* category, int priority) {
    return QStringLiteral("%1 %2 %3 %4")
        .arg(start.toMSecsSinceEpoch())
        .arg(end.toMSecsSinceEpoch())
        .arg(QString::fromLatin1(category))
        .arg(priority);
  }
  // The titles of the grid's block segments, in order.
  QStringList gridTitles() {
    QStringList titles;
    QObject* model = gridModel();
    const int rows = model->property("count").toInt();
    for (int i = 0; i < rows; ++i) {
      QVariantMap row;
      QMetaObject::invokeMethod(model, "get", Q_RETURN_ARG(QVariantMap, row), Q_ARG(int, i));
      titles.append(row.value(QStringLiteral("title")).toString());
    }
    titles.sort();
    return titles;
  }
  // Moves `delta` weeks and gives the grid's titles at the first moment the page shows that week: at once
  // when it was read ahead (then `atOnce` is set), else when it has loaded.
  QStringList titlesOnceShown(int delta, bool* atOnce = nullptr) {
    std::optional<QStringList> shown;
    const QMetaObject::Connection loaded = QObject::connect(page(), &WeeklyPageState::loadingChanged, [&] {
      if (!shown && !page()->loading()) shown = gridTitles();
    });
    QMetaObject::invokeMethod(state(), "moveWeek", Q_ARG(int, delta));
    if (atOnce) *atOnce = !page()->loading();
    if (!page()->loading()) shown = gridTitles();
    ui.waitFor([&] { return shown.has_value(); });
    QObject::disconnect(loaded);
    return shown.value_or(QStringList{QStringLiteral("(never shown)")});
  }
  std::function<int()> friday1230;
  UiHarness ui;
  bool logged_ = false;
};

QDateTime at(const QDate& day, int hour, int minute = 0) { return localDateTime(day, QTime(hour, minute)); }

TEST(WeeklyPageUiTest, AnActionsEditIsWrittenOnceHalfASecondAfterLeavingTheField) {
  WeeklyUi w;
  ASSERT_TRUE(w.open());
  QQuickItem* field = w.fieldOf(QStringLiteral("sectionRow_day_3_todo_1"));
  ASSERT_TRUE(field);
  w.ui.click(field);
  w.ui.typeText(QStringLiteral("Call the bank"));
  // The write's own time against the moment the field is left, not a count after a wait a busy machine can
  // overrun. The wait is a coarse timer, which Qt may fire up to 5% early.
  const qint64 leftAtMs = QDateTime::currentMSecsSinceEpoch();
  w.ui.key(Qt::Key_Return);
  ASSERT_TRUE(w.ui.waitFor([&] { return w.writes() > 0; }));
  EXPECT_GE(w.firstWriteAtMs() - leftAtMs, 475) << "nothing is written before half a second";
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

// The next week's rows take the fields and block items of this week's rows; what was typed is still saved
// to the week it was typed in.
TEST(WeeklyPageUiTest, TheNextWeekKeepsTheFieldsAndBlocksAndTypedTextStaysWithItsWeek) {
  WeeklyUi w;
  const QDate wednesday = kWednesday.date();
  w.addBlock(QStringLiteral("Gym"), at(wednesday, 9), at(wednesday, 10));
  w.addBlock(QStringLiteral("Swim"), at(wednesday.addDays(8), 11), at(wednesday.addDays(8), 12));
  ASSERT_TRUE(w.open());
  QQuickItem* block = w.segment(QStringLiteral("Gym"), wednesday);
  ASSERT_TRUE(block);
  testing::await(w.ui.repository()->saveWeeklyTemplateSection(
      QDate(2026, 3, 30), QStringLiteral("day_3_todo"),
      Json::array({Json{{"text", ""}, {"status", "none"}}, Json{{"text", "Dentist"}, {"status", "none"}}})));
  const qint64 writesBefore = w.writes();
  QQuickItem* field = w.fieldOf(QStringLiteral("sectionRow_day_3_todo_1"));
  QQuickItem* untouched = w.fieldOf(QStringLiteral("sectionRow_day_2_todo_1"));
  ASSERT_TRUE(field && untouched);
  w.ui.click(field);
  w.ui.typeText(QStringLiteral("Call the bank"));
  ASSERT_TRUE(field->hasActiveFocus());
  // The week moves while the field still has focus (a shortcut, no click elsewhere).
  QMetaObject::invokeMethod(w.state(), "moveWeek", Q_ARG(int, 1));
  ASSERT_TRUE(w.ui.waitFor([&] { return !w.state()->property("loading").toBool(); }));
  w.ui.settle();
  // The same field now shows the next week's row, without focus.
  EXPECT_EQ(w.fieldOf(QStringLiteral("sectionRow_day_3_todo_1")), field);
  EXPECT_EQ(w.fieldOf(QStringLiteral("sectionRow_day_2_todo_1")), untouched);
  EXPECT_EQ(field->property("text").toString(), QStringLiteral("Dentist"));
  EXPECT_FALSE(field->hasActiveFocus());
  EXPECT_EQ(w.segment(QStringLiteral("Swim"), wednesday.addDays(8)), block);
  EXPECT_EQ(testing::itemsNamed(block, QStringLiteral("blockTitle")).value(0)->property("text").toString(),
            QStringLiteral("Swim"));
  ASSERT_TRUE(w.ui.waitFor([&] { return w.writes() > writesBefore; }));
  w.ui.runFor(700);
  EXPECT_EQ(w.writes(), writesBefore + 1) << "only the edited week is written";
  EXPECT_EQ(w.stored(QStringLiteral("2026-03-23"))[QStringLiteral("day_3_todo")]
                .toArray()[1]
                .toObject()[QStringLiteral("text")]
                .toString(),
            QStringLiteral("Call the bank"));
  EXPECT_EQ(w.stored(QStringLiteral("2026-03-30"))[QStringLiteral("day_3_todo")]
                .toArray()[1]
                .toObject()[QStringLiteral("text")]
                .toString(),
            QStringLiteral("Dentist"));
  // Back to the edited week: the field shows what was typed there.
  QMetaObject::invokeMethod(w.state(), "moveWeek", Q_ARG(int, -1));
  ASSERT_TRUE(w.ui.waitFor([&] { return !w.state()->property("loading").toBool(); }));
  w.ui.settle();
  EXPECT_EQ(w.fieldOf(QStringLiteral("sectionRow_day_3_todo_1"))->property("text").toString(),
            QStringLiteral("Call the bank"));
}

// A week switch keeps the grid's items: the blocks that arrive take the old segments' places. When the page
// stops loading, the grid already holds the new week's blocks (no frame shows the old ones under the new
// week's days), the segments take taps again, and the week reached back is drawn as it was when the page
// opened, with nothing left over from the blocks drawn in between.
TEST(WeeklyPageUiTest, AWeekSwitchShowsOnlyTheNewWeeksBlocksOnceLoadedAndTheWeekBackAsItWas) {
  WeeklyUi w;
  const QDate wednesday = kWednesday.date();
  w.addBlock(QStringLiteral("Gym"), at(wednesday, 9), at(wednesday, 10));
  w.addBlock(QStringLiteral("Read"), at(wednesday.addDays(1), 11), at(wednesday.addDays(1), 12, 30));
  w.addBlock(QStringLiteral("Swim"), at(wednesday.addDays(7), 10), at(wednesday.addDays(7), 11));
  ASSERT_TRUE(w.open());
  w.scrollTo(36);
  const QImage opened = testing::presentedFrame(w.ui);
  QObject* model = w.gridModel();
  // The days of the grid's segments at each moment the page stops loading.
  QList<QStringList> daysWhenLoaded;
  const auto shownDays = [&] {
    if (w.page()->loading()) return;
    QStringList days;
    const int rows = model->property("count").toInt();
    for (int i = 0; i < rows; ++i) {
      QVariantMap row;
      QMetaObject::invokeMethod(model, "get", Q_RETURN_ARG(QVariantMap, row), Q_ARG(int, i));
      days.append(row.value(QStringLiteral("segmentDay")).toString());
    }
    daysWhenLoaded.append(days);
  };
  QMetaObject::Connection watch = QObject::connect(w.page(), &WeeklyPageState::loadingChanged, shownDays);
  // The week after was read ahead: it is on the grid when the move returns, and the first days seen are its.
  QMetaObject::invokeMethod(w.state(), "moveWeek", Q_ARG(int, 1));
  EXPECT_FALSE(w.page()->loading());
  shownDays();
  ASSERT_TRUE(w.ui.waitFor([&] { return !daysWhenLoaded.isEmpty(); }));
  w.ui.settle();
  EXPECT_EQ(daysWhenLoaded.first(), QStringList{QStringLiteral("2026-04-01")});
  QQuickItem* swim = w.segment(QStringLiteral("Swim"), wednesday.addDays(7));
  ASSERT_TRUE(swim);
  EXPECT_EQ(testing::presentedFrame(w.ui), testing::fullyRedrawnFrame(w.ui));
  QSignalSpy edit(w.state(), SIGNAL(editRequested(QString)));
  w.ui.click(swim);
  ASSERT_TRUE(w.ui.waitFor([&] { return w.state()->property("dialogOpen").toBool(); }));
  ASSERT_EQ(edit.count(), 1);
  EXPECT_EQ(edit[0][0].toString(), w.blockId(QStringLiteral("Swim")));
  w.ui.key(Qt::Key_Escape);
  ASSERT_TRUE(w.closeDialog());
  w.ui.runFor(300);
  daysWhenLoaded.clear();
  QMetaObject::invokeMethod(w.state(), "moveWeek", Q_ARG(int, -1));
  shownDays();
  ASSERT_TRUE(w.ui.waitFor([&] { return !daysWhenLoaded.isEmpty(); }));
  QObject::disconnect(watch);
  w.ui.settle();
  EXPECT_EQ(daysWhenLoaded.first(), (QStringList{QStringLiteral("2026-03-25"), QStringLiteral("2026-03-26")}));
  const QImage back = testing::presentedFrame(w.ui);
  const QRect where = testing::differingBounds(back, opened);
  EXPECT_EQ(testing::differingShare(back, opened), 0.0)
      << "differing in " << where.x() << "," << where.y() << " " << where.width() << "x" << where.height();
}

// While another week loads, the thin bar shows over the top of the body, in the mode row's margin, and the
// body stays where it is: nothing under the bar moves down when the switch begins and back when it ends.
TEST(WeeklyPageUiTest, WhileAWeekLoadsTheBarShowsAboveTheBodyWhichStaysInPlace) {
  for (const QSize size : {QSize(1280, 900), QSize(420, 860)}) {
    SCOPED_TRACE(size.width());
    WeeklyUi w(size);
    ASSERT_TRUE(w.open());
    QQuickItem* segments = w.ui.find(QStringLiteral("modeSegments"));
    const QList<QQuickItem*> bars = w.ui.findAll(QStringLiteral("weeklyProgress"));  // hidden: not found()
    QQuickItem* bar = bars.isEmpty() ? nullptr : bars.first();
    QQuickItem* body = w.ui.find(QStringLiteral("weeklyScroll"));
    ASSERT_TRUE(segments && bar && body);
    const auto top = [](QQuickItem* item) { return item->mapToScene(QPointF(0, 0)).y(); };
    const double segmentsAt = top(segments), bodyAt = top(body);
    EXPECT_FALSE(bar->isVisible());
    // Two weeks on: a week not read ahead, whose rows are read on the store's thread, after this turn.
    QMetaObject::invokeMethod(w.state(), "moveWeek", Q_ARG(int, 2));
    ASSERT_TRUE(w.page()->loading());
    // The layouts as the next frame places them.
    for (QQuickItem* layout = segments->parentItem(); layout && layout != w.ui.page(); layout = layout->parentItem())
      layout->ensurePolished();
    EXPECT_TRUE(bar->isVisible());
    EXPECT_GT(bar->height(), 0);
    EXPECT_LE(top(bar) + bar->height(), segmentsAt);
    EXPECT_EQ(top(segments), segmentsAt);
    EXPECT_EQ(top(body), bodyAt);
    ASSERT_TRUE(w.ui.waitFor([&] { return !w.page()->loading(); }));
    EXPECT_FALSE(bar->isVisible());
  }
}

// The weeks beside the shown one are read ahead, and a move onto one shows it at once; a write to it, made
// by the app or downloaded, is never hidden by what was read before: a move made as soon as the write has
// ended shows it (then the week is read again, as any week not read ahead), and one made once the page
// has taken the change in shows it at once.
TEST(WeeklyPageUiTest, AWeekReadAheadShowsAtOnceAndNeverHidesANewerWrite) {
  const QDate nextWednesday = kWednesday.date().addDays(7);
  const QDateTime diveStart = at(nextWednesday.addDays(1), 10);
  const QDateTime diveEnd = at(nextWednesday.addDays(1), 11);
  // The block "Dive" next Thursday, written to the store the way the case says.
  const auto writeThrough = [&](WeeklyUi& w, bool download) {
    if (!download) return w.addBlock(QStringLiteral("Dive"), diveStart, diveEnd);
    syncapply::IncomingDocument doc;
    doc.collection = QStringLiteral("timeBlocks");
    doc.id = QStringLiteral("downloaded-dive");
    const QString stamp = toIsoUtc(kWednesday);
    doc.data = Json{{"blockId", "downloaded-dive"},   {"title", "Dive"},
                    {"category", "growth"},           {"priority", 2},
                    {"startAt", toStd(toIsoUtc(diveStart))}, {"endAt", toStd(toIsoUtc(diveEnd))},
                    {"startAtMs", diveStart.toMSecsSinceEpoch()}, {"endAtMs", diveEnd.toMSecsSinceEpoch()},
                    {"status", "planned"},            {"createdAt", toStd(stamp)},
                    {"updatedAt", toStd(stamp)}};
    const std::vector<syncapply::ApplyResult> results = testing::await(w.ui.database().runInTransaction(
        [doc, stamp](SqlSession& session) { return syncapply::applyAll(session, QStringLiteral("u1"), {doc}, stamp); }));
    ASSERT_EQ(results.size(), 1u);
    ASSERT_EQ(int(results[0].outcome), int(syncapply::ApplyOutcome::Written)) << results[0].error.toStdString();
  };
  struct Case {
    const char* name;
    bool download;
    bool takenIn;  // the page has let the store's answers in before the move
  } cases[] = {
      {"written, then a move at once", false, false},
      {"written, then a move once taken in", false, true},
      {"downloaded, then a move at once", true, false},
      {"downloaded, then a move once taken in", true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WeeklyUi w;
    w.addBlock(QStringLiteral("Gym"), at(kWednesday.date(), 9), at(kWednesday.date(), 10));
    w.addBlock(QStringLiteral("Swim"), at(nextWednesday, 10), at(nextWednesday, 11));
    ASSERT_TRUE(w.open());
    const auto readAhead = [&](int delta) { return w.ui.waitFor([&] { return w.page()->weekReadAhead(delta); }); };
    bool atOnce = false;
    // Nothing written: the week after shows at once, and so does the week back.
    ASSERT_TRUE(readAhead(1));
    EXPECT_EQ(w.titlesOnceShown(1, &atOnce), QStringList{QStringLiteral("Swim")});
    EXPECT_TRUE(atOnce);
    ASSERT_TRUE(readAhead(-1));
    EXPECT_EQ(w.titlesOnceShown(-1, &atOnce), QStringList{QStringLiteral("Gym")});
    EXPECT_TRUE(atOnce);
    ASSERT_TRUE(readAhead(1));
    writeThrough(w, c.download);
    // The commit has made the week after unread; it is read again at once.
    EXPECT_FALSE(w.page()->weekReadAhead(1));
    if (c.takenIn) ASSERT_TRUE(readAhead(1));
    EXPECT_EQ(w.titlesOnceShown(1, &atOnce), (QStringList{QStringLiteral("Dive"), QStringLiteral("Swim")}));
    if (c.takenIn) EXPECT_TRUE(atOnce);
    w.ui.settle();
    EXPECT_EQ(w.gridTitles(), (QStringList{QStringLiteral("Dive"), QStringLiteral("Swim")}));
  }
}

// Another user signing in: what the page had read for the user before (the shown week, the weeks read
// ahead) goes with the repository, in the turn it is replaced, and no move shows the new user a week read
// for the previous one.
TEST(WeeklyPageUiTest, AnotherUserNeverSeesTheWeeksReadAheadForThePreviousOne) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  auto otherStore = std::make_shared<AppDatabase>(dir.filePath(QStringLiteral("other.sqlite")));
  auto other = std::make_shared<LocalPlannerRepository>(*otherStore);
  UiHarnessOptions options{.now = kWednesday};
  options.overrides.push_back(
      plannerRepositoryProvider.overrideWith([other](Ref& ref) -> std::shared_ptr<PlannerRepositoryInterface> {
        ref.watch(authStateProvider);
        const std::optional<AuthUser> user = currentAuthUser(ref);
        if (user && user->uid == QStringLiteral("u2")) return other;
        return ref.watch(localPlannerRepositoryProvider);
      }));
  {
    WeeklyUi w(options);
    const QDate nextWednesday = kWednesday.date().addDays(7);
    w.addBlock(QStringLiteral("Gym"), at(kWednesday.date(), 9), at(kWednesday.date(), 10));
    w.addBlock(QStringLiteral("Swim"), at(nextWednesday, 10), at(nextWednesday, 11));
    w.addBlock(QStringLiteral("Yoga"), at(kWednesday.date().addDays(-7), 10), at(kWednesday.date().addDays(-7), 11));
    testing::await(other->createTimeBlock(QStringLiteral("Row"), QStringLiteral("growth"), at(kWednesday.date(), 9),
                                          at(kWednesday.date(), 10), 2));
    ASSERT_TRUE(w.open());
    ASSERT_TRUE(w.ui.waitFor([&] { return w.page()->weekReadAhead(1) && w.page()->weekReadAhead(-1); }));
    EXPECT_EQ(w.gridTitles(), QStringList{QStringLiteral("Gym")});
    // What the grid shows in the turn the repository is replaced, before the new store has answered (a
    // loading grid shows no blocks).
    std::optional<QStringList> shownAtSwitch;
    const ProviderSubscription atSwitch = w.ui.container().listen(plannerRepositoryProvider, [&] {
      if (!shownAtSwitch) shownAtSwitch = w.page()->loading() ? QStringList{} : w.gridTitles();
    });
    w.ui.auth().signIn(testing::FakeAuthClient::user(QStringLiteral("u2"), QStringLiteral("u2@example.org")));
    ASSERT_TRUE(w.ui.waitFor([&] { return shownAtSwitch.has_value(); }));
    ASSERT_EQ(w.ui.repository(), other);
    EXPECT_EQ(*shownAtSwitch, QStringList{});
    // A move at once: the week after is read from the new store, and so is the week back.
    EXPECT_EQ(w.titlesOnceShown(1), QStringList{});
    EXPECT_EQ(w.titlesOnceShown(-1), QStringList{QStringLiteral("Row")});
    EXPECT_EQ(w.titlesOnceShown(-1), QStringList{});
    w.ui.unloadPage();
  }
  testing::await(otherStore->close());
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
  ASSERT_TRUE(w.ui.waitFor([&] { return w.writes() > 0; }));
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
  ASSERT_TRUE(w.ui.waitFor([&] { return w.writes() == 2; }));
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

TEST(WeeklyPageUiTest, AWeekPickedInThePickerLoadsItsSleepHoursWhileThePickerCloses) {
  WeeklyUi w;
  // Tuesday of week 4 (the week of 26 January) slept 7.5 hours.
  testing::await(w.ui.repository()->setSleepHoursForDay(QDate(2026, 1, 27), 7.5));
  ASSERT_TRUE(w.open());
  // The menu fades out for two seconds, so that the week's reads end while it closes (as they do within
  // its short fade on a quick machine).
  QObject* picker = w.ui.page()->findChild<QObject*>(QStringLiteral("weekPicker"));
  ASSERT_TRUE(picker);
  QQmlComponent slowFade(qmlEngine(picker));
  slowFade.setData("import QtQuick\nTransition { NumberAnimation { property: \"opacity\"; to: 0; duration: 2000 } }",
                   QUrl());
  QObject* fade = slowFade.create();
  ASSERT_TRUE(fade) << slowFade.errorString().toStdString();
  fade->setParent(picker);
  ASSERT_TRUE(picker->setProperty("exit", QVariant::fromValue(fade)));

  w.ui.click(w.ui.find(QStringLiteral("weekChip")));
  ASSERT_TRUE(w.ui.waitFor([&] { return picker->property("opened").toBool(); }));
  w.ui.click(w.ui.find(QStringLiteral("weekOption_4")));
  ASSERT_EQ(w.state()->property("weekKey").toString(), QStringLiteral("2026-01-26"));
  // The week's sleep row shows the stored night, also when it was read while the menu was closing.
  ASSERT_TRUE(w.ui.waitFor([&] { return !picker->property("visible").toBool(); }));
  ASSERT_TRUE(w.ui.waitFor([&] { return w.page()->sleepHoursByDay().contains(QStringLiteral("2026-01-27")); }))
      << "the picked week's sleep hours were dropped";
  ASSERT_TRUE(w.ui.waitFor([&] {
    QQuickItem* cell = w.ui.find(QStringLiteral("sleepCell_1"));
    return cell && testing::itemsNamed(cell, "sleepCellText").first()->property("text") == QStringLiteral("7.5h");
  }));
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
  ASSERT_TRUE(w.ui.waitFor([&] { return w.writes() == 1; }));
  // Escape closes the sheet, as it closes a dialog: after a tap in it, and right after it opened.
  for (const bool tappedInside : {true, false}) {
    if (!tappedInside) {
      w.ui.click(w.ui.find(QStringLiteral("panelButton")));
      ASSERT_TRUE(w.ui.waitFor([&] { return w.state()->property("dialogOpen").toBool(); }));
    }
    w.ui.key(Qt::Key_Escape);
    EXPECT_TRUE(w.ui.waitFor([&] { return !w.state()->property("dialogOpen").toBool(); }, 5000))
        << "Escape left the panel sheet open; tapped inside: " << tappedInside;
  }

  WeeklyUi wide(QSize(740, 900));
  ASSERT_TRUE(wide.open());
  EXPECT_EQ(wide.state()->property("mode").toString(), QStringLiteral("all"));
  EXPECT_TRUE(wide.ui.find(QStringLiteral("habitBox")) != nullptr);
  EXPECT_TRUE(wide.ui.find(QStringLiteral("panelButton")) == nullptr);
}

TEST(WeeklyPageUiTest, TapsAndCreateByDragInAScrolledViewReachTheRightDaySlotAndLength) {
  WeeklyUi w;
  ASSERT_TRUE(w.open());
  w.scrollTo(40);
  QObject* scroll = w.ui.find(QStringLiteral("weeklyScroll"));
  ASSERT_GT(scroll->property("contentY").toDouble(), 100) << "the wheel scrolls the page";
  QSignalSpy create(w.state(), SIGNAL(createRequested(QDate, int, int)));
  // A tap on Wednesday 10:00: the create dialog for that cell.
  w.ui.click(w.grid(), w.grid()->mapFromScene(w.cell(2, 40)));
  ASSERT_EQ(create.count(), 1);
  EXPECT_EQ(create[0][0].toDate(), QDate(2026, 3, 25));
  EXPECT_EQ(create[0][1].toInt(), 40);
  EXPECT_EQ(create[0][2].toInt(), 1);
  ASSERT_TRUE(w.ui.waitFor([&] { return w.ui.find(QStringLiteral("blockEditorHeading")) != nullptr; }));
  EXPECT_EQ(w.ui.find(QStringLiteral("blockEditorHeading"))->property("text").toString(),
            QStringLiteral("Wed 3/25 · 10:00"));
  // Escape closes it without a result.
  w.ui.key(Qt::Key_Escape);
  ASSERT_TRUE(w.closeDialog());
  // Press on Friday 09:15 and drag down to 10:00 (its row): four slots; the page does not scroll.
  const double contentY = scroll->property("contentY").toDouble();
  w.ui.drag(w.cell(4, 37), w.cell(4, 40));
  ASSERT_EQ(create.count(), 2);
  EXPECT_EQ(create[1][0].toDate(), QDate(2026, 3, 27));
  EXPECT_EQ(create[1][1].toInt(), 37);
  EXPECT_EQ(create[1][2].toInt(), 4);
  EXPECT_EQ(scroll->property("contentY").toDouble(), contentY);
  // The dialog offers the dragged length; Save writes a block of that length.
  ASSERT_TRUE(w.ui.waitFor([&] { return w.ui.find(QStringLiteral("blockTitleField")) != nullptr; }));
  EXPECT_EQ(w.ui.find(QStringLiteral("blockDurationBox"))->property("currentText").toString(), QStringLiteral("1h"));
  w.ui.typeText(QStringLiteral("Review"));
  w.ui.click(w.ui.find(QStringLiteral("blockSaveButton")));
  ASSERT_TRUE(w.closeDialog());
  ASSERT_TRUE(w.ui.waitFor([&] { return w.blockCount() == 1; }));
  EXPECT_EQ(w.blockRow(QStringLiteral("Review")),
            w.row(at(QDate(2026, 3, 27), 9, 15), at(QDate(2026, 3, 27), 10, 15), "impact_direct", 1));
}

TEST(WeeklyPageUiTest, ATappedCellSavesOneBlockAtItsWallClockTime) {
  // The week of Berlin's spring change and the week of its autumn change: a 09:00 tap is 09:00 on the clock.
  for (const QDate day : {QDate(2026, 3, 29), QDate(2026, 10, 25)}) {
    WeeklyUi w({1280, 900}, QDateTime(day.addDays(-3), QTime(9, 0)));
    ASSERT_TRUE(w.open());
    w.scrollTo(36);
    w.ui.click(w.grid(), w.grid()->mapFromScene(w.cell(6, 36)));
    ASSERT_TRUE(w.ui.waitFor([&] { return w.ui.find(QStringLiteral("blockTitleField")) != nullptr; }));
    w.ui.typeText(QStringLiteral("Run"));
    w.ui.click(w.ui.find(QStringLiteral("blockSaveButton")));
    ASSERT_TRUE(w.closeDialog());
    ASSERT_TRUE(w.ui.waitFor([&] { return w.blockCount() == 1; })) << day.toString().toStdString();
    EXPECT_EQ(w.blockRow(QStringLiteral("Run")), w.row(at(day, 9), at(day, 9, 15), "impact_direct", 1));
    EXPECT_EQ(QDateTime::fromMSecsSinceEpoch(w.startMs(QStringLiteral("Run"))).toLocalTime().time(), QTime(9, 0));
  }
}

TEST(WeeklyPageUiTest, ADragShowsItsTargetsAndDropsWithTheCopyKeyReadAtPressOrRelease) {
  WeeklyUi w;
  const QDate tue(2026, 3, 24);
  w.friday1230 = [&w] {
    return int(w.ui.file().integer(QStringLiteral("SELECT COUNT(*) FROM local_time_blocks WHERE start_at_ms = ?"),
                                   {at(QDate(2026, 3, 27), 12, 30).toMSecsSinceEpoch()}));
  };
  w.addBlock(QStringLiteral("Deep work"), at(tue, 9), at(tue, 10));
  ASSERT_TRUE(w.open());
  w.scrollTo(36);
  QSignalSpy place(w.state(), SIGNAL(placeRequested(QString, bool, QDate, int)));
  const QString id = w.blockId(QStringLiteral("Deep work"));
  struct Case {
    Qt::KeyboardModifiers atPress, atRelease;
    bool copy;
  } cases[] = {{Qt::AltModifier, {}, true}, {{}, Qt::AltModifier, true}, {Qt::MetaModifier, {}, true}, {{}, {}, false}};
  int dropped = 0;
  for (const Case& c : cases) {
    QQuickItem* block = w.segment(QStringLiteral("Deep work"), tue);
    ASSERT_TRUE(block);
    const QPointF from = w.ui.toWindow(block);
    w.ui.press(from, c.atPress);
    w.ui.move(from + QPointF(10, 10), c.atPress);
    w.ui.move(w.cell(4, 50), c.atPress);
    EXPECT_TRUE(w.state()->property("draggingBlock").toBool());
    EXPECT_TRUE(w.ui.find(QStringLiteral("dropTarget")) != nullptr) << "the hovered target is filled";
    EXPECT_TRUE(w.ui.find(QStringLiteral("dragImage")) != nullptr);
    EXPECT_TRUE(block->isVisible()) << "the block stays in place while dragged";
    const QQuickItem* outline = w.ui.find(QStringLiteral("dragOutline"));
    ASSERT_TRUE(outline) << "an outline marks the dragged block's place";
    const QRectF blockBox = block->mapRectToScene(QRectF(0, 0, block->width(), block->height()));
    const QRectF outlineBox = outline->mapRectToScene(QRectF(0, 0, outline->width(), outline->height()));
    EXPECT_DOUBLE_EQ(outlineBox.left(), blockBox.left());
    EXPECT_DOUBLE_EQ(outlineBox.width(), blockBox.width());
    EXPECT_TRUE(blockBox.contains(outlineBox) && outlineBox.height() > 0) << "inside the block, between its handles";
    w.ui.release(w.cell(4, 50), c.atRelease);
    EXPECT_FALSE(w.state()->property("draggingBlock").toBool());
    EXPECT_TRUE(w.ui.find(QStringLiteral("dropTarget")) == nullptr);
    EXPECT_TRUE(w.ui.find(QStringLiteral("dragOutline")) == nullptr);
    ++dropped;
    ASSERT_TRUE(w.ui.waitFor([&] { return w.friday1230() == dropped; }));
    w.ui.settle();
  }
  // Three copies with the dragged block's priority, then the block itself moved: four on Friday 12:30.
  EXPECT_EQ(w.blockCount(), 4);
  EXPECT_EQ(w.ui.file().integer(QStringLiteral("SELECT COUNT(*) FROM local_time_blocks WHERE priority = 2")), 4);
  EXPECT_EQ(w.ui.file().integer(QStringLiteral("SELECT COUNT(*) FROM local_time_blocks WHERE id = ?"), {id}), 1);
  ASSERT_EQ(place.count(), 4);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(place[i][0].toString(), id);
    EXPECT_EQ(place[i][1].toBool(), cases[i].copy) << i;
    EXPECT_EQ(place[i][2].toDate(), QDate(2026, 3, 27));
    EXPECT_EQ(place[i][3].toInt(), 50);
  }
}

TEST(WeeklyPageUiTest, SecondDaySegmentsAndManagedSleepAreNotDraggedButTapped) {
  WeeklyUi w;
  const QDate mon(2026, 3, 23);
  testing::await(w.ui.repository()->saveUserSettings(Json{{"visibleStartHour", 0}, {"visibleEndHour", 24}}));
  w.addBlock(QStringLiteral("Late"), at(mon, 22), at(mon.addDays(1), 2));
  w.addBlock(QStringLiteral("Night"), at(mon.addDays(2), 0), at(mon.addDays(2), 6), QStringLiteral("_managed_sleep_"));
  ASSERT_TRUE(w.open());
  ASSERT_TRUE(w.ui.waitFor([&] { return w.startSlot() == 0; }));
  w.ui.runFor(50);
  QSignalSpy place(w.state(), SIGNAL(placeRequested(QString, bool, QDate, int)));
  QSignalSpy edit(w.state(), SIGNAL(editRequested(QString)));
  QSignalSpy sleep(w.state(), SIGNAL(sleepEditRequested(QDate)));
  for (QQuickItem* block :
       {w.segment(QStringLiteral("Late"), mon.addDays(1)), w.segment(QStringLiteral("Night"), mon.addDays(2))}) {
    ASSERT_TRUE(block);
    const QPointF from = w.ui.toWindow(block);
    w.ui.drag(from, w.cell(5, 4));
    EXPECT_FALSE(w.state()->property("draggingBlock").toBool());
    // The press-drag was a tap: its dialog is open; Escape closes it.
    ASSERT_TRUE(w.ui.waitFor([&] { return w.state()->property("dialogOpen").toBool(); }));
    w.ui.key(Qt::Key_Escape);
    ASSERT_TRUE(w.closeDialog());
    w.ui.runFor(300);
    w.ui.click(block);
    ASSERT_TRUE(w.ui.waitFor([&] { return w.state()->property("dialogOpen").toBool(); }));
    w.ui.key(Qt::Key_Escape);
    ASSERT_TRUE(w.closeDialog());
    w.ui.runFor(300);
  }
  EXPECT_EQ(place.count(), 0);
  ASSERT_EQ(edit.count(), 2) << "a press-drag that is no drag is a tap";
  EXPECT_EQ(edit[0][0].toString(), w.blockId(QStringLiteral("Late")));
  ASSERT_EQ(sleep.count(), 2);
  EXPECT_EQ(sleep[0][0].toDate(), mon.addDays(2));
}

TEST(WeeklyPageUiTest, TheResizePreviewFollowsThePointerWithScrollingLockedAndCancelRestoresIt) {
  WeeklyUi w;
  const QDate wed(2026, 3, 25);
  w.addBlock(QStringLiteral("Focus"), at(wed, 9), at(wed, 10));
  ASSERT_TRUE(w.open());
  w.scrollTo(36);
  QSignalSpy ended(w.state(), SIGNAL(resizeEndRequested(QString, int, int)));
  QQuickItem* block = w.segment(QStringLiteral("Focus"), wed);
  ASSERT_TRUE(block);
  QObject* scroll = w.ui.find(QStringLiteral("weeklyScroll"));
  auto bottomEdge = [&] {
    return testing::blockEdge(w.ui, w.segment(QStringLiteral("Focus"), wed), testing::BlockEdge::bottom);
  };
  auto topEdge = [&] { return testing::blockEdge(w.ui, w.segment(QStringLiteral("Focus"), wed), testing::BlockEdge::top); };

  // The bottom edge three slots down: the preview grows; the wheel does not scroll meanwhile.
  QPointF p = bottomEdge();
  w.ui.press(p);
  w.ui.move(p + QPointF(0, 16));
  w.ui.move(p + QPointF(0, 33));
  EXPECT_FALSE(w.state()->property("resizingBlockId").toString().isEmpty());
  EXPECT_DOUBLE_EQ(w.segment(QStringLiteral("Focus"), wed)->height(), 7 * 11);
  const double contentY = scroll->property("contentY").toDouble();
  w.ui.wheel(QPointF(640, 500), -240);
  EXPECT_EQ(scroll->property("contentY").toDouble(), contentY);
  // Cancel: the block is drawn from its own times again and nothing is asked.
  QMetaObject::invokeMethod(w.state(), "cancelResize");
  w.ui.settle();
  EXPECT_DOUBLE_EQ(w.segment(QStringLiteral("Focus"), wed)->height(), 4 * 11);
  w.ui.release(p + QPointF(0, 33));
  EXPECT_EQ(ended.count(), 0);

  // The top edge two slots up, released: asks for 08:30 with six slots.
  p = topEdge();
  w.ui.press(p);
  w.ui.move(p - QPointF(0, 22));
  EXPECT_DOUBLE_EQ(w.segment(QStringLiteral("Focus"), wed)->height(), 6 * 11);
  w.ui.release(p - QPointF(0, 22));
  ASSERT_EQ(ended.count(), 1);
  EXPECT_EQ(ended[0][1].toInt(), 34);
  EXPECT_EQ(ended[0][2].toInt(), 6);
  EXPECT_TRUE(w.state()->property("resizingBlockId").toString().isEmpty());
  ASSERT_TRUE(w.ui.waitFor([&] { return w.startMs(QStringLiteral("Focus")) == at(wed, 8, 30).toMSecsSinceEpoch(); }));
  EXPECT_EQ(w.blockRow(QStringLiteral("Focus")), w.row(at(wed, 8, 30), at(wed, 10), "growth", 2));

  // The bottom edge two slots down from the new end, released: 08:30 to 10:30.
  w.ui.settle();
  w.ui.runFor(50);
  p = bottomEdge();
  w.ui.press(p);
  w.ui.move(p + QPointF(0, 12));
  w.ui.move(p + QPointF(0, 22));
  w.ui.release(p + QPointF(0, 22));
  ASSERT_TRUE(w.ui.waitFor([&] {
    return w.blockRow(QStringLiteral("Focus")) == w.row(at(wed, 8, 30), at(wed, 10, 30), "growth", 2);
  })) << w.blockRow(QStringLiteral("Focus")).toStdString();
}

TEST(WeeklyPageUiTest, ADropOnItsOwnCellStillWritesAndRederivesTheNight) {
  WeeklyUi w;
  const QDate thu(2026, 3, 26);
  w.addBlock(QStringLiteral("Standup"), at(thu, 9, 10), at(thu, 9, 40));
  testing::await(w.ui.repository()->setSleepHoursForDay(thu, 7));
  ASSERT_TRUE(w.open());
  w.scrollTo(36);
  QQuickItem* block = w.segment(QStringLiteral("Standup"), thu);
  ASSERT_TRUE(block);
  const QPointF from = w.ui.toWindow(block);
  w.ui.drag(from, w.cell(3, 36, 6));
  // 09:10 becomes 09:00 for its two whole slots; the night ending Thursday wakes at 09:00 after 7 hours.
  ASSERT_TRUE(w.ui.waitFor([&] { return w.startMs(QStringLiteral("Standup")) == at(thu, 9).toMSecsSinceEpoch(); }));
  EXPECT_EQ(w.blockRow(QStringLiteral("Standup")), w.row(at(thu, 9), at(thu, 9, 30), "growth", 2));
  ASSERT_TRUE(w.ui.waitFor([&] {
    return w.managedNight(thu) == w.night({{at(thu, 2), at(thu, 9)}});
  })) << w.managedNight(thu).toStdString();
  EXPECT_EQ(w.stored(QStringLiteral("2026-03-23"))[QStringLiteral("day_4_waketime")].toString(),
            QStringLiteral("09:00"));
  EXPECT_EQ(w.stored(QStringLiteral("2026-03-23"))[QStringLiteral("day_4_bedtime")].toString(),
            QStringLiteral("02:00"));
}

TEST(WeeklyPageUiTest, TwoDropsIssuedWithoutWaitingLeaveExactlyOneNight) {
  WeeklyUi w;
  const QDate thu(2026, 3, 26);
  w.addBlock(QStringLiteral("First"), at(thu, 8), at(thu, 9));
  testing::await(w.ui.repository()->setSleepHoursForDay(thu, 7));
  ASSERT_TRUE(w.open());
  ASSERT_TRUE(w.ui.waitFor([&] { return w.page()->sleepHoursByDay().contains(QStringLiteral("2026-03-26")); }));
  const PlannerTimeBlock block = w.page()->blocks().first();
  auto drop = [](QCoro::Task<bool> t) -> QCoro::Task<> { co_await std::move(t); };
  runDetached(drop(w.page()->placeBlockAtSlot(block, false, thu, 36)), QStringLiteral("test.drop"));
  runDetached(drop(w.page()->placeBlockAtSlot(block, false, thu, 40)), QStringLiteral("test.drop"));
  ASSERT_TRUE(w.ui.waitFor([&] { return w.page()->pendingWrites() == 0; }));
  EXPECT_EQ(w.startMs(QStringLiteral("First")), at(thu, 10).toMSecsSinceEpoch());
  EXPECT_EQ(w.managedNight(thu), w.night({{at(thu, 3), at(thu, 10)}}));
}

TEST(WeeklyPageUiTest, ADemoAccountsDropWritesNothingAndShowsTheNoticeUntilTheDemoEnds) {
  UiHarnessOptions options{.now = kWednesday};
  options.claims = Json{{"demoReadOnly", true}};
  WeeklyUi w(options);
  const QDate tue(2026, 3, 24);
  w.addBlock(QStringLiteral("Deep work"), at(tue, 9), at(tue, 10));
  ASSERT_TRUE(w.open());
  w.scrollTo(36);
  const QString before = w.blockRow(QStringLiteral("Deep work"));
  QQuickItem* block = w.segment(QStringLiteral("Deep work"), tue);
  ASSERT_TRUE(block);
  w.ui.drag(w.ui.toWindow(block), w.cell(4, 50));
  auto bar = w.ui.container().read(messageBarProvider);
  ASSERT_TRUE(w.ui.waitFor([&] { return bar->showing() && bar->persistent(); }));
  EXPECT_EQ(bar->actionLabel(), QStringLiteral("Sign Up"));
  ASSERT_TRUE(w.ui.waitFor([&] { return w.page()->pendingWrites() == 0; }));
  EXPECT_EQ(w.blockRow(QStringLiteral("Deep work")), before);
  EXPECT_EQ(w.blockCount(), 1);
  ASSERT_TRUE(w.ui.waitFor([&] { return w.ui.find(QStringLiteral("messageBarAction")) != nullptr; }));
  // The demo ends: its notice leaves the screen with it, and nothing is left to press.
  w.ui.auth().signOutNow();
  EXPECT_TRUE(w.ui.waitFor([&] { return !bar->showing() && w.ui.find(QStringLiteral("messageBar")) == nullptr; }));
}

TEST(WeeklyPageUiTest, AManagedBlocksSleepDialogSavesTheNightAndDeletesIt) {
  WeeklyUi w;
  const QDate tue(2026, 3, 24);
  testing::await(w.ui.repository()->saveUserSettings(Json{{"visibleStartHour", 0}, {"visibleEndHour", 24}}));
  w.addBlock(QStringLiteral("Gym"), at(tue, 6, 30), at(tue, 7, 30));
  w.addBlock(QStringLiteral("Night"), at(tue, 1), at(tue, 6), QStringLiteral("_managed_sleep_"));
  ASSERT_TRUE(w.open());
  ASSERT_TRUE(w.ui.waitFor([&] { return w.startSlot() == 0; }));
  w.ui.runFor(50);
  QQuickItem* night = w.segment(QStringLiteral("Night"), tue);
  ASSERT_TRUE(night);
  w.ui.click(night);
  ASSERT_TRUE(w.ui.waitFor([&] { return w.ui.find(QStringLiteral("sleepHoursSlider")) != nullptr; }));
  EXPECT_EQ(w.ui.find(QStringLiteral("sleepHoursValue"))->property("text").toString(), QStringLiteral("7h"));
  // Two quarter hours up with the keyboard: 7.5 h.
  QQuickItem* slider = w.ui.find(QStringLiteral("sleepHoursSlider"));
  slider->forceActiveFocus();
  w.ui.key(Qt::Key_Right);
  w.ui.key(Qt::Key_Right);
  ASSERT_EQ(w.ui.find(QStringLiteral("sleepHoursValue"))->property("text").toString(), QStringLiteral("7.5h"));
  w.ui.click(w.ui.find(QStringLiteral("sleepSaveButton")));
  ASSERT_TRUE(w.closeDialog());
  // Hours, template fields (wake at the first block, 06:30; bed at 23:00) and the two blocks of the night.
  ASSERT_TRUE(w.ui.waitFor([&] {
    return w.managedNight(tue) == w.night({{at(tue.addDays(-1), 23), at(tue, 0)}, {at(tue, 0), at(tue, 6, 30)}});
  })) << w.managedNight(tue).toStdString();
  EXPECT_EQ(w.hundredthsSlept(), 750);
  EXPECT_EQ(w.stored(QStringLiteral("2026-03-23"))[QStringLiteral("day_2_bedtime")].toString(),
            QStringLiteral("23:00"));
  EXPECT_EQ(w.stored(QStringLiteral("2026-03-23"))[QStringLiteral("day_2_waketime")].toString(),
            QStringLiteral("06:30"));
  ASSERT_TRUE(w.ui.waitFor([&] { return w.ui.find(QStringLiteral("sleepCell_1")) != nullptr; }));
  EXPECT_EQ(testing::itemsNamed(w.ui.find(QStringLiteral("sleepCell_1")), "sleepCellText").first()->property("text"),
            QStringLiteral("7.5h"));

  // The cell opens the same dialog; Delete removes the night and stores 0.
  w.ui.runFor(300);
  w.ui.click(w.ui.find(QStringLiteral("sleepCell_1")));
  ASSERT_TRUE(w.ui.waitFor([&] { return w.ui.find(QStringLiteral("sleepDeleteButton")) != nullptr; }));
  w.ui.click(w.ui.find(QStringLiteral("sleepDeleteButton")));
  ASSERT_TRUE(w.closeDialog());
  ASSERT_TRUE(w.ui.waitFor([&] { return w.managedNight(tue).isEmpty(); }));
  ASSERT_TRUE(w.ui.waitFor([&] {
    return testing::itemsNamed(w.ui.find(QStringLiteral("sleepCell_1")), "sleepCellText").first()->property("text") ==
           QStringLiteral("0h");
  }));
  EXPECT_EQ(w.hundredthsSlept(), 0);
}

// A window resized across the 740 px rule, either way, presents what the page opened at the new size in
// the same mode presents: the Key Meetings and Habit Tracker column comes and goes with it, and nothing of
// the layout it left stays drawn.
TEST(WeeklyPageUiTest, AWindowResizedAcrossTheLayoutRuleShowsThePageAsOpenedAtItsNewSize) {
  const auto seed = [](WeeklyUi& w) {
    auto repo = w.ui.repository();
    const QDate monday(2026, 3, 23);
    testing::await(repo->saveWeeklyTemplateSection(monday, "weeklyMeeting",
                                                   Json::array({Json{{"text", "Team sync"}, {"status", "none"}}})));
    testing::await(repo->createTimeBlock("Write", "growth", at(monday.addDays(1), 9), at(monday.addDays(1), 10, 30), 1));
    testing::await(repo->setSleepHoursForDay(monday.addDays(1), 7));
  };
  for (const auto& [from, to] : {std::pair{1280, 420}, std::pair{420, 1280}}) {
    SCOPED_TRACE(std::to_string(from) + " to " + std::to_string(to));
    WeeklyUi resized(QSize(from, 900));
    seed(resized);
    ASSERT_TRUE(resized.open());
    (void)testing::presentedFrame(resized.ui);
    resized.ui.resize(QSize(to, 900));
    const QImage shown = testing::presentedFrame(resized.ui);
    EXPECT_EQ(resized.ui.find(QStringLiteral("habitBox")) != nullptr, to > 740);
    WeeklyUi fresh(QSize(to, 900));
    seed(fresh);
    ASSERT_TRUE(fresh.open({{"from", "none"}, {"mode", resized.state()->property("mode")}}));
    ASSERT_EQ(fresh.state()->property("mode"), resized.state()->property("mode"));
    const QImage expected = testing::presentedFrame(fresh.ui);
    const double share = testing::differingShare(shown, expected);
    if (share > 0) {
      const QString dir = qEnvironmentVariable("TARVO_SCREENSHOT_DIR", QDir::tempPath());
      shown.save(QStringLiteral("%1/weekly-resized-%2-to-%3.png").arg(dir).arg(from).arg(to));
      expected.save(QStringLiteral("%1/weekly-opened-at-%2.png").arg(dir).arg(to));
    }
    const QRect where = testing::differingBounds(shown, expected);
    EXPECT_EQ(share, 0.0) << "differing in " << where.x() << "," << where.y() << " " << where.width() << "x"
                          << where.height();
  }
}

// Once the week menu has opened, been pointed at, and closed with a pick, and everything has come to rest,
// the window presents what a drawing of the whole scene shows: nothing of the menu, its shadow or a row's
// highlight stays drawn where the scene no longer has it.
TEST(WeeklyPageUiTest, TheWeekMenuLeavesNothingDrawnBehindWhenItOpensAndCloses) {
  for (const bool dark : {false, true}) {
    SCOPED_TRACE(dark ? "dark" : "light");
    UiHarnessOptions options{.now = kWednesday, .windowSize = QSize(1280, 900)};
    options.dark = dark;
    WeeklyUi w(options);
    ASSERT_TRUE(w.open());
    QObject* picker = w.ui.page()->findChild<QObject*>(QStringLiteral("weekPicker"));
    ASSERT_TRUE(picker);
    const auto expectPresentedAsDrawn = [&](const char* when) {
      QImage last = testing::presentedFrame(w.ui);
      ASSERT_TRUE(w.ui.waitFor([&] {
        const QImage next = testing::presentedFrame(w.ui);
        const bool still = next == last;
        last = next;
        return still;
      }));
      const QImage whole = testing::fullyRedrawnFrame(w.ui);
      const double share = testing::differingShare(last, whole);
      if (share > 0) {
        const QString dir = qEnvironmentVariable("TARVO_SCREENSHOT_DIR", QDir::tempPath());
        last.save(QStringLiteral("%1/weekly-menu-%2-presented.png").arg(dir, when));
        whole.save(QStringLiteral("%1/weekly-menu-%2-drawn.png").arg(dir, when));
      }
      const QRect where = testing::differingBounds(last, whole);
      EXPECT_EQ(share, 0.0) << when << ": differing in " << where.x() << "," << where.y() << " " << where.width()
                            << "x" << where.height();
    };
    w.ui.click(w.ui.find(QStringLiteral("weekChip")));
    ASSERT_TRUE(w.ui.waitFor([&] { return picker->property("opened").toBool(); }));
    expectPresentedAsDrawn("opened");
    QQuickItem* option = w.ui.find(QStringLiteral("weekOption_3"));
    ASSERT_TRUE(option);
    w.ui.move(w.ui.toWindow(option));
    expectPresentedAsDrawn("pointed");
    w.ui.click(option);
    ASSERT_TRUE(w.ui.waitFor([&] { return !picker->property("visible").toBool() && w.page()->week() == 3; }));
    expectPresentedAsDrawn("closed");
  }
}

// Every cell of the sleep row shows its outline at its left edge, also where the row's width does not
// divide into whole pixels (1280 px: columns of 156.29 px), light and dark.
TEST(WeeklyPageUiTest, EverySleepCellShowsItsOutline) {
  for (const bool dark : {false, true}) {
    SCOPED_TRACE(dark ? "dark" : "light");
    UiHarnessOptions options{.now = kWednesday, .windowSize = QSize(1280, 900)};
    options.dark = dark;
    WeeklyUi w(options);
    ASSERT_TRUE(w.open());
    const QImage frame = testing::fullyRedrawnFrame(w.ui);
    for (int i = 0; i < 7; ++i) {
      QQuickItem* cell = w.ui.find(QStringLiteral("sleepCell_%1").arg(i));
      ASSERT_TRUE(cell);
      const QRectF box = cell->mapRectToScene(QRectF(0, 0, cell->width(), cell->height()));
      const int y = qRound(box.center().y());
      const QRgb fill = frame.pixel(qRound(box.left() + 20), y);
      const int edge = qFloor(box.left());
      const bool outlined = frame.pixel(edge, y) != fill || frame.pixel(edge + 1, y) != fill;
      EXPECT_TRUE(outlined) << "cell " << i << " at x " << box.left() << ": no outline at pixels " << edge << "-"
                            << edge + 1;
    }
  }
}

TEST(WeeklyPageUiTest, SettingsPickAWednesdayAndSaveShowWeekOneFromItsMonday) {
  WeeklyUi w;
  ASSERT_TRUE(w.open());
  w.ui.click(w.ui.find(QStringLiteral("weekSettingsButton")));
  ASSERT_TRUE(w.ui.waitFor([&] { return w.ui.find(QStringLiteral("weekOneStartRow")) != nullptr; }));
  w.ui.runFor(300);
  w.ui.click(w.ui.find(QStringLiteral("weekOneStartRow")));
  ASSERT_TRUE(w.ui.waitFor([&] { return w.ui.find(QStringLiteral("datePickerDay_2026-1-14")) != nullptr; }));
  w.ui.runFor(300);
  w.ui.click(w.ui.find(QStringLiteral("datePickerDay_2026-1-14")));
  ASSERT_TRUE(w.ui.waitFor([&] {
    return w.ui.find(QStringLiteral("weekOneStartText"))->property("text").toString() == QStringLiteral("2026-01-12");
  }));
  ASSERT_TRUE(w.ui.waitFor([&] { return w.ui.find(QStringLiteral("datePickerGrid")) == nullptr; }));
  QQuickItem* label = w.ui.find(QStringLiteral("categoryLabel_growth"));
  ASSERT_TRUE(label);
  w.ui.click(label);
  w.ui.typeText(QStringLiteral(" Study "));
  w.ui.runFor(300);
  w.ui.click(w.ui.find(QStringLiteral("settingsSaveButton")));
  ASSERT_TRUE(w.closeDialog());
  ASSERT_TRUE(w.ui.waitFor([&] { return w.state()->property("weekKey").toString() == QStringLiteral("2026-01-12"); }));
  EXPECT_EQ(w.state()->property("week").toInt(), 1);
  Json settings;
  ASSERT_TRUE(w.ui.waitFor([&] {
    settings = testing::await(w.ui.repository()->getUserSettings());
    return settings.is_object() && settings.size() == 11;
  }));
  EXPECT_EQ(settings["categoryLabel_growth"], "Study");
  EXPECT_EQ(settings["visibleStartHour"], 5);
  EXPECT_EQ(settings["visibleEndHour"], 23);
}

// Escape closes the date picker over the settings dialog, and a second Escape the dialog itself: the
// keyboard is never left in a dialog it cannot close.
TEST(WeeklyPageUiTest, EscapeClosesTheDatePickerThenTheSettingsDialog) {
  WeeklyUi w;
  ASSERT_TRUE(w.open());
  w.ui.click(w.ui.find(QStringLiteral("weekSettingsButton")));
  ASSERT_TRUE(w.ui.waitFor([&] { return w.ui.find(QStringLiteral("weekOneStartRow")) != nullptr; }));
  w.ui.click(w.ui.find(QStringLiteral("weekOneStartRow")));
  ASSERT_TRUE(w.ui.waitFor([&] { return w.ui.find(QStringLiteral("datePickerGrid")) != nullptr; }));
  w.ui.key(Qt::Key_Escape);
  ASSERT_TRUE(w.ui.waitFor([&] { return w.ui.find(QStringLiteral("datePickerGrid")) == nullptr; }, 5000))
      << "Escape left the date picker open";
  ASSERT_TRUE(w.ui.find(QStringLiteral("weekOneStartRow"))) << "Escape closed the settings dialog with the picker";
  w.ui.key(Qt::Key_Escape);
  EXPECT_TRUE(w.ui.waitFor([&] { return !w.state()->property("dialogOpen").toBool(); }, 5000))
      << "Escape left the settings dialog open";
}

// The settings dialog's category label fields are named by the category's default name above them, kept
// once they hold text.
TEST(WeeklyPageUiTest, SettingsLabelFieldsKeepTheirNamesWhileTheyHoldText) {
  WeeklyUi w(QSize(1280, 900));
  ASSERT_TRUE(w.open());
  w.ui.click(w.ui.find(QStringLiteral("weekSettingsButton")));
  ASSERT_TRUE(w.ui.waitFor([&] { return w.ui.find(QStringLiteral("categoryLabel_growth")) != nullptr; }));
  w.ui.runFor(300);
  for (const char* key : {"impact_direct", "growth"}) {
    const QString field = QStringLiteral("categoryLabel_") + QString::fromUtf8(key);
    const QString name = w.ui.find(field)->property("placeholderText").toString();
    EXPECT_FALSE(name.isEmpty()) << key;
    EXPECT_TRUE(
        testing::captionStays(w.ui, field, QStringLiteral("categoryLabelCaption_") + QString::fromUtf8(key), name))
        << key;
  }
}

// On a window too short for the whole form, Tab through the label fields brings each into view as it takes
// the focus, and the last one (below the fold at first) is typed into and saved.
TEST(WeeklyPageUiTest, SettingsOnAShortWindowTabReachesTheLastLabel) {
  WeeklyUi w(QSize(420, 520));
  ASSERT_TRUE(w.open());
  w.ui.click(w.ui.find(QStringLiteral("weekSettingsButton")));
  ASSERT_TRUE(w.ui.waitFor([&] { return w.ui.find(QStringLiteral("categoryLabel_impact_direct")) != nullptr; }));
  w.ui.runFor(300);
  QQuickItem* save = w.ui.find(QStringLiteral("settingsSaveButton"));
  QQuickItem* last = w.ui.find(QStringLiteral("categoryLabel_sleep"));
  ASSERT_TRUE(save && last);
  const double foldY = w.ui.toWindow(save, QPointF(0, 0)).y();
  EXPECT_GT(w.ui.toWindow(last).y(), foldY) << "the window is meant to hide the last field at first";
  w.ui.click(w.ui.find(QStringLiteral("categoryLabel_impact_direct")));
  for (int i = 0; i < 8; ++i) w.ui.key(Qt::Key_Tab);
  ASSERT_TRUE(last->hasActiveFocus());
  w.ui.runFor(100);
  EXPECT_LT(w.ui.toWindow(last, QPointF(0, last->height())).y(), foldY);
  w.ui.typeText(QStringLiteral("Nap"));
  w.ui.click(save);
  ASSERT_TRUE(w.closeDialog());
  Json settings;
  ASSERT_TRUE(w.ui.waitFor([&] {
    settings = testing::await(w.ui.repository()->getUserSettings());
    return settings.is_object() && settings.size() == 11;
  }));
  EXPECT_EQ(settings["categoryLabel_sleep"], "Nap");
  EXPECT_EQ(settings["categoryLabel_impact_direct"], "");
}

// Screenshots for a person to look at: set TARVO_SCREENSHOT_DIR to write them.
TEST(WeeklyPageUiTest, Screenshots) {
  const QString dir = qEnvironmentVariable("TARVO_SCREENSHOT_DIR");
  if (dir.isEmpty()) GTEST_SKIP() << "TARVO_SCREENSHOT_DIR is not set";
  const QDate mon(2026, 3, 23);
  for (const bool dark : {false, true}) {
    for (const QSize size : {QSize(420, 860), QSize(1280, 820)}) {
      for (const QString locale : {QStringLiteral("en"), QStringLiteral("ko")}) {
        UiHarnessOptions options{.now = QDateTime(QDate(2026, 3, 25), QTime(10, 20)), .windowSize = size};
        options.dark = dark;
        options.locale = locale;
        UiHarness ui(options);
        auto repo = ui.repository();
        const char* statuses[] = {"planned",  "done",     "important",  "important_done",
                                  "canceled", "deferred", "in_progress"};
        const char* categories[] = {"impact_direct", "impact_indirect", "growth",     "life",
                                    "relationship",  "dream",           "brown_mocha"};
        for (int i = 0; i < 7; ++i)
          testing::await(repo->createTimeBlock(QString::fromLatin1(statuses[i]), QString::fromLatin1(categories[i]),
                                               at(mon.addDays(i), 9), at(mon.addDays(i), 10, 30), 2));
        testing::await(repo->createTimeBlock("Overlap A", "growth", at(mon, 13), at(mon, 15), 2));
        testing::await(repo->createTimeBlock("Overlap B", "life", at(mon, 14), at(mon, 16), 2));
        testing::await(repo->createTimeBlock("Late", "dream", at(mon.addDays(1), 21), at(mon.addDays(2), 1), 2));
        testing::await(repo->createTimeBlock("Sleep", "_managed_sleep_", at(mon.addDays(3), 22, 30),
                                             at(mon.addDays(4), 6, 30), 2));
        testing::await(
            repo->createTimeBlock("Write report", "impact_direct", at(mon.addDays(2), 7), at(mon.addDays(2), 8), 2));
        testing::await(repo->setSleepHoursForDay(mon.addDays(2), 7.5));
        testing::await(
            repo->saveWeeklyTemplateSection(mon, "day_3_event", Json::array({Json{{"text", "Write report"}}})));
        testing::await(repo->saveWeeklyTemplateSection(
            mon, "studyBook", Json::array({Json{{"text", "Read a chapter"}, {"status", "important"}}})));
        // Every status class, written beside the store (the titles name them).
        ui.file().exec(
            QStringLiteral("UPDATE local_time_blocks SET status = title WHERE title IN ('done', 'important', "
                           "'important_done', 'canceled', 'deferred', 'in_progress')"));
        QQuickItem* page = ui.loadPage(QStringLiteral("WeeklyPage"), {{"from", "none"}});
        ASSERT_TRUE(page);
        ui.waitFor([&] { return !page->property("pageState").value<QObject*>()->property("loading").toBool(); });
        ui.runFor(100);
        QObject* state = page->property("pageState").value<QObject*>();
        for (int i = 0; i < 40; ++i) ui.wheel(QPointF(size.width() / 2.0, size.height() / 2.0), -120);
        ui.runFor(50);
        const QString name = QStringLiteral("%1/weekly_%2_%3x%4_%5.png")
                                 .arg(dir, dark ? "dark" : "light")
                                 .arg(size.width())
                                 .arg(size.height())
                                 .arg(locale);
        EXPECT_TRUE(ui.view().grabWindow().save(name));
        if (size.width() < 740) {
          ui.click(ui.find(QStringLiteral("panelButton")));
          ui.runFor(400);
          ui.view().grabWindow().save(QString(name).replace(".png", "_panel.png"));
          // The sheet closes before the dialogs: a tap on the grid beside it would only close it.
          ui.key(Qt::Key_Escape);
          EXPECT_TRUE(ui.waitFor([&] { return !state->property("dialogOpen").toBool(); }));
          ui.runFor(300);
        } else {
          for (int i = 0; i < 40; ++i) ui.wheel(QPointF(size.width() / 2.0, size.height() / 2.0), 120);
          QQuickItem* marker =
              testing::itemsNamed(ui.find(QStringLiteral("sectionRow_studyBook_0")), "statusMarker").first();
          ui.click(marker);
          ui.runFor(400);
          ui.view().grabWindow().save(QString(name).replace(".png", "_picker.png"));
          ui.key(Qt::Key_Escape);
          ui.runFor(400);
        }
        // The dialogs, a drag, a resize preview and the message bar (the grid scrolled to 09:00).
        auto shot = [&](const char* suffix) {
          ui.runFor(700);
          ui.view().grabWindow().save(QString(name).replace(".png", QStringLiteral("_%1.png").arg(suffix)));
        };
        auto dismiss = [&] {
          ui.key(Qt::Key_Escape);
          ui.waitFor([&] { return !state->property("dialogOpen").toBool(); });
          ui.runFor(300);
        };
        for (int i = 0; i < 40; ++i) ui.wheel(QPointF(size.width() / 2.0, size.height() / 2.0), -120);
        ui.runFor(100);
        QQuickItem* grid = ui.find(QStringLiteral("timeGrid"));
        QObject* model = state->property("grid").value<QObject*>();
        const double cw = model->property("columnWidth").toDouble();
        const int s0 = model->property("startSlot").toInt();
        auto cellAt = [&](int column, int slot) {
          return ui.toWindow(grid, QPointF((column + 0.5) * cw, (slot - s0) * 11 + 5));
        };
        ui.click(grid, grid->mapFromScene(cellAt(1, 48)));
        EXPECT_TRUE(ui.waitFor([&] { return state->property("dialogOpen").toBool(); }));
        ui.typeText(locale == QLatin1String("ko") ? QStringLiteral("운동") : QStringLiteral("Gym"));
        shot("create");
        dismiss();
        const QString plannedId =
            ui.file().text(QStringLiteral("SELECT id FROM local_time_blocks WHERE title = 'planned'"));
        QQuickItem* planned = ui.find(QStringLiteral("block-%1@2026-3-23").arg(plannedId));
        if (planned) {
          ui.click(planned);
          shot("edit");
          dismiss();
        }
        // The sleep row sits above the grid's hours: scroll back up to it, then down again.
        for (int i = 0; i < 40; ++i) ui.wheel(QPointF(size.width() / 2.0, size.height() / 2.0), 120);
        ui.runFor(100);
        ui.click(ui.find(QStringLiteral("sleepCell_2")));
        shot("sleep");
        dismiss();
        for (int i = 0; i < 40; ++i) ui.wheel(QPointF(size.width() / 2.0, size.height() / 2.0), -120);
        ui.runFor(100);
        ui.click(ui.find(QStringLiteral("weekSettingsButton")));
        shot("settings");
        ui.click(ui.find(QStringLiteral("weekOneStartRow")));
        shot("datepicker");
        ui.key(Qt::Key_Escape);
        // The picker has gone before the next Escape, which would otherwise reach it while it closes.
        EXPECT_TRUE(ui.waitFor([&] { return ui.find(QStringLiteral("datePickerGrid")) == nullptr; }));
        ui.runFor(300);
        dismiss();
        if (planned) {
          const QPointF from = ui.toWindow(planned);
          ui.press(from);
          ui.move(from + QPointF(10, 10));
          ui.move(cellAt(3, 52));
          shot("drag");
          ui.release(from);
          ui.runFor(300);
          if (QQuickItem* planned = ui.find(QStringLiteral("block-%1@2026-3-23").arg(plannedId))) {
            const QPointF p = testing::blockEdge(ui, planned, testing::BlockEdge::bottom);
            ui.press(p);
            ui.move(p + QPointF(0, 12));
            ui.move(p + QPointF(0, 33));
            shot("resize");
            QMetaObject::invokeMethod(state, "cancelResize");
            ui.release(p + QPointF(0, 33));
          }
        }
        ui.container()
            .read(messageBarProvider)
            ->show({.text = locale == QLatin1String("ko") ? QStringLiteral("저장에 실패했습니다. 다시 시도해주세요.")
                                                          : QStringLiteral("Save failed. Please try again."),
                    .durationMs = 6000});
        shot("message");
        Q_UNUSED(state);
      }
    }
  }
}

}  // namespace
}  // namespace tarvo
