// Reads, writes and values of the document store client against the Firestore emulator, with the
// backend's security rules.

#include "firestore_test_env.h"
#include "support/log_capture.h"

#include <gtest/gtest.h>

#include <QTcpServer>

#include <limits>

namespace tarvo::firestore {
namespace {

using namespace testenv;
using testing::await;

// Members are initialised in the order of their declaration, so uid must stay first: user and
// userDoc are built from it. GoogleTest makes a new fixture for each test, so the documents below
// the user document are not shared between tests and the exact counts expected further down can
// hold.
class FirestoreClientTest : public ::testing::Test {
 protected:
  QString uid = freshUid();
  // This client can write where the rules refuse the user, as the security tests below show. Tests
  // use it to put documents in place and to read back what was really stored.
  std::unique_ptr<FirestoreClient> owner = ownerClient();
  std::unique_ptr<FirestoreClient> user = userClient(uid);
  DocumentReference userDoc{QStringLiteral("users/") + uid};
};

TEST_F(FirestoreClientTest, ValuesRoundTripThroughTheStore) {
  // The two large integers are the ends of the signed 64-bit range. A path through a double would
  // turn 9223372036854775807 into 9223372036854775808, so they show that integers stay integers.
  // The list holds a map but no list directly inside it, because Firestore does not store nested
  // arrays.
  const Json data = Json::parse(R"({
    "text": "주간 계획 ✓",
    "empty": "",
    "int": 9223372036854775807,
    "negative": -9223372036854775808,
    "real": 7.25,
    "flag": true,
    "nothing": null,
    "list": [1, "two", {"three": 3}, null],
    "map": {"b": {"deep": [true]}, "a": 1},
    "emptyMap": {},
    "emptyList": []
  })");
  // The timestamp is added to a copy because JSON text has no form for it; toJson() supplies the
  // value that the client recognises. The plain data stays as it was for building the expected
  // result.
  Json withTime = data;
  withTime["when"] = Timestamp{1772414107, 250113000}.toJson();
  const DocumentReference doc = userDoc.collection("reviews").document("2026-03-02");
  await(user->set(doc, withTime));

