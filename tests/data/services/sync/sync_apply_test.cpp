// The rule by which a cloud document replaces a local row, over the five collections and a real SQLite file:
// the cases of the listeners and the download, stamps compared as instants, echoes and default cycles.

#include "data/services/sync_apply.h"
#include "data/local/connection/app_database.h"
#include "support/async.h"
#include "support/qt_printers.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <cmath>
#include <limits>

namespace tarvo::syncapply {
namespace {

using testing::await;

const QString kUid = QStringLiteral("u1");
// Passed to the functions under test as the store's time. Missing stamps take this value, and a
// local stamp counts as running ahead when it lies too far beyond it: 12:01:59 is accepted,
// 12:10:00 is not.
const QString kNow = QStringLiteral("2026-03-02T12:00:00.000Z");
const QString kT1 = QStringLiteral("2026-03-02T01:15:07.250Z");
// The same millisecond as kT1 but 113 microseconds later. The cases rely on the order kT1,
// kT1Micros, kT2, kNow.
const QString kT1Micros = QStringLiteral("2026-03-02T01:15:07.250113Z");
const QString kT2 = QStringLiteral("2026-03-02T02:00:00.000Z");

TEST(SyncStamps, AreComparedAsInstantsToTheMicrosecond) {
  // Local wall time of the same instant as kT1, in whatever zone the test runs.
  const QString localT1 =
      QDateTime::fromMSecsSinceEpoch(QDateTime::fromString(kT1, Qt::ISODateWithMs).toMSecsSinceEpoch())
          .toLocalTime()
          .toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
  struct Case {
    QString a;
    QString b;
    // The sign alone: -1 when a is older, 0 for the same instant, 1 when a is newer.
    int expected;
  };
  // An offset is taken off before comparing: 10:15:07.250 at +09:00 is 01:15:07.250Z, the same as
  // kT1. A fraction is padded on the right, so .2501 equals .250100. Two stamps without a readable
  // time tie with each other.
  const std::vector<Case> cases = {
      {kT1, kT1, 0},
      {kT1, kT1Micros, -1},  // as text "…250Z" sorts after "…250113Z"
      {kT1Micros, kT1, 1},
      {kT1, QStringLiteral("2026-03-02T10:15:07.250+09:00"), 0},  // offsets count
      {kT1, QStringLiteral("2026-03-02T02:15:07.250+01:00"), 0},
      {kT1, localT1, 0},  // no zone: local time
      {QStringLiteral("2026-03-02T01:15:07.2501Z"), QStringLiteral("2026-03-02T01:15:07.250100Z"), 0},
      {QStringLiteral("yesterday"), kT1, -1},  // a stamp that does not parse is older than any that does
      {kT1, QString(), 1},
      {QStringLiteral("yesterday"), QString(), 0},
      {QStringLiteral("1969-12-31T23:59:59.999500Z"), QStringLiteral("1970-01-01T00:00:00.000Z"), -1},
  };
  for (const Case& c : cases) {
    const int order = compareStamps(c.a, c.b);
    // Folds the result to -1, 0 or 1, so compareStamps is free to return a number of another size.
    EXPECT_EQ((order > 0) - (order < 0), c.expected) << c.a.toStdString() << " vs " << c.b.toStdString();
  }
  // Half a millisecond before 1970: the whole second is -1000000 microseconds and the fraction
  // adds 999500, which leaves -500. Cutting to milliseconds would lose it.
  EXPECT_EQ(stampMicros(QStringLiteral("1969-12-31T23:59:59.999500Z")), -500);
}

// A local table state, one incoming document, and what the apply must give and leave.
struct Case {
  const char* what;
  QString collection;
  // An empty function leaves the table empty, for cases where the document creates the row.
  std::function<void(SqlSession&)> local;  // rows before the apply
  std::optional<Json> document;            // none: removed in the cloud
  ApplyOutcome outcome;
  Json expectedRow;  // the row's columns afterwards (a subset), or null when the row must be gone
  // Says that the document may be this device's own write coming back. The mark alone does not
  // skip it: the row must still hold the same stamp and the same content, as the echo cases show.
  bool echoCandidate = false;
};

// GoogleTest finds this through the namespace of Case and prints the description when a case
// fails. Without it the parameter would be shown as raw bytes.
void PrintTo(const Case& c, std::ostream* os) { *os << c.what; }

// The texts and the milliseconds name the same instants: 09:00Z is 1772442000000, and 10:00Z is
// 3600000 more. createdAt is kT1 whatever updatedAt is, so a test that needs both stamps alike has
// to set it afterwards.
LocalTimeBlocksCompanion block(const QString& id, const QString& status, const QString& updatedAt) {
  auto c = LocalTimeBlocksCompanion::insert(id, "2026-03-02T09:00:00.000Z", "2026-03-02T10:00:00.000Z", 1772442000000,
                                            1772445600000, kT1, updatedAt);
  c.title = QStringLiteral("local");
  c.category = QStringLiteral("growth");
  c.priority = 3;
  c.status = status;
  // Neither notes nor externalEventId occurs in the documents built below, so these two show that
  // a column the cloud does not mention keeps its local value when the row is overwritten.
  c.notes = std::optional<QString>(QStringLiteral("a note"));
  c.externalEventId = std::optional<QString>(QStringLiteral("evt"));
  return c;
}

// Differs from block() in title, category, priority and times but shares its id and createdAt. A
// case can tell from the title alone which side won.
Json remoteBlock(const QString& status, const QString& updatedAt) {
  return Json{{"blockId", "b1"},
              {"title", "remote"},
              {"category", "life"},
              {"priority", 7},
              {"startAt", "2026-03-02T11:00:00.000Z"},
              {"endAt", "2026-03-02T12:00:00.000Z"},
              {"startAtMs", 1772449200000LL},
              {"endAtMs", 1772452800000LL},
              {"status", toStd(status)},
              {"createdAt", toStd(kT1)},
              {"updatedAt", toStd(updatedAt)}};
}

// The document of block("b1", status, ...) as its device wrote it, with the given stamp text.
Json sameBlock(const QString& status, const QString& updatedAt) {
  // Agrees with block() in each field it holds and leaves out the notes and the external event id.
  // A tie with it is therefore also a check that absent fields are no difference.
  return Json{{"blockId", "b1"},
              {"title", "local"},
              {"category", "growth"},
              {"priority", 3},
              {"startAt", "2026-03-02T09:00:00.000Z"},
              {"endAt", "2026-03-02T10:00:00.000Z"},
              {"startAtMs", 1772442000000LL},
              {"endAtMs", 1772445600000LL},
              {"status", toStd(status)},
              {"createdAt", toStd(kT1)},
              {"updatedAt", toStd(updatedAt)}};
}

LocalCyclesCompanion cycle(const QString& goal, const QString& updatedAt) {
  auto c =
      LocalCyclesCompanion::insert("cycle_2", 2, "2026-03-30T00:00:00.000", "2026-06-28T00:00:00.000", kT1, updatedAt);
  c.title = QStringLiteral("Cycle 2");
  c.status = QStringLiteral("planned");
  c.goal = goal;
  c.goalTodos = QStringLiteral(R"([{"id":"t1"}])");
  c.habitItems = QStringLiteral("[]");
  return c;
}

// A cycle as ensureCycleExists makes it; edited when the two stamps differ.
LocalCyclesCompanion defaultCycle(const QString& createdAt, const QString& updatedAt) {
  // Equal stamps together with the empty goal and lists mark a cycle that nobody edited. With both
  // at kT2 it gives way to an older cloud cycle of kT1; created at kT1 and changed at kT2, it is
  // kept as the newer row.
  auto c = LocalCyclesCompanion::insert("cycle_2", 2, "2026-03-30T00:00:00.000", "2026-06-28T00:00:00.000", createdAt,
                                        updatedAt);
  c.title = QStringLiteral("Cycle 2");
  c.status = QStringLiteral("planned");
  c.goal = QString();
  c.goalTodos = QStringLiteral("[]");
  c.habitItems = QStringLiteral("[]");
  return c;
}

// Takes the JSON as text, so a case controls the order of the keys. A template with equal content
// is kept even when the cloud's stamp is later, and the row then keeps its old stamp too.
LocalWeeklyTemplatesCompanion weekRow(const QString& data, const QString& updatedAt) {
  auto c = LocalWeeklyTemplatesCompanion::insert("2026-03-30", "2026-03-30", kT1, updatedAt);
  c.data = data;
  return c;
}

class SyncApplyTest : public ::testing::TestWithParam<Case> {
 protected:
  // Closes the database before the members are destroyed, so the file is no longer open when the
  // temporary directory is removed.
  ~SyncApplyTest() override { await(db.close()); }
  QTemporaryDir dir;
  // Declared after dir because its path comes from it. Members are destroyed in reverse order, so
  // the directory also outlives the database.
  AppDatabase db{dir.filePath("tarvo_planner.sqlite")};
};

// The cases pin the order of the rule. An echo is recognised before the clock limit applies, so a
// row stamped 12:10 is skipped when its own document returns. A cloud tombstone replaces a live
// row even when it is older. Otherwise the stamps decide, and on a tie the content does: equal
// content keeps the row, different content follows the cloud. The table must stay below the
// constants it uses, since objects of one file are initialised from top to bottom.
const Case kCases[] = {
    // --- time blocks
    {"block: equal stamps and the same content keep the local row", "timeBlocks",
     [](SqlSession& s) { s.insert(block("b1", "planned", kT1)); }, sameBlock("planned", kT1), ApplyOutcome::Kept,
     Json{{"title", "local"}, {"notes", "a note"}, {"updatedAt", toStd(kT1)}}},
    {"block: the same instant with an offset is a tie", "timeBlocks",
     [](SqlSession& s) { s.insert(block("b1", "planned", kT1)); },
     sameBlock("planned", "2026-03-02T10:15:07.250+09:00"), ApplyOutcome::Kept,
     Json{{"title", "local"}, {"updatedAt", toStd(kT1)}}},
    {"block: a field the document lacks is no difference in a tie", "timeBlocks",
     [](SqlSession& s) { s.insert(block("b1", "planned", kT1)); },
     [] {
       Json d = sameBlock("planned", kT1);
       // erase returns a count and not the document, so the change is made in a lambda that is
       // called on the spot and returns the edited copy.
       d.erase("startAtMs");
       return d;
     }(),
     ApplyOutcome::Kept, Json{{"title", "local"}}},
    {"block: equal stamps with other content follow the cloud, as every device does", "timeBlocks",
     [](SqlSession& s) { s.insert(block("b1", "planned", kT1)); }, remoteBlock("planned", kT1),
     ApplyOutcome::Written,
     Json{{"title", "remote"}, {"priority", 7}, {"notes", "a note"}, {"updatedAt", toStd(kT1)}}},
    {"block: microseconds make the remote later", "timeBlocks",
     [](SqlSession& s) { s.insert(block("b1", "planned", kT1)); }, remoteBlock("planned", kT1Micros),
     ApplyOutcome::Written,
     Json{{"title", "remote"},
          {"priority", 7},
          {"startAtMs", 1772449200000LL},
          {"updatedAt", toStd(kT1Micros)},
          {"notes", "a note"},
          {"externalEventId", "evt"}}},
    {"block: a strictly newer local row stays and goes back to the cloud", "timeBlocks",
     [](SqlSession& s) { s.insert(block("b1", "planned", kT1Micros)); }, remoteBlock("planned", kT1),
     ApplyOutcome::KeptNewer, Json{{"title", "local"}}},
    {"block: a local stamp that does not parse is older", "timeBlocks",
     [](SqlSession& s) { s.insert(block("b1", "planned", "not a time")); }, remoteBlock("planned", kT1),
     ApplyOutcome::Written, Json{{"title", "remote"}}},
    {"block: a remote stamp that does not parse is older", "timeBlocks",
     [](SqlSession& s) { s.insert(block("b1", "planned", kT1)); }, remoteBlock("planned", "garbage"),
     ApplyOutcome::KeptNewer, Json{{"title", "local"}}},
    {"block: an older tombstone still replaces a live row", "timeBlocks",
     [](SqlSession& s) { s.insert(block("b1", "planned", kT2)); }, remoteBlock("deleted", kT1), ApplyOutcome::Written,
     Json{{"status", "deleted"}, {"title", "remote"}, {"updatedAt", toStd(kT1)}}},
    {"block: a tombstone over a later local tombstone changes nothing", "timeBlocks",
     [](SqlSession& s) { s.insert(block("b1", "deleted", kT2)); }, remoteBlock("deleted", kT1), ApplyOutcome::KeptNewer,
     Json{{"status", "deleted"}, {"title", "local"}}},
    {"block: a later live document brings a deleted block back", "timeBlocks",
     [](SqlSession& s) { s.insert(block("b1", "deleted", kT1)); }, remoteBlock("planned", kT2), ApplyOutcome::Written,
     Json{{"status", "planned"}, {"title", "remote"}}},
    {"block: an earlier live document leaves a deleted block deleted", "timeBlocks",
     [](SqlSession& s) { s.insert(block("b1", "deleted", kT2)); }, remoteBlock("planned", kT1), ApplyOutcome::KeptNewer,
     Json{{"status", "deleted"}}},
    {"block: missing fields take their defaults; milliseconds from the start text",
     "timeBlocks",
     {},
     Json{{"startAt", "2026-03-02T09:00:00.000Z"}, {"updatedAt", toStd(kT1)}, {"priority", 3.7}},
     ApplyOutcome::Written,
     Json{{"title", ""},
          {"category", ""},
          {"priority", 3},
          {"status", "planned"},
          {"startAtMs", 1772442000000LL},
          {"endAt", toStd(kNow)},
          {"createdAt", toStd(kNow)},
          {"notes", nullptr}}},
    {"block: no priority gives 5, no stamp gives now",
     "timeBlocks",
     {},
     Json{{"title", "t"}},
     ApplyOutcome::Written,
     Json{{"priority", 5}, {"updatedAt", toStd(kNow)}, {"startAt", toStd(kNow)}, {"startAtMs", 1772452800000LL}}},
    {"block: milliseconds that disagree with the start and end texts follow the texts", "timeBlocks",
     [](SqlSession& s) { s.insert(block("b1", "planned", kT1)); },
     Json{{"title", "remote"},
          {"startAt", "2026-03-02T11:00:00.000Z"},
          {"endAt", "2026-03-02T12:00:00.000Z"},
          {"startAtMs", 5},
          {"endAtMs", 1772452800000.0 + 3600000.0},
          {"updatedAt", toStd(kT2)}},
     ApplyOutcome::Written, Json{{"title", "remote"}, {"startAtMs", 1772449200000LL}, {"endAtMs", 1772452800000LL}}},
    {"block: milliseconds stand in for a start text that does not parse", "timeBlocks", {},
     Json{{"startAt", "soon"}, {"startAtMs", 1772449200000.7}, {"updatedAt", toStd(kT1)}}, ApplyOutcome::Written,
     Json{{"startAt", "soon"}, {"startAtMs", 1772449200000LL}}},
    {"block: removed in the cloud, the row goes outright", "timeBlocks",
     [](SqlSession& s) { s.insert(block("b1", "planned", kT2)); }, std::nullopt, ApplyOutcome::Written, Json()},
    {"block: this device's echo is skipped", "timeBlocks", [](SqlSession& s) { s.insert(block("b1", "planned", kT1)); },
     sameBlock("planned", kT1), ApplyOutcome::SkippedEcho, Json{{"title", "local"}}, true},
    {"block: a document of this device's stamp but other content is another device's edit", "timeBlocks",
     [](SqlSession& s) { s.insert(block("b1", "planned", kT1)); }, remoteBlock("planned", kT1),
     ApplyOutcome::Written, Json{{"title", "remote"}}, true},
    {"block: an echo after the row took another stamp goes through the rule", "timeBlocks",
     [](SqlSession& s) { s.insert(block("b1", "planned", kT2)); }, remoteBlock("planned", kT1), ApplyOutcome::KeptNewer,
     Json{{"title", "local"}}, true},
    // A local stamp made by a clock running ahead (now is kNow, the store's time)
    {"block: a local stamp 10 minutes ahead of the store's time gives way to an older cloud document",
     "timeBlocks", [](SqlSession& s) { s.insert(block("b1", "planned", "2026-03-02T12:10:00.000Z")); },
     remoteBlock("planned", kT2), ApplyOutcome::Written, Json{{"title", "remote"}, {"updatedAt", toStd(kT2)}}},
    {"block: a local tombstone 10 minutes ahead gives way too", "timeBlocks",
     [](SqlSession& s) { s.insert(block("b1", "deleted", "2026-03-02T12:10:00.000Z")); },
     remoteBlock("planned", kT2), ApplyOutcome::Written, Json{{"status", "planned"}, {"title", "remote"}}},
    {"block: a local stamp within 2 minutes ahead is still the newer side", "timeBlocks",
     [](SqlSession& s) { s.insert(block("b1", "planned", "2026-03-02T12:01:59.000Z")); },
     remoteBlock("planned", kT2), ApplyOutcome::KeptNewer, Json{{"title", "local"}}},
    {"block: this device's echo of a stamp ahead is still skipped", "timeBlocks",
     [](SqlSession& s) { s.insert(block("b1", "planned", "2026-03-02T12:10:00.000Z")); },
     sameBlock("planned", "2026-03-02T12:10:00.000Z"), ApplyOutcome::SkippedEcho, Json{{"title", "local"}}, true},
    {"sleep: a local stamp a year ahead gives way", "sleep",
     [](SqlSession& s) {
       // A year beyond kNow, far past the limit, so the row does not count as newer and the
       // cloud's kT2 is written although it is the earlier instant.
       auto c = LocalSleepCompanion::insert("2026-03-02", "2026-03-02", "2027-03-02T12:00:00.000Z");
       c.hours = 6.0;
       s.insert(c);
     },
     Json{{"date", "2026-03-02"}, {"hours", 8}, {"updatedAt", toStd(kT2)}}, ApplyOutcome::Written,
     Json{{"hours", 8.0}, {"updatedAt", toStd(kT2)}}},
    // --- cycles
    {"cycle: a document without a goal keeps the local goal", "cycles",
     [](SqlSession& s) { s.insert(cycle("Ship", kT1)); },
     Json{{"cycleIndex", 2}, {"title", "Cycle 2"}, {"updatedAt", toStd(kT2)}, {"habitItems", Json::array({"h"})}},
     ApplyOutcome::Written,
     Json{{"goal", "Ship"}, {"goalTodos", R"([{"id":"t1"}])"}, {"habitItems", R"(["h"])"}, {"startDate", toStd(kNow)}}},
    {"cycle: a new row without a goal gets the empty text and defaults",
     "cycles",
     {},
     Json{{"updatedAt", toStd(kT1)}},
     ApplyOutcome::Written,
     Json{{"goal", ""}, {"title", "Cycle"}, {"cycleIndex", 1}, {"status", "planned"}, {"goalTodos", "[]"}}},
    {"cycle: a goal without a value is the empty text", "cycles", [](SqlSession& s) { s.insert(cycle("Ship", kT1)); },
     Json{{"goal", nullptr}, {"updatedAt", toStd(kT2)}}, ApplyOutcome::Written, Json{{"goal", ""}}},
    {"cycle: a later local row stays", "cycles", [](SqlSession& s) { s.insert(cycle("Ship", kT2)); },
     Json{{"goal", "Old"}, {"updatedAt", toStd(kT1)}}, ApplyOutcome::KeptNewer, Json{{"goal", "Ship"}}},
    {"cycle: a newer but untouched default row gives way to the cloud's cycle", "cycles",
     [](SqlSession& s) { s.insert(defaultCycle(kT2, kT2)); }, Json{{"goal", "Theirs"}, {"updatedAt", toStd(kT1)}},
     ApplyOutcome::Written, Json{{"goal", "Theirs"}, {"updatedAt", toStd(kT1)}}},
    {"cycle: a default row edited since follows the rule", "cycles",
     [](SqlSession& s) { s.insert(defaultCycle(kT1, kT2)); }, Json{{"goal", "Theirs"}, {"updatedAt", toStd(kT1)}},
     ApplyOutcome::KeptNewer, Json{{"goal", ""}}},
    // --- weekly templates
    {"template: a new week keeps the whole document",
     "weeklyTemplates",
     {},
     Json{{"weekKey", "2026-03-30"}, {"dontForget", "keys"}, {"createdAt", toStd(kT1)}, {"updatedAt", toStd(kT1)}},
     ApplyOutcome::Written,
     Json{
         {"weekKey", "2026-03-30"},
         {"createdAt", toStd(kT1)},
         {"updatedAt", toStd(kT1)},
         {"data",
          R"({"weekKey":"2026-03-30","dontForget":"keys","createdAt":"2026-03-02T01:15:07.250Z","updatedAt":"2026-03-02T01:15:07.250Z"})"}}},
    {"template: the same content in another key order is kept", "weeklyTemplates",
     [](SqlSession& s) { s.insert(weekRow(R"({"a":1,"b":[1,2],"updatedAt":"2026-03-02T02:00:00.000Z"})", kT1)); },
     Json{{"updatedAt", toStd(kT2)}, {"b", Json::array({1.0, 2})}, {"a", 1}}, ApplyOutcome::Kept,
     Json{{"data", R"({"a":1,"b":[1,2],"updatedAt":"2026-03-02T02:00:00.000Z"})"}, {"updatedAt", toStd(kT1)}}},
    {"template: other content with a later stamp replaces data and stamp only", "weeklyTemplates",
     [](SqlSession& s) { s.insert(weekRow(R"({"a":1})", kT1)); }, Json{{"a", 2}, {"updatedAt", toStd(kT2)}},
     ApplyOutcome::Written,
     Json{{"data", R"({"a":2,"updatedAt":"2026-03-02T02:00:00.000Z"})"},
          {"updatedAt", toStd(kT2)},
          {"createdAt", toStd(kT1)},
          {"weekKey", "2026-03-30"}}},
    // --- sleep
    {"sleep: a new day",
     "sleep",
     {},
     Json{{"date", "2026-03-02"}, {"hours", 7.5}, {"updatedAt", toStd(kT1)}},
     ApplyOutcome::Written,
     Json{{"date", "2026-03-02"}, {"hours", 7.5}}},
    {"sleep: a later document updates hours and stamp", "sleep",
     [](SqlSession& s) {
       // The row is stored under the date 2026-03-02 while the document says "elsewhere". An
       // update takes the hours and the stamp and leaves the date of an existing row alone.
       auto c = LocalSleepCompanion::insert("2026-03-02", "2026-03-02", kT1);
       c.hours = 6.0;
       s.insert(c);
     },
     Json{{"date", "elsewhere"}, {"hours", 8}, {"updatedAt", toStd(kT2)}}, ApplyOutcome::Written,
     Json{{"date", "2026-03-02"}, {"hours", 8.0}, {"updatedAt", toStd(kT2)}}},
    // --- reviews
    {"review: a later document replaces the data without comparing", "reviews",
     [](SqlSession& s) {
       auto c = LocalReviewsCompanion::insert("2026-03-02", "2026-03-02", kT1);
       // The local answer q1 is absent from the cloud document and must be gone afterwards: the
       // data is replaced as a whole, not merged key by key.
       c.data = QStringLiteral(R"({"q1":"mine"})");
       s.insert(c);
     },
     Json{{"q2", "theirs"}, {"updatedAt", toStd(kT2)}}, ApplyOutcome::Written,
     Json{{"data", R"({"q2":"theirs","updatedAt":"2026-03-02T02:00:00.000Z"})"}, {"cycleKey", "2026-03-02"}}},
    {"review: a tie with the same answers keeps the local row", "reviews",
     [](SqlSession& s) {
       auto c = LocalReviewsCompanion::insert("2026-03-02", "2026-03-02", kT1);
       // The stored text holds the complete document with its stamp, so it matches the incoming
       // one on a tie and the row is kept.
       c.data = QStringLiteral(R"({"q1":"mine","updatedAt":"2026-03-02T01:15:07.250Z"})");
       s.insert(c);
     },
     Json{{"q1", "mine"}, {"updatedAt", toStd(kT1)}}, ApplyOutcome::Kept,
     Json{{"data", R"({"q1":"mine","updatedAt":"2026-03-02T01:15:07.250Z"})"}}},
    {"review: a tie with an answer more follows the cloud", "reviews",
     [](SqlSession& s) {
       auto c = LocalReviewsCompanion::insert("2026-03-02", "2026-03-02", kT1);
       // The stamps tie, but the cloud has q2 as well. One extra answer is a difference, so the
       // cloud's document is written.
       c.data = QStringLiteral(R"({"q1":"mine","updatedAt":"2026-03-02T01:15:07.250Z"})");
       s.insert(c);
     },
     Json{{"q1", "mine"}, {"q2", "theirs"}, {"updatedAt", toStd(kT1)}}, ApplyOutcome::Written,
     Json{{"data", R"({"q1":"mine","q2":"theirs","updatedAt":"2026-03-02T01:15:07.250Z"})"}}},
    {"cycle: a tie with a goal of another device follows the cloud", "cycles",
     [](SqlSession& s) { s.insert(cycle("Mine", kT1)); }, Json{{"goal", "Theirs"}, {"updatedAt", toStd(kT1)}},
     ApplyOutcome::Written, Json{{"goal", "Theirs"}, {"goalTodos", R"([{"id":"t1"}])"}}},
    {"sleep: a tie with the same hours keeps the row", "sleep",
     [](SqlSession& s) {
       auto c = LocalSleepCompanion::insert("2026-03-02", "2026-03-02", kT1);
       // The row holds the real number 6.0 and the document the integer 6. They count as the same
       // hours, so the tie keeps the row.
       c.hours = 6.0;
       s.insert(c);
     },
     Json{{"date", "2026-03-02"}, {"hours", 6}, {"updatedAt", toStd(kT1)}}, ApplyOutcome::Kept, Json{{"hours", 6.0}}},
};

// These ids must match the keys that the cases insert their rows under; otherwise the document
// would meet no local row. Sleep and reviews share the date at the end.
QString idFor(const QString& collection) {
  if (collection == "timeBlocks") return QStringLiteral("b1");
  if (collection == "cycles") return QStringLiteral("cycle_2");
  if (collection == "weeklyTemplates") return QStringLiteral("2026-03-30");
  return QStringLiteral("2026-03-02");
}

// The row with that id, in its table, as JSON of its record; null when there is none.
Json rowOf(SqlSession& s, const QString& collection, const QString& id) {
  // Each table has its own record type, which the template needs at compile time, so the name is
  // turned into a type by these branches.
  if (collection == "timeBlocks") {
    auto r = s.selectByKey<LocalTimeBlock>(id);
    return r ? r->toJson() : Json();
  }
  if (collection == "cycles") {
    auto r = s.selectByKey<LocalCycle>(id);
    return r ? r->toJson() : Json();
  }
  if (collection == "weeklyTemplates") {
    auto r = s.selectByKey<LocalWeeklyTemplate>(id);
    return r ? r->toJson() : Json();
  }
  if (collection == "sleep") {
    auto r = s.selectByKey<LocalSleepData>(id);
    return r ? r->toJson() : Json();
  }
  // Reached for "reviews" and for a name not listed above, so a new collection needs a branch of
  // its own before this line.
  auto r = s.selectByKey<LocalReview>(id);
  return r ? r->toJson() : Json();
}

TEST_P(SyncApplyTest, OneDocument) {
  const Case& c = GetParam();
  const QString id = idFor(c.collection);
  // The rows go in through a separate call that finishes before apply starts, so apply meets them
  // as stored data.
  if (c.local) await(db.run([&](SqlSession& s) { c.local(s); }));
  IncomingDocument doc;
  doc.collection = c.collection;
  doc.id = id;
  // No value here means that the document was removed in the cloud, which deletes the row whatever
  // its stamp: the case for it has a local row at kT2.
  doc.data = c.document;
  doc.echoCandidate = c.echoCandidate;
  const ApplyResult result = await(db.runInTransaction([&](SqlSession& s) { return apply(s, kUid, doc, kNow); }));
  // Compared as integers, so a mismatch prints two numbers along with the error text.
  EXPECT_EQ(int(result.outcome), int(c.outcome)) << result.error.toStdString();
  // None of the cases in the table ends as Skipped, the other outcome that carries an error; the
  // tests for documents that cannot be applied cover it.
  EXPECT_EQ(result.outcome == ApplyOutcome::Failed, !result.error.isEmpty());
  const Json row = await(db.run([&](SqlSession& s) { return rowOf(s, c.collection, id); }));
  if (c.expectedRow.is_null()) {
    EXPECT_TRUE(row.is_null()) << row.dump();
  } else {
    // Goes through the expected columns only, so a case names just those it is about and the
    // others may hold anything.
    for (auto it = c.expectedRow.begin(); it != c.expectedRow.end(); ++it) {
      EXPECT_TRUE(sameJson(row[it.key()], it.value())) << it.key() << ": " << row.dump();
    }
  }
  // A local row kept for being newer comes back as its whole document, to be pushed again.
  EXPECT_EQ(result.localDocument.has_value(), c.outcome == ApplyOutcome::KeptNewer);
  if (result.localDocument) {
    EXPECT_EQ(result.localDocument->document.path(), QStringLiteral("users/u1/") + c.collection + "/" + id);
    // The document to be pushed must carry the stamp of the stored row, or the cloud would not see
    // the edit under the time it was made.
    EXPECT_EQ(result.localDocument->data["updatedAt"], row["updatedAt"]);
  }
}

// The tests are named Rule/SyncApplyTest.OneDocument/N, where N is the position in kCases. A case
// put in the middle shifts the numbers after it, so new ones disturb least at the end.
INSTANTIATE_TEST_SUITE_P(Rule, SyncApplyTest, ::testing::ValuesIn(kCases));

// A write of a local row that went out late meets the cloud's document: the cloud's wins as it would win
// over the row on every device (kNow is the store's time).
TEST(SyncLateWrite, LeavesAloneACloudDocumentThatWinsOverIt) {
  const QString ahead = QStringLiteral("2027-03-02T12:00:00.000Z");  // a clock a year ahead
  const QString blocks = cloudlayout::kTimeBlocks;
  auto doc = [](const QString& stamp, const char* status = "planned") {
    // Only the stamp and the status vary, which leaves these two as the reasons for a result among
    // the time blocks.
    return Json{{"title", "x"}, {"status", status}, {"updatedAt", toStd(stamp)}};
  };
  struct Case {
    const char* what;
    QString collection;
    Json cloud;
    Json written;
    // True means that the late write must be left out; false means that it may go to the cloud.
    bool cloudWins;
  };
  // Equal stamps let the write through, except when both are a year ahead: then the written stamp
  // is past the limit and the cloud wins. 12:01:00 is one minute past kNow and still counts.
  // Between a deletion and an edit the later stamp wins, whichever side holds the tombstone. A
  // cloud document without a stamp counts as 12:00 and so beats a write of 02:00, while one that
  // does not parse loses.
  const std::vector<Case> cases = {
      {"a newer cloud document", blocks, doc(kT2), doc(kT1), true},
      {"an older cloud document", blocks, doc(kT1), doc(kT2), false},
      {"the same stamp", blocks, doc(kT1), doc(kT1), false},
      {"newer by microseconds", cloudlayout::kSleep, Json{{"updatedAt", toStd(kT1Micros)}},
       Json{{"hours", 7}, {"updatedAt", toStd(kT1)}}, true},
      {"a written stamp from a clock a year ahead", blocks, doc(kT1), doc(ahead), true},
      {"a cloud stamp from a clock a year ahead", blocks, doc(ahead), doc(kT2), false},
      {"both stamps a year ahead", blocks, doc(ahead), doc(ahead), true},
      {"the same, a minute ahead: within the limit", blocks, doc(kT1),
       doc(QStringLiteral("2026-03-02T12:01:00.000Z")), false},
      {"a later edit over a tombstone: the block comes back", blocks, doc(kT1, "deleted"), doc(kT2), false},
      {"an earlier edit over a tombstone", blocks, doc(kT2, "deleted"), doc(kT1), true},
      {"a later deletion over a live block", blocks, doc(kT1), doc(kT2, "deleted"), false},
      {"an earlier deletion over a later edit", blocks, doc(kT2), doc(kT1, "deleted"), true},
      {"a cloud document without a stamp (it counts as now)", cloudlayout::kCycles, Json{{"goal", "g"}},
       Json{{"goal", "h"}, {"updatedAt", toStd(kT2)}}, true},
      {"a cloud stamp that does not parse", cloudlayout::kReviews, Json{{"updatedAt", "yesterday"}},
       Json{{"updatedAt", toStd(kT1)}}, false},
      {"a write without a stamp", cloudlayout::kWeeklyTemplates, Json{{"updatedAt", toStd(kT2)}},
       Json{{"weekKey", "2026-03-02"}}, false},
      {"a document outside the planner collections", QStringLiteral("weeks"), Json{{"updatedAt", toStd(kT2)}},
       Json{{"updatedAt", toStd(kT1)}}, false},
  };
  for (const Case& c : cases) {
    // The cloud's document comes before the written one. Swapping them still compiles, since both
    // are Json, but turns the answers round.
    EXPECT_EQ(cloudDocumentWins(c.collection, c.cloud, c.written, kNow), c.cloudWins) << c.what;
  }
}

// A write that a device stamped before it heard the store's time is set right by the device's offset learnt
// as it goes (kNow is the store's time), and then judged by when it was made: a stamp ahead whatever made it,
// and any stamp of a write marked as made by a clock not compared yet.
TEST(SyncLateWrite, StampsMadeBeforeTheStoresTimeWasHeardAreSetRightByTheDevicesOffset) {
  const qint64 day = 24LL * 3600 * 1000;
  // What a clock one day fast shows at the real 11:00 on 2 March, an hour before kNow.
  const QString anHourAgoADayAhead = QStringLiteral("2026-03-03T11:00:00.000Z");
  const QString anHourAgo = QStringLiteral("2026-03-02T11:00:00.000Z");
  // Sixty seconds past kNow, inside the limit, so it is not treated as the stamp of a wrong clock.
  const QString aMinuteAhead = QStringLiteral("2026-03-02T12:01:00.000Z");
  const QString blocks = cloudlayout::kTimeBlocks;
  // Leaves "createdAt" out unless it is given, because a write that edits an existing row may
  // carry the change stamp alone.
  auto stamps = [](const QString& updated, const QString& created = {}) {
    Json d{{"title", "x"}, {"updatedAt", toStd(updated)}};
    if (!created.isEmpty()) d["createdAt"] = toStd(created);
    return d;
  };
  struct Case {
    const char* what;
    QString collection;
    Json written;
    // Added to a stamp to get the store's time, so a fast clock has a negative offset: 3 March
    // 11:00 plus -86400000 ms is 2 March 11:00. A clock an hour behind has 3600000, which turns
    // 10:59 into 11:59.
    qint64 offsetMs;
    // Holds just the stamps that change; an empty object means that the write goes out as it was
    // made.
    Json replaced;
    // Then judged against a cloud copy made at kT2 (long before) and at the same instant plus a minute.
    bool beatsAnOlderCopy;
    // The later copy is stamped 11:01. A write set right to 11:00 loses to it, and one set right
    // to 11:59 wins.
    bool beatsALaterCopy;
    // Without this mark only stamps beyond the limit are moved, so a clock known to be behind
    // changes nothing. With it a stamp in the past is moved too, though an offset of 800 ms is
    // small enough to be left alone.
    bool clockUnverified = false;
  };
  // createdAt moves along when it is wrong in the same way: with both at 10:00 and an offset of an
  // hour, both become 11:00, whereas a creation at kT1 stays. A stamp a day ahead with an offset
  // of 0 cannot be set right, so it is kept and loses to both copies. 12:01 is kept as well and
  // wins over both.
  const std::vector<Case> cases = {
      {"a day ahead, made an hour ago", blocks, stamps(anHourAgoADayAhead), -day, Json{{"updatedAt", toStd(anHourAgo)}},
       true, false},
      {"made and created a day ahead", blocks, stamps(anHourAgoADayAhead, anHourAgoADayAhead), -day,
       Json{{"updatedAt", toStd(anHourAgo)}, {"createdAt", toStd(anHourAgo)}}, true, false},
      {"created before, with the clock right", blocks, stamps(anHourAgoADayAhead, kT1), -day,
       Json{{"updatedAt", toStd(anHourAgo)}}, true, false},
      {"a minute ahead: within the limit, kept", blocks, stamps(aMinuteAhead), -60000, Json::object(), true, true},
      {"the clock right", blocks, stamps(anHourAgo), 0, Json::object(), true, false},
      {"the clock behind", cloudlayout::kSleep, stamps(anHourAgo), 3600000, Json::object(), true, false},
      {"the clock set right in between: still ahead, kept (and it loses)", blocks, stamps(anHourAgoADayAhead), 0,
       Json::object(), false, false},
      {"a stamp that does not parse", cloudlayout::kReviews, stamps(QStringLiteral("tomorrow")), -day, Json::object(),
       false, false},
      {"outside the planner collections", QStringLiteral("weeks"), stamps(anHourAgoADayAhead), -day, Json::object(),
       true, true},
      // Marked as stamped by a clock not compared yet.
      {"unverified, an hour behind, made a minute ago", blocks, stamps(QStringLiteral("2026-03-02T10:59:00.000Z")),
       3600000, Json{{"updatedAt", "2026-03-02T11:59:00.000Z"}}, true, true, true},
      {"unverified, an hour behind, made with its creation", blocks,
       stamps(QStringLiteral("2026-03-02T10:00:00.000Z"), QStringLiteral("2026-03-02T10:00:00.000Z")), 3600000,
       Json{{"updatedAt", toStd(anHourAgo)}, {"createdAt", toStd(anHourAgo)}}, true, false, true},
      {"unverified, an hour behind, created earlier", blocks, stamps(QStringLiteral("2026-03-02T10:59:00.000Z"), kT1),
       3600000, Json{{"updatedAt", "2026-03-02T11:59:00.000Z"}}, true, true, true},
      {"unverified, a day ahead", blocks, stamps(anHourAgoADayAhead), -day, Json{{"updatedAt", toStd(anHourAgo)}}, true,
       false, true},
      {"unverified, within a second of the store's", blocks, stamps(anHourAgo), 800, Json::object(), true, false, true},
  };
  for (const Case& c : cases) {
    const Json replaced = stampsSetRight(c.collection, c.written, kNow, c.offsetMs, c.clockUnverified);
    EXPECT_EQ(replaced, c.replaced) << c.what;
    Json judged = c.written;
    // Lays the corrected stamps over the write, so the judgement below sees the document as it
    // would be sent.
    for (const auto& [key, value] : replaced.items()) judged[key] = value;
    const QString later = QStringLiteral("2026-03-02T11:01:00.000Z");
    // Negated, because the function answers for the cloud: the write beats the copy when the cloud
    // does not win. kT2 is 02:00, nine hours before most of the stamps once they are set right.
    EXPECT_EQ(!cloudDocumentWins(c.collection, stamps(kT2), judged, kNow), c.beatsAnOlderCopy) << c.what;
    EXPECT_EQ(!cloudDocumentWins(c.collection, stamps(later), judged, kNow), c.beatsALaterCopy) << c.what;
  }
}

// The local row takes the stamps its write was set right to, where it still holds those the write was made
// with: a row edited since keeps its own, and a table without a creation stamp takes the change stamp alone.
TEST(SyncLateWrite, TheLocalRowTakesTheStampsItsWriteWasSetRightTo) {
  const QString ahead = QStringLiteral("2026-03-03T11:00:00.000Z");
  const QString right = QStringLiteral("2026-03-02T11:00:00.000Z");
  // restampRow gets both versions: the stamps the write was made with, to recognise a row that is
  // still unchanged, and the ones to put in their place.
  const Json written{{"updatedAt", toStd(ahead)}, {"createdAt", toStd(ahead)}};
  const Json replaced{{"updatedAt", toStd(right)}, {"createdAt", toStd(right)}};
  QTemporaryDir dir;
  AppDatabase db{dir.filePath("tarvo_planner.sqlite")};
  await(db.run([&](SqlSession& s) {
    auto made = block("b1", "planned", ahead);
    // block() sets createdAt to kT1, which would not match the written stamp, so it is replaced to
    // make the row look as if it was created by this very write.
    made.createdAt = ahead;
    s.insert(made);
    s.insert(block("b2", "planned", kT2));  // edited since
    // This table has no creation stamp, yet the corrected stamps hold one. It has to be passed
    // over without an error while updatedAt is still taken.
    s.insert(LocalSleepCompanion::insert("2026-03-02", "2026-03-02", ahead));
  }));
  await(db.run([&](SqlSession& s) {
    restampRow(s, cloudlayout::kTimeBlocks, "b1", written, replaced);
    // Gets the same arguments as b1, so the difference in the result comes from the row alone: its
    // kT2 is not the stamp the write was made with.
    restampRow(s, cloudlayout::kTimeBlocks, "b2", written, replaced);
    restampRow(s, cloudlayout::kSleep, "2026-03-02", written, replaced);
  }));
  const auto b1 = await(db.run([](SqlSession& s) { return s.selectByKey<LocalTimeBlock>("b1"); }));
  const auto b2 = await(db.run([](SqlSession& s) { return s.selectByKey<LocalTimeBlock>("b2"); }));
  const auto sleep = await(db.run([](SqlSession& s) { return s.selectByKey<LocalSleepData>("2026-03-02"); }));
  EXPECT_EQ(b1->updatedAt, right);
  EXPECT_EQ(b1->createdAt, right);
  // Nothing but the stamps may change, because the user's content did not.
  EXPECT_EQ(b1->title, QStringLiteral("local"));
  EXPECT_EQ(b2->updatedAt, kT2);
  EXPECT_EQ(b2->createdAt, kT1);
  EXPECT_EQ(sleep->updatedAt, right);
  // There is no fixture here to do it, so the database is closed by hand before the directory is
  // removed at the end of the test.
  await(db.close());
}

// Documents that cannot be applied: each is skipped with an error that names the field and never the value,
// and leaves the local row (when there is one) as it was.
TEST(SyncApplySkip, ADocumentThatCannotBeAppliedIsSkippedNamingTheFieldNotTheValue) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct Bad {
    const char* collection;
    Json data;
    const char* error;
  };
  // Numbers are checked against the range of their column before they are converted. 1e10 is above
  // 2147483647, 4294967296 is 2 to the power 32 and would wrap to 0 in 32 bits, and
  // 18446744073709551615 would become -1 in a signed 64-bit number. A startAtMs of 1e300 is
  // refused even beside a readable startAt, although the text would decide the time. A document
  // that is not a map at all is reported as "(document)".
  const Bad cases[] = {
      {"timeBlocks", Json{{"title", 5}}, "Field \"title\" must be text, found an integer"},
      {"timeBlocks", Json{{"priority", "high"}}, "Field \"priority\" must be a number, found text"},
      {"timeBlocks", Json{{"priority", 1e10}},
       "Field \"priority\" must be a number in the 32-bit range, found a real number"},
      {"timeBlocks", Json{{"startAt", "2026-03-02T11:00:00.000Z"}, {"startAtMs", 1e300}},
       "Field \"startAtMs\" must be a finite number in the 64-bit range, found a real number"},
      {"timeBlocks", Json{{"endAtMs", nan}},
       "Field \"endAtMs\" must be a finite number in the 64-bit range, found a real number"},
      {"timeBlocks", Json{{"endAtMs", 18446744073709551615ULL}},
       "Field \"endAtMs\" must be a finite number in the 64-bit range, found an integer"},
      {"timeBlocks", Json{{"updatedAt", 5}}, "Field \"updatedAt\" must be text, found an integer"},
      {"sleep", Json{{"hours", nan}}, "Field \"hours\" must be a finite number, found a real number"},
      {"sleep", Json{{"hours", -inf}}, "Field \"hours\" must be a finite number, found a real number"},
      {"sleep", Json{{"hours", "8"}}, "Field \"hours\" must be a number, found text"},
      {"cycles", Json{{"cycleIndex", 4294967296LL}},
       "Field \"cycleIndex\" must be a number in the 32-bit range, found an integer"},
      {"cycles", Json{{"goal", Json::array()}}, "Field \"goal\" must be text, found a list"},
      {"reviews", Json::array({1}), "Field \"(document)\" must be a map, found a list"},
  };
  QTemporaryDir dir;
  // One database serves all the cases, which works because none of them may change a row.
  AppDatabase db(dir.filePath("tarvo_planner.sqlite"));
  await(db.run([](SqlSession& s) {
    // Only blocks and sleep have a row. For cycles and reviews the comparison is between null and
    // null, and shows that a skipped document does not create a row either.
    s.insert(block("b1", "planned", kT1));
    auto c = LocalSleepCompanion::insert("2026-03-02", "2026-03-02", kT1);
    c.hours = 6.0;
    s.insert(c);
  }));
  for (const Bad& c : cases) {
    const QString collection = QString::fromLatin1(c.collection);
    SCOPED_TRACE(collection.toStdString() + " " + c.data.dump());
    const QString id = idFor(collection);
    const Json before = await(db.run([&](SqlSession& s) { return rowOf(s, collection, id); }));
    IncomingDocument doc;
    doc.collection = collection;
    doc.id = id;
    doc.data = c.data;
    // Gives the document the later stamp kT2, so it would win over the row at kT1 if it were
    // accepted. A case that brings its own updatedAt, such as the number 5, keeps it. The list is
    // left as it is, since a key cannot be set on it.
    if (doc.data->is_object()) (*doc.data)["updatedAt"] = doc.data->value("updatedAt", Json(toStd(kT2)));
    const ApplyResult result = await(db.runInTransaction([&](SqlSession& s) { return apply(s, kUid, doc, kNow); }));
    EXPECT_EQ(int(result.outcome), int(ApplyOutcome::Skipped));
    // Compares the complete message, so a value slipping into the text would fail the case as
    // well.
    EXPECT_EQ(result.error, QString::fromUtf8(c.error));
    EXPECT_TRUE(sameJson(await(db.run([&](SqlSession& s) { return rowOf(s, collection, id); })), before));
  }
  // A document the client could not read (a value of a type it does not take) is skipped with its error.
  IncomingDocument unreadable;
  // No data is set here, which for a readable document means removed in the cloud. readError has
  // to be looked at first, or the local row would be deleted because of a value that could not be
  // read.
  unreadable.collection = QStringLiteral("timeBlocks");
  unreadable.id = QStringLiteral("b1");
  unreadable.readError = QStringLiteral("field \"where\": a stored value of type geographical point is not read");
  const ApplyResult result =
      await(db.runInTransaction([&](SqlSession& s) { return apply(s, kUid, unreadable, kNow); }));
  EXPECT_EQ(int(result.outcome), int(ApplyOutcome::Skipped));
  EXPECT_EQ(result.error, unreadable.readError);
  await(db.close());
}

TEST(SyncApplyBatch, AFailingDocumentLeavesTheOthersOfItsBatchApplied) {
  QTemporaryDir dir;
  AppDatabase db(dir.filePath("tarvo_planner.sqlite"));
  std::vector<IncomingDocument> docs;
  for (int i = 0; i < 3; ++i) {
    IncomingDocument d;
    d.collection = QStringLiteral("sleep");
    d.id = QStringLiteral("2026-03-0%1").arg(i + 1);
    // The middle document has text for its hours. Both branches are wrapped in Json because a text
    // and an integer have no common type for the conditional.
    d.data = Json{{"hours", i == 1 ? Json("bad") : Json(7)}, {"updatedAt", toStd(kT1)}};
    docs.push_back(d);
  }
  // The batch shares one transaction, so the bad document has to come back as a result. An
  // exception leaving applyAll would undo the other two as well.
  const auto results = await(db.runInTransaction([&](SqlSession& s) { return applyAll(s, kUid, docs, kNow); }));
  // One result per document, in the order given, which is what lets index 1 stand for the bad one.
  // The check stops the test before that access if the count is wrong.
  ASSERT_EQ(results.size(), 3u);
  EXPECT_EQ(int(results[1].outcome), int(ApplyOutcome::Skipped));
  // The days 2026-03-01 and 2026-03-03 are stored; 2026-03-02 is missing.
  EXPECT_EQ(await(db.count(TableId::LocalSleep)), 2);
  await(db.close());
}

}  // namespace
}  // namespace tarvo::syncapply
