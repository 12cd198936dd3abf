// The weekly page's block writes over the fake repository: the write wrapper's order, log lines and
// messages, the dates whose night is re-derived, and the dialogs' results.

#include "core/locale/locale_provider.h"
#include "core/widgets/message_bar.h"
#include "data/utils/iso8601.h"
#include "data/utils/planner_date_utils.h"
#include "features/demo/application/demo_read_only_guard.h"
#include "platform/runtime/error_hook.h"
#include "support/held_writes.h"
#include "support/log_capture.h"
#include "support/qt_printers.h"
#include "weekly_fixture.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace tarvo {
namespace {

using testing::LogCapture;

// A Wednesday, so the shown week has days both before and after the clock's date.
const QDateTime kNow(QDate(2026, 3, 25), QTime(9, 0));
const QDate kMonday(2026, 3, 23);

QDateTime at(const QDate& day, int hour, int minute = 0) { return localDateTime(day, QTime(hour, minute)); }

// The end is derived from the length in minutes, and the title from the id, so a test can predict
// both.
PlannerTimeBlock block(QString id, QDateTime start, int minutes, QString category = QStringLiteral("growth"),
                       int priority = 2) {
  PlannerTimeBlock b;
  b.id = id;
  b.title = QStringLiteral("Title ") + id;
  b.category = std::move(category);
  b.priority = priority;
  b.status = QStringLiteral("planned");
  b.startAt = start;
  b.endAt = start.addSecs(qint64(minutes) * 60);
  return b;
}

// The page over the fake repository, signed in as u1 (unless told otherwise), every day of the shown
// week and the next Monday with 7 stored hours, and a block "a" on Tuesday 07:00-08:00.
struct WritesFixture {
  // `guard`, when given, answers the read-only check before each block write instead of `demo`.
  explicit WritesFixture(bool signedIn = true, bool demo = false, QString locale = QStringLiteral("ko"),
                         DemoReadOnlyGuard guard = {})
      : f(kNow, {}, 1280, seed(), overrides(demo, std::move(guard))) {
    // Signing in comes after the page exists, so the page has to react to the change of user.
    if (signedIn) f.harness.auth().signIn(testing::FakeAuthClient::user(QStringLiteral("u1")));
    if (locale != QLatin1String("ko"))
      testing::await(f.harness.container().notifier(localeProvider)->setLocale(locale));
    // The eight entries are the seven shown days and the next Monday. Waiting for them keeps a
    // late load from mixing with the calls a test makes.
    spinUntil([&] { return f.page->sleepHoursByDay().size() == 8; });
    // Seeding has already called the repository, so the record is emptied before a test counts its
    // own calls.
    f.repo->clearCalls();
  }
  static std::function<void(FakePlannerRepository&)> seed() {
    return [](FakePlannerRepository& r) {
      for (int i = 0; i < 8; ++i) testing::await(r.setSleepHoursForDay(kMonday.addDays(i), 7));
      r.putBlock(block(QStringLiteral("a"), at(kMonday.addDays(1), 7), 60));
    };
  }
  static std::vector<ProviderOverride> overrides(bool demo, DemoReadOnlyGuard guard) {
    // A given guard takes precedence, and the demo flag is then not looked at.
    if (guard) return {demoReadOnlyGuardProvider.overrideWithValue(std::move(guard))};
    if (!demo) return {};
    return {
        demoReadOnlyGuardProvider.overrideWithValue(DemoReadOnlyGuard([]() -> QCoro::Task<bool> { co_return true; }))};
  }
  MessageBarState& bar() { return *f.harness.container().read(messageBarProvider); }
  // Lists the message on display first and the waiting ones after it, each as its text followed by
  // its duration in milliseconds, so one string comparison covers both.
  QStringList messages() {
    QStringList out;
    if (bar().current())
      out.append(bar().current()->text + QStringLiteral(" ") + QString::number(bar().current()->durationMs));
    for (const BarMessage& m : bar().queued()) out.append(m.text + QStringLiteral(" ") + QString::number(m.durationMs));
    return out;
  }
  // Reads the dates from the log in the order they were handled: a line holding "date=2026-03-24,
  // ..." yields the part between the equals sign and the comma.
  QStringList derivedDates(const LogCapture& log) {
    QStringList out;
    for (const QString& line : log.linesStartingWith(QStringLiteral("[DEBUG_SLEEP] Weekly: ")))
      out.append(line.section(QStringLiteral("date="), 1).section(QLatin1Char(','), 0, 0));
    return out;
  }
  PlannerTimeBlock stored(const QString& id) {
    for (const PlannerTimeBlock& b : f.page->blocks())
      if (b.id == id) return b;
    // An unknown id gives an empty block, whose span reads "-" and so matches no expected time.
    return {};
  }
  void settle() {
    // A dialog starts its write without handing back a task to await, so the page's count of
    // pending writes tells when it has ended.
    spinUntil([&] { return f.page->pendingWrites() == 0; });
    f.settle();
  }
  // The grid's first segment of block `id`.
  const TimeGridBlock* shown(const QString& id) {
    // The result points into the grid's layout. Read it at once and ask again after a gesture, as
    // the layout may have been rebuilt.
    for (const TimeGridBlock& b : f.page->grid()->layout().blocks)
      if (b.block.id == id && b.kind == TimeGridBlockKind::draggable) return &b;
    return nullptr;
  }
  WeeklyFixture f;
};

// "03-24 07:00-08:00": a block's times on the local clock.
QString span(const PlannerTimeBlock& b) {
  // The date is written for the start alone, so a block that ends after midnight shows just its
  // end time.
  return b.startAt.toLocalTime().toString(QStringLiteral("MM-dd HH:mm")) + QLatin1Char('-') +
         b.endAt.toLocalTime().toString(QStringLiteral("HH:mm"));
}

using testing::HeldWrites;

WeeklyPageState::WriteAction moveA(QDateTime start) {
  // The start is captured by value because the action may run after this function has returned.
  return [start](std::shared_ptr<PlannerRepositoryInterface> repo) {
    return repo->updateTimeBlock(QStringLiteral("a"), QStringLiteral("Title a"), QStringLiteral("growth"), start,
                                 start.addSecs(3600), 2);
  };
}

// The checks run in a fixed order. A demo account is turned away before the log line is written, a
// missing user after it, and the action runs once both have passed. If the later night derivation
// fails, the result is still true, since the block itself has been stored.
TEST(WeeklyWriteWrapper, RefusesReportsAndKeepsWhatWasWritten) {
  const QString expired = QStringLiteral("로그인 세션이 만료됐습니다. 새로고침 후 다시 로그인해주세요. 6000");
  const QString failed = QStringLiteral("저장에 실패했습니다. 다시 시도해주세요. 6000");
  const std::exception_ptr diskFull = std::make_exception_ptr(std::runtime_error("disk full"));
  // The log lines are expected with the text the error hook produces, so a change in its wording
  // does not break the table.
  const QString diskFullText = runtime::describeError(diskFull);
  struct Case {
    const char* name;
    bool signedIn, demo;
    QString failing;  // the repository operation that fails
    // What runWriteAction returns: whether the block's own write went through, not whether
    // everything after it did.
    bool written;
    QStringList log;
    QStringList messages;
    // The fake counts a call that fails too, so the row with the failing action expects 1.
    int updates;
  } cases[] = {
      {"demo account", true, true, {}, false, {}, {}, 0},
      {"nobody signed in", false, false, {}, false, {"WeeklyPage write: uid=null, fbReady=true"}, {expired}, 0},
      {"the action fails",
       true,
       false,
       "updateTimeBlock",
       false,
       {"WeeklyPage write: uid=u1, fbReady=true", "Weekly write failed (uid=u1): " + diskFullText},
       {failed},
       1},
      {"the re-derivation fails after the write",
       true,
       false,
       "saveWeeklyTemplateFields",
       true,
       {"WeeklyPage write: uid=u1, fbReady=true", "Weekly write failed (uid=u1): " + diskFullText},
       {failed},
       1},
      {"written and re-derived", true, false, {}, true, {"WeeklyPage write: uid=u1, fbReady=true"}, {}, 1},
  };
  for (const Case& c : cases) {
    WritesFixture w(c.signedIn, c.demo);
    // The failure is armed after the fixture has loaded, so it meets the write under test.
    if (!c.failing.isEmpty()) w.f.repo->failNext(c.failing, diskFull);
    // Capturing starts after the page has loaded, which keeps the start-up lines out of the
    // comparison.
    LogCapture log;
    const bool written =
        testing::await(w.f.page->runWriteAction(moveA(at(kMonday.addDays(1), 8)), {kMonday.addDays(1)}));
    EXPECT_EQ(written, c.written) << c.name;
    // This prefix matches both "WeeklyPage write" and "Weekly write failed", but not the sleep
    // lines, which begin with a bracket.
    QStringList lines = log.linesStartingWith(QStringLiteral("Weekly"));
    EXPECT_EQ(lines, c.log) << c.name;
    EXPECT_EQ(w.messages(), c.messages) << c.name;
    EXPECT_EQ(w.f.repo->callCount(QStringLiteral("updateTimeBlock")), c.updates) << c.name;
    // The night is derived after every write and rewritten unless that failed (wake 08:00, one block from 01:00).
    EXPECT_EQ(w.derivedDates(log).size(), c.written ? 1 : 0) << c.name;
    // Seven hours before a wake time of 08:00 is 01:00, a night within one day and so one block.
    // When saving the template fields fails, no night block is created, because the fields are
    // written first.
    EXPECT_EQ(w.f.repo->callCount(QStringLiteral("createTimeBlock")), c.written && c.failing.isEmpty() ? 1 : 0)
        << c.name;
  }
  // English when the language is not Korean.
  WritesFixture en(false, false, QStringLiteral("en"));
  // No dates are passed here; the missing user ends the write before they would matter.
  testing::await(en.f.page->runWriteAction(moveA(at(kMonday, 8))));
  EXPECT_EQ(en.messages(), QStringList{QStringLiteral("Login session expired. Please refresh and log in again. 6000")});
}

// A night depends on the first block of its day, so a write has to re-derive both the day a block
// leaves and the day it reaches. Slots are 15 minutes long: slot 32 is 08:00 and slot 28 is 07:00.
TEST(WeeklyWriteWrapper, RederivesTheNightOfTheBlocksDaysOnly) {
  const QDate tue = kMonday.addDays(1);
  const QDate thu = kMonday.addDays(3);
  const PlannerTimeBlock a = block(QStringLiteral("a"), at(tue, 7), 60);
  const PlannerTimeBlock sleep = block(QStringLiteral("s"), at(tue, 7), 60, QStringLiteral("sleep"));
  struct Case {
    const char* name;
    std::function<void(WritesFixture&)> act;
    // In log order, the target day before the one left behind. A drop on the same day lists that
    // day once, and blocks of the sleep category list none.
    QStringList dates;
  } cases[] = {
      {"move Tuesday to Thursday",
       [&](WritesFixture& w) { testing::await(w.f.page->placeBlockAtSlot(a, false, thu, 32)); },
       {weekKey(thu), weekKey(tue)}},
      {"copy to Thursday",
       [&](WritesFixture& w) { testing::await(w.f.page->placeBlockAtSlot(a, true, thu, 32)); },
       {weekKey(thu)}},
      {"drop on its own cell",
       [&](WritesFixture& w) { testing::await(w.f.page->placeBlockAtSlot(a, false, tue, 28)); },
       {weekKey(tue)}},
      {"move a sleep block",
       [&](WritesFixture& w) { testing::await(w.f.page->placeBlockAtSlot(sleep, false, thu, 32)); },
       {}},
      {"create",
       [&](WritesFixture& w) {
         w.f.page->openCreateDialog(thu, 40);
         w.f.page->editor()->setTitle(QStringLiteral("  Gym  "));
         w.f.page->editor()->finish(QStringLiteral("save"));
       },
       {weekKey(thu)}},
      {"edit to another date",
       [&](WritesFixture& w) {
         w.f.page->openEditDialog(QStringLiteral("a"));
         // The date changes while the time of day stays, so both Thursday and Tuesday need a new
         // night.
         w.f.page->editor()->setDateKey(weekKey(thu));
         w.f.page->editor()->finish(QStringLiteral("save"));
       },
       {weekKey(thu), weekKey(tue)}},
      {"edit to the sleep category",
       [&](WritesFixture& w) {
         w.f.page->openEditDialog(QStringLiteral("a"));
         // The block becomes sleep itself, and the expected list stays empty although its day had
         // an ordinary block before.
         w.f.page->editor()->setCategory(QStringLiteral("sleep"));
         w.f.page->editor()->finish(QStringLiteral("save"));
       },
       {}},
      {"delete",
       [&](WritesFixture& w) {
         w.f.page->openEditDialog(QStringLiteral("a"));
         w.f.page->editor()->finish(QStringLiteral("delete"));
       },
       {weekKey(tue)}},
  };
  for (const Case& c : cases) {
    // A new fixture for each row, as the rows move or delete the same block.
    WritesFixture w;
    LogCapture log;
    c.act(w);
    // The dates can be compared after the writes have ended, since the derivation follows the
    // write.
    w.settle();
    EXPECT_EQ(w.derivedDates(log), c.dates) << c.name;
  }
}

// A block resized or moved on the grid stays at its new times while its write waits in the queue, and a
// gesture started meanwhile begins there; a write that does not happen gives the block back to the store.
TEST(WeeklyHeldWrites, AReleasedBlockShowsItsNewTimesUntilItsWriteHasEnded) {
  const std::exception_ptr diskFull = std::make_exception_ptr(std::runtime_error("disk full"));
  const QString failed = QStringLiteral("저장에 실패했습니다. 다시 시도해주세요. 6000");
  const QString expired = QStringLiteral("로그인 세션이 만료됐습니다. 새로고침 후 다시 로그인해주세요. 6000");
  enum class Then { nothing, otherEdge, move };
  struct Case {
    const char* name;
    Then then;
    bool signedIn, refuse, fails;
    // The grid shows this in every row, even those whose write is refused or fails later, because
    // the outcome is not known yet.
    QString held;    // shown after the gestures, before the writes end
    // Equal to the held times when the write succeeds, and to 07:00-08:00 when it does not.
    QString stored;  // the block in the store, and on the grid, once they have ended
    QStringList messages;
  } cases[] = {
      {"the top edge", Then::nothing, true, false, false, "03-24 06:30-08:00", "03-24 06:30-08:00", {}},
      {"then the bottom edge", Then::otherEdge, true, false, false, "03-24 06:30-08:30", "03-24 06:30-08:30", {}},
      {"then a move to Thursday", Then::move, true, false, false, "03-26 10:00-11:30", "03-26 10:00-11:30", {}},
      {"refused as a demo", Then::nothing, true, true, false, "03-24 06:30-08:00", "03-24 07:00-08:00", {}},
      {"the write fails", Then::nothing, true, false, true, "03-24 06:30-08:00", "03-24 07:00-08:00", {failed}},
      {"nobody signed in", Then::nothing, false, false, false, "03-24 06:30-08:00", "03-24 07:00-08:00", {expired}},
  };
  for (const Case& c : cases) {
    // Declared before the fixture so that it is destroyed after it; the page's guard comes from
    // this object.
    HeldWrites held;
    held.refuse = c.refuse;
    WritesFixture w(c.signedIn, false, QStringLiteral("ko"), held.guard());
    w.f.page->setGridWidth(900);
    if (c.fails) w.f.repo->failNext(QStringLiteral("updateTimeBlock"), diskFull);
    // The top edge two slots (22 px) up.
    const QString key = w.shown(QStringLiteral("a"))->key;
    // Dragging from 300 to 278 is 22 px, two slots of 15 minutes, so the start goes from 07:00 to
    // 06:30 and the end stays.
    w.f.page->onResizeStart(key, true, 300);
    w.f.page->onResizeUpdate(278);
    w.f.page->onResizeEnd(key);
    ASSERT_TRUE(w.shown(QStringLiteral("a"))) << c.name;
    EXPECT_EQ(span(w.shown(QStringLiteral("a"))->block), "03-24 06:30-08:00") << c.name;
    if (c.then == Then::otherEdge) {
      // The key is read again from the grid, so the second gesture picks up the block as it is now
      // shown.
      const QString again = w.shown(QStringLiteral("a"))->key;
      w.f.page->onResizeStart(again, false, 300);
      // Two slots down for the bottom edge: 08:00 becomes 08:30, on top of the start already at
      // 06:30.
      w.f.page->onResizeUpdate(322);
      w.f.page->onResizeEnd(again);
    } else if (c.then == Then::move) {
      const QString again = w.shown(QStringLiteral("a"))->key;
      w.f.page->startDrag(again, false);
      // Day 3 counted from Monday as 0 is Thursday, and slot 40 is 10:00. The block is 90 minutes
      // long after the resize, so it must end at 11:30, not 11:00.
      w.f.page->finishDrag(again, true, 3, 40, false);
    }
    // Gives a write that did not wait at the gate several turns of the event loop to show itself
    // before the count is checked.
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    EXPECT_EQ(w.f.repo->callCount(QStringLiteral("updateTimeBlock")), 0) << c.name;
    ASSERT_TRUE(w.shown(QStringLiteral("a"))) << c.name;
    EXPECT_EQ(span(w.shown(QStringLiteral("a"))->block), c.held) << c.name;

    // From here the held writes run on and either reach the repository or are given up.
    held.gate.open();
    w.settle();
    EXPECT_EQ(span(w.stored(QStringLiteral("a"))), c.stored) << c.name;
    ASSERT_TRUE(w.shown(QStringLiteral("a"))) << c.name;
    // Grid and store must agree again; a block left at its held times after a refused write would
    // show something that was never saved.
    EXPECT_EQ(span(w.shown(QStringLiteral("a"))->block), c.stored) << c.name;
    EXPECT_EQ(w.messages(), c.messages) << c.name;
  }
  // Once written, the store's next answer wins: another device moves the block to 12:00.
  HeldWrites held;
  // Opened before the gesture, so this write goes through without waiting.
  held.gate.open();
  WritesFixture w(true, false, QStringLiteral("ko"), held.guard());
  const QString key = w.shown(QStringLiteral("a"))->key;
  w.f.page->onResizeStart(key, true, 300);
  w.f.page->onResizeUpdate(278);
  w.f.page->onResizeEnd(key);
  // The block's own write must have ended first, or its held times would still cover the store's
  // answer.
  w.settle();
  PlannerTimeBlock moved = w.stored(QStringLiteral("a"));
  moved.startAt = at(kMonday.addDays(1), 12);
  moved.endAt = at(kMonday.addDays(1), 13);
  w.f.repo->putBlock(moved);
  // The store's answer reaches the page through the event loop, hence the wait instead of a direct
  // comparison.
  EXPECT_TRUE(spinUntil([&] { return span(w.stored(QStringLiteral("a"))) == "03-24 12:00-13:00"; }));
  EXPECT_EQ(span(w.shown(QStringLiteral("a"))->block), "03-24 12:00-13:00");
}

TEST(WeeklyBlockDialogs, CreateEditAndDeleteWriteWhatTheDialogHolds) {
  const QDate tue = kMonday.addDays(1);
  WritesFixture w;
  // Create: trimmed title, priority 1, on the wall clock; an empty title or Cancel writes nothing.
  for (const QString& answer : {QStringLiteral(""), QStringLiteral("save")}) {
    w.f.page->openCreateDialog(tue, 40, 3);
    EXPECT_TRUE(w.f.page->dialogOpen());
    w.f.page->openCreateDialog(tue, 50);  // a second request while the dialog is open is ignored
    w.f.page->editor()->setTitle(QStringLiteral("  Gym  "));
    w.f.page->editor()->finish(answer);
    EXPECT_FALSE(w.f.page->dialogOpen());
    w.settle();
  }
  w.f.page->openCreateDialog(tue, 44);
  w.f.page->editor()->setTitle(QStringLiteral("   "));
  w.f.page->editor()->finish(QStringLiteral("save"));
  // By now three dialogs have closed: one cancelled, one saved and one saved with a title of
  // spaces.
  w.settle();
  auto creates = w.f.callsOf(QStringLiteral("createTimeBlock"));
  QList<FakePlannerRepository::Call> own;
  // Each written block also has its day's night derived, which creates blocks through the same
  // call, so those are left out before counting.
  for (const auto& c : creates)
    if (c.args["category"] != "_managed_sleep_") own.append(c);
  ASSERT_EQ(own.size(), 1);
  EXPECT_EQ(own[0].args["title"], "Gym");
  EXPECT_EQ(own[0].args["priority"], 1);
  EXPECT_EQ(own[0].args["category"], "impact_direct");
  // Slot 40 is 10:00. The ignored second request asked for slot 50, 12:30, and would be noticed
  // here. The repository receives the time in UTC.
  EXPECT_EQ(toQ(own[0].args["startAt"].get<std::string>()), at(tue, 10).toUTC().toString(Qt::ISODateWithMs));

  // Edit, Save unchanged with an emptied title: the old title, 07:00 on its whole slots, its priority.
  w.f.repo->clearCalls();
  w.f.page->openEditDialog(QStringLiteral("a"));
  // An emptied title means something else here than on creation: the edit is still written, with
  // the title the block had.
  w.f.page->editor()->setTitle(QString());
  w.f.page->editor()->finish(QStringLiteral("save"));
  w.settle();
  auto updates = w.f.callsOf(QStringLiteral("updateTimeBlock"));
  ASSERT_EQ(updates.size(), 1);
  EXPECT_EQ(updates[0].args["title"], "Title a");
  EXPECT_EQ(updates[0].args["priority"], 2);

  // Delete.
  w.f.repo->clearCalls();
  w.f.page->openEditDialog(QStringLiteral("a"));
  w.f.page->editor()->finish(QStringLiteral("delete"));
  w.settle();
  // At least one and not exactly one, because deriving the night afterwards may delete night
  // blocks as well.
  ASSERT_EQ(w.f.callsOf(QStringLiteral("deleteTimeBlock")).size() >= 1, true);
  // The block goes first: the night has to be worked out from the day without it.
  EXPECT_EQ(w.f.callsOf(QStringLiteral("deleteTimeBlock")).first().args["blockId"], "a");
}

}  // namespace
}  // namespace tarvo

