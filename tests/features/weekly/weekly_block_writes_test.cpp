// The weekly page's block writes over the fake repository: the write wrapper's order, log lines and
// messages, the dates whose night is re-derived, and the dialogs' results.

#include "core/locale/locale_provider.h"
#include "core/utils/iso8601.h"
#include "core/utils/planner_date_utils.h"
#include "core/widgets/message_bar.h"
#include "features/demo/application/demo_read_only_guard.h"
#include "platform/runtime/error_hook.h"
#include "support/log_capture.h"
#include "support/qt_printers.h"
#include "weekly_fixture.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace tarvo {
namespace {

using testing::LogCapture;

const QDateTime kNow(QDate(2026, 3, 25), QTime(9, 0));
const QDate kMonday(2026, 3, 23);

QDateTime at(const QDate& day, int hour, int minute = 0) { return localDateTime(day, QTime(hour, minute)); }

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
  explicit WritesFixture(bool signedIn = true, bool demo = false, QString locale = QStringLiteral("ko"))
      : f(kNow, {}, 1280, seed(), overrides(demo)) {
    if (signedIn) f.harness.auth().signIn(testing::FakeAuthClient::user(QStringLiteral("u1")));
    if (locale != QLatin1String("ko"))
      testing::await(f.harness.container().notifier(localeProvider)->setLocale(locale));
    spinUntil([&] { return f.page->sleepHoursByDay().size() == 8; });
    f.repo->clearCalls();
  }
  static std::function<void(FakePlannerRepository&)> seed() {
    return [](FakePlannerRepository& r) {
      for (int i = 0; i < 8; ++i) testing::await(r.setSleepHoursForDay(kMonday.addDays(i), 7));
      r.putBlock(block(QStringLiteral("a"), at(kMonday.addDays(1), 7), 60));
    };
  }
  static std::vector<ProviderOverride> overrides(bool demo) {
    if (!demo) return {};
    return {
        demoReadOnlyGuardProvider.overrideWithValue(DemoReadOnlyGuard([]() -> QCoro::Task<bool> { co_return true; }))};
  }
  MessageBarState& bar() { return *f.harness.container().read(messageBarProvider); }
  QStringList messages() {
    QStringList out;
    if (bar().current())
      out.append(bar().current()->text + QStringLiteral(" ") + QString::number(bar().current()->durationMs));
    for (const BarMessage& m : bar().queued()) out.append(m.text + QStringLiteral(" ") + QString::number(m.durationMs));
    return out;
  }
  QStringList derivedDates(const LogCapture& log) {
    QStringList out;
    for (const QString& line : log.linesStartingWith(QStringLiteral("[DEBUG_SLEEP] Weekly: ")))
      out.append(line.section(QStringLiteral("date="), 1).section(QLatin1Char(','), 0, 0));
    return out;
  }
  PlannerTimeBlock stored(const QString& id) {
    for (const PlannerTimeBlock& b : f.page->blocks())
      if (b.id == id) return b;
    return {};
  }
  void settle() {
    spinUntil([&] { return f.page->pendingWrites() == 0; });
    f.settle();
  }
  WeeklyFixture f;
};

WeeklyPageState::WriteAction moveA(QDateTime start) {
  return [start](std::shared_ptr<PlannerRepositoryInterface> repo) {
    return repo->updateTimeBlock(QStringLiteral("a"), QStringLiteral("Title a"), QStringLiteral("growth"), start,
                                 start.addSecs(3600), 2);
  };
}

