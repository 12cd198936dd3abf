// The cloud repository against the Firestore emulator: each operation on the signed-in user's documents,
// nobody signed in, watches that stay on their first user, failures, the start-up conversion and the cloud
// seed of a new account.

#include "data/repositories/planner_repository.h"
#include "data/models/map_fields.h"
#include "data/repositories/planner_seed_repository.h"
#include "data/services/cloud_document_layout.h"
#include "support/async.h"
#include "support/emulator_clients.h"
#include "support/emulator_hosts.h"
#include "support/fake_auth_client.h"
#include "support/fake_clock.h"
#include "support/log_capture.h"
#include "support/qt_printers.h"
#include "support/tcp_proxy.h"

#include <gtest/gtest.h>

#include <QMetaObject>

#include <map>

namespace tarvo {
namespace {

using namespace firestore;
using testing::await;
using testing::FakeAuthClient;
using testing::spinUntil;

// The same id goes into the fake user's tokens, the repository's clients and the owner client, so
// all of them reach the same data in the emulator.
const QString kProject = QStringLiteral("demo-tarvo-cloud-repository");

// Gives a time in the machine's local zone. Expected stored values are therefore computed through
// utcStamp() or toMSecsSinceEpoch() rather than written out, which lets the tests pass in another
// time zone.
QDateTime at(QDate d, int h, int m = 0) { return QDateTime(d, QTime(h, m)); }

// Keeps the order of the list, so comparing titles also checks how the blocks are sorted.
QStringList titles(const QList<PlannerTimeBlock>& blocks) {
  QStringList out;
  for (const auto& b : blocks) out << b.title;
  return out;
}

// Lets the event loop run until everything posted so far has been handled.
void settle() {
  bool reached = false;
  QMetaObject::invokeMethod(
      QCoreApplication::instance(), [&] { reached = true; }, Qt::QueuedConnection);
  ASSERT_TRUE(spinUntil([&] { return reached; }));
}

// Each test gets a new random uid, so documents left in the emulator by other tests do not show up
// in its reads. Expected documents are read, and unusual ones written, through `owner`, which
// bypasses the repository under test. The order of the members matters: C++ initializes them as
// declared, `clients` is built from `auth`, and `repo` from `auth`, `clients` and `clock`.
class CloudRepositoryTest : public ::testing::Test {
 protected:
  // The body runs after the member initializers, so the repository is built while nobody is signed
  // in and meets the user only afterwards.
  CloudRepositoryTest() {
    auth->setTokenProject(kProject);
    auth->signIn(FakeAuthClient::user(uid));
  }

  // Returns a null Json for a missing document, so a test can check with is_null() that nothing
  // was written.
  Json stored(const DocumentReference& document) {
    const DocumentSnapshot s = await(owner.getDocument(document));
    return s.exists() ? s.data() : Json();
  }
  // Puts documents in place that the repository would not write itself, such as old formats and
  // fields of the wrong type.
  void ownerWrite(const DocumentReference& document, Json data) { await(owner.set(document, std::move(data))); }
  // The stamp a write made at this moment should carry. The fake clock stands still between calls
  // to advance(), so it has to be taken before the clock moves on.
  QString stamp() const { return cloudlayout::utcStamp(clock.now()); }

