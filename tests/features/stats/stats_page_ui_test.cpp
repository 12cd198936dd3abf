// The statistics screen on the real QML scene over the local store on a temporary file: periods, moves,
// the week picker by mouse and by keys, data held back while the picker is open, resume, signed out, an
// empty period and a failing block stream.

#include "core/composition/planner_repository_provider.h"
#include "core/pages/app_routes.h"
#include "core/services/category_names_service.h"
#include "core/sync/migration_gate_ready_provider.h"
#include "data/repositories/forwarding_planner_repository.h"
#include "features/stats/presentation/stats_page_state.h"

#include "support/async.h"
#include "support/log_capture.h"
#include "support/qt_printers.h"
#include "support/second_user_store.h"
#include "support/ui_harness.h"

#include <gtest/gtest.h>

#include <qpa/qwindowsysteminterface.h>
#include <QAbstractItemModelTester>
#include <QSignalSpy>

namespace tarvo {
namespace {

using testing::await;
using testing::UiHarness;
using testing::UiHarnessOptions;

// Monday of week 13 of the 13-week block that starts on 5 January 2026.
const QDate kMonday(2026, 3, 30);
// The harness clock stands here, so the page opens on the week from 30 March to 5 April. One step
// forward from it crosses into Week 1 of the next block.
const QDateTime kNow(kMonday, QTime(9, 0));

QString text(QQuickItem* item) { return item ? item->property("text").toString() : QStringLiteral("<none>"); }

// Joins each row's label, hours and share into one string, so a single comparison covers content
// and order of the rows.
QStringList rowTexts(StatsPageState* s) {
  QStringList out;
  for (const StatsRow& r : s->rows()->items())
    out << r.label + QLatin1Char(' ') + r.hoursText + QLatin1Char(' ') + r.percentText;
  return out;
}

// What the test decides of a stack's block watches: held back until released, or failing.
struct BlockWatchControl {
  bool held = false;
  bool failing = false;
  // Each entry holds its sink and its own copy of the blocks, ready to be delivered later in the
  // order of arrival.
  std::vector<std::function<void()>> pending;

  // Clears held first, so that anything delivered from now on goes straight through. The list is
  // emptied before it is walked, so a callback that leads to another delivery cannot change the
  // vector under the loop.
  void releaseAll() {
    held = false;
    for (auto& deliver : std::exchange(pending, {})) deliver();
  }
};

// A stack in front of the local store whose block watches follow a BlockWatchControl.
class ControlledBlocks final : public ForwardingPlannerRepository {
 public:
  ControlledBlocks(std::shared_ptr<PlannerRepositoryInterface> inner, std::shared_ptr<BlockWatchControl> control)
      : ForwardingPlannerRepository(std::move(inner)), control_(std::move(control)) {}

  Watch<QList<PlannerTimeBlock>> watchTimeBlocksForRange(QDateTime start, QDateTime end) override {
    // Read when the watch is requested, whereas held is read at each delivery. A watch made while
    // failing is set therefore stays a failing one, and clearing the flag helps only a later
    // request.
    if (control_->failing) {
      return Watch<QList<PlannerTimeBlock>>([](WatchSink<QList<PlannerTimeBlock>> sink) {
        sink.emitError(std::make_exception_ptr(std::runtime_error("database is locked")));
      });
    }
    // The inner watch has to outlive this call, so the returned watch and its cancel handler share
    // ownership of it.
    auto inner = std::make_shared<Watch<QList<PlannerTimeBlock>>>(this->inner()->watchTimeBlocksForRange(start, end));
    // Captures the control and the inner watch but not this, so a delivery does not depend on the
    // repository object still being there.
    return Watch<QList<PlannerTimeBlock>>([control = control_, inner](WatchSink<QList<PlannerTimeBlock>> sink) {
      inner->listen([control, sink](const QList<PlannerTimeBlock>& blocks) {
        if (control->held) {
          control->pending.push_back([sink, blocks] { sink.emitValue(blocks); });
        } else {
          sink.emitValue(blocks);
        }
      });
      // Passes the cancellation on; without it the inner watch would go on delivering after its
      // listener had left.
      sink.onCancel([inner] { inner->cancel(); });
    });
  }

