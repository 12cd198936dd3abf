// The day page's block writes over the fake repository: the write wrapper's refusals, messages and log
// lines, the dates whose night is derived again, the dialogs' results, the sleep-hours dialog, the time
// pickers and deleting a night, with the repository calls in order; and nights across Berlin's clock
// changes kept to their hours through several block writes.

#include "core/composition/planner_repository_provider.h"
#include "core/locale/locale_provider.h"
#include "core/utils/time_block_day_segments.h"
#include "core/widgets/message_bar.h"
#include "data/utils/iso8601.h"
#include "data/utils/planner_date_utils.h"
#include "features/daily/presentation/daily_page_state.h"
#include "features/demo/application/demo_read_only_guard.h"
#include "platform/run_detached.h"
#include "platform/runtime/error_hook.h"
#include "support/async.h"
#include "support/fake_planner_repository.h"
#include "support/held_writes.h"
#include "support/log_capture.h"
#include "support/qt_printers.h"
#include "support/screen_harness.h"

#include "../../core/utils/block_fixtures.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <stdexcept>

namespace tarvo {
namespace {

using testing::at;
using testing::FakePlannerRepository;
using testing::LogCapture;
using testing::makeBlock;
using testing::spinUntil;

// Wednesday is ISO weekday 3, so the template fields that belong to this day are the day_3_ ones
// checked in the sleep tests.
const QDate kDay(2026, 3, 25);  // a Wednesday

// The day page over the fake repository on `day`: 7 stored hours for the day and the next, and a block "a"
// from 07:00 to 08:00 (priority 2).
struct DayWrites {
  // `guard`, when given, answers the read-only check before each block write instead of `demo`.
  explicit DayWrites(QDate day = kDay, bool signedIn = true, bool demo = false, QString locale = "en",
                     DemoReadOnlyGuard guard = {})
      : day(day), harness(nullptr, overrides(demo, std::move(guard)), QDateTime(day, QTime(9, 0))) {
    // The block covers slots 28 to 31 of the day (a slot is 15 minutes, so 07:00 is 7 * 4 = 28).
    // The drags, resizes and edits below count from there.
    repo->putBlock(makeBlock("a", at(day, 7), at(day, 8), "growth", "Run"));
    testing::await(repo->setSleepHoursForDay(day, 7));
    testing::await(repo->setSleepHoursForDay(day.addDays(1), 7));
    // Sign-in and language are settled before the page exists, so the page starts with both in
    // place and its first loads need no second round.
    if (signedIn) harness.auth().signIn(testing::FakeAuthClient::user(QStringLiteral("u1")));
    testing::await(harness.container().notifier(localeProvider)->setLocale(locale));
    page = std::make_unique<DailyPageState>(nullptr);
    page->setRouteDate(QVariant(day.startOfDay()));
    page->start(harness.containerPointer());
    page->setGridWidth(400);
    // The blocks and the sleep hours arrive separately, so both are awaited. A test that acted
    // after loaded() alone could derive a night before the day's 7 hours are known.
    spinUntil([&] { return page->loaded() && page->sleepHoursToday().has_value(); });
    settle();
    // Clearing comes last: the hours stored above and the page's own first reads would otherwise
    // be counted by callCount() and writes() in the tests.
    repo->clearCalls();
  }
  std::vector<ProviderOverride> overrides(bool demo, DemoReadOnlyGuard guard) {
    std::vector<ProviderOverride> out{
        plannerRepositoryProvider.overrideWithValue(std::shared_ptr<PlannerRepositoryInterface>(repo))};
    // A given guard takes precedence over `demo`. With neither, nothing is overridden and the
    // provider's own guard answers.
    if (guard)
      out.push_back(demoReadOnlyGuardProvider.overrideWithValue(std::move(guard)));
    else if (demo)
      out.push_back(demoReadOnlyGuardProvider.overrideWithValue(
          DemoReadOnlyGuard([]() -> QCoro::Task<bool> { co_return true; })));
    return out;
  }
  void settle() {
    // Waiting for the write queue is not enough, because the reloads that follow a write still sit
    // in the event loop. The loop is therefore run a few more times, and then once more with a
    // condition that is never true, which simply uses up its limit of 20.
    spinUntil([&] { return page->pendingWrites() == 0; });
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    spinUntil([] { return false; }, 20);
  }
  QStringList messages() {
    MessageBarState& bar = *harness.container().read(messageBarProvider);
    QStringList out;
    // The bar shows one message and queues the rest, so the shown one goes first and the list
    // keeps the order of display. Each entry is the text, a space and the duration, such as "Save
    // failed. Please try again. 6000".
    if (bar.current()) out.append(bar.current()->text + " " + QString::number(bar.current()->durationMs));
    for (const BarMessage& m : bar.queued()) out.append(m.text + " " + QString::number(m.durationMs));
    return out;
  }
  static QStringList derivedDates(const LogCapture& log) {
    QStringList out;
    // Takes what follows the first "date=" up to the next comma, giving one entry for each night
    // derived, in the order of derivation. A date derived twice is listed twice, so the tests also
    // notice repeated work.
    for (const QString& line : log.linesStartingWith("[DEBUG_SLEEP] Daily: _autoSyncSleepFromFirstBlock: "))
      out.append(line.section("date=", 1).section(',', 0, 0));
    return out;
  }
  QString key(const QString& id, QDate on = {}) {
    // Month and day carry no leading zero: "a" on the fixture's Wednesday is block-a@2026-3-25.
    // The date is part of the key, so a test on another day has to pass it or construct the
    // fixture with it.
    const QDate d = on.isValid() ? on : day;
    return QStringLiteral("block-%1@%2-%3-%4").arg(id).arg(d.year()).arg(d.month()).arg(d.day());
  }
  // The operations of the repository calls since the last clear, reads left out.
  QStringList writes() const {
    QStringList out;
    // Reads are told apart by the prefix of the operation's name. The order of the calls is kept,
    // since the sleep tests compare the whole sequence.
    for (const FakePlannerRepository::Call& c : repo->calls())
      if (!c.operation.startsWith("get") && !c.operation.startsWith("watch")) out.append(c.operation);
    return out;
  }
  // The stored managed blocks as "hh:mm-hh:mm" on the local clock, by start.
  QStringList night() const {
    QList<PlannerTimeBlock> managed;
    // A deleted block can still be in the store with the status "deleted", so the status has to be
    // checked as well as the category.
    for (const PlannerTimeBlock& b : repo->storedBlocks())
      if (b.category == "_managed_sleep_" && b.status != "deleted") managed.append(b);
    std::sort(managed.begin(), managed.end(), [](const auto& x, const auto& y) { return x.startAt < y.startAt; });
    QStringList out;
    // The date is written for the start alone. The evening part of a night therefore reads "03-24
    // 23:00-00:00", its end being the midnight that opens the next day.
    for (const PlannerTimeBlock& b : managed)
      out.append(b.startAt.toLocalTime().toString("MM-dd HH:mm") + "-" + b.endAt.toLocalTime().toString("HH:mm"));
    return out;
  }
  PlannerTimeBlock stored(const QString& title) const {
    // Returns the first match, and a default block with an empty id when there is none; the delete
    // test relies on that empty id. After a copy two blocks share the title, so tests of copies
    // count the blocks themselves.
    for (const PlannerTimeBlock& b : repo->storedBlocks())
      if (b.title == title && b.status != "deleted") return b;
    return {};
  }
  // The grid's first segment of block `id`.
  const TimeGridBlock* shown(const QString& id) {
    // Sleep blocks and tap-only segments are passed over. The pointer leads into the grid's
    // layout, so callers look the block up again after each change instead of keeping it.
    for (const TimeGridBlock& b : page->grid()->layout().blocks)
      if (b.block.id == id && b.kind == TimeGridBlockKind::draggable) return &b;
    return nullptr;
  }
  // weekKey serves here as the key of a single day, whatever its name suggests: every day has
  // hours of its own.
  double storedHours(QDate d) { return testing::await(repo->getSleepHoursForRange(d, d.addDays(1))).value(weekKey(d)); }

