// The behaviour every planner repository shares, run against the local store and the in-memory fake.

#include "repository_harness.h"

#include "data/utils/planner_date_utils.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

namespace tarvo {
namespace {

using testing::await;
using testing::FakeClock;
using testing::spinUntil;

// One repository implementation the suite runs against. `make` gets the clock from the fixture, so
// a test can move the time its repository sees, and `name` serves both as the test name suffix and
// as the text in failure messages.
struct Kind {
  const char* name;
  std::function<std::unique_ptr<testing::RepositoryHarness>(const Clock&)> make;
};

// GoogleTest finds this overload by argument-dependent lookup, so it must stay in the namespace of
// `Kind`; without it a failing parameter would be printed as raw bytes.
void PrintTo(const Kind& kind, std::ostream* os) { *os << kind.name; }

const Kind kKinds[] = {
    {"Local", [](const Clock& c) { return std::make_unique<testing::LocalHarness>(c); }},
    {"Fake", [](const Clock& c) { return std::make_unique<testing::FakeHarness>(c); }},
};

// Builds the instant in the machine's local zone, since no time zone is passed. The tests
// therefore see days as a user would, whatever zone they run in.
QDateTime at(QDate d, int h, int m = 0) { return QDateTime(d, QTime(h, m)); }

// Keeps the order of the blocks, so a comparison with an expected list checks the sorting as well
// as the contents.
QStringList titles(const QList<PlannerTimeBlock>& blocks) {
  QStringList out;
  for (const auto& b : blocks) out << b.title;
  return out;
}

// Keys come out in the map's iteration order. The expected lists below are not alphabetical, so
// they also pin the order in which the keys were written.
QStringList keysOf(const Json& map) {
  QStringList out;
  for (auto it = map.begin(); it != map.end(); ++it) out << QString::fromStdString(it.key());
  return out;
}

// One round trip through the repository, then the event loop until everything posted before has been
// handled: a delivery caused by an earlier write has arrived by then.
void settle(PlannerRepositoryInterface& repo) {
  await(repo.getUserSettings());
  bool reached = false;
  // A queued call is appended to the application object's events and runs after those already
  // posted, which makes the flag a marker for "everything before this is done".
  QMetaObject::invokeMethod(
      QCoreApplication::instance(), [&] { reached = true; }, Qt::QueuedConnection);
  // A failed ASSERT returns from this function alone, not from the calling test, and it compiles
  // only because the function returns void.
  ASSERT_TRUE(spinUntil([&] { return reached; }));
}

template <typename T>
struct Delivery {
  // Wrapped in its own optional because `T` may be an optional too: for a cycle watch the outer
  // level says that something was delivered, the inner one whether a cycle exists.
  std::optional<T> value;
  std::exception_ptr error;
  bool done = false;
};

// The slot is taken as a shared pointer by value, so the coroutine can still write to it after a
// waiter has given up and returned. The watch is held by reference and has to outlive the read.
template <typename T>
QCoro::Task<> readNext(Watch<T>& watch, std::shared_ptr<Delivery<T>> out) {
  try {
    out->value = co_await watch.next();
  } catch (...) {
    // Kept for the waiter to rethrow in the test's own call stack. If it left the coroutine here,
    // `done` would stay false and the wait would last until the deadline.
    out->error = std::current_exception();
  }
  // Set last, after either branch, so a waiter that sees it finds the value or the error already
  // in place.
  out->done = true;
}

// The first delivery of `watch` that `wanted` accepts, reading at most five deliveries, each before the test's
// overall deadline: a store that never delivers it fails the test instead of hanging it.
template <typename T, typename Pred>
std::optional<T> deliveryWhere(Watch<T>& watch, Pred wanted) {
  for (int i = 0; i < 5; ++i) {
    // A fresh slot for each round, so a flag or value from the previous delivery cannot be taken
    // for the new one.
    auto delivery = std::make_shared<Delivery<T>>();
    QCoro::Task<> reading = readNext(watch, delivery);
    if (!spinUntil([&] { return delivery->done; })) {
      ADD_FAILURE() << "no delivery before the test's deadline";
      return std::nullopt;
    }
    // Must come before the value is read: after an error the optional is empty.
    if (delivery->error) std::rethrow_exception(delivery->error);
    // A rejected delivery is dropped and the next one is awaited. In the deletion test, for
    // instance, a list that still holds two blocks is passed over until one with a single block
    // arrives.
    if (wanted(*delivery->value)) return delivery->value;
  }
  ADD_FAILURE() << "five deliveries, none of them the one expected";
  return std::nullopt;
}

// Each test gets a harness of its own for the current parameter, so nothing stored by one test is
// seen by another.
class ContractTest : public ::testing::TestWithParam<Kind> {
 protected:
  ContractTest() : harness_(GetParam().make(clock_)), repo_(harness_->repo()) {}