 private:
  std::shared_ptr<BlockWatchControl> control_;
};

// Runs the page in a harness with a fixed clock, a given user and the controllable block watches.
// A test sets control_ before load() when the first delivery matters, then loads the page, acts
// through tap() or keys and waits for the state to follow.
class StatsPageTest : public ::testing::Test {
 protected:
  explicit StatsPageTest(std::optional<QString> uid = QStringLiteral("u1")) : ui_(options(uid, control_)) {}

  // Static because it runs while ui_ is still being built: it may use its arguments only, no
  // members.
  static UiHarnessOptions options(std::optional<QString> uid, std::shared_ptr<BlockWatchControl> control) {
    UiHarnessOptions o;
    o.now = kNow;
    o.uid = uid;
    // Wraps the local repository, so writes and reads reach the real store and only the block
    // watch is altered. The control is captured by shared pointer, which keeps it the same one the
    // test holds.
    o.overrides.push_back(
        plannerRepositoryProvider.overrideWith([control](Ref& ref) -> std::shared_ptr<PlannerRepositoryInterface> {
          return std::make_shared<ControlledBlocks>(ref.watch(localPlannerRepositoryProvider), control);
        }));
    return o;
  }
  // Waits until the body has left Loading, which may end in content, an empty period, a failure or
  // the signed-out state. Pass false when the data is held back, since the wait could not succeed
  // then.
  StatsPageState* load(bool waitForData = true) {
    page_ = ui_.loadPage(QStringLiteral("StatsPage"));
    EXPECT_TRUE(page_);
    auto* s = page_ ? page_->findChild<StatsPageState*>() : nullptr;
    EXPECT_TRUE(s);
    if (s) {
      // Checks the row model's signals and indexes as it changes, and aborts on the first breach
      // of the model rules.
      tester_ =
          std::make_unique<QAbstractItemModelTester>(s->rows(), QAbstractItemModelTester::FailureReportingMode::Fatal);
      if (waitForData) ui_.waitFor([s] { return s->body() != StatsPageState::Loading; });
    }
    return s;
  }
  // Every test on this fixture also fails when the scene has left a warning, even if its own
  // checks passed.
  void TearDown() override { EXPECT_EQ(ui_.screen().warningTexts(), QStringList()) << "the screen loads cleanly"; }
  // The pointer comes to the control before it presses, as a hand's does: the tooltip of a chevron left
  // behind (shown over the segments) has gone by then.
  void tap(const char* name) {
    // ASSERT leaves only this helper. The test records the failure but runs on after the call.
    QQuickItem* item = ui_.find(QString::fromLatin1(name));
    ASSERT_TRUE(item) << name;
    ui_.move(ui_.toWindow(item));
    ui_.runFor(200);
    ui_.click(item);
  }
  // Waits for the write to finish, so the block is in the store when this returns. The length is
  // given in minutes and turned into seconds for addSecs.
  void addBlock(const QDateTime& start, int minutes, const QString& category) {
    await(ui_.repository()->createTimeBlock(QStringLiteral("Block"), category, start, start.addSecs(60 * minutes), 2));
  }