  QDate day;
  // Must stay declared before `harness`. Members are initialised in order of declaration, and the
  // harness is built from overrides(), which already hands out this pointer.
  std::shared_ptr<FakePlannerRepository> repo = std::make_shared<FakePlannerRepository>();
  testing::ScreenHarness harness;
  // Declared last so that it is destroyed first: the page works with the harness's container and
  // must not outlive it.
  std::unique_ptr<DailyPageState> page;
};

// "07:00-08:00": a block's times on the local clock.
QString span(const PlannerTimeBlock& b) {
  return b.startAt.toLocalTime().toString("HH:mm") + "-" + b.endAt.toLocalTime().toString("HH:mm");
}

using testing::HeldWrites;

// A write action as the page's own callers pass it: it gets the repository when its turn comes,
// not when it is built, so the start is captured by value. Title, category, priority and the
// length of one hour stay those of the fixture's block.
DailyPageState::WriteAction moveA(QDateTime start) {
  return [start](std::shared_ptr<PlannerRepositoryInterface> repo) {
    return repo->updateTimeBlock("a", "Run", "growth", start, start.addSecs(3600), 2);
  };
}

TEST(DailyWriteWrapper, RefusesReportsAndReloads) {
  const QString expired = "Login expired. Cannot save. Please log in again. 4000";
  const QString failed = "Save failed. Please try again. 6000";
  const std::exception_ptr diskFull = std::make_exception_ptr(std::runtime_error("disk full"));
  // The expected line is built with the same describeError the log uses, so the test does not
  // depend on how an exception is worded.
  const QString failure = "Write action failed: " + runtime::describeError(diskFull);
  struct Case {
    const char* name;
    bool signedIn, demo;
    QString failing;  // the repository operation that fails
    bool written;
    QStringList log, messages;
    int updates;
  } cases[] = {
      {"demo account", true, true, {}, false, {}, {}, 0},
      {"nobody signed in", false, false, {}, false, {}, {expired}, 0},
      {"the action fails", true, false, "updateTimeBlock", false, {failure}, {failed}, 1},
      {"the re-derivation fails after the write",
       true,
       false,
       "saveWeeklyTemplateFields",
       true,
       {failure},
       {failed},
       1},
      {"written and re-derived", true, false, {}, true, {}, {}, 1},
  };
  for (const Case& c : cases) {
    DayWrites w(kDay, c.signedIn, c.demo);
    // The failure is armed after the fixture has loaded, so it meets the write under test and not
    // one made during setup.
    if (!c.failing.isEmpty()) w.repo->failNext(c.failing, diskFull);
    LogCapture log;
    // The second argument lists the dates whose night is derived once the action has succeeded.
    // Here it is the day of the move, so a successful case derives exactly one night.
    const bool written = testing::await(w.page->runWriteAction(moveA(at(kDay, 6)), {kDay}));
    w.settle();
    // The result tells whether the action itself was written. When the template fields fail to
    // save afterwards it is still true, although the user sees the failure message, because the
    // block has already moved.
    EXPECT_EQ(written, c.written) << c.name;
    EXPECT_EQ(log.linesStartingWith("Write action failed"), c.log) << c.name;
    EXPECT_EQ(w.messages(), c.messages) << c.name;
    // The fake counts a call that fails too, so "the action fails" expects one update, while both
    // refused cases expect none: the action was not started at all.
    EXPECT_EQ(w.repo->callCount("updateTimeBlock"), c.updates) << c.name;
    // The derivation is tied to the action's success: a refused or failed action leaves the night
    // alone. Where saving the template fields fails, the line has been logged nonetheless.
    EXPECT_EQ(DayWrites::derivedDates(log).size(), c.written ? 1 : 0) << c.name;
    // Every write that ran reloads the sleep figures; a refused one reads nothing.
    EXPECT_EQ(w.repo->callCount("getSleepHoursForRange") > 0, c.updates > 0) << c.name;
  }
  // Korean when the language is Korean; the login message keeps the default duration.
  DayWrites ko(kDay, false, false, "ko");
  // No dates are passed here. Being signed out refuses the action before they could matter.
  testing::await(ko.page->runWriteAction(moveA(at(kDay, 6))));
  EXPECT_EQ(ko.messages(), QStringList{"로그인이 만료되어 저장할 수 없습니다. 다시 로그인해주세요. 4000"});
}

TEST(DailyWriteWrapper, DerivesTheNightOfOrdinaryBlocksDaysOnly) {
  const QDate thu = kDay.addDays(1);
  struct Case {
    const char* name;
    std::function<void(DayWrites&)> act;
    QStringList dates;
  } cases[] = {
      {"drop (move) on another slot",
       [](DayWrites& w) {
         // Slot 40 is 10:00 (40 / 4), three hours after the block's own start. A drag needs both
         // calls, the first to pick the block up and the second to drop it.
         w.page->startDrag(w.key("a"), false);
         w.page->finishDrag(w.key("a"), true, 0, 40, false);
       },
       {weekKey(kDay)}},
      {"create",
       [](DayWrites& w) {
         w.page->openCell(40);
         w.page->editor()->setTitle("  Gym  ");
         w.page->editor()->finish("save");
       },
       {weekKey(kDay)}},
      {"edit to another date",
       [&](DayWrites& w) {
         // Moving a block changes the first block of two days, so both nights are derived again,
         // the new date before the old one. The expected list is compared in that order.
         w.page->openBlock(w.key("a"));
         w.page->editor()->pickDate(thu);
         w.page->editor()->finish("save");
       },
       {weekKey(thu), weekKey(kDay)}},
      {"edit to the sleep category",
       [](DayWrites& w) {
         // The block was an ordinary one before the edit, yet its day is not derived again: the
         // category chosen in the dialog decides.
         w.page->openBlock(w.key("a"));
         w.page->editor()->setCategory("sleep");
         w.page->editor()->finish("save");
       },
       {}},
      {"delete",
       [](DayWrites& w) {
         w.page->openBlock(w.key("a"));
         w.page->editor()->finish("delete");
       },
       {weekKey(kDay)}},
      {"a resize of the bottom edge",
       [](DayWrites& w) {
         // From 100 to 126 is 26 px, two slots of 13 px, which moves the end from 08:00 to 08:30.
         // The start stays, but the day is still derived again.
         w.page->onResizeStart(w.key("a"), false, 100);
         w.page->onResizeUpdate(126);
         w.page->onResizeEnd(w.key("a"));
       },
       {weekKey(kDay)}},
      {"a cancelled resize",
       [](DayWrites& w) {
         // The release still arrives after a cancel. It has to find no resize in progress and
         // write nothing, or the cancelled change would be saved after all.
         w.page->onResizeStart(w.key("a"), false, 100);
         w.page->onResizeUpdate(126);
         w.page->cancelResize();
         w.page->onResizeEnd(w.key("a"));
       },
       {}},
  };
  for (const Case& c : cases) {
    DayWrites w;
    // Captured after the fixture is ready, so that nights derived while the page was loading are
    // not counted for the action.
    LogCapture log;
    c.act(w);
    w.settle();
    EXPECT_EQ(DayWrites::derivedDates(log), c.dates) << c.name;
  }
}

TEST(DailyBlockDialogs, CreateEditAndDeleteWriteWhatTheDialogHolds) {
  DayWrites w;
  // Create: the start offered within the visible slots, clamped; trimmed title, priority 1; an empty
  // title or Cancel writes nothing; a second request while open is ignored.
  w.page->openCell(2);
  // Slot 2 is 00:30, before the visible day begins, so the dialog offers the first visible slot
  // instead, 05:00. The test stops here if no editor was opened, because the lines below
  // dereference it.
  ASSERT_TRUE(w.page->editor());
  EXPECT_EQ(w.page->editor()->dialogTitle(), "New Time Block");
  EXPECT_EQ(w.page->editor()->startSlot(), w.page->visibleStartSlot());
  EXPECT_EQ(w.page->editor()->startOptions().size(), w.page->visibleEndSlot() - w.page->visibleStartSlot());
  EXPECT_EQ(w.page->editor()->startChoices().first().toMap()["text"], "05:00");
  // One slot long among the plain duration choices, Duration after Start.
  EXPECT_EQ(w.page->editor()->duration(), 1);
  EXPECT_EQ(w.page->editor()->durationOptions(), timeBlockDurationOptions());
  EXPECT_TRUE(w.page->editor()->durationLast());
  EXPECT_TRUE(w.page->dialogOpen());
  BlockEditorModel* first = w.page->editor();
  // The request for slot 50 must not replace the open editor, or whatever had been typed would be
  // lost. Comparing the pointers shows it is the same object.
  w.page->openCell(50);
  EXPECT_EQ(w.page->editor(), first);
  w.page->editor()->setTitle("Gym");
  // An empty result is Cancel. The title was already filled in, so it is the result and not the
  // title that keeps this dialog from writing.
  w.page->editor()->finish("");
  EXPECT_FALSE(w.page->dialogOpen());
  for (const QString& title : {QString("   "), QString("  Gym  ")}) {
    w.page->openCell(40);
    // Slot 41 is 10:15, and three slots of 15 minutes end at 11:00. The slot chosen in the dialog
    // replaces slot 40, with which it was opened.
    w.page->editor()->setStartSlot(41);
    w.page->editor()->setDuration(3);
    w.page->editor()->setTitle(title);
    w.page->editor()->finish("save");
    w.settle();
  }
  const PlannerTimeBlock gym = w.stored("Gym");
  EXPECT_EQ(gym.startAt, at(kDay, 10, 15));
  EXPECT_EQ(gym.endAt, at(kDay, 11));
  EXPECT_EQ(gym.priority, 1);
  // The test never picks a category, so this is the one a new block gets by default.
  EXPECT_EQ(gym.category, "impact_direct");

  // Edit: "Update", the block's own start offered, an emptied title keeps the old one and its priority.
  w.page->openBlock(w.key("a"));
  ASSERT_TRUE(w.page->editor()->editing());
  EXPECT_EQ(w.page->editor()->dialogTitle(), "Edit Time Block");
  EXPECT_EQ(w.page->editor()->confirmText(), "Update");
  // The date is picked in the month calendar and shown as the page's date label.
  EXPECT_TRUE(w.page->editor()->picksDate());
  EXPECT_EQ(w.page->editor()->dateText(), "2026-03-25");
  EXPECT_TRUE(w.page->editor()->durationLast());
  // Slot 28 is the block's 07:00. Its own start has to be among the choices, or saving an
  // untouched dialog could not keep it.
  EXPECT_TRUE(w.page->editor()->startOptions().contains(28));
  w.page->editor()->setTitle(" ");
  // Only the start is changed. The duration of four slots comes from the block, so 09:00 gives an
  // end of 10:00.
  w.page->editor()->setStartSlot(36);
  w.page->editor()->finish("save");
  w.settle();
  const PlannerTimeBlock a = w.stored("Run");
  EXPECT_EQ(a.startAt, at(kDay, 9));
  EXPECT_EQ(a.endAt, at(kDay, 10));
  EXPECT_EQ(a.priority, 2);

  // Delete.
  w.page->openBlock(w.key("a"));
  w.page->editor()->finish("delete");
  w.settle();
  EXPECT_TRUE(w.stored("Run").id.isEmpty());
}

TEST(DailyDropsAndResizes, WriteTheirSlotsOnTheWallClock) {
  struct Case {
    const char* name;
    bool copyAtPress, copyAtDrop;
    int slot;
    QStringList writes;
  } cases[] = {
      {"move", false, false, 40, {"updateTimeBlock"}},
      {"copy read at the press", true, false, 40, {"createTimeBlock"}},
      {"copy read at the drop", false, true, 40, {"createTimeBlock"}},
      {"on its own slot", false, false, 28, {"updateTimeBlock"}},
  };
  for (const Case& c : cases) {
    DayWrites w;
    w.page->startDrag(w.key("a"), c.copyAtPress);
    EXPECT_TRUE(w.page->draggingBlock());
    w.page->finishDrag(w.key("a"), true, 0, c.slot, c.copyAtDrop);
    EXPECT_FALSE(w.page->draggingBlock());
    w.settle();
    // Only the first write is compared, since deriving the night adds writes of its own after it.
    // A drop on the block's own slot counts as a write too and is not skipped.
    EXPECT_EQ(w.writes().mid(0, 1), c.writes) << c.name;
    // The block (or its copy) at the slot with its four slots and its priority; a copy leaves the block.
    int runs = 0, placed = 0;
    for (const PlannerTimeBlock& b : w.repo->storedBlocks()) {
      if (b.title != "Run" || b.status == "deleted") continue;
      ++runs;
      // Turns the slot back into a clock time: 40 gives 10:00 and 28 gives 07:00. Counting the
      // matches also shows that a copy keeps length and priority, and that a move leaves nothing
      // extra behind.
      if (b.startAt == at(kDay, c.slot / 4, c.slot % 4 * 15) && b.durationSlots() == 4 && b.priority == 2) ++placed;
    }
    EXPECT_EQ(placed, 1) << c.name;
    EXPECT_EQ(runs, c.writes.first() == "createTimeBlock" ? 2 : 1) << c.name;
  }
  // Resizes of 83.2 and 84.5 px: 6 and 7 slots (half away from zero), at either edge.
  struct Resize {
    bool top;
    double dy;
    QTime start, end;
  } resizes[] = {{false, 83.2, QTime(7, 0), QTime(9, 30)},
                 {false, 84.5, QTime(7, 0), QTime(9, 45)},
                 {true, -83.2, QTime(5, 30), QTime(8, 0)},
                 {true, -84.5, QTime(5, 15), QTime(8, 0)},
                 {true, 84.5, QTime(7, 45), QTime(8, 0)}};
  // With 13 px a slot, 83.2 px is 6.4 slots and rounds to 6, while 84.5 px is 6.5 and rounds to 7.
  // In the last case 7 slots down would put the top edge at 08:45, past the end, so it stops one
  // slot before it, at 07:45.
  for (const Resize& r : resizes) {
    DayWrites w;
    w.page->onResizeStart(w.key("a"), r.top, 300);
    EXPECT_TRUE(w.page->resizing());
    w.page->onResizeUpdate(300 + r.dy);
    w.page->onResizeEnd(w.key("a"));
    EXPECT_FALSE(w.page->resizing());
    w.settle();
    EXPECT_EQ(w.stored("Run").startAt, at(kDay, r.start.hour(), r.start.minute())) << r.dy;
    EXPECT_EQ(w.stored("Run").endAt, at(kDay, r.end.hour(), r.end.minute())) << r.dy;
  }
}

// A block resized or moved on the grid stays at its new times while its write waits in the queue, and a
// gesture started meanwhile begins there; a write that does not happen gives the block back to the store.
TEST(DailyDropsAndResizes, AReleasedBlockShowsItsNewTimesUntilItsWriteHasEnded) {
  const std::exception_ptr diskFull = std::make_exception_ptr(std::runtime_error("disk full"));
  const QString failed = "Save failed. Please try again. 6000";
  const QString expired = "Login expired. Cannot save. Please log in again. 4000";
  enum class Then { nothing, otherEdge, move };
  struct Case {
    const char* name;
    Then then;
    bool signedIn, refuse, fails;
    QString held;    // shown after the gestures, before the writes end
    QString stored;  // the block in the store, and on the grid, once they have ended
    QStringList messages;
  } cases[] = {
      {"the top edge", Then::nothing, true, false, false, "06:30-08:00", "06:30-08:00", {}},
      {"then the bottom edge", Then::otherEdge, true, false, false, "06:30-08:30", "06:30-08:30", {}},
      {"then a move to 10:00", Then::move, true, false, false, "10:00-11:30", "10:00-11:30", {}},
      {"refused as a demo", Then::nothing, true, true, false, "06:30-08:00", "07:00-08:00", {}},
      {"the write fails", Then::nothing, true, false, true, "06:30-08:00", "07:00-08:00", {failed}},
      {"nobody signed in", Then::nothing, false, false, false, "06:30-08:00", "07:00-08:00", {expired}},
  };
  for (const Case& c : cases) {
    HeldWrites held;
    held.refuse = c.refuse;
    // The read-only check comes before each write, so a guard that waits at the gate keeps the
    // write queued for as long as the test needs to look at the grid.
    DayWrites w(kDay, c.signedIn, false, "en", held.guard());
    if (c.fails) w.repo->failNext("updateTimeBlock", diskFull);
    // The top edge two slots (26 px) up.
    w.page->onResizeStart(w.key("a"), true, 300);
    w.page->onResizeUpdate(274);
    w.page->onResizeEnd(w.key("a"));
    ASSERT_TRUE(w.shown("a")) << c.name;
    // Read straight after the release, before the event loop has run: the new times come from the
    // gesture itself and not from an answer of the store.
    EXPECT_EQ(span(w.shown("a")->block), "06:30-08:00") << c.name;
    if (c.then == Then::otherEdge) {
      // The second gesture has to begin at 06:30-08:00. If it began from the stored 07:00-08:00,
      // this resize would bring the old start back and end at 07:00-08:30.
      w.page->onResizeStart(w.key("a"), false, 300);
      w.page->onResizeUpdate(326);
      w.page->onResizeEnd(w.key("a"));
    } else if (c.then == Then::move) {
      w.page->startDrag(w.key("a"), false);
      // The block is now six slots long, so a drop at slot 40 must give 10:00-11:30. An end of
      // 11:00 would mean that the stored length was used.
      w.page->finishDrag(w.key("a"), true, 0, 40, false);
    }
    // Gives a write that wrongly slipped past the gate the chance to run before the count is
    // checked.
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    EXPECT_EQ(w.repo->callCount("updateTimeBlock"), 0) << c.name;
    ASSERT_TRUE(w.shown("a")) << c.name;
    EXPECT_EQ(span(w.shown("a")->block), c.held) << c.name;

    held.gate.open();
    w.settle();
    EXPECT_EQ(span(w.stored("Run")), c.stored) << c.name;
    ASSERT_TRUE(w.shown("a")) << c.name;
    // Grid and store must agree once the queue is empty. After a refusal or a failure the block
    // goes back to 07:00, so the user does not see times that were never saved.
    EXPECT_EQ(span(w.shown("a")->block), c.stored) << c.name;
    EXPECT_EQ(w.messages(), c.messages) << c.name;
  }
  // Once written, the store's next answer wins: another device moves the block to 12:00.
  HeldWrites held;
  held.gate.open();
  DayWrites w(kDay, true, false, "en", held.guard());
  w.page->onResizeStart(w.key("a"), true, 300);
  w.page->onResizeUpdate(274);
  w.page->onResizeEnd(w.key("a"));
  w.settle();
  // Written directly to the store, past the page. If the page held on to its own times after the
  // write had ended, the block would stay at 06:30 and this change would stay hidden.
  w.repo->putBlock(makeBlock("a", at(kDay, 12), at(kDay, 13), "growth", "Run"));
  EXPECT_TRUE(spinUntil([&] { return w.shown("a") && span(w.shown("a")->block) == "12:00-13:00"; }));
}

TEST(DailySleepDialog, SaveRewritesTheNightThenDeleteClearsIt) {
  DayWrites w;
  // A night already drawn and a block starting at 06:30: wake follows the block, bed 7.5 h earlier.
  w.repo->putBlock(makeBlock("n1", at(kDay.addDays(-1), 23), at(kDay, 0), "_managed_sleep_", "Sleep"));
  w.repo->putBlock(makeBlock("n2", at(kDay, 0), at(kDay, 6), "_managed_sleep_", "Sleep"));
  w.repo->putBlock(makeBlock("b", at(kDay, 6, 30), at(kDay, 7), "growth", "Stretch"));
  w.settle();
  // The blocks put above need a settle() before the calls are cleared, so that the page knows the
  // night and the new first block, and the list below starts with the dialog's save.
  w.repo->clearCalls();
  LogCapture log;
  // A block of managed sleep opens the dialog for the hours and not the block editor. Its value is
  // the stored 7 hours, not the length of the blocks drawn.
  w.page->openBlock(w.key("n2"));
  ASSERT_TRUE(w.page->sleepEditor());
  EXPECT_TRUE(w.page->dialogOpen());
  EXPECT_EQ(w.page->sleepEditor()->valueText(), "7h");
  w.page->sleepEditor()->setSliderValue(7.5);
  w.page->sleepEditor()->finish("save");
  EXPECT_FALSE(w.page->dialogOpen());
  w.settle();
  // Both parts of the old night go before the new ones are created, so old and new never lie side
  // by side. The hours and then the template fields follow.
  EXPECT_EQ(w.writes(), QStringList({"deleteTimeBlock", "deleteTimeBlock", "createTimeBlock", "createTimeBlock",
                                     "setSleepHoursForDay", "saveWeeklyTemplateFields"}));
  // 06:30 minus 7.5 hours is 23:00 the evening before. A night that crosses midnight is stored as
  // two blocks, one for each date.
  EXPECT_EQ(w.night(), QStringList({"03-24 23:00-00:00", "03-25 00:00-06:30"}));
  EXPECT_EQ(w.storedHours(kDay), 7.5);
  // The template is stored under the Monday of the week, and the weekday is part of the field
  // name.
  const TemplateMap tpl = testing::await(w.repo->getWeeklyTemplate(mondayOf(kDay)));
  EXPECT_EQ(tpl.value("day_3_bedtime", std::string()), "23:00");
  EXPECT_EQ(tpl.value("day_3_waketime", std::string()), "06:30");
  EXPECT_EQ(log.linesStartingWith("[DEBUG_SLEEP] _openSleepEditDialog Save pressed."),
            QStringList{"[DEBUG_SLEEP] _openSleepEditDialog Save pressed. selected_sleep_hours=7.5"});
  EXPECT_EQ(
      log.linesStartingWith("[DEBUG_SLEEP] Calculated bedtimeStr: "),
      QStringList{"[DEBUG_SLEEP] Calculated bedtimeStr: 23:00 from selected_sleep_hours=7.5 and waketimeStr=06:30"});
  EXPECT_EQ(w.page->sleepChipText(), "7.5h");

  // The chip's dialog again: Delete clears the night and stores 0; the template fields stay.
  w.repo->clearCalls();
  w.page->openSleepEditDialog();
  w.page->sleepEditor()->finish("delete");
  w.settle();
  EXPECT_EQ(w.writes(), QStringList({"deleteTimeBlock", "deleteTimeBlock", "setSleepHoursForDay"}));
  EXPECT_TRUE(w.night().isEmpty());
  EXPECT_EQ(w.storedHours(kDay), 0);
  EXPECT_EQ(w.page->sleepChipText(), "0h");
}

TEST(DailySleepDialog, WakeComesFromTheManagedBlockWhenTheDayHasNoOrdinaryBlock) {
  DayWrites w;
  w.repo->putBlock(makeBlock("n", at(kDay, 0), at(kDay, 6, 45), "_managed_sleep_", "Sleep"));
  // With the block in place the wake time would be its start, 07:00. The template says 08:00, so
  // the three possible sources give three different nights.
  testing::await(w.repo->deleteTimeBlock("a"));
  testing::await(w.repo->saveWeeklyTemplateFields(mondayOf(kDay), Json{{"day_3_waketime", "08:00"}}));
  w.settle();
  w.page->openSleepEditDialog();
  w.page->sleepEditor()->setSliderValue(6.75);
  w.page->sleepEditor()->finish("save");
  w.settle();
  // 06:45 minus 6.75 hours is exactly midnight, so there is one block and no evening part. A wake
  // time from the template would have given 01:15-08:00.
  EXPECT_EQ(w.night(), QStringList({"03-25 00:00-06:45"}));
}

TEST(DailySleepPickers, APickedTimeRewritesTheNightAndStoresItsLength) {
  struct Case {
    bool bedtime;
    int hour, minute;
    QStringList night;
    double hours;
  } cases[] = {
      {true, 23, 0, {"03-24 23:00-00:00", "03-25 00:00-07:00"}, 8},
      {true, 1, 30, {"03-25 01:30-07:00"}, 5.5},
      {false, 6, 0, {"03-25 00:00-06:00"}, 6},  // bedtime as derived from 7 h before 07:00 is 00:00
  };
  for (const Case& c : cases) {
    DayWrites w;
    // Without an ordinary block the times stored in the template are what the picked time is
    // combined with.
    testing::await(w.repo->deleteTimeBlock("a"));
    testing::await(w.repo->saveWeeklyTemplateFields(mondayOf(kDay),
                                                    Json{{"day_3_bedtime", "00:00"}, {"day_3_waketime", "07:00"}}));
    w.settle();
    // The time that was not picked stays. A bedtime of 23:00 with the wake time of 07:00 gives 8
    // hours in two blocks, while 01:30 falls after midnight and gives 5.5 hours in one.
    w.page->pickSleepTime(c.bedtime, c.hour, c.minute);
    w.settle();
    EXPECT_EQ(w.night(), c.night) << c.hour;
    EXPECT_EQ(w.storedHours(kDay), c.hours) << c.hour;
  }
}

TEST(DailySleepDialog, AFailedSaveShowsTheMessageAndReachesTheErrorHook) {
  DayWrites w;
  QStringList reported;
  runtime::setUncaughtErrorHook([&](std::exception_ptr, const QString& label) { reported.append(label); });
  w.repo->failNext("setSleepHoursForDay", std::make_exception_ptr(std::runtime_error("disk full")));
  w.page->openSleepEditDialog();
  w.page->sleepEditor()->finish("save");
  w.settle();
  // The hook holds a reference to the local list, so it is removed before the test returns and
  // before the checks, which could otherwise leave it set for later tests.
  runtime::setUncaughtErrorHook({});
  EXPECT_EQ(w.messages(), QStringList{"Save failed. Please try again. 6000"});
  EXPECT_EQ(reported, QStringList{"DailyPage._updateSleepBlocks"});
}

// Berlin's clock changes: 8 hours stay 8 hours on the clock through three block writes.
TEST(DailyNightsAcrossClockChanges, EightHoursStayEightThroughThreeWrites) {
  for (const QDate day : {QDate(2026, 3, 29), QDate(2026, 10, 25)}) {
    DayWrites w(day);
    testing::await(w.repo->setSleepHoursForDay(day, 8));
    w.settle();
    // The block goes to 09:00, 08:00 and back to 09:00, and each drop derives the night again from
    // the hours stored at that moment. An error in one round would be carried into the next.
    for (int slot : {36, 32, 36}) {
      w.page->startDrag(w.key("a", day), false);
      w.page->finishDrag(w.key("a", day), true, 0, slot, false);
      w.settle();
    }
    // From 01:00 to 09:00 Berlin's clock shows 8 hours, but 7 pass in March and 9 in October. If
    // the elapsed time were stored, the night would change its length with each write.
    EXPECT_EQ(w.storedHours(day), 8) << day.toString().toStdString();
    EXPECT_EQ(w.night(), QStringList{day.toString("MM-dd") + " 01:00-09:00"}) << day.toString().toStdString();
  }
}

}  // namespace
}  // namespace tarvo