  // Declared before `harness_` and `repo_` because members are initialised in declaration order
  // and the constructor passes this clock to `make`. It starts at noon, local time, on the day
  // that `monday_` names.
  FakeClock clock_{QDateTime(QDate(2026, 3, 30), QTime(12, 0))};
  std::unique_ptr<testing::RepositoryHarness> harness_;
  // Refers into the object owned by `harness_`, so it is valid as long as the harness is.
  PlannerRepositoryInterface& repo_;
  const QDate monday_{2026, 3, 30};
};

TEST_P(ContractTest, PriorityIsLimitedToOneToTen) {
  // Pairs of given and stored priority: below the range (0 and -5 become 1), both ends, one value
  // inside, and above it (15 becomes 10).
  const std::vector<std::pair<int, int>> cases = {{0, 1}, {-5, 1}, {1, 1}, {7, 7}, {10, 10}, {15, 10}};
  for (std::size_t i = 0; i < cases.size(); ++i) {
    // Block i starts at 8 + i o'clock. Reads are sorted by start, so the result has the order of
    // the cases and can be compared by index below.
    await(repo_.createTimeBlock(QStringLiteral("p%1").arg(i), "growth", at(monday_, 8 + int(i)),
                                at(monday_, 9 + int(i)), cases[i].first));
  }
  const auto blocks = await(repo_.getTimeBlocksForDay(monday_));
  ASSERT_EQ(blocks.size(), qsizetype(cases.size()));
  for (std::size_t i = 0; i < cases.size(); ++i) {
    EXPECT_EQ(blocks[qsizetype(i)].priority, cases[i].second) << "given " << cases[i].first;
    EXPECT_EQ(blocks[qsizetype(i)].status, "planned");
  }
  // Updates limit it the same way.
  await(repo_.updateTimeBlock(blocks[0].id, "p0", "growth", at(monday_, 8), at(monday_, 9), 99));
  EXPECT_EQ(await(repo_.getTimeBlocksForDay(monday_)).first().priority, 10);
}

TEST_P(ContractTest, ADeletedBlockIsHiddenFromEveryReadWatchAndSearchButStaysDeleted) {
  // Both titles contain "deep", so the search further down would return two blocks if it did not
  // filter the deleted one.
  await(repo_.createTimeBlock("Deep work", "growth", at(monday_, 9), at(monday_, 10), 2));
  await(repo_.createTimeBlock("Deep review", "growth", at(monday_, 11), at(monday_, 12), 2));
  const auto before = await(repo_.getTimeBlocksForDay(monday_));
  ASSERT_EQ(before.size(), 2);

  Watch<QList<PlannerTimeBlock>> watch = repo_.watchTimeBlocksForRange(at(monday_, 0), at(monday_.addDays(7), 0));
  // Taking the first delivery before the deletion leaves the watch waiting for a change, so the
  // next list can be tied to the delete.
  EXPECT_EQ(await(watch.next()).size(), 2);

  await(repo_.deleteTimeBlock(before[0].id));
  const auto latest = deliveryWhere(watch, [](const QList<PlannerTimeBlock>& blocks) { return blocks.size() == 1; });
  ASSERT_TRUE(latest);
  EXPECT_EQ(titles(*latest), QStringList{"Deep review"});
  EXPECT_EQ(titles(await(repo_.getTimeBlocksForDay(monday_))), QStringList{"Deep review"});
  EXPECT_EQ(titles(await(repo_.getTimeBlocksForRange(at(monday_, 0), at(monday_, 23)))), QStringList{"Deep review"});
  EXPECT_EQ(titles(await(repo_.searchTimeBlocksByText("deep"))), QStringList{"Deep review"});

  // Nothing in the contract brings it back: an update keeps it deleted.
  await(repo_.updateTimeBlock(before[0].id, "Deep work again", "growth", at(monday_, 9), at(monday_, 10), 2));
  EXPECT_EQ(titles(await(repo_.getTimeBlocksForDay(monday_))), QStringList{"Deep review"});
  // The word "again" occurs only in the title given by the update, so a match would mean that the
  // update had made the block visible under its new text.
  EXPECT_EQ(titles(await(repo_.searchTimeBlocksByText("again"))), QStringList{});
}

TEST_P(ContractTest, ABlockBelongsToARangeByItsStartInstantAlone) {
  // `startOfDay()` gives the first instant of a day even in a zone where a clock change skips
  // midnight, so the boundary blocks sit exactly on the boundary.
  const QDate tue = monday_.addDays(1);
  // Created out of order: reads come back ascending by start.
  await(repo_.createTimeBlock("next midnight", "life", tue.startOfDay(), tue.startOfDay().addSecs(3600), 2));
  // Runs from 23:00 to 01:00 on Tuesday. It overlaps both days but is expected on Monday alone,
  // because its end plays no part.
  await(repo_.createTimeBlock("late", "life", at(monday_, 23), at(tue, 1), 2));
  await(repo_.createTimeBlock("midnight", "life", monday_.startOfDay(), monday_.startOfDay().addSecs(3600), 2));
  // The mirror case: it lasts until 01:00 on Monday, yet it started on Sunday and must not appear
  // in Monday's list.
  await(repo_.createTimeBlock("sunday night", "life", at(monday_.addDays(-1), 23), at(monday_, 1), 2));

  EXPECT_EQ(titles(await(repo_.getTimeBlocksForDay(monday_))), (QStringList{"midnight", "late"}));
  EXPECT_EQ(titles(await(repo_.getTimeBlocksForDay(tue))), QStringList{"next midnight"});
  // [start, end): a block starting exactly at the end is outside, one starting exactly at the start inside.
  EXPECT_EQ(titles(await(repo_.getTimeBlocksForRange(monday_.startOfDay(), at(monday_, 23)))), QStringList{"midnight"});
  // With start equal to end the range is empty, even though "late" starts at exactly that instant.
  EXPECT_EQ(titles(await(repo_.getTimeBlocksForRange(at(monday_, 23), at(monday_, 23)))), QStringList{});
  // Moving the end one millisecond past midnight is enough to bring in the block that starts at
  // midnight.
  EXPECT_EQ(titles(await(repo_.getTimeBlocksForRange(at(monday_, 23), tue.startOfDay().addMSecs(1)))),
            (QStringList{"late", "next midnight"}));
}

TEST_P(ContractTest, SearchTrimsLowerCasesAndNeedsTwoCharacters) {
  await(repo_.createTimeBlock("Chemistry lab", "growth", at(monday_, 9), at(monday_, 10), 2));
  await(repo_.createTimeBlock("수면 기록", "sleep", at(monday_, 7), at(monday_, 8), 2));
  // The word is in capitals and in the notes, not the title, so finding it shows that stored text
  // is compared without case and that notes are searched. The harness stores it because the
  // repository interface cannot write notes.
  harness_->putBlockWithNotes("n1", "Call", "Quarterly LAB numbers", at(monday_, 14));

  struct Case {
    QString query;
    QStringList expected;
  };
  // The length is checked after trimming: " a " leaves one character and finds nothing. It counts
  // characters, not bytes, so the single syllable "수" is too short as well. "Ab" matches inside
  // "lab" in one title and in the other block's notes, and the hits come back by start, 9:00
  // before 14:00.
  const std::vector<Case> cases = {
      {" a ", {}},
      {"", {}},
      {"수", {}},
      {"Ab", {"Chemistry lab", "Call"}},
      {"  LAB  ", {"Chemistry lab", "Call"}},
      {"quarterly", {"Call"}},
      {"수면", {"수면 기록"}},
      {"missing", {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(titles(await(repo_.searchTimeBlocksByText(c.query))), c.expected) << c.query.toStdString();
  }
}

TEST_P(ContractTest, TemplateSavesMergeAndKeepEveryOtherKey) {
  await(repo_.saveWeeklyTemplateField(monday_, "dontForget", "passport"));
  const Json first = await(repo_.getWeeklyTemplate(monday_));
  // The caller's key comes first, followed by the three the repository adds itself.
  EXPECT_EQ(keysOf(first), (QStringList{"dontForget", "weekKey", "updatedAt", "createdAt"}));
  EXPECT_EQ(first["weekKey"], "2026-03-30");
  EXPECT_EQ(first["createdAt"], first["updatedAt"]);

  // Without this minute the later saves would carry the same stamp and the check that `updatedAt`
  // has changed would fail.
  clock_.advance(60000);
  await(repo_.saveWeeklyTemplateFields(monday_, Json{{"day_1_bedtime", "23:30"}, {"day_1_wake", "07:00"}}));
  await(repo_.saveWeeklyTemplateSection(monday_, "weeklyMeeting",
                                        Json::array({Json{{"text", "Plan"}, {"status", "important"}}})));
  // Overwrites a key that is already there, which keeps its place at the front of the key order.
  await(repo_.saveWeeklyTemplateField(monday_, "dontForget", "tickets"));

  const Json merged = await(repo_.getWeeklyTemplate(monday_));
  EXPECT_EQ(keysOf(merged), (QStringList{"dontForget", "weekKey", "updatedAt", "createdAt", "day_1_bedtime",
                                         "day_1_wake", "weeklyMeeting"}));
  EXPECT_EQ(merged["dontForget"], "tickets");
  EXPECT_EQ(merged["day_1_wake"], "07:00");
  EXPECT_EQ(merged["weeklyMeeting"][0]["status"], "important");
  EXPECT_EQ(merged["createdAt"], first["createdAt"]) << "createdAt is written only when the row is made";
  EXPECT_NE(merged["updatedAt"], first["updatedAt"]);

  // Another week stays apart, and absent weeks read as empty.
  EXPECT_EQ(await(repo_.getWeeklyTemplate(monday_.addDays(7))), Json::object());
  // 91 days are 13 weeks, so this row is for 2026-06-29, the first week after the cycle that
  // starts on 2026-03-30.
  await(repo_.saveWeeklyTemplateField(monday_.addDays(91), "studyBook", "SICP"));
  const auto cycle = await(repo_.getAllWeeklyTemplatesForCycle(monday_));
  EXPECT_EQ(cycle.keys(), QStringList{"2026-03-30"}) << "only the 13 weeks from the cycle start";
  // Two keys also show that reading the absent week above did not create a row for it.
  EXPECT_EQ(await(repo_.getAllWeeklyTemplates()).keys(), (QStringList{"2026-03-30", "2026-06-29"}));
}

TEST_P(ContractTest, TheTemplateWatchDeliversOnlyWhenItsWeeksContentChanges) {
  Watch<TemplateMap> watch = repo_.watchWeeklyTemplate(monday_);
  std::vector<Json> seen;
  // Records each delivery instead of waiting for a particular one, so a superfluous delivery shows
  // up in the count.
  watch.listen([&](const Json& v) { seen.push_back(v); });
  ASSERT_TRUE(spinUntil([&] { return seen.size() == 1; }));
  EXPECT_EQ(seen[0], Json::object()) << "an empty map while the week has no template";

  await(repo_.saveWeeklyTemplateField(monday_, "dontForget", "passport"));
  ASSERT_TRUE(spinUntil([&] { return seen.size() == 2; }));
  EXPECT_EQ(seen[1]["dontForget"], "passport");

  await(repo_.saveWeeklyTemplateField(monday_.addDays(7), "dontForget", "other week"));
  // That nothing arrives cannot be waited for, so the test lets pending work finish first. The
  // second pass covers events that were posted while the first was being handled.
  settle(repo_);
  settle(repo_);
  EXPECT_EQ(seen.size(), 2u) << "a change of another week is not delivered";

  clock_.advance(1000);
  await(repo_.saveWeeklyTemplateField(monday_, "studyBook", "SICP"));
  ASSERT_TRUE(spinUntil([&] { return seen.size() == 3; }));
  EXPECT_EQ(seen[2]["studyBook"], "SICP");
  // A delivery carries the whole merged map, not just the key that was saved last.
  EXPECT_EQ(seen[2]["dontForget"], "passport");
}

TEST_P(ContractTest, ReviewsMergeWhileSettingsAreReplaced) {
  const QDate cycleStart(2026, 3, 30);
  await(repo_.saveReviewData(cycleStart, Json{{"rating_growth", 4}, {"q1", "More focus"}}));
  clock_.advance(1000);
  await(repo_.saveReviewData(cycleStart, Json{{"q1", "Even more focus"}}));
  const Json review = await(repo_.getReviewData(cycleStart));
  // `rating_growth` was not in the second save and survives it. Unlike a weekly template, a review
  // has no `createdAt`.
  EXPECT_EQ(keysOf(review), (QStringList{"rating_growth", "q1", "cycleKey", "updatedAt"}));
  EXPECT_EQ(review["rating_growth"], 4);
  EXPECT_EQ(review["q1"], "Even more focus");
  EXPECT_EQ(review["cycleKey"], "2026-03-30");
  EXPECT_EQ(await(repo_.getReviewData(cycleStart.addDays(91))), Json::object());

  EXPECT_EQ(await(repo_.getUserSettings()), Json::object());
  await(repo_.saveUserSettings(Json{{"visibleStartHour", 6}, {"categoryLabel_growth", "Study"}}));
  await(repo_.saveUserSettings(Json{{"visibleStartHour", 7}, {"visibleEndHour", 23}}));
  EXPECT_EQ(await(repo_.getUserSettings()), (Json{{"visibleStartHour", 7}, {"visibleEndHour", 23}}))
      << "a label missing from the new map is gone";
}

TEST_P(ContractTest, EnsureCycleExistsCreatesOnceAndNeverChangesAnExistingCycle) {
  // Opened before the cycle exists, so the first delivery is an empty optional and the creation
  // has to arrive as a later one.
  Watch<std::optional<PlannerCycle>> byIndex = repo_.watchCycleByIndex(3);
  EXPECT_EQ(await(byIndex.next()), std::nullopt);

  await(repo_.ensureCycleExists(3, QDate(2026, 6, 29)));
  const auto found = deliveryWhere(byIndex, [](const std::optional<PlannerCycle>& c) { return c.has_value(); });
  ASSERT_TRUE(found);
  const std::optional<PlannerCycle>& delivered = *found;
  EXPECT_EQ(delivered->id, "cycle_3");
  EXPECT_EQ(delivered->title, "Cycle 3");
  EXPECT_EQ(delivered->cycleIndex, 3);
  EXPECT_EQ(delivered->startDate, QDate(2026, 6, 29).startOfDay());
  // The end date is the last day of the cycle: 90 days after the start, which makes 91 days, or 13
  // weeks, counting both.
  EXPECT_EQ(delivered->endDate, QDate(2026, 9, 27).startOfDay());
  EXPECT_EQ(delivered->status, "planned");
  EXPECT_EQ(delivered->goal, "");
  EXPECT_EQ(delivered->goalTodos, Json::array());
  EXPECT_EQ(delivered->habitItems, Json::array());

  await(repo_.saveCycleGoal("cycle_3", "Run a marathon"));
  await(repo_.saveCycleHabitItems("cycle_3", Json::array({Json{{"id", "h1"}, {"text", "Run"}}})));
  await(repo_.saveCycleGoalTodos("cycle_3", Json::array({Json{{"id", "t1"}, {"text", "Shoes"}, {"done", false}}})));
  await(repo_.ensureCycleExists(3, QDate(2026, 7, 6)));
  const auto cycles = await(repo_.getAllCycles());
  ASSERT_EQ(cycles.size(), 1);
  EXPECT_EQ(cycles[0].startDate, QDate(2026, 6, 29).startOfDay()) << "an existing cycle keeps its dates";
  EXPECT_EQ(cycles[0].goal, "Run a marathon");
  EXPECT_EQ(cycles[0].habitItems[0]["text"], "Run");
  EXPECT_EQ(cycles[0].goalTodos[0]["done"], false);

  // Writes addressed to a cycle that does not exist change nothing and raise nothing.
  await(repo_.saveCycleGoal("cycle_9", "nobody"));
  // A write that inserted a missing row would make this two.
  EXPECT_EQ(await(repo_.getAllCycles()).size(), 1);
}

TEST_P(ContractTest, TheCycleForADateIncludesBothEndsAndPrefersTheLowestIndex) {
  // Created in the order 3, 4, 2, 7, so neither the lookup nor the list can pass by relying on
  // insertion order.
  await(repo_.ensureCycleExists(3, QDate(2026, 6, 29)));  // to 2026-09-27
  await(repo_.ensureCycleExists(4, QDate(2026, 9, 28)));
  await(repo_.ensureCycleExists(2, QDate(2026, 3, 30)));  // to 2026-06-28
  await(repo_.ensureCycleExists(7, QDate(2026, 3, 30)));  // overlaps cycle 2

  struct Case {
    QDate date;
    std::optional<int> index;
  };
  // Each date lies on or just beyond a boundary. 2026-06-28 is the last day of cycles 2 and 7,
  // which share their dates, and the lower index wins; 2026-12-27 is the last day of cycle 4, and
  // the day after belongs to none.
  const std::vector<Case> cases = {{QDate(2026, 9, 27), 3},
                                   {QDate(2026, 9, 28), 4},
                                   {QDate(2026, 6, 28), 2},
                                   {QDate(2026, 3, 30), 2},
                                   {QDate(2026, 3, 29), std::nullopt},
                                   {QDate(2026, 12, 27), 4},
                                   {QDate(2026, 12, 28), std::nullopt}};
  for (const auto& c : cases) {
    Watch<std::optional<PlannerCycle>> w = repo_.watchCycleForDate(c.date);
    const auto cycle = await(w.next());
    EXPECT_EQ(cycle ? std::optional<int>(cycle->cycleIndex) : std::nullopt, c.index) << c.date.toString().toStdString();
  }
  const auto all = await(repo_.getAllCycles());
  QList<int> indexes;
  for (const auto& c : all) indexes << c.cycleIndex;
  EXPECT_EQ(indexes, (QList<int>{2, 3, 4, 7}));
}

TEST_P(ContractTest, SleepHoursAreReadForHalfOpenDayRanges) {
  // Stores 6.0, 6.5 and so on up to 9.5 for eight days. Day 6, 2026-04-05, gets 6 + 6 * 0.5 = 9.0,
  // and day 7 falls on the excluded end of the week read below.
  for (int i = 0; i < 8; ++i) await(repo_.setSleepHoursForDay(monday_.addDays(i), 6 + i * 0.5));
  await(repo_.setSleepHoursForDay(monday_, 0));  // replaces, and 0 is stored like any value

  EXPECT_TRUE(await(repo_.getSleepHoursForRange(monday_, monday_)).isEmpty());
  const SleepHours week = await(repo_.getSleepHoursForRange(monday_, monday_.addDays(7)));
  EXPECT_EQ(week.size(), 7) << "the end day itself is never included";
  // The default of -1 tells a stored 0 from a missing entry, which would otherwise look the same.
  EXPECT_EQ(week.value("2026-03-30", -1), 0.0);
  EXPECT_EQ(week.value("2026-04-05"), 9.0);
  EXPECT_FALSE(week.contains("2026-04-06"));
}

TEST_P(ContractTest, BlockWritesReplaceOnlyWhatTheyNameAndIgnoreMissingBlocks) {
  await(repo_.createTimeBlock("Write", "growth", at(monday_, 9), at(monday_, 10), 3));
  const QString id = await(repo_.getTimeBlocksForDay(monday_)).first().id;

  // The calendar fields are set before the block is edited, so that the edit has something it
  // could wrongly clear.
  await(repo_.updateTimeBlockExternalSync(id, QString("event-1"), QString("hash-1")));
  await(repo_.updateTimeBlock(id, "Write more", "dream", at(monday_, 10), at(monday_, 11, 30), 4));
  auto b = await(repo_.getTimeBlocksForDay(monday_)).first();
  EXPECT_EQ(b.title, "Write more");
  EXPECT_EQ(b.category, "dream");
  EXPECT_EQ(b.startAt, at(monday_, 10));
  EXPECT_EQ(b.endAt, at(monday_, 11, 30));
  EXPECT_EQ(b.externalEventId, QString("event-1")) << "the calendar fields stay";
  EXPECT_EQ(b.syncHash, QString("hash-1"));
  EXPECT_EQ(b.status, "planned");

  // Here nullopt means "clear the field", not "leave it as it is".
  await(repo_.updateTimeBlockExternalSync(id, std::nullopt, std::nullopt));
  b = await(repo_.getTimeBlocksForDay(monday_)).first();
  EXPECT_EQ(b.externalEventId, std::nullopt);
  EXPECT_EQ(b.syncHash, std::nullopt);

  EXPECT_NO_THROW(await(repo_.updateTimeBlock("missing", "x", "x", at(monday_, 1), at(monday_, 2), 1)));
  EXPECT_NO_THROW(await(repo_.deleteTimeBlock("missing")));
  EXPECT_NO_THROW(await(repo_.updateTimeBlockExternalSync("missing", QString("e"), QString("h"))));
  // Still one block: none of the calls with an unknown id inserted a row.
  EXPECT_EQ(await(repo_.getTimeBlocksForDay(monday_)).size(), 1);
}

// The generator turns the kind's name into the suffix, as in
// `Repositories/ContractTest.<test>/Local`. GoogleTest requires these suffixes to be unique and
// made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Repositories, ContractTest, ::testing::ValuesIn(kKinds),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tarvo