TEST(WeeklyWriteWrapper, RefusesReportsAndKeepsWhatWasWritten) {
  const QString expired = QStringLiteral("로그인 세션이 만료됐습니다. 새로고침 후 다시 로그인해주세요. 6000");
  const QString failed = QStringLiteral("저장에 실패했습니다. 다시 시도해주세요. 6000");
  const std::exception_ptr diskFull = std::make_exception_ptr(std::runtime_error("disk full"));
  const QString diskFullText = runtime::describeError(diskFull);
  struct Case {
    const char* name;
    bool signedIn, demo;
    QString failing;  // the repository operation that fails
    bool written;
    QStringList log;
    QStringList messages;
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
    if (!c.failing.isEmpty()) w.f.repo->failNext(c.failing, diskFull);
    LogCapture log;
    const bool written =
        testing::await(w.f.page->runWriteAction(moveA(at(kMonday.addDays(1), 8)), {kMonday.addDays(1)}));
    EXPECT_EQ(written, c.written) << c.name;
    QStringList lines = log.linesStartingWith(QStringLiteral("Weekly"));
    EXPECT_EQ(lines, c.log) << c.name;
    EXPECT_EQ(w.messages(), c.messages) << c.name;
    EXPECT_EQ(w.f.repo->callCount(QStringLiteral("updateTimeBlock")), c.updates) << c.name;
    // The night is derived after every write and rewritten unless that failed (wake 08:00, one block from 01:00).
    EXPECT_EQ(w.derivedDates(log).size(), c.written ? 1 : 0) << c.name;
    EXPECT_EQ(w.f.repo->callCount(QStringLiteral("createTimeBlock")), c.written && c.failing.isEmpty() ? 1 : 0)
        << c.name;
  }
  // English when the language is not Korean.
  WritesFixture en(false, false, QStringLiteral("en"));
  testing::await(en.f.page->runWriteAction(moveA(at(kMonday, 8))));
  EXPECT_EQ(en.messages(), QStringList{QStringLiteral("Login session expired. Please refresh and log in again. 6000")});
}

TEST(WeeklyWriteWrapper, RederivesTheNightOfTheBlocksDaysOnly) {
  const QDate tue = kMonday.addDays(1);
  const QDate thu = kMonday.addDays(3);
  const PlannerTimeBlock a = block(QStringLiteral("a"), at(tue, 7), 60);
  const PlannerTimeBlock sleep = block(QStringLiteral("s"), at(tue, 7), 60, QStringLiteral("sleep"));
  struct Case {
    const char* name;
    std::function<void(WritesFixture&)> act;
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
         w.f.page->editor()->setDateKey(weekKey(thu));
         w.f.page->editor()->finish(QStringLiteral("save"));
       },
       {weekKey(thu), weekKey(tue)}},
      {"edit to the sleep category",
       [&](WritesFixture& w) {
         w.f.page->openEditDialog(QStringLiteral("a"));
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
    WritesFixture w;
    LogCapture log;
    c.act(w);
    w.settle();
    EXPECT_EQ(w.derivedDates(log), c.dates) << c.name;
  }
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
  w.settle();
  auto creates = w.f.callsOf(QStringLiteral("createTimeBlock"));
  QList<FakePlannerRepository::Call> own;
  for (const auto& c : creates)
    if (c.args["category"] != "_managed_sleep_") own.append(c);
  ASSERT_EQ(own.size(), 1);
  EXPECT_EQ(own[0].args["title"], "Gym");
  EXPECT_EQ(own[0].args["priority"], 1);
  EXPECT_EQ(own[0].args["category"], "impact_direct");
  EXPECT_EQ(toQ(own[0].args["startAt"].get<std::string>()), at(tue, 10).toUTC().toString(Qt::ISODateWithMs));

  // Edit, Save unchanged with an emptied title: the old title, 07:00 on its whole slots, its priority.
  w.f.repo->clearCalls();
  w.f.page->openEditDialog(QStringLiteral("a"));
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
  ASSERT_EQ(w.f.callsOf(QStringLiteral("deleteTimeBlock")).size() >= 1, true);
  EXPECT_EQ(w.f.callsOf(QStringLiteral("deleteTimeBlock")).first().args["blockId"], "a");
}

}  // namespace
}  // namespace tarvo