  const DocumentSnapshot read = await(user->getDocument(doc));
  ASSERT_TRUE(read.exists());
  EXPECT_EQ(read.id(), "2026-03-02");
  // Same values; keys come back sorted at every level.
  Json expected = Json::parse(nlohmann::json::parse(data.dump()).dump());
  // This key is appended after the sorting, so its name has to sort after "text", the last key so
  // far. A name such as "at" would land in the wrong place if the comparison depends on key order.
  expected["when"] = Timestamp{1772414107, 250113000}.toJson();  // sorts last
  EXPECT_EQ(read.data(), expected);
  // The map was written with "b" before "a", so finding "a" first shows that nested maps are
  // sorted too.
  EXPECT_EQ(read.data()["map"].begin().key(), "a");
  // The equality above cannot tell 1 from 1.0, since the JSON library compares numbers by value
  // across integer and float. The types are therefore checked on their own.
  EXPECT_TRUE(read.data()["int"].is_number_integer());
  EXPECT_TRUE(read.data()["real"].is_number_float());
  EXPECT_EQ(Timestamp::fromJson(read.data()["when"]), (Timestamp{1772414107, 250113000}));
  ASSERT_TRUE(read.updateTime().has_value());
  // The document has been written once, so both times come from the same commit. A second write
  // before the read would move the update time on and break this.
  EXPECT_EQ(read.createTime(), read.updateTime());
}

TEST_F(FirestoreClientTest, ValuesOfTypesThePlannerNeverWritesMakeTheReadFail) {
  const DocumentReference doc = userDoc.collection("timeBlocks").document("odd");
  struct Case {
    const char* name;
    Json fields;
  };
  // The fields are in the typed form of Firestore's REST interface, where a value is wrapped in
  // the name of its type. The last two cases put the odd value inside a map, so a check of the top
  // level alone would miss them.
  const Case cases[] = {
      {"bytes", Json::parse(R"({"b": {"bytesValue": "AAE="}})")},
      {"reference",
       Json::parse(
           R"({"r": {"referenceValue": "projects/demo-tarvo-firestore-client/databases/(default)/documents/users/x"}})")},
      {"geographical point", Json::parse(R"({"g": {"geoPointValue": {"latitude": 1, "longitude": 2}}})")},
      {"nested bytes", Json::parse(R"({"m": {"mapValue": {"fields": {"b": {"bytesValue": "AAE="}}}}})")},
      {"marker-shaped map", Json::parse(R"({"m": {"mapValue": {"fields": {"$timestamp": {"integerValue": "3"}}}}})")},
  };
  for (const Case& c : cases) {
    Json fields = c.fields;
    // A readable field next to the odd one shows that data() refuses the whole document: it throws
    // rather than returning the title and leaving out the rest.
    fields["title"] = Json::parse(R"({"stringValue": "kept"})");
    // The document goes in as a raw REST request, past the client's own conversion from Json,
    // which is how these value types get into the store.
    ownerRest("PATCH", doc.path(), Json{{"fields", fields}});
    const DocumentSnapshot read = await(user->getDocument(doc));
    ASSERT_TRUE(read.exists()) << c.name;
    // The fetch itself succeeds and the document counts as existing. The trouble is first a flag
    // on the snapshot and becomes an exception when data() is called, so a caller can test the
    // flag and skip the document.
    EXPECT_TRUE(read.hasUnsupportedValue()) << c.name;
    try {
      (void)read.data();
      ADD_FAILURE() << c.name << ": read";
    } catch (const FirestoreError& e) {
      EXPECT_EQ(e.code(), ErrorCode::UnsupportedValue) << c.name;
    }
    // The other documents of a collection read stay readable.
    await(user->set(userDoc.collection("timeBlocks").document("fine"), Json{{"title", "ok"}}));
    const QuerySnapshot all = await(user->getCollection(userDoc.collection("timeBlocks")));
    // Exactly two documents are there in each round: "fine" is overwritten under the same id, and
    // "odd" is deleted at the end of the round. Without that delete, a later case would start from
    // an existing document.
    ASSERT_EQ(all.documents.size(), 2u) << c.name;
    // Index 0 is "fine" and index 1 is "odd", because the collection comes back ordered by id.
    EXPECT_EQ(all.documents[0].data()["title"], "ok");
    EXPECT_TRUE(all.documents[1].hasUnsupportedValue());
    ownerDelete(doc);
  }
}

TEST_F(FirestoreClientTest, MergeWritesLeavesWhileSetReplacesTheDocument) {
  const DocumentReference doc = userDoc;
  await(user->set(
      doc, Json::parse(R"({"uid": "x", "settings": {"visibleStartHour": 6, "labels": {"growth": "G", "life": "L"}},
                                         "list": [1, 2, 3], "displayName": "Kim"})")));
  // Merging works leaf by leaf through nested maps: labels.life changes while labels.growth and
  // visibleStartHour stay. A list counts as one leaf, so [1, 2, 3] becomes [9] and is not joined
  // or overwritten item by item.
  await(user->merge(doc,
                    Json::parse(R"({"settings": {"visibleEndHour": 22, "labels": {"life": "Life"}}, "list": [9]})")));
  EXPECT_EQ(storedData(*owner, doc), Json::parse(R"({"displayName": "Kim", "list": [9],
      "settings": {"labels": {"growth": "G", "life": "Life"}, "visibleEndHour": 22, "visibleStartHour": 6}, "uid": "x"})"));

  // The field-delete marker removes a top-level field and a nested one; an empty map changes nothing.
  Json del = Json::object();
  del["displayName"] = deleteField();
  // Removing labels.growth must leave labels.life in place. The empty map under "untouched"
  // contains no leaf to write, so the expected document below has no such field.
  del["settings"] = Json{{"labels", Json{{"growth", deleteField()}}}, {"untouched", Json::object()}};
  await(user->merge(doc, del));
  EXPECT_EQ(storedData(*owner, doc), Json::parse(R"({"list": [9],
      "settings": {"labels": {"life": "Life"}, "visibleEndHour": 22, "visibleStartHour": 6}, "uid": "x"})"));

  // A merge into a missing document creates it.
  const DocumentReference fresh = userDoc.collection("sleep").document("2026-03-02");
  await(user->merge(fresh, Json{{"hours", 7.5}}));
  EXPECT_EQ(storedData(*owner, fresh), Json::parse(R"({"hours": 7.5})"));

  // The same document is now written with set: list and settings are not named, so they disappear,
  // where merge would have kept them.
  await(user->set(doc, Json{{"uid", "y"}}));
  EXPECT_EQ(storedData(*owner, doc), Json::parse(R"({"uid": "y"})"));
}

TEST_F(FirestoreClientTest, CreateOnlyRefusesAnExistingDocument) {
  const DocumentReference doc = userDoc.collection("timeBlocks").newDocument();
  await(user->create(doc, Json{{"title", "first"}}));
  try {
    await(user->create(doc, Json{{"title", "second"}}));
    ADD_FAILURE() << "created twice";
  } catch (const FirestoreError& e) {
    // The second create must fail on the existing id and leave the first title in place. It must
    // also leave the queue of pending writes, since sending it again could not succeed while the
    // document exists.
    EXPECT_EQ(e.code(), ErrorCode::AlreadyExists);
  }
  EXPECT_EQ(storedData(*owner, doc), Json::parse(R"({"title": "first"})"));
  EXPECT_EQ(user->pendingWriteCount(), 0);
}

TEST_F(FirestoreClientTest, BatchesApplyAllOrNothing) {
  const CollectionReference blocks = userDoc.collection("timeBlocks");
  await(user->set(blocks.document("existing"), Json{{"title", "old"}}));

  WriteBatch failing;
  failing.merge(blocks.document("a"), Json{{"title", "a"}});
  failing.set(blocks.document("b"), Json{{"title", "b"}});
  // The clash comes last, after two writes that would succeed on their own. If the batch were
  // applied one write after another, "a" and "b" would already be stored when this one fails.
  failing.create(blocks.document("existing"), Json{{"title", "clash"}});
  try {
    // The batch is moved into commit and is not used again here; the next part builds a new one.
    await(user->commit(std::move(failing)));
    ADD_FAILURE() << "committed";
  } catch (const FirestoreError& e) {
    EXPECT_EQ(e.code(), ErrorCode::AlreadyExists);
  }
  EXPECT_FALSE(await(user->getDocument(blocks.document("a"))).exists());
  EXPECT_FALSE(await(user->getDocument(blocks.document("b"))).exists());
  EXPECT_EQ(storedData(*owner, blocks.document("existing")), Json::parse(R"({"title": "old"})"));

  WriteBatch full;
  for (int i = 0; i < WriteBatch::kMaxWrites; ++i) {
    // The number is padded to three digits, giving b000, b001 and so on. All ids differ from one
    // another and from "existing", so each write creates a document of its own and the count below
    // can be exact.
    full.merge(blocks.document(QStringLiteral("b%1").arg(i, 3, 10, QLatin1Char('0'))), Json{{"startAtMs", i}});
  }
  await(user->commit(std::move(full)));
  // The full batch adds 500 documents to the one named "existing". A leftover "a" or "b" from the
  // failed batch would show up here as a higher count.
  EXPECT_EQ(await(user->getCollection(blocks)).documents.size(), 501u);
}

TEST_F(FirestoreClientTest, ReadsOneSeveralAndWholeCollections) {
  const CollectionReference cycles = userDoc.collection("cycles");
  // A missing document is an ordinary result with exists() false, not an error.
  EXPECT_FALSE(await(user->getDocument(cycles.document("cycle_1"))).exists());
  // The documents are created in reverse order of their ids, so the order checked at the end
  // cannot come from the order of creation.
  await(user->set(cycles.document("cycle_2"), Json{{"cycleIndex", 2}}));
  await(user->set(cycles.document("cycle_1"), Json{{"cycleIndex", 1}}));

  // The result has one entry for each requested reference, in the order of the request. A missing
  // document keeps its place, and a reference given twice is answered twice: here 2, missing, 1,
  // 2.
  const auto several = await(user->getDocuments({cycles.document("cycle_2"), cycles.document("cycle_9"),
                                                 cycles.document("cycle_1"), cycles.document("cycle_2")}));
  ASSERT_EQ(several.size(), 4u);
  EXPECT_EQ(several[0].data()["cycleIndex"], 2);
  EXPECT_FALSE(several[1].exists());
  // Even the snapshot of a missing document knows its id, so a caller can tell which of the
  // requested documents is absent.
  EXPECT_EQ(several[1].id(), "cycle_9");
  EXPECT_EQ(several[2].data()["cycleIndex"], 1);
  EXPECT_EQ(several[3].data()["cycleIndex"], 2);

  const QuerySnapshot all = await(user->getCollection(cycles));
  ASSERT_EQ(all.documents.size(), 2u);
  EXPECT_EQ(all.documents[0].id(), "cycle_1");  // ordered by id
  EXPECT_EQ(all.documents[1].id(), "cycle_2");
  EXPECT_TRUE(await(user->getCollection(userDoc.collection("reviews"))).documents.empty());
}

TEST_F(FirestoreClientTest, QueriesIncludeTheLowerBoundExcludeTheUpperAndKeepTheirOrder) {
  const CollectionReference blocks = userDoc.collection("timeBlocks");
  WriteBatch batch;
  // The values lie on and around the bounds 1000 and 2000: 900 is below, 1000 on the lower bound,
  // 1999 the last one inside, and 2000 on the upper bound. Of these, just 1999 is odd, which gives
  // the boolean query a single match.
  for (qint64 ms : {900, 1000, 1500, 1999, 2000, 2500}) {
    batch.merge(blocks.document(QStringLiteral("m%1").arg(ms)), Json{{"startAtMs", ms}, {"odd", ms % 2 == 1}});
  }
  // Firestore leaves a document out of a filter or an ordering on a field it does not have. This
  // one must therefore be absent from the expected lists below.
  batch.merge(blocks.document("noMs"), Json{{"title", "before the conversion"}});
  const CollectionReference sleep = userDoc.collection("sleep");
  for (const char* key : {"2026-03-01", "2026-03-02", "2026-03-05", "2026-03-09", "2026-03-10"}) {
    batch.merge(sleep.document(QString::fromLatin1(key)), Json{{"date", key}, {"hours", 7}});
  }
  const CollectionReference cycles = userDoc.collection("cycles");
  // Written as 3, 1, 2, so that the ordered query has something to put in order.
  for (int i : {3, 1, 2}) batch.merge(cycles.document(QStringLiteral("cycle_%1").arg(i)), Json{{"cycleIndex", i}});
  await(user->commit(std::move(batch)));

  auto ids = [](const QuerySnapshot& s) {
    QStringList out;
    for (const auto& d : s.documents) out << d.id();
    return out;
  };
  struct Case {
    const char* name;
    Query query;
    QStringList expected;
  };
  // In the empty range both bounds are 2000: m2000 meets the lower one but not the upper, so
  // nothing is left. The text keys compare as strings, which works for dates because month and day
  // have two digits: 2026-03-02 is included and 2026-03-09 is not.
  const std::vector<Case> cases = {
      {"range ascending",
       Query(blocks)
           .where("startAtMs", FilterOp::GreaterThanOrEqual, 1000)
           .where("startAtMs", FilterOp::LessThan, 2000)
           .orderBy("startAtMs"),
       {"m1000", "m1500", "m1999"}},
      {"range descending",
       Query(blocks)
           .where("startAtMs", FilterOp::GreaterThanOrEqual, 1000)
           .where("startAtMs", FilterOp::LessThan, 2000)
           .orderBy("startAtMs", Direction::Descending),
       {"m1999", "m1500", "m1000"}},
      {"empty range",
       Query(blocks)
           .where("startAtMs", FilterOp::GreaterThanOrEqual, 2000)
           .where("startAtMs", FilterOp::LessThan, 2000),
       {}},
      {"text keys",
       Query(sleep)
           .where("date", FilterOp::GreaterThanOrEqual, "2026-03-02")
           .where("date", FilterOp::LessThan, "2026-03-09"),
       {"2026-03-02", "2026-03-05"}},
      {"equal to", Query(cycles).where("cycleIndex", FilterOp::EqualTo, 2), {"cycle_2"}},
      {"ordered", Query(cycles).orderBy("cycleIndex"), {"cycle_1", "cycle_2", "cycle_3"}},
      {"equal to a boolean", Query(blocks).where("odd", FilterOp::EqualTo, true), {"m1999"}},
  };
  // The lists are compared with their order, so a query returning the right documents in the wrong
  // order fails as well.
  for (const Case& c : cases) EXPECT_EQ(ids(await(user->runQuery(c.query))), c.expected) << c.name;
}

TEST_F(FirestoreClientTest, SecurityRulesKeepUsersToTheirOwnDocuments) {
  const QString other = freshUid(QStringLiteral("b"));
  const DocumentReference otherBlock(QStringLiteral("users/%1/timeBlocks/x").arg(other));
  // The owner client creates the documents that the user may not write. They have to exist, so
  // that the checks afterwards can show a refused write changed nothing.
  await(owner->set(otherBlock, Json{{"title", "B's block"}}));
  await(owner->set(DocumentReference("deletionRequests/" + uid), Json{{"status", "pending"}}));
  await(owner->set(DocumentReference("deletionRequests/" + other), Json{{"status", "pending"}}));

  // Turns a call into a value that can be compared: nullopt when it went through, otherwise the
  // error code. Errors of another type are not caught and fail the test.
  auto code = [](auto&& action) -> std::optional<ErrorCode> {
    try {
      action();
      return std::nullopt;
    } catch (const FirestoreError& e) {
      return e.code();
    }
  };
  // Their own documents, the user document included.
  EXPECT_EQ(code([&] { await(user->set(userDoc, Json{{"uid", toStd(uid)}})); }), std::nullopt);
  EXPECT_EQ(code([&] { await(user->getDocument(userDoc)); }), std::nullopt);
  EXPECT_EQ(code([&] { await(user->getDocument(DocumentReference("deletionRequests/" + uid))); }), std::nullopt);
  // Everything else.
  const std::optional<ErrorCode> denied = ErrorCode::PermissionDenied;
  EXPECT_EQ(code([&] { await(user->getDocument(otherBlock)); }), denied);
  // Listing a collection is checked apart from reading one document, because security rules can
  // grant the two separately.
  EXPECT_EQ(code([&] { await(user->getCollection(otherBlock.parent())); }), denied);
  EXPECT_EQ(code([&] { await(user->merge(otherBlock, Json{{"title", "mine now"}})); }), denied);
  // The user's own uid in the data does not help: the path decides who owns the document.
  EXPECT_EQ(code([&] { await(user->set(DocumentReference("users/" + other), Json{{"uid", toStd(uid)}})); }), denied);
  EXPECT_EQ(code([&] { await(user->getDocument(DocumentReference("deletionRequests/" + other))); }), denied);
  // Users may read their own deletion request, as checked above, but may not change its status
  // themselves.
  EXPECT_EQ(code([&] {
              await(user->merge(DocumentReference("deletionRequests/" + uid), Json{{"status", "none"}}));
            }),
            denied);
  EXPECT_EQ(code([&] { await(user->set(DocumentReference("elsewhere/x"), Json{{"a", 1}})); }), denied);
  // Nobody signed in: no credentials at all.
  FirestoreClient anonymous(emulatorSettings(), nullptr);
  // The user document exists by now and is readable for its owner, so the refusal comes from the
  // missing credentials.
  EXPECT_EQ(code([&] { await(anonymous.getDocument(userDoc)); }), denied);

  // Read through the owner, the documents still hold what was put there at the start, so the
  // refused merges had no effect on the store.
  EXPECT_EQ(storedData(*owner, otherBlock), Json::parse(R"({"title": "B's block"})"));
  EXPECT_EQ(storedData(*owner, DocumentReference("deletionRequests/" + uid)), Json::parse(R"({"status": "pending"})"));
  EXPECT_EQ(user->pendingWriteCount(), 0);  // refused writes are dropped, not retried
}

// The rules keep the types of the cloud document layout, collection by collection: a document as the planner
// writes it goes in, a field of another type is refused, a stored wrong field can be mended or left alone
// by a write that does not touch it, and fields can be removed.
TEST_F(FirestoreClientTest, SecurityRulesRefuseFieldsOfAnotherTypeInEveryCollection) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    QString path;  // below the user document; empty: the user document itself
    Json good;
    std::vector<Json> bad;  // each merged on its own over the good document
  };
  // A wrong type can also be a wrong kind of number. cycleIndex refuses 2.5 and endAtMs refuses
  // 1.5, while hours accepts 7.5 but neither NaN nor infinity. externalEventId may be null but not
  // 3.
  const std::vector<Case> cases{
      {"",
       Json{{"uid", toStd(uid)},
            {"email", ""},
            {"createdAt", "2026-03-30T00:00:00.000Z"},
            {"seedVersion", 1},
            {"totalCyclesCreated", 0},
            {"settings", Json{{"visibleStartHour", 6}}},
            {"displayName", "Kim"}},
       {Json{{"seedVersion", "1"}}, Json{{"settings", "dark"}}, Json{{"displayName", 5}}}},
      {"cycles/cycle_2",
       Json{{"cycleId", "cycle_2"},
            {"title", "Cycle 2"},
            {"cycleIndex", 2},
            {"startDate", "2026-03-30T00:00:00.000"},
            {"status", "planned"},
            {"goal", "ship"},
            {"goalTodos", Json::array({Json{{"id", "t"}}})},
            {"habitItems", Json::array()},
            {"updatedAt", "2026-03-30T00:00:00.000Z"}},
       {Json{{"cycleIndex", 2.5}}, Json{{"goal", Json::array()}}, Json{{"goalTodos", "none"}}}},
      {"cycles/cycle_1/weeks/week_1",
       Json{{"weekId", "week_1"}, {"weekIndex", 1}, {"type", "execution"}},
       {Json{{"weekIndex", "1"}}}},
      {"weeklyTemplates/2026-03-30",
       Json{{"weekKey", "2026-03-30"},
            {"dontForget", Json::array()},
            {"day_1_bedtime", "23:00"},
            {"updatedAt", "2026-03-30T00:00:00.000Z"}},
       {Json{{"updatedAt", 5}}, Json{{"weekKey", 5}}}},
      {"timeBlocks/b1",
       Json{{"blockId", "b1"},
            {"title", "t"},
            {"category", "growth"},
            {"priority", 2},
            {"startAt", "2026-03-30T09:00:00.000Z"},
            {"startAtMs", 1774861200000LL},
            {"endAtMs", 1774862100000LL},
            {"status", "planned"},
            {"externalEventId", nullptr},
            {"syncHash", "h"},
            {"updatedAt", "2026-03-30T00:00:00.000Z"}},
       {Json{{"title", 5}}, Json{{"priority", "high"}}, Json{{"startAtMs", 1e300}}, Json{{"endAtMs", 1.5}},
        Json{{"status", true}}, Json{{"externalEventId", 3}}}},
      {"sleep/2026-03-30",
       Json{{"date", "2026-03-30"}, {"hours", 7.5}, {"updatedAt", "2026-03-30T00:00:00.000Z"}},
       {Json{{"hours", nan}}, Json{{"hours", std::numeric_limits<double>::infinity()}}, Json{{"hours", "8"}}}},
      {"reviews/2026-03-30",
       Json{{"cycleKey", "2026-03-30"}, {"answers", Json{{"q1", 5}}}},
       {Json{{"cycleKey", 20260330}}, Json{{"updatedAt", Json::array()}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path.toStdString());
    // The empty path is handled separately, since joining it would leave a slash at the end that
    // names no document.
    const DocumentReference doc =
        c.path.isEmpty() ? userDoc : DocumentReference(userDoc.path() + QLatin1Char('/') + c.path);
    await(user->merge(doc, c.good));
    // As an example, cycleIndex 2.5 is refused from the user, then stored by the owner. The user
    // adds an unrelated field, sets cycleIndex back to 2 and removes it. The next round thus runs
    // on a document without that field, which the rules must accept too.
    for (const Json& bad : c.bad) {
      try {
        await(user->merge(doc, bad));
        ADD_FAILURE() << bad.dump() << " accepted";
      } catch (const FirestoreError& e) {
        // The JSON library prints NaN and infinity as null, so a failure message for either of
        // them shows {"hours":null}.
        EXPECT_EQ(e.code(), ErrorCode::PermissionDenied) << bad.dump();
      }
      // A document that already holds the wrong field (left by an older client) takes writes of other fields
      // and the mended field, and its fields can be removed.
      await(owner->merge(doc, bad));
      await(user->merge(doc, Json{{"unrelated", 1}}));
      // The key is the first and sole one of the bad value. The good value is used where there is
      // one; updatedAt of the review has none, so it gets the text "mended", which fits because
      // that field holds text.
      await(user->merge(doc, Json{{bad.begin().key(), c.good.value(bad.begin().key(), Json("mended"))}}));
      await(user->merge(doc, Json{{bad.begin().key(), deleteField()}}));
    }
  }
  EXPECT_EQ(user->pendingWriteCount(), 0);
}

TEST_F(FirestoreClientTest, EachCallHasADeadline) {
  // A server that accepts connections and never answers.
  QTcpServer silent;
  // Port 0 lets the system choose a free port, which is read back for the client's address.
  // Listening is enough for the connection to succeed, so what runs out is the wait for an answer.
  ASSERT_TRUE(silent.listen(QHostAddress::LocalHost, 0));
  FirestoreClient client(emulatorSettings(QStringLiteral("127.0.0.1:%1").arg(silent.serverPort())), ownerToken());
  // Both calls use the same client, so the second also shows that a call that ran out of time does
  // not keep later ones from being made.
  for (auto timeout : {std::chrono::milliseconds(200), std::chrono::milliseconds(500)}) {
    try {
      await(client.getDocument(userDoc, ReadOptions{timeout}));
      ADD_FAILURE() << "answered";
    } catch (const FirestoreError& e) {
      EXPECT_EQ(e.code(), ErrorCode::DeadlineExceeded);
    }
  }
  try {
    // Queries are a different kind of call from single reads, so their deadline is checked too.
    await(client.runQuery(Query(userDoc.collection("cycles")), ReadOptions{std::chrono::milliseconds(200)}));
    ADD_FAILURE() << "answered";
  } catch (const FirestoreError& e) {
    EXPECT_EQ(e.code(), ErrorCode::DeadlineExceeded);
  }
}

TEST_F(FirestoreClientTest, NothingSecretReachesTheLog) {
  // The capture has to exist before the first call, or lines logged on the way would be missed.
  testing::LogCapture log;
  const QString token = testing::emulatorIdToken(uid, kProject);
  // The generated part makes the note unique, so finding it in a line can mean nothing but that
  // document content was logged.
  const QString secret = QStringLiteral("secret-note-%1").arg(generateDocumentId());
  const DocumentReference doc = userDoc.collection("reviews").document("2026-03-02");
  await(user->set(doc, Json{{"note", toStd(secret)}}));
  (void)await(user->getDocument(doc));
  // A refused write and a refused listener both log a line.
  const DocumentReference foreign(QStringLiteral("users/%1/reviews/x").arg(freshUid()));
  EXPECT_THROW(await(user->merge(foreign, Json{{"note", toStd(secret)}})), FirestoreError);
  bool failed = false;
  // The flag is declared before the registration and so outlives it; the error callback holds a
  // reference to it.
  ListenerRegistration reg = user->listen(
      foreign, [](const QuerySnapshot&) {}, [&](const FirestoreError&) { failed = true; });
  ASSERT_TRUE(testing::spinUntil([&] { return failed; }, 20000));

  // Without this check the loop would pass on an empty log and prove nothing.
  ASSERT_FALSE(log.lines().isEmpty());
  for (const QString& line : log.lines()) {
    EXPECT_FALSE(line.contains(token)) << line.toStdString();
    // The middle of the three parts separated by dots carries the claims of the token. It is
    // looked for on its own, so a line that shows a piece of the token fails as well.
    EXPECT_FALSE(line.contains(token.section(QLatin1Char('.'), 1, 1))) << line.toStdString();
    EXPECT_FALSE(line.contains(QStringLiteral("Bearer"), Qt::CaseInsensitive)) << line.toStdString();
    EXPECT_FALSE(line.contains(QStringLiteral("authorization"), Qt::CaseInsensitive)) << line.toStdString();
    // The note was sent in one accepted and one refused write, so neither path may put field
    // values into a log line.
    EXPECT_FALSE(line.contains(secret)) << line.toStdString();
  }
}

}  // namespace
}  // namespace tarvo::firestore