  // Declared before the harness, which is built with it.
  std::shared_ptr<BlockWatchControl> control_ = std::make_shared<BlockWatchControl>();
  UiHarness ui_;
  QQuickItem* page_ = nullptr;
  // Declared after the harness and so destroyed before it, which ends the tester while the harness
  // still exists.
  std::unique_ptr<QAbstractItemModelTester> tester_;
};

TEST_F(StatsPageTest, SegmentsChevronsAndThePillInWeekModeOnly) {
  StatsPageState* s = load();
  ASSERT_TRUE(s);
  EXPECT_EQ(text(ui_.find("statsPillText")), "Week 13");
  // The escape takes exactly four hex digits, so this is an en space, U+2002, followed by the year
  // 2026.
  EXPECT_EQ(text(ui_.find("statsPeriodLabel")), QStringLiteral("Week 13  \u20022026.03.30 ~ 2026.04.05"));
  EXPECT_EQ(text(ui_.find("statsTotalLabel")), "Total 168h (1 week)");

  tap("statsNext");
  EXPECT_EQ(text(ui_.find("statsPillText")), "Week 1");
  EXPECT_EQ(s->position().range().start, QDate(2026, 4, 6));
  tap("statsPrevious");
  // The first step back returns to Week 13 and the second reaches Week 12, which starts on 23
  // March and so lies in the month checked next.
  tap("statsPrevious");
  EXPECT_EQ(text(ui_.find("statsPillText")), "Week 12");

  tap("statsSegment1");
  EXPECT_EQ(text(ui_.find("statsPillText")), "2026.03");
  // 31 days * 24 = 744 hours.
  EXPECT_EQ(text(ui_.find("statsTotalLabel")), "Total 744h (31 days)");
  tap("statsPill");
  EXPECT_FALSE(s->weekPickerOpen()) << "the pill opens the picker in week mode only";
  EXPECT_EQ(ui_.find("statsWeekPicker"), nullptr);
  tap("statsPrevious");
  EXPECT_EQ(text(ui_.find("statsPillText")), "2026.02");

  tap("statsSegment2");
  // The third segment covers 12 weeks, 5 January to 29 March. The next period starts on 6 April,
  // so the 13th week, from 30 March, belongs to neither; 12 * 168 = 2016 hours.
  EXPECT_EQ(text(ui_.find("statsPillText")), "01.05 ~ 03.29");
  tap("statsNext");
  EXPECT_EQ(text(ui_.find("statsPillText")), "04.06 ~ 06.28");
  EXPECT_EQ(text(ui_.find("statsTotalLabel")), "Total 2016h (12 weeks)");
  // The week segment still names the week its own position shows.
  EXPECT_EQ(text(ui_.find("statsSegment0")), "Week 12");
}

// Three categories, one of them unknown, and one night of sleep run from the store to the rows,
// the bar and the pie. Recorded are 90 + 45 + 60 + 450 = 645 minutes, 10.75 h, which shows as
// 10.8h and 6.4% of 168h.
TEST_F(StatsPageTest, RowsBarAndPieFollowTheStore) {
  // One category gets a name of its own. The other is stored with an empty name, which falls back
  // to the built-in one, Teal.
  await(ui_.repository()->saveUserSettings(Json{{"categoryLabel_growth", "Study"}, {"categoryLabel_life", ""}}));
  addBlock(QDateTime(kMonday, QTime(9, 0)), 90, "growth");
  addBlock(QDateTime(kMonday.addDays(1), QTime(18, 0)), 45, "life");
  addBlock(QDateTime(kMonday.addDays(2), QTime(7, 0)), 60, "mystery");
  await(ui_.repository()->setSleepHoursForDay(kMonday, 7.5));
  StatsPageState* s = load();
  ASSERT_TRUE(s);
  // Three categories, sleep and the unscheduled rest make five rows.
  ASSERT_TRUE(ui_.waitFor([&] { return s->rows()->count() == 5; }));
  // Only the categories are sorted by size. Sleep and Unscheduled close the list in that order,
  // although both are larger here than any category.
  EXPECT_EQ(rowTexts(s), (QStringList{"Study 1.5h 0.9%", "mystery 1.0h 0.6%", "Teal 0.8h 0.4%", "Sleep 7.5h 4.5%",
                                      "Unscheduled 157.3h 93.6%"}));
  EXPECT_EQ(s->rows()->at(1).color, QColor::fromRgba(0xFF607D8B)) << "an unknown key is blue grey";
  EXPECT_EQ(text(ui_.find("statsFillText")), "10.8h / 168h  (6.4%)");
  EXPECT_EQ(s->body(), StatsPageState::Content);
  auto* bar = qobject_cast<StackedBarItem*>(ui_.find("statsBar"));
  ASSERT_TRUE(bar);
  EXPECT_EQ(bar->segments().size(), 5u);
  auto* pie = qobject_cast<PieChartItem*>(ui_.find("statsPie"));
  ASSERT_TRUE(pie);
  QStringList labels;
  // Even sleep, with 450 of 10080 minutes, sweeps only about 0.28 radians and stays below the
  // limit for a label.
  for (const auto& slice : pie->geometry()) {
    if (slice.labelled) labels << slice.label.title.front().text;
  }
  EXPECT_EQ(labels, QStringList{"Unscheduled"}) << "the small slices carry no label inside the pie";

  // One more block changes the rows in place.
  QSignalSpy reset(s->rows(), &QAbstractItemModel::modelReset);
  addBlock(QDateTime(kMonday.addDays(3), QTime(9, 0)), 60, "growth");
  ASSERT_TRUE(ui_.waitFor([&] { return rowTexts(s).first() == "Study 2.5h 1.5%"; }));
  EXPECT_EQ(reset.count(), 0);
}

TEST_F(StatsPageTest, AWeekPickedByMouseAndByKeys) {
  StatsPageState* s = load();
  ASSERT_TRUE(s);
  tap("statsPill");
  ASSERT_TRUE(ui_.waitFor([&] { return ui_.find("statsWeekChip3") != nullptr; }));
  tap("statsWeekChip3");
  EXPECT_FALSE(s->weekPickerOpen());
  EXPECT_EQ(text(ui_.find("statsPillText")), "Week 3");
  // Week 3 starts two weeks after 5 January.
  EXPECT_EQ(s->position().range().start, QDate(2026, 1, 19));
  // The picker's items can outlast the change of weekPickerOpen. Without this wait, the search for
  // chip 3 in the next round could find the old picker.
  ASSERT_TRUE(ui_.waitFor([&] { return ui_.find("statsWeekChip3") == nullptr; })) << "the picker has gone";

  tap("statsPill");
  ASSERT_TRUE(ui_.waitFor([&] { return ui_.find("statsWeekChip3") != nullptr; }));
  // The cursor starts on the week the page shows. The keys then take it 3, 4, 5, 4 and, with Down,
  // to 5.
  EXPECT_EQ(s->pickerCursor(), 3);
  ui_.key(Qt::Key_Right);
  ui_.key(Qt::Key_Right);
  ui_.key(Qt::Key_Left);
  ui_.key(Qt::Key_Down);
  EXPECT_EQ(s->pickerCursor(), 5);
  ui_.key(Qt::Key_Return);
  EXPECT_FALSE(s->weekPickerOpen());
  EXPECT_EQ(text(ui_.find("statsPillText")), "Week 5");
  ASSERT_TRUE(ui_.waitFor([&] { return ui_.find("statsWeekChip3") == nullptr; }));

  tap("statsPill");
  ASSERT_TRUE(ui_.waitFor([&] { return s->weekPickerOpen() && ui_.find("statsWeekChip3"); }));
  // Moves the cursor off the shown week first, so that Escape has a different week to discard.
  ui_.key(Qt::Key_Right);
  ui_.key(Qt::Key_Escape);
  ASSERT_TRUE(ui_.waitFor([&] { return ui_.find("statsWeekChip3") == nullptr; }));
  EXPECT_FALSE(s->weekPickerOpen());
  EXPECT_EQ(text(ui_.find("statsPillText")), "Week 5") << "Escape chooses nothing";
}

// New blocks must not change the page behind the open picker, yet must not be lost either: closing
// it without a choice has to show them with no further write.
TEST_F(StatsPageTest, AWriteWhileThePickerIsOpenShowsOnlyAfterItClosesWithoutAChoice) {
  StatsPageState* s = load();
  ASSERT_TRUE(s);
  ASSERT_EQ(s->body(), StatsPageState::Empty);
  tap("statsPill");
  ASSERT_TRUE(ui_.waitFor([&] { return ui_.find("statsWeekChip1") != nullptr; }));
  addBlock(QDateTime(kMonday, QTime(10, 0)), 120, "growth");
  // Without this time the check below could pass merely because the delivery had not yet arrived.
  ui_.runFor(100);  // the watch delivers meanwhile
  EXPECT_EQ(s->body(), StatsPageState::Empty) << "held back while the picker is open";
  ui_.key(Qt::Key_Escape);
  ASSERT_TRUE(ui_.waitFor([&] { return s->body() == StatsPageState::Content; }));
  EXPECT_EQ(rowTexts(s).first(), "Cyber Cyan 2.0h 1.2%");
}

// Sleep hours are read and not watched, so a change made while the page is open appears only when
// the application becomes active again.
TEST_F(StatsPageTest, ResumeReadsNewSleepHours) {
  StatsPageState* s = load();
  ASSERT_TRUE(s);
  await(ui_.repository()->setSleepHoursForDay(kMonday.addDays(1), 8));
  ui_.runFor(50);
  EXPECT_EQ(s->body(), StatsPageState::Empty) << "sleep hours are not watched";
  // Synchronous delivery handles each change before the call returns, so the page sees inactive
  // and then active as two steps.
  QWindowSystemInterface::handleApplicationStateChanged<QWindowSystemInterface::SynchronousDelivery>(
      Qt::ApplicationInactive);
  QWindowSystemInterface::handleApplicationStateChanged<QWindowSystemInterface::SynchronousDelivery>(
      Qt::ApplicationActive);
  ASSERT_TRUE(ui_.waitFor([&] { return s->body() == StatsPageState::Content; }));
  EXPECT_EQ(rowTexts(s).first(), "Sleep 8.0h 4.8%");
  EXPECT_EQ(text(ui_.find("statsFillText")), "8.0h / 168h  (4.8%)");
}

TEST_F(StatsPageTest, AnEmptyPeriodAndTheHomeButton) {
  ui_.container().setState(migrationGateReadyProvider, true);
  StatsPageState* s = load();
  ASSERT_TRUE(s);
  EXPECT_EQ(s->body(), StatsPageState::Empty);
  ASSERT_TRUE(ui_.find("statsEmpty"));
  EXPECT_EQ(text(ui_.find("statsEmpty")), "No blocks in this period.");
  EXPECT_EQ(text(ui_.find("statsFillText")), "0.0h / 168h  (0.0%)");
  tap("statsHome");
  EXPECT_EQ(ui_.container().read(appRouterProvider)->location(), "/home");
}

// Another user signing in: the figures of the user before (their blocks, sleep hours and category names) go
// in the turn the repository is replaced, and the period is read from the new store, names and sleep
// hours included.
TEST(StatsPageReplacedRepositoryTest, TheFiguresOfTheUserBeforeGoWithTheirRepository) {
  // Declared before the harness, which takes its override, and so destroyed after it.
  testing::SecondUserStore second;
  UiHarness ui({.now = kNow, .overrides = {second.repositoryOverride()}});
  PlannerRepositoryInterface& first = *ui.repository();
  await(first.createTimeBlock(QStringLiteral("A"), QStringLiteral("growth"), kNow, kNow.addSecs(3600), 2));
  await(first.saveUserSettings(Json{{"categoryLabel_growth", "A's label"}}));
  await(first.setSleepHoursForDay(kMonday.addDays(1), 8));
  // Two hours under the default name, against one hour under a name of their own for the first
  // user, so figures carried over would show in the row texts.
  await(second.repository()->createTimeBlock(QStringLiteral("B"), QStringLiteral("growth"), kNow.addSecs(3600),
                                             kNow.addSecs(3 * 3600), 2));
  QQuickItem* page = ui.loadPage(QStringLiteral("StatsPage"));
  auto* s = page ? page->findChild<StatsPageState*>() : nullptr;
  ASSERT_TRUE(s);
  // Waits for all three parts of the first user's data, the renamed category, sleep and the rest,
  // so that there is something to clear at the switch.
  ASSERT_TRUE(ui.waitFor([&] { return rowTexts(s).contains("A's label 1.0h 0.6%") && rowTexts(s).size() == 3; }))
      << rowTexts(s).join(" | ").toStdString();

  // What the page holds in the turn the repository is replaced, before the new store has answered.
  std::optional<QStringList> atSwitch;
  // Keeps only the first notification; later ones could already hold the new user's data. The
  // body's number and the rows go into one list, so both are taken at the same moment.
  const ProviderSubscription listener = ui.container().listen(plannerRepositoryProvider, [&] {
    if (!atSwitch) atSwitch = QStringList{QString::number(s->body())} + rowTexts(s);
  });
  ui.auth().signIn(testing::FakeAuthClient::user(QStringLiteral("u2"), QStringLiteral("u2@example.org")));
  ASSERT_TRUE(ui.waitFor([&] { return atSwitch.has_value(); }));
  ASSERT_EQ(ui.repository(), second.repository());
  // With the figures cleared, the whole week is unscheduled and the body is back at Loading.
  EXPECT_EQ(*atSwitch, (QStringList{QString::number(StatsPageState::Loading), "Unscheduled 168.0h 100.0%"}));

  // The new user's week: their block under the category's own name, and no sleep hours.
  ASSERT_TRUE(ui.waitFor([&] { return s->body() == StatsPageState::Content; }));
  // An empty set of names makes displayLabel give the built-in label. Two of 168 hours are 1.2%,
  // which leaves 166.0h and 98.8%.
  EXPECT_EQ(rowTexts(s), (QStringList{CategoryNamesService::displayLabel(QStringLiteral("growth"), {}) + " 2.0h 1.2%",
                                      "Unscheduled 166.0h 98.8%"}));
  ui.unloadPage();
}

// The same fixture with no user id, so the harness starts signed out.
class SignedOutStatsPageTest : public StatsPageTest {
 protected:
  SignedOutStatsPageTest() : StatsPageTest(std::nullopt) {}
};

TEST_F(SignedOutStatsPageTest, AsksToSignIn) {
  StatsPageState* s = load();
  ASSERT_TRUE(s);
  EXPECT_EQ(s->body(), StatsPageState::SignedOut);
  EXPECT_EQ(text(ui_.find("statsSignedOut")), "Please sign in.");
}

// The first delivery arrives while the picker is open and is held back by the page. Closing the
// picker has to apply it, or the body would stay at Loading with nothing more to come.
TEST_F(StatsPageTest, APickerOpenedBeforeTheFirstDeliveryLeavesNoSpinner) {
  control_->held = true;
  StatsPageState* s = load(false);
  ASSERT_TRUE(s);
  // load(false) returns at once, and the held watch keeps the body here until releaseAll().
  ASSERT_EQ(s->body(), StatsPageState::Loading);
  tap("statsPill");
  ASSERT_TRUE(ui_.waitFor([&] { return ui_.find("statsWeekChip1") != nullptr; }));
  control_->releaseAll();
  ui_.runFor(50);
  EXPECT_EQ(s->body(), StatsPageState::Loading) << "held back while the picker is open";
  ui_.key(Qt::Key_Escape);
  ASSERT_TRUE(ui_.waitFor([&] { return s->body() == StatsPageState::Empty; }));
}

TEST_F(StatsPageTest, AFailingBlockStreamIsLoggedAndOffersRetry) {
  // Created before the page loads, so that the line logged during loading is captured.
  testing::LogCapture log;
  control_->failing = true;
  StatsPageState* s = load();
  ASSERT_TRUE(s);
  ASSERT_TRUE(ui_.waitFor([&] { return s->body() == StatsPageState::Failed; }));
  EXPECT_EQ(text(ui_.find("statsFailed")), "Could not load this period.");
  // Comparing the whole list also shows that the failure is logged once and not repeated.
  EXPECT_EQ(log.linesStartingWith("StatsPage: "),
            QStringList{"StatsPage: watchTimeBlocksForRange failed: database is locked"});
  // Has to come before the retry, which requests a new watch and reads the flag then. The write
  // below works either way, because the flag affects only watches.
  control_->failing = false;
  addBlock(QDateTime(kMonday, QTime(10, 0)), 60, "growth");
  tap("statsRetry");
  ASSERT_TRUE(ui_.waitFor([&] { return s->body() == StatsPageState::Content; }));
}

}  // namespace
}  // namespace tarvo