namespace tarvo {
namespace {

// The start lies in 0 to 23 and the end in 1 to 24. When a new value meets or passes the other,
// the other is pushed to one hour away: with 5-23, a start of 23 moves the end to 24, and an end
// of 5 moves the start to 4. A value outside its range, such as a start of 24 or an end of 0,
// changes nothing.
TEST(WeeklySettingsModel, HourRulesKeepTheStartBelowTheEnd) {
  struct Case {
    int start, end;
    bool setStart;
    int value;
    int wantStart, wantEnd;
  } cases[] = {
      {5, 23, true, 23, 23, 24}, {5, 23, false, 5, 4, 5},  {0, 23, false, 1, 0, 1},   {22, 24, true, 23, 23, 24},
      {5, 23, true, 24, 5, 23},  {5, 23, false, 0, 5, 23}, {9, 17, true, 12, 12, 17},
  };
  for (const Case& c : cases) {
    WeeklySettingsModel m(QDate(2026, 1, 5), c.start, c.end, {});
    if (c.setStart) {
      m.setStartHour(c.value);
    } else {
      m.setEndHour(c.value);
    }
    EXPECT_EQ(m.startHour(), c.wantStart) << c.start << "-" << c.end << (c.setStart ? " start " : " end ") << c.value;
    EXPECT_EQ(m.endHour(), c.wantEnd) << c.start << "-" << c.end << (c.setStart ? " start " : " end ") << c.value;
  }
}

// A week runs Monday to Sunday, so 14 and 18 January 2026 both give the 12th, and a Monday gives
// itself. A day too early is brought into the range before its Monday is taken: 1 June 2019
// becomes 30 December 2019.
TEST(WeeklySettingsModel, APickedDayBecomesItsMondayWithinTheCalendarsRange) {
  WeeklySettingsModel m(QDate(2026, 1, 5), 5, 23, {});
  const std::pair<QDate, QDate> cases[] = {{QDate(2026, 1, 14), QDate(2026, 1, 12)},
                                           {QDate(2026, 1, 12), QDate(2026, 1, 12)},
                                           {QDate(2026, 1, 18), QDate(2026, 1, 12)},
                                           {QDate(2019, 6, 1), QDate(2019, 12, 30)},
                                           {QDate(2100, 1, 1), QDate(2099, 12, 28)}};
  for (const auto& [picked, monday] : cases) {
    // The same model takes one pick after another, so a result must not depend on the pick before
    // it.
    m.pickWeekOneStart(picked);
    EXPECT_EQ(m.weekOneStart(), monday) << picked.toString().toStdString();
  }
  m.pickWeekOneStart(QDate(2026, 1, 14));
  EXPECT_EQ(m.weekOneStartText(), QStringLiteral("2026-01-12"));
}

TEST(WeeklySettingsDialog, SaveShowsWeekOneWithTheNewHoursAndWritesTheElevenSettings) {
  // Week 7 of today's rhythm is shown; Save without changes shows week 1 of the same rhythm.
  WeeklyFixture f(kNow, {{"week", 7}});
  ASSERT_EQ(f.page->week(), 7);
  // Kept from before the dialog opens, since saving sets week one anew and the shown week is
  // compared with it.
  const QDate rhythm = f.page->weekOneStart();
  f.page->openWeeklySettingsDialog();
  ASSERT_TRUE(f.page->dialogOpen());
  f.page->settingsEditor()->finish(true);
  f.settle();
  EXPECT_FALSE(f.page->dialogOpen());
  EXPECT_EQ(f.page->week(), 1);
  EXPECT_EQ(f.page->weekStart(), rhythm);

  // A Wednesday, new hours and labels (spaces only: empty): Monday's week 1, the grid's hours, the map.
  f.repo->clearCalls();
  f.page->openWeeklySettingsDialog();
  WeeklySettingsModel* s = f.page->settingsEditor();
  // The 14th is a Wednesday, so the rhythm is expected to start on Monday the 12th.
  s->pickWeekOneStart(QDate(2026, 1, 14));
  s->setStartHour(7);
  s->setEndHour(21);
  s->setLabel(QStringLiteral("growth"), QStringLiteral("  Study  "));
  s->setLabel(QStringLiteral("life"), QStringLiteral("   "));
  s->finish(true);
  f.settle();
  EXPECT_EQ(f.page->weekStart(), QDate(2026, 1, 12));
  EXPECT_EQ(f.page->weekOneStart(), QDate(2026, 1, 12));
  EXPECT_EQ(f.page->week(), 1);
  EXPECT_EQ(f.page->visibleStartHour(), 7);
  EXPECT_EQ(f.page->visibleEndHour(), 21);
  // Four slots an hour: 7 * 4 = 28.
  EXPECT_EQ(f.page->grid()->property("startSlot").toInt(), 28);
  EXPECT_EQ(f.page->categoryLabels().value(QStringLiteral("growth")), QStringLiteral("Study"));
  // A label of spaces is dropped from the page's map, so there is no blank name in it.
  EXPECT_FALSE(f.page->categoryLabels().contains(QStringLiteral("life")));
  const auto saves = f.callsOf(QStringLiteral("saveUserSettings"));
  ASSERT_EQ(saves.size(), 1);
  const Json& map = saves[0].args["settings"];
  // Untouched settings are written too. An emptied label is sent as an empty string and not left
  // out, so an older label in the store is overwritten.
  EXPECT_EQ(map.size(), 11u);
  EXPECT_EQ(map["visibleStartHour"], 7);
  EXPECT_EQ(map["visibleEndHour"], 21);
  EXPECT_EQ(map["categoryLabel_growth"], "Study");
  EXPECT_EQ(map["categoryLabel_life"], "");
  EXPECT_EQ(map["categoryLabel_sleep"], "");
  EXPECT_GE(f.repo->callCount(QStringLiteral("getSleepHoursForRange")), 1) << "the sleep hours are loaded again";
  EXPECT_GE(f.repo->callCount(QStringLiteral("watchCycleByIndex")), 1) << "the cycle is followed again";

  // Cancel after changing everything: nothing is saved, nothing changes.
  f.repo->clearCalls();
  f.page->openWeeklySettingsDialog();
  // The editor is fetched again after the dialog has been reopened; the pointer from the dialog
  // before is not used further.
  s = f.page->settingsEditor();
  s->pickWeekOneStart(QDate(2026, 6, 3));
  s->setStartHour(0);
  s->setLabel(QStringLiteral("dream"), QStringLiteral("Someday"));
  s->finish(false);
  f.settle();
  // These are the values of the save before, which shows that the edits stayed in the dialog's
  // model.
  EXPECT_EQ(f.page->weekStart(), QDate(2026, 1, 12));
  EXPECT_EQ(f.page->visibleStartHour(), 7);
  EXPECT_EQ(f.repo->callCount(QStringLiteral("saveUserSettings")), 0);
}

}  // namespace
}  // namespace tarvo

