// The client's value helpers, references and settings: what holds without any server.

#include "platform/firebase/firestore/firestore_client.h"
#include "support/async.h"

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QSet>

namespace tarvo::firestore {
namespace {

// Each row takes one instant to a Timestamp and back, then through the JSON marker. The way back
// must equal the input exactly, so whole milliseconds survive without rounding.
TEST(FirestoreTimestamp, ConvertsDateTimesAndMarkers) {
  struct Case {
    const char* iso;
    qint64 seconds;
    qint32 nanos;
  };
  // The last row is -1 ms from the epoch: rounding down gives second -1 and leaves 999 ms, hence
  // 999000000 nanos. Rounding toward zero would give nanos of -1000000, and the next test shows
  // that negative nanos make no valid marker.
  const Case cases[] = {
      {"1970-01-01T00:00:00.000Z", 0, 0},
      {"2026-03-02T01:15:07.250Z", 1772414107, 250000000},
      {"1969-12-31T23:59:59.999Z", -1, 999000000},  // before the epoch: seconds round down, nanos stay positive
  };
  for (const Case& c : cases) {
    const QDateTime t = QDateTime::fromString(QString::fromLatin1(c.iso), Qt::ISODateWithMs);
    const Timestamp ts = Timestamp::fromDateTime(t);
    EXPECT_EQ(ts.seconds, c.seconds) << c.iso;
    EXPECT_EQ(ts.nanos, c.nanos) << c.iso;
    EXPECT_EQ(ts.toDateTime(), t) << c.iso;
    EXPECT_EQ(Timestamp::fromJson(ts.toJson()), ts) << c.iso;
  }
  // Sub-millisecond digits are dropped toward the past.
  EXPECT_EQ((Timestamp{10, 1999999}.toDateTime().toMSecsSinceEpoch()), 10001);
}

TEST(FirestoreTimestamp, OnlyWellFormedMarkersAreTimestamps) {
  // Each value breaks one condition: both numbers present, nanos from 0 to 999999999, seconds a
  // number and not a string, no key beside the marker, and the marker key itself around the pair.
  // Plain ISO text is not taken for a timestamp either.
  const Json notMarkers[] = {
      Json::parse(R"({"$timestamp": {"seconds": 1}})"),
      Json::parse(R"({"$timestamp": {"seconds": 1, "nanos": 1000000000}})"),
      Json::parse(R"({"$timestamp": {"seconds": 1, "nanos": -1}})"),
      Json::parse(R"({"$timestamp": {"seconds": "1", "nanos": 0}})"),
      Json::parse(R"({"$timestamp": {"seconds": 1, "nanos": 0}, "other": 1})"),
      Json::parse(R"({"seconds": 1, "nanos": 0})"),
      Json("2026-03-02T01:15:07.250Z"),
  };
  for (const Json& value : notMarkers) EXPECT_FALSE(isTimestamp(value)) << value.dump();
  EXPECT_TRUE(isTimestamp(Json::parse(R"({"$timestamp": {"seconds": -5, "nanos": 999999999}})")));
  EXPECT_TRUE(isDeleteField(deleteField()));
  EXPECT_FALSE(isDeleteField(Json::parse(R"({"$delete": false})")));
}

TEST(FirestoreFieldPaths, MergeNamesEveryLeafAndNoMore) {
  const Json data = Json::parse(R"({
    "title": "a",
    "settings": {"visibleStartHour": 6, "labels": {"growth": "Grow"}, "empty": {}},
    "list": [{"id": 1}],
    "gone": {"$delete": true},
    "when": {"$timestamp": {"seconds": 1, "nanos": 0}}
  })");
  // Maps are followed down to their leaves, while a list or a marker counts as one leaf, so "list"
  // is named whole. "settings.empty" holds no leaf and gives no path. Comparing vectors also fixes
  // the order, which is that of the input text and not alphabetical.
  std::vector<QStringList> expected = {
      {"title"}, {"settings", "visibleStartHour"}, {"settings", "labels", "growth"}, {"list"}, {"gone"}, {"when"}};
  EXPECT_EQ(mergeFieldPaths(data), expected);
  EXPECT_TRUE(mergeFieldPaths(Json::object()).empty());
  EXPECT_THROW(mergeFieldPaths(Json::array()), FirestoreError);
}

TEST(FirestoreFieldPaths, QuotesSegmentsThatAreNotPlainNames) {
  EXPECT_EQ(encodeFieldPath({"startAtMs"}), "startAtMs");
  EXPECT_EQ(encodeFieldPath({"settings", "categoryLabel_growth"}), "settings.categoryLabel_growth");
  EXPECT_EQ(encodeFieldPath({"2026-03-02"}), "`2026-03-02`");
  // Without the C++ escapes the input is a`b\c and the result is `a\`b\\c`: a backslash goes
  // before the inner backquote and the inner backslash, so neither can be read as the end of the
  // segment.
  EXPECT_EQ(encodeFieldPath({"a`b\\c"}), "`a\\`b\\\\c`");
  EXPECT_EQ(encodeFieldPath({"한글"}), "`한글`");
}

TEST(FirestoreReferences, BuildAndValidatePaths) {
  const DocumentReference user("users/u1");
  EXPECT_EQ(user.id(), "u1");
  EXPECT_EQ(user.parent().path(), "users");
  // "users" lies at the top with no document above it; parent() then returns an invalid reference
  // instead of throwing.
  EXPECT_FALSE(user.parent().parent().isValid());
  const CollectionReference blocks = user.collection("timeBlocks");
  EXPECT_EQ(blocks.path(), "users/u1/timeBlocks");
  EXPECT_EQ(blocks.parent(), user);
  EXPECT_EQ(blocks.document("b1").path(), "users/u1/timeBlocks/b1");

  // A document path has an even number of segments, none of them empty. The first two have one and
  // three; the others are empty or contain an empty segment.
  const char* badDocuments[] = {"users", "users/u1/cycles", "", "users//x", "/users/u1"};
  for (const char* p : badDocuments)
    EXPECT_THROW(DocumentReference{QString::fromLatin1(p)}, std::invalid_argument) << p;
  // A collection path has an odd number of segments. "users/u1/" splits into three, so counting
  // alone would let it through; the empty last one rules it out.
  const char* badCollections[] = {"users/u1", "", "users/u1/"};
  for (const char* p : badCollections)
    EXPECT_THROW(CollectionReference{QString::fromLatin1(p)}, std::invalid_argument) << p;
  EXPECT_THROW(blocks.document("a/b"), std::invalid_argument);
}

TEST(FirestoreReferences, GeneratedIdsAreTwentyLettersAndDigits) {
  const QRegularExpression form(QStringLiteral("^[A-Za-z0-9]{20}$"));
  QSet<QString> seen;
  for (int i = 0; i < 1000; ++i) {
    const QString id = CollectionReference("users/u1/timeBlocks").newDocument().id();
    EXPECT_TRUE(form.match(id).hasMatch()) << id.toStdString();
    seen.insert(id);
  }
  EXPECT_EQ(seen.size(), 1000);
}

TEST(FirestoreSettings, EmulatorComesFromTheEnvironmentAndMustBeLoopback) {
  QProcessEnvironment env;
  // A default QProcessEnvironment is empty rather than a copy of the process's own, so a variable
  // set on the test machine has no effect.
  EXPECT_FALSE(ClientSettings::forProject("p", env).emulatorHost.has_value());
  env.insert("FIRESTORE_EMULATOR_HOST", "127.0.0.1:8080");
  EXPECT_EQ(ClientSettings::forProject("p", env).emulatorHost, QStringLiteral("127.0.0.1:8080"));

  for (const char* host : {"127.0.0.1:1", "localhost:1", "[::1]:1", "127.5.0.1:1"}) {
    ClientSettings s = ClientSettings::forProject("p", QProcessEnvironment());
    s.emulatorHost = QString::fromLatin1(host);
    EXPECT_NO_THROW(FirestoreClient(s, nullptr)) << host;
  }
  for (const char* host : {"10.0.0.1:8080", "firestore.example.com:8080", "192.168.1.2:1"}) {
    ClientSettings s = ClientSettings::forProject("p", QProcessEnvironment());
    s.emulatorHost = QString::fromLatin1(host);
    // The constructor itself must refuse the host. A try block replaces EXPECT_THROW so that the
    // error's code can be read.
    try {
      FirestoreClient client(s, nullptr);
      ADD_FAILURE() << "accepted " << host;
    } catch (const FirestoreError& e) {
      EXPECT_EQ(e.code(), ErrorCode::InvalidArgument);
    }
  }
}

TEST(FirestoreWrites, DataTheStoreCannotHoldIsRefusedBeforeAnythingIsQueued) {
  ClientSettings s = ClientSettings::forProject("p", QProcessEnvironment());
  s.emulatorHost = QStringLiteral("127.0.0.1:9");  // never reached
  FirestoreClient client(s, nullptr);
  const DocumentReference doc("users/u1/cycles/cycle_1");
  struct Case {
    const char* name;
    WriteKind kind;
    Json data;
  };
  // A delete marker is refused in a set or a create, and inside a list even in a merge.
  // 18446744073709551615 is 2^64 - 1, above the signed 64-bit maximum of 9223372036854775807.
  const std::vector<Case> cases = {
      {"not a map", WriteKind::Set, Json::array()},
      {"list in a list", WriteKind::Merge, Json::parse(R"({"a": [[1]]})")},
      {"delete marker in a set", WriteKind::Set, Json::parse(R"({"a": {"$delete": true}})")},
      {"delete marker in a create", WriteKind::Create, Json::parse(R"({"a": {"$delete": true}})")},
      {"delete marker in a list", WriteKind::Merge, Json::parse(R"({"a": [{"$delete": true}]})")},
      {"malformed marker", WriteKind::Merge, Json::parse(R"({"a": {"$timestamp": 5}})")},
      {"integer too large", WriteKind::Set, Json::parse(R"({"a": 18446744073709551615})")},
  };
  for (const Case& c : cases) {
    WriteBatch batch;
    // These calls stand outside the try block: the batch takes the bad data without complaint, and
    // the refusal has to come from commit.
    if (c.kind == WriteKind::Set) batch.set(doc, c.data);
    if (c.kind == WriteKind::Merge) batch.merge(doc, c.data);
    if (c.kind == WriteKind::Create) batch.create(doc, c.data);
    try {
      testing::await(client.commit(std::move(batch)));
      ADD_FAILURE() << c.name << ": accepted";
    } catch (const FirestoreError& e) {
      EXPECT_EQ(e.code(), ErrorCode::InvalidArgument) << c.name;
    }
  }
  WriteBatch tooMany;
  // The loop includes kMaxWrites itself and so adds one write more than the limit.
  for (int i = 0; i <= WriteBatch::kMaxWrites; ++i) tooMany.merge(doc, Json::object());
  EXPECT_THROW(testing::await(client.commit(std::move(tooMany))), FirestoreError);
  // Counted after all the refused commits: a batch queued before its check would show up here.
  EXPECT_EQ(client.pendingWriteCount(), 0);
}

}  // namespace
}  // namespace tarvo::firestore