  QString uid = QStringLiteral("u") + generateDocumentId();
  std::shared_ptr<FakeAuthClient> auth = std::make_shared<FakeAuthClient>();
  std::shared_ptr<FirestoreClients> clients = testing::emulatorClients(auth, kProject);
  // Noon local time on the same day as `monday`. Tests move it forward to tell the stamps of
  // successive writes apart.
  testing::FakeClock clock{QDateTime(QDate(2026, 3, 30), QTime(12, 0))};
  std::unique_ptr<PlannerRepository> repo = std::make_unique<PlannerRepository>(auth, clients, clock);
  // The token function ignores both its argument and the fake authentication client, so this
  // client keeps working after a test signs out or changes the user.
  FirestoreClient owner{testing::emulatorClientSettings(kProject),
                        [](bool) -> QCoro::Task<std::optional<QString>> { co_return testing::emulatorOwnerToken(); }};
  const QDate monday{2026, 3, 30};
};

// Splits the operations by what they do without a user: reads and watches give empty values, the
// four block writes throw, and the other writes complete quietly. A new operation belongs in one
// of these groups.
TEST_F(CloudRepositoryTest, WithNobodySignedInReadsAreEmptyAndOnlyTheBlockWritesRefuse) {
  auth->signOutNow();
  EXPECT_TRUE(await(repo->getAllCycles()).isEmpty());
  EXPECT_TRUE(await(repo->getAllWeeklyTemplates()).isEmpty());
  EXPECT_TRUE(await(repo->getAllWeeklyTemplatesForCycle(monday)).isEmpty());
  EXPECT_EQ(await(repo->getWeeklyTemplate(monday)), Json::object());
  EXPECT_TRUE(await(repo->getTimeBlocksForDay(monday)).isEmpty());
  EXPECT_TRUE(await(repo->getTimeBlocksForRange(at(monday, 0), at(monday, 23))).isEmpty());
  EXPECT_TRUE(await(repo->searchTimeBlocksByText("deep")).isEmpty());
  EXPECT_TRUE(await(repo->getSleepHoursForRange(monday, monday.addDays(7))).isEmpty());
  EXPECT_EQ(await(repo->getReviewData(monday)), Json::object());
  EXPECT_EQ(await(repo->getUserSettings()), Json::object());
  // There is no result to compare; the start-up conversion only has to finish without throwing
  // when it has no user.
  await(repo->migrateTimeBlocksStartAtMs());

  // Watches give their empty value.
  auto cycleForDate = repo->watchCycleForDate(monday);
  EXPECT_EQ(await(cycleForDate.next()), std::nullopt);
  auto cycleByIndex = repo->watchCycleByIndex(1);
  EXPECT_EQ(await(cycleByIndex.next()), std::nullopt);
  auto week = repo->watchWeeklyTemplate(monday);
  EXPECT_EQ(await(week.next()), Json::object());
  auto blocks = repo->watchTimeBlocksForRange(at(monday, 0), at(monday, 23));
  EXPECT_TRUE(await(blocks.next()).isEmpty());

  // The calls are stored as functions so that each one starts inside the loop's try block, not
  // while the table is being built, and a failure can be reported with its name.
  const std::vector<std::pair<const char*, std::function<QCoro::Task<>()>>> refused = {
      {"createTimeBlock", [&] { return repo->createTimeBlock("a", "growth", at(monday, 9), at(monday, 10), 2); }},
      {"updateTimeBlock", [&] { return repo->updateTimeBlock("b", "a", "growth", at(monday, 9), at(monday, 10), 2); }},
      {"deleteTimeBlock", [&] { return repo->deleteTimeBlock("b"); }},
      {"updateTimeBlockExternalSync", [&] { return repo->updateTimeBlockExternalSync("b", "e", "h"); }},
  };
  for (const auto& [name, call] : refused) {
    try {
      // await() passes on what the task throws. If the call completes, the failure is recorded and
      // the loop still goes on to the next one.
      await(call());
      ADD_FAILURE() << name << " completed";
    } catch (const NotAuthenticatedError& e) {
      EXPECT_STREQ(e.what(), "User is not authenticated.") << name;
    }
  }
  // These tasks have to complete normally, so callers may save cycles, templates, sleep, reviews
  // and settings without first checking for a user.
  const std::vector<std::pair<const char*, std::function<QCoro::Task<>()>>> ignored = {
      {"ensureCycleExists", [&] { return repo->ensureCycleExists(1, monday); }},
      {"saveCycleGoal", [&] { return repo->saveCycleGoal("cycle_1", "g"); }},
      {"saveCycleGoalTodos", [&] { return repo->saveCycleGoalTodos("cycle_1", Json::array()); }},
      {"saveCycleHabitItems", [&] { return repo->saveCycleHabitItems("cycle_1", Json::array()); }},
      {"saveWeeklyTemplateField", [&] { return repo->saveWeeklyTemplateField(monday, "k", "v"); }},
      {"saveWeeklyTemplateFields",
       [&] {
         return repo->saveWeeklyTemplateFields(monday, Json{{"k", "v"}});
       }},
      {"saveWeeklyTemplateSection", [&] { return repo->saveWeeklyTemplateSection(monday, "k", Json::array()); }},
      {"setSleepHoursForDay", [&] { return repo->setSleepHoursForDay(monday, 7); }},
      {"saveReviewData",
       [&] {
         return repo->saveReviewData(monday, Json{{"a", 1}});
       }},
      {"saveUserSettings",
       [&] {
         return repo->saveUserSettings(Json{{"a", 1}});
       }},
  };
  for (const auto& [name, call] : ignored) EXPECT_NO_THROW(await(call())) << name;
}

// Creates cycles out of order and partly overlapping, then checks that creation leaves an existing
// cycle alone, that the list is ordered by index, and which cycle a date belongs to.
TEST_F(CloudRepositoryTest, CyclesAreCreatedOnceAndFoundByDateAndIndex) {
  await(repo->ensureCycleExists(2, monday));
  const Json created = stored(cloudlayout::cycleDocument(uid, "cycle_2"));
  EXPECT_EQ(created["cycleId"], "cycle_2");
  EXPECT_EQ(created["title"], "Cycle 2");
  EXPECT_EQ(created["cycleIndex"], 2);
  EXPECT_EQ(created["status"], "planned");
  // Start and end are midnight as local text without a zone suffix, while createdAt and updatedAt
  // are UTC stamps. Mixing the two forms could move a cycle by a day in some time zones.
  EXPECT_EQ(created["startDate"], "2026-03-30T00:00:00.000");
  // The end day is included: 13 weeks are 91 days, so the last one is 90 days after 30 March,
  // which is 28 June.
  EXPECT_EQ(created["endDate"], "2026-06-28T00:00:00.000");
  EXPECT_EQ(created["createdAt"], toStd(stamp()));
  EXPECT_EQ(created["updatedAt"], toStd(stamp()));

  // One minute passes, so the saves below give an updatedAt that differs from createdAt.
  clock.advance(60000);
  await(repo->saveCycleGoal("cycle_2", "Ship it"));
  const Json todos = Json::parse(R"([{"id": "t1", "text": "Draft", "done": false}])");
  await(repo->saveCycleGoalTodos("cycle_2", todos));
  await(repo->saveCycleHabitItems("cycle_2", Json::parse(R"([{"id": "h1", "text": "Run"}])")));
  // An existing cycle is never changed.
  await(repo->ensureCycleExists(2, monday.addDays(7)));
  const Json edited = stored(cloudlayout::cycleDocument(uid, "cycle_2"));
  EXPECT_EQ(edited["goal"], "Ship it");
  EXPECT_TRUE(sameJson(edited["goalTodos"], todos)) << edited["goalTodos"].dump();
  EXPECT_EQ(edited["startDate"], "2026-03-30T00:00:00.000");
  EXPECT_EQ(edited["updatedAt"], toStd(stamp()));
  EXPECT_EQ(edited["createdAt"], created["createdAt"]);

  // Runs from 13 April to 12 July, so it shares 13 April to 28 June with cycle 2.
  await(repo->ensureCycleExists(3, monday.addDays(14)));  // overlaps cycle 2
  // Runs from 29 December to 29 March and ends the day before cycle 2 starts. It is created last,
  // yet has to be listed first.
  await(repo->ensureCycleExists(1, monday.addDays(-91)));
  QStringList ids;
  for (const auto& c : await(repo->getAllCycles())) ids << c.id;
  EXPECT_EQ(ids, (QStringList{"cycle_1", "cycle_2", "cycle_3"}));

  struct Case {
    QDate date;
    std::optional<QString> cycle;
  };
  // Covers both edges of neighbouring cycles, the overlap, and a date outside them all. Day 20 is
  // 19 April, inside cycles 2 and 3; day 100 is 8 July, after cycle 2 ended on 28 June but before
  // cycle 3 ends on 12 July; day 200 is in October.
  const std::vector<Case> cases = {
      {monday.addDays(-1), "cycle_1"},   // the end day of cycle 1
      {monday, "cycle_2"},               // the start day of cycle 2
      {monday.addDays(20), "cycle_2"},   // in cycle 2 and cycle 3: the lower index wins
      {monday.addDays(100), "cycle_3"},  // only in cycle 3
      {monday.addDays(200), std::nullopt},
  };
  for (const Case& c : cases) {
    // Each date gets a watch of its own, and only its first value is read, which is the cycle as
    // stored now.
    auto watch = repo->watchCycleForDate(c.date);
    const std::optional<PlannerCycle> found = await(watch.next());
    // Both sides are optional ids, so "no cycle found" compares like any other result and the
    // found cycle is not dereferenced when empty.
    EXPECT_EQ(found ? std::optional<QString>(found->id) : std::nullopt, c.cycle) << c.date.toString().toStdString();
  }
  auto byIndex = repo->watchCycleByIndex(2);
  const std::optional<PlannerCycle> second = await(byIndex.next());
  ASSERT_TRUE(second);
  EXPECT_EQ(second->goal, "Ship it");
  EXPECT_EQ(second->habitItems[0]["text"], "Run");
  // The watch opened above is still running, so its next value has to bring this change without a
  // new call to watchCycleByIndex().
  await(repo->saveCycleGoal("cycle_2", "Ship more"));
  EXPECT_EQ(await(byIndex.next())->goal, "Ship more");
}

// Three saves go to one week document, each with other fields, so the result shows that they merge
// instead of replacing each other. The later parts check which weeks belong to a cycle and how a
// watch reports a week that does not exist yet.
TEST_F(CloudRepositoryTest, TemplatesMergeAndEverySaveStampsBothTimes) {
  await(repo->saveWeeklyTemplateField(monday, "dontForget", "passport"));
  clock.advance(60000);
  // Besides a real field, the map carries weekKey and createdAt, which the repository sets itself.
  // The values given here must lose against its own.
  await(repo->saveWeeklyTemplateFields(monday,
                                       Json{{"day_1_bedtime", "23:30"}, {"weekKey", "bogus"}, {"createdAt", "x"}}));
  await(
      repo->saveWeeklyTemplateSection(monday, "weeklyMeeting", Json::parse(R"([{"text": "Plan", "status": "none"}])")));
  const Json week = await(repo->getWeeklyTemplate(monday));
  EXPECT_EQ(week["dontForget"], "passport");
  EXPECT_EQ(week["day_1_bedtime"], "23:30");
  EXPECT_EQ(week["weeklyMeeting"][0]["text"], "Plan");
  EXPECT_EQ(week["weekKey"], "2026-03-30") << "the document's own key, not the given one";
  // The first save was at 12:00 and the later ones at 12:01. Reading 12:01 here shows that
  // createdAt does not keep the time of the first save, unlike in cycles and blocks.
  EXPECT_EQ(week["createdAt"], toStd(stamp())) << "every save rewrites createdAt";
  EXPECT_EQ(week["createdAt"], week["updatedAt"]);

  // A cycle has weeks 0 to 12 counted from its first Monday. Week 12 starts on 22 June and still
  // belongs to it; week 13 starts on 29 June and is the first one outside.
  await(repo->saveWeeklyTemplateField(monday.addDays(7 * 12), "dontForget", "last week"));
  await(repo->saveWeeklyTemplateField(monday.addDays(7 * 13), "dontForget", "next cycle"));
  EXPECT_EQ(await(repo->getAllWeeklyTemplatesForCycle(monday)).keys(), (QStringList{"2026-03-30", "2026-06-22"}));
  // Without a cycle the read has no upper bound, so the week of 29 June counts too.
  EXPECT_EQ(await(repo->getAllWeeklyTemplates()).size(), 3);
  // A week without a document reads as an empty object, not as null and not as an error.
  EXPECT_EQ(await(repo->getWeeklyTemplate(monday.addDays(7))), Json::object());

  // The watch starts before the document exists: it first gives the empty object, then the content
  // once the first save creates the document.
  auto watch = repo->watchWeeklyTemplate(monday.addDays(7));
  EXPECT_EQ(await(watch.next()), Json::object());
  await(repo->saveWeeklyTemplateField(monday.addDays(7), "dontForget", "keys"));
  EXPECT_EQ(await(watch.next())["dontForget"], "keys");
}

// Follows two blocks through creation, calendar link, edit and deletion, checking the raw
// documents as well as what the repository's reads and watches return.
TEST_F(CloudRepositoryTest, BlocksAreWrittenWholeEditedInPlaceAndDeletedAsTombstones) {
  // Priorities are held between 1 and 10: the 0 given here is stored as 1, and the 11 in the edit
  // below as 10.
  await(repo->createTimeBlock("Deep work", "growth", at(monday, 9), at(monday, 10), 0));
  await(repo->createTimeBlock("Deep review", "growth", at(monday, 11), at(monday, 12), 5));
  // createTimeBlock() returns no id, so the ids for the edits and deletions are taken from this
  // read. It has to succeed before day[0] and day[1] can be used.
  const QList<PlannerTimeBlock> day = await(repo->getTimeBlocksForDay(monday));
  ASSERT_EQ(titles(day), (QStringList{"Deep work", "Deep review"}));
  const Json first = stored(cloudlayout::timeBlockDocument(uid, day[0].id));
  EXPECT_EQ(first["blockId"], toStd(day[0].id));
  EXPECT_EQ(first["priority"], 1);
  EXPECT_EQ(first["status"], "planned");
  // The start is stored twice, as UTC text and as epoch milliseconds. Both must name the same
  // instant, since the range reads work on the milliseconds.
  EXPECT_EQ(first["startAt"], toStd(cloudlayout::utcStamp(at(monday, 9))));
  EXPECT_EQ(first["startAtMs"], at(monday, 9).toMSecsSinceEpoch());
  EXPECT_EQ(first["createdAt"], first["updatedAt"]);

  clock.advance(1000);
  // The calendar link is set before the edit, because the edit does not pass it and would lose it
  // if it wrote the document anew.
  await(repo->updateTimeBlockExternalSync(day[0].id, QStringLiteral("evt"), QStringLiteral("hash")));
  await(repo->updateTimeBlock(day[0].id, "Deep work 2", "life", at(monday, 8), at(monday, 9), 11));
  const Json edited = stored(cloudlayout::timeBlockDocument(uid, day[0].id));
  EXPECT_EQ(edited["priority"], 10);
  EXPECT_EQ(edited["category"], "life");
  EXPECT_EQ(edited["externalEventId"], "evt") << "an edit keeps the calendar link";
  EXPECT_EQ(edited["createdAt"], first["createdAt"]);

  // Opened before the deletion, so the same watch has to report both the two blocks and the later
  // removal.
  auto watch = repo->watchTimeBlocksForRange(at(monday, 0), at(monday.addDays(1), 0));
  EXPECT_EQ(titles(await(watch.next())), (QStringList{"Deep work 2", "Deep review"}));

  // Deleting: a tombstone with one stamp for both times, hidden from every read; deleting again stamps anew.
  clock.advance(1000);
  await(repo->deleteTimeBlock(day[1].id));
  const Json tombstone = stored(cloudlayout::timeBlockDocument(uid, day[1].id));
  EXPECT_EQ(tombstone["status"], "deleted");
  EXPECT_EQ(tombstone["deletedAt"], toStd(stamp()));
  EXPECT_EQ(tombstone["updatedAt"], toStd(stamp()));
  // The tombstone keeps the block's other fields, so the deletion changes the document in place
  // instead of replacing it.
  EXPECT_EQ(tombstone["title"], "Deep review");
  QList<PlannerTimeBlock> seen;
  // A watch may give values that still hold both blocks before the one without the deleted block,
  // so values are read until one block is left.
  do {
    seen = await(watch.next());
  } while (seen.size() != 1);
  EXPECT_EQ(titles(seen), QStringList{"Deep work 2"});
  EXPECT_EQ(titles(await(repo->getTimeBlocksForRange(at(monday, 0), at(monday, 23)))), QStringList{"Deep work 2"});
  EXPECT_TRUE(await(repo->searchTimeBlocksByText("review")).isEmpty());
  clock.advance(1000);
  // The clock has moved on by a second, so an unchanged deletedAt would show that the second
  // deletion was skipped.
  await(repo->deleteTimeBlock(day[1].id));
  EXPECT_EQ(stored(cloudlayout::timeBlockDocument(uid, day[1].id))["deletedAt"], toStd(stamp()));
  // A block without a document: nothing is written.
  await(repo->deleteTimeBlock("nothing-here"));
  // A merging write would have created a document holding little more than the deletion mark. The
  // missing document shows that the deletion needs an existing block.
  EXPECT_TRUE(stored(cloudlayout::timeBlockDocument(uid, "nothing-here")).is_null());
}

// Compares two ways of reading on an unconverted block: the text search finds it, while the day
// read leaves it out until the conversion has given it epoch milliseconds.
TEST_F(CloudRepositoryTest, SearchReadsEveryBlockWhileRangesNeedEpochMilliseconds) {
  await(repo->createTimeBlock("Chemistry LAB", "growth", at(monday, 9), at(monday, 10), 2));
  // A block as written before the conversion: no epoch milliseconds, a note.
  ownerWrite(cloudlayout::timeBlockDocument(uid, "old"), Json{{"title", "Call"},
                                                              {"notes", "quarterly lab numbers"},
                                                              {"startAt", "2026-03-30T07:00:00.000Z"},
                                                              {"endAt", "2026-03-30T08:00:00.000Z"},
                                                              {"status", "planned"}});
  // A Firestore range filter does not match a document that lacks the filtered field, so only the
  // block with startAtMs comes back.
  EXPECT_EQ(titles(await(repo->getTimeBlocksForDay(monday))), QStringList{"Chemistry LAB"});
  struct Case {
    QString query;
    QStringList expected;
  };
  // The text is trimmed first and a single letter finds nothing: " a " becomes "a", which both
  // titles contain, yet the result is empty. Two letters are enough, upper and lower case are
  // alike, and notes count: "LA" finds "LAB" in one title and "lab" in the other block's notes.
  const std::vector<Case> cases = {
      {" a ", {}}, {"LA", {"Call", "Chemistry LAB"}}, {"quarterly", {"Call"}}, {"missing", {}}};
  for (const Case& c : cases) {
    EXPECT_EQ(titles(await(repo->searchTimeBlocksByText(c.query))), c.expected) << c.query.toStdString();
  }
}

// The three parts share no data; they check the range limits and merging of the smaller documents,
// and how each treats a value of the wrong type.
TEST_F(CloudRepositoryTest, SleepReviewsAndSettings) {
  // The days lie just outside and just inside both ends of the range read below, which includes
  // its first day and leaves out its last: 2 and 8 March are found, 1 and 9 March are not.
  for (const char* key : {"2026-03-01", "2026-03-02", "2026-03-08", "2026-03-09"}) {
    await(repo->setSleepHoursForDay(QDate::fromString(QString::fromLatin1(key), Qt::ISODate), 7.5));
  }
  // This day is inside the range, but its hours are the text "8". It is skipped rather than
  // converted, and the other days are still returned.
  ownerWrite(cloudlayout::sleepDocument(uid, QDate(2026, 3, 3)), Json{{"date", "2026-03-03"}, {"hours", "8"}});
  const SleepHours week = await(repo->getSleepHoursForRange(QDate(2026, 3, 2), QDate(2026, 3, 9)));
  EXPECT_EQ(week.keys(), (QStringList{"2026-03-02", "2026-03-08"})) << "hours as text are left out";
  EXPECT_EQ(week.value("2026-03-02"), 7.5);

  await(repo->saveReviewData(monday, Json{{"q1", "a"}, {"rating", 3}}));
  clock.advance(1000);
  // The second save names only q2. Finding q1 afterwards shows that answers are merged, and
  // updatedAt belongs to this later save.
  await(repo->saveReviewData(monday, Json{{"q2", "b"}}));
  const Json review = await(repo->getReviewData(monday));
  EXPECT_EQ(review["q1"], "a");
  EXPECT_EQ(review["q2"], "b");
  EXPECT_EQ(review["cycleKey"], "2026-03-30");
  EXPECT_EQ(review["updatedAt"], toStd(stamp()));

  await(repo->saveUserSettings(Json{{"visibleStartHour", 6}, {"categoryLabel_growth", "Grow"}}));
  await(repo->saveUserSettings(Json{{"visibleStartHour", 7}}));
  // Compares the whole map, so it also shows that no time stamps or other bookkeeping are mixed
  // into the settings.
  EXPECT_EQ(await(repo->getUserSettings()), Json::parse(R"({"categoryLabel_growth": "Grow", "visibleStartHour": 7})"))
      << "keys left out stay in the cloud";
  ownerWrite(cloudlayout::userDocument(uid), Json{{"settings", "not a map"}});
  // Settings of the wrong type raise an error. An empty result would look the same as an account
  // without settings.
  EXPECT_THROW(await(repo->getUserSettings()), MapTypeError);
}

// Starts a watch with nobody signed in, lets the first user arrive, then switches to another user.
// The watch must go on showing only the first user's blocks, while the repository's other calls
// follow the new user.
TEST_F(CloudRepositoryTest, AWatchStaysOnTheFirstUserItSawAndEndsWithItsRepository) {
  const QString other = QStringLiteral("v") + generateDocumentId();
  auth->signOutNow();
  auto watch = repo->watchTimeBlocksForRange(at(monday, 0), at(monday, 23));
  std::vector<QStringList> seen;
  bool ended = false;
  watch.listen([&](const QList<PlannerTimeBlock>& blocks) { seen.push_back(titles(blocks)); }, {},
               [&] { ended = true; });
  // The empty list for nobody signed in has to arrive before the sign-in, otherwise the counts of
  // values below would not match.
  ASSERT_TRUE(spinUntil([&] { return seen.size() == 1; }));
  EXPECT_TRUE(seen[0].isEmpty());

  auth->signIn(FakeAuthClient::user(uid));
  // The first answer of the user's listener comes before the write: the emulator can leave out of a new
  // listen a write that lands while it starts (its first snapshot misses it and no change follows), which
  // the service itself never does.
  ASSERT_TRUE(spinUntil([&] { return seen.size() == 2; }));
  EXPECT_TRUE(seen[1].isEmpty());
  await(repo->createTimeBlock("mine", "growth", at(monday, 9), at(monday, 10), 2));
  ASSERT_TRUE(spinUntil([&] { return seen.back() == QStringList{"mine"}; }));

  auth->signOutNow();
  // The repository now works for the second user, so the block below is stored under that account,
  // not where the watch is listening.
  auth->signIn(FakeAuthClient::user(other));
  await(repo->createTimeBlock("theirs", "growth", at(monday, 11), at(monday, 12), 2));
  // Here the wait is meant to run out: the condition must stay false for the full 1500 ms, so this
  // line takes that long when the test passes.
  EXPECT_FALSE(spinUntil([&] { return seen.back().contains("theirs"); }, 1500)) << "another user's blocks";
  EXPECT_EQ(seen.back(), QStringList{"mine"});

  // Destroying the repository has to end its open watches and call their end handler; listeners
  // are not left waiting.
  repo.reset();
  ASSERT_TRUE(spinUntil([&] { return ended; }));
}

// Goes through three kinds of failure: a write the store refuses, a store that cannot be reached,
// and a repository without a store. For each it checks what the caller gets, and for the first two
// also what is logged.
TEST_F(CloudRepositoryTest, FailuresAreLoggedByNameWhereTheyAreCaught) {
  testing::LogCapture log;
  // A field name the store refuses.
  try {
    // Firestore reserves field names that begin and end with two underscores, so the request is
    // rejected although the connection works.
    await(repo->saveReviewData(monday, Json{{"__reserved__", 1}}));
    ADD_FAILURE() << "accepted";
  } catch (const FirestoreError& e) {
    EXPECT_EQ(e.code(), ErrorCode::InvalidArgument);
  }
  const QStringList failed = log.linesStartingWith("saveReviewData failed: ");
  // Exactly one line: the error is logged once under the operation's name and then still reaches
  // the caller with its code.
  ASSERT_EQ(failed.size(), 1) << log.lines().join("\n").toStdString();
  EXPECT_TRUE(failed[0].startsWith("saveReviewData failed: [cloud_firestore/invalid-argument]"))
      << failed[0].toStdString();

  // The store cannot be reached: block and template reads log and give empty results, others fail.
  testing::TcpProxy proxy(testing::firestoreEmulatorHost());
  proxy.cut();
  // Shares the signed-in user with the fixture and differs only in its connection, so the empty
  // results below cannot come from a missing user.
  PlannerRepository unreachable(auth, testing::emulatorClients(auth, kProject, QString(), proxy.address()), clock);
  log.clear();
  EXPECT_TRUE(await(unreachable.getTimeBlocksForDay(monday)).isEmpty());
  EXPECT_TRUE(await(unreachable.getTimeBlocksForRange(at(monday, 0), at(monday, 23))).isEmpty());
  EXPECT_EQ(await(unreachable.getWeeklyTemplate(monday)), Json::object());
  // This read does not turn the failure into an empty list, and the three log lines expected below
  // show that it does not log it either.
  EXPECT_THROW(await(unreachable.getAllCycles()), FirestoreError);
  QStringList prefixes;
  // Keeps the text before the first ": ", which is the operation and "failed"; the rest depends on
  // the network error.
  for (const QString& line : log.lines()) prefixes << line.section(QStringLiteral(": "), 0, 0);
  EXPECT_EQ(prefixes,
            (QStringList{"getTimeBlocksForDay failed", "getTimeBlocksForRange failed", "getWeeklyTemplate failed"}));

  // Signed in without a cloud store (the backend did not start).
  PlannerRepository noStore(auth, nullptr, clock);
  // The constructor accepts the missing store, and the error comes when an operation is awaited.
  // The watch below likewise fails at its first value, not when it is created.
  EXPECT_THROW(await(noStore.getAllCycles()), CloudRepositoryUnavailableError);
  auto watch = noStore.watchCycleByIndex(1);
  EXPECT_THROW(await(watch.next()), CloudRepositoryUnavailableError);
}

// Stores blocks that have only text times, runs the conversion, and works out from the commit
// times how its writes were grouped.
TEST_F(CloudRepositoryTest, TheStartUpConversionAddsEpochMillisecondsInBatchesOf500) {
  const auto blocks = cloudlayout::userCollection(uid, cloudlayout::kTimeBlocks);
  WriteBatch batch;
  for (int i = 0; i < 1200; ++i) {
    // Blocks of 15 minutes one after another: number 5 starts 4500 seconds after midnight, at
    // 01:15.
    const QDateTime start = at(monday, 0).addSecs(i * 900);
    // The start is local text and the end UTC text, so the conversion has to read both forms. The
    // number in the id lets the expected times be worked out again later.
    batch.set(blocks.document(QStringLiteral("b%1").arg(i, 4, 10, QLatin1Char('0'))),
              Json{{"startAt", toStd(cloudlayout::localDateTimeText(start))},
                   {"endAt", toStd(cloudlayout::utcStamp(start.addSecs(900)))}});
    // A full batch is sent and replaced by an empty one, since a batch holds at most kMaxWrites
    // writes. What is left over goes out together with the three special documents below.
    if (batch.size() == WriteBatch::kMaxWrites) await(owner.commit(std::exchange(batch, {})));
  }
  // Three documents the conversion has to treat differently: one already has the key, one has a
  // start that is not a date, and one has no end.
  batch.set(blocks.document("x-null"), Json{{"startAt", "2026-03-30T09:00:00.000"}, {"startAtMs", nullptr}});
  batch.set(blocks.document("x-unparsable"), Json{{"startAt", "someday"}});
  batch.set(blocks.document("x-no-end"), Json{{"startAt", "2026-03-30T09:00:00.000Z"}});
  await(owner.commit(std::move(batch)));

  await(repo->migrateTimeBlocksStartAtMs());
  // Documents written in one commit share their update time, so counting by that time gives the
  // batch sizes. The map is sorted by time, which puts them in commit order.
  std::map<Timestamp, int> perCommit;
  for (const auto& doc : await(owner.getCollection(blocks)).documents) {
    const Json& data = doc.data();
    // The special documents are left out, so the counts add up to the 1200 numbered blocks even
    // though x-no-end is converted too.
    if (!doc.id().startsWith("b")) continue;
    const QDateTime start = at(monday, 0).addSecs(doc.id().mid(1).toInt() * 900);
    EXPECT_EQ(data["startAtMs"], start.toMSecsSinceEpoch()) << doc.id().toStdString();
    EXPECT_EQ(data["endAtMs"], start.addSecs(900).toMSecsSinceEpoch()) << doc.id().toStdString();
    perCommit[*doc.updateTime()] += 1;
  }
  std::vector<int> sizes;
  for (const auto& [time, count] : perCommit) sizes.push_back(count);
  EXPECT_EQ(sizes, (std::vector<int>{500, 500, 200}));
  EXPECT_TRUE(stored(blocks.document("x-null"))["startAtMs"].is_null()) << "a key with a null value counts";
  EXPECT_FALSE(stored(blocks.document("x-unparsable")).contains("startAtMs"));
  const Json noEnd = stored(blocks.document("x-no-end"));
  // The text ends in Z, so it means nine o'clock UTC, not local time as for the starts without a
  // suffix.
  EXPECT_EQ(noEnd["startAtMs"], QDateTime(monday, QTime(9, 0), Qt::UTC).toMSecsSinceEpoch());
  EXPECT_FALSE(noEnd.contains("endAtMs"));
}

// Seeds an account that already has a profile, checks that everything came in one commit and that
// a repeated call leaves it alone, then seeds a second account whose creation time has another
// type.
TEST_F(CloudRepositoryTest, TheSeedWritesOneBatchOnceAndKeepsWhatTheAccountHas) {
  PlannerSeedRepository seeder(clients, clock);
  const AuthUser user = FakeAuthClient::user(uid, QStringLiteral("kim@example.com"));
  // The profile exists but has no seedVersion, so the account still counts as new. Its settings,
  // name and creation time must survive the seed.
  ownerWrite(cloudlayout::userDocument(uid), Json{{"settings", Json{{"visibleStartHour", 6}}},
                                                  {"displayName", "Kim"},
                                                  {"createdAt", "2020-01-01T00:00:00.000Z"}});
  await(seeder.ensureInitialData(user));
  const DocumentSnapshot profile = await(owner.getDocument(cloudlayout::userDocument(uid)));
  EXPECT_EQ(profile.data()["seedVersion"], 1);
  EXPECT_EQ(profile.data()["email"], "kim@example.com");
  EXPECT_EQ(profile.data()["displayName"], "Kim");
  EXPECT_EQ(profile.data()["settings"]["visibleStartHour"], 6);
  EXPECT_EQ(profile.data()["createdAt"], "2020-01-01T00:00:00.000Z");
  // One batch: the profile, the cycle, 13 weeks and the starter block share their commit time.
  const DocumentSnapshot cycle = await(owner.getDocument(cloudlayout::cycleDocument(uid, "cycle_1")));
  const QuerySnapshot weeks =
      await(owner.getCollection(cloudlayout::cycleDocument(uid, "cycle_1").collection("weeks")));
  const QuerySnapshot starter = await(owner.getCollection(cloudlayout::userCollection(uid, cloudlayout::kTimeBlocks)));
  // The lists have to hold 13 weeks and one block before they are indexed below, so a wrong size
  // stops the test here.
  ASSERT_EQ(weeks.documents.size(), 13u);
  ASSERT_EQ(starter.documents.size(), 1u);
  // Equal update times show a single commit: an interrupted seed cannot leave a profile marked as
  // seeded without its cycle or weeks.
  EXPECT_EQ(cycle.updateTime(), profile.updateTime());
  EXPECT_EQ(weeks.documents[12].updateTime(), profile.updateTime());
  EXPECT_EQ(starter.documents[0].updateTime(), profile.updateTime());

  // Seeded: a second call only reads.
  clock.advance(60000);
  await(seeder.ensureInitialData(user));
  // The store sets the update time itself, so an unchanged value means that the second call did
  // not rewrite the profile.
  EXPECT_EQ(await(owner.getDocument(cloudlayout::userDocument(uid))).updateTime(), profile.updateTime());

  // An account whose profile holds a store timestamp (written by another client) is seeded, the time kept.
  const QString other = QStringLiteral("t") + generateDocumentId();
  // The seeder is told the user, but it works through the fixture's clients, which are built on
  // `auth`, so the same user is signed in there first.
  auth->signIn(FakeAuthClient::user(other));
  // The Json form of a store timestamp, here the first second of 2020 in UTC, unlike the text
  // stamps this application writes. The seed has to cope with that type and leave the value as it
  // is.
  const Json written = Timestamp{1577836800, 0}.toJson();
  ownerWrite(cloudlayout::userDocument(other), Json{{"createdAt", written}});
  await(seeder.ensureInitialData(FakeAuthClient::user(other)));
  const Json seeded = stored(cloudlayout::userDocument(other));
  EXPECT_EQ(seeded["seedVersion"], 1);
  EXPECT_EQ(seeded["createdAt"], written);
}

}  // namespace
}  // namespace tarvo