namespace tarvo {
namespace {

// The hours on the page may drop to zero once the deletion is stored, not before. A failed save
// likewise has to end with the stored value and not the one typed in.
TEST(WeeklySleep, DeleteShowsZeroOnlyWhenWrittenAndAFailedSaveShowsWhatIsStored) {
  const QDate tue = kMonday.addDays(1);
  const QString key = weekKey(tue);
  // Delete: refused for a demo account, failing, written.
  struct Case {
    const char* name;
    bool demo;
    QString failing;
    double shown;
  } cases[] = {{"demo", true, {}, 7}, {"failing", false, "deleteTimeBlock", 7}, {"written", false, {}, 0}};
  for (const Case& c : cases) {
    WritesFixture w(true, c.demo);
    testing::await(w.f.page->saveSleepHoursForDay(tue, 7));  // a night to delete
    // Armed after the night has been saved, so the failure meets the deletion and is not used up
    // by the save.
    if (!c.failing.isEmpty()) w.f.repo->failNext(c.failing, std::make_exception_ptr(std::runtime_error("locked")));
    // A failing deletion does not throw here, unlike the failing save further down.
    testing::await(w.f.page->deleteManagedSleepForDay(tue));
    EXPECT_EQ(w.f.page->sleepHoursByDay().value(key), c.shown) << c.name;
  }

  // A failing Save: the message, the stored hours shown again, and the failure passed on.
  WritesFixture w;
  w.f.repo->failNext(QStringLiteral("setSleepHoursForDay"), std::make_exception_ptr(std::runtime_error("locked")));
  EXPECT_THROW(testing::await(w.f.page->saveSleepHoursForDay(tue, 9)), std::runtime_error);
  EXPECT_EQ(w.messages(), QStringList{QStringLiteral("저장에 실패했습니다. 다시 시도해주세요. 6000")});
  // The seeded 7 hours come back through a reload, so the page may need some turns of the event
  // loop to show them in place of 9.
  ASSERT_TRUE(spinUntil([&] { return w.f.page->sleepHoursByDay().value(key) == 7; }));
}

// The wake time comes from the day's first block, and the bedtime lies the given hours before it.
// A first block at 13:00 is too late to be a wake time, so 07:00 is used, while 12:30 still
// counts. The times are stored in every row, even when no night block can be made from them.
TEST(WeeklySleep, SavingHoursStoresTheTimesAndTheNightOrRefusesANightTheClockCannotHold) {
  const QDate tue = kMonday.addDays(1);
  struct Case {
    const char* name;
    QTime firstBlock;  // of Tuesday
    double hours;
    QString bedtime, wake;
    // 23:00 to 06:30 crosses midnight and is split into two blocks, and 01:00 to 07:00 fits in
    // one. The last two rows give none: 12:00 to 12:30 starts at noon, and 14 hours before 01:30
    // is 11:30 in the morning.
    int nightBlocks;
  } cases[] = {
      {"7.5 h before 06:30", QTime(6, 30), 7.5, "23:00", "06:30", 2},
      {"6 h without a morning block", QTime(13, 0), 6, "01:00", "07:00", 1},
      {"a 12:30 wake with 30 minutes", QTime(12, 30), 0.5, "12:00", "12:30", 0},
      {"a 01:30 wake with 14 hours", QTime(1, 30), 14, "11:30", "01:30", 0},
  };
  for (const Case& c : cases) {
    WritesFixture w;
    // Removes the seeded 07:00 block, which would otherwise be the first one in the rows with a
    // later block.
    testing::await(w.f.repo->deleteTimeBlock(QStringLiteral("a")));
    w.f.repo->putBlock(block(QStringLiteral("first"), localDateTime(tue, c.firstBlock), 60));
    w.f.repo->clearCalls();
    LogCapture log;
    testing::await(w.f.page->saveSleepHoursForDay(tue, c.hours));
    const auto fields = w.f.callsOf(QStringLiteral("saveWeeklyTemplateFields"));
    ASSERT_EQ(fields.size(), 1) << c.name;
    // The day number counts from Monday as 1, so Tuesday is day 2.
    EXPECT_EQ(fields[0].args["fields"]["day_2_bedtime"], toStd(c.bedtime)) << c.name;
    EXPECT_EQ(fields[0].args["fields"]["day_2_waketime"], toStd(c.wake)) << c.name;
    const auto creates = w.f.callsOf(QStringLiteral("createTimeBlock"));
    EXPECT_EQ(creates.size(), c.nightBlocks) << c.name;
    // Both halves of a split night carry the same category, title and priority.
    for (const auto& call : creates) {
      EXPECT_EQ(call.args["category"], "_managed_sleep_");
      EXPECT_EQ(call.args["title"], "수면");
      EXPECT_EQ(call.args["priority"], 1);
    }
    // A night that cannot be placed leaves one log line instead of blocks; one that can be placed
    // leaves none.
    EXPECT_EQ(log.linesStartingWith(QStringLiteral("[DEBUG_SLEEP] night")).size(), c.nightBlocks == 0 ? 1 : 0)
        << c.name;
    // The hours shown are the ones entered and are not recomputed from the blocks, so they remain
    // even where no night was created.
    EXPECT_EQ(w.f.page->sleepHoursByDay().value(weekKey(tue)), c.hours) << "the stored hours stay: " << c.name;
  }
}

}  // namespace
}  // namespace tarvo
