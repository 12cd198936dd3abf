// The layout's writes and queries as the document store applies them (Firestore emulator).

#include "data/services/cloud_document_layout.h"
#include "platform/firebase/firestore/firestore_client.h"
#include "support/async.h"
#include "support/emulator_hosts.h"

#include <gtest/gtest.h>

namespace tarvo::cloudlayout {
namespace {

using namespace firestore;
using testing::await;

// Firebase's emulators treat a project id that begins with "demo-" as having no real project
// behind it.
const QString kProject = QStringLiteral("demo-tarvo-cloud-layout");

class CloudDocumentLayoutEmulatorTest : public ::testing::Test {
 protected:
  // A new user for each test keeps its documents apart from those that other tests left in the
  // running emulator. It is declared before `client`, whose initialiser uses it.
  QString uid = QStringLiteral("u") + generateDocumentId();
  // The token is obtained once, while the client is being built, and the provider returns that
  // same token on each call, whatever its argument says.
  FirestoreClient client{
      settings(), [token = testing::emulatorIdToken(uid, kProject)](bool) -> QCoro::Task<std::optional<QString>> {
        co_return token;
      }};

  static ClientSettings settings() {
    ClientSettings s;
    s.projectId = kProject;
    s.emulatorHost = testing::firestoreEmulatorHost();
    return s;
  }
  // Even a single write goes through a batch, since `addTo` is how a layout write reaches the
  // client.
  void write(const CloudWrite& w) {
    WriteBatch batch;
    w.addTo(batch);
    await(client.commit(std::move(batch)));
  }
  Json read(const DocumentReference& d) { return await(client.getDocument(d)).data(); }
  QStringList ids(const Query& q) {
    QStringList out;
    for (const auto& d : await(client.runQuery(q)).documents) out << d.id();
    return out;
  }
};

TEST_F(CloudDocumentLayoutEmulatorTest, RangeQueriesNeedEpochMillisecondsAndExcludeTheUpperBound) {
  const QDateTime nine(QDate(2026, 3, 2), QTime(9, 0), Qt::UTC);
  write(newTimeBlock(uid, "ranged", "a", "growth", 3, nine, nine.addSecs(900), nine));
  // A block as the seed writes it, before the start-up conversion: local text times, no milliseconds.
  write(seed(uid, "", Json(), nine).back());
  // Nine hours before and fifteen hours after 09:00 are the two UTC midnights that enclose the
  // day.
  const Query day = Query(userCollection(uid, kTimeBlocks))
                        .where("startAtMs", FilterOp::GreaterThanOrEqual, epochMillis(nine.addSecs(-9 * 3600)))
                        .where("startAtMs", FilterOp::LessThan, epochMillis(nine.addSecs(15 * 3600)))
                        .orderBy("startAtMs");
  // Firestore leaves out documents that lack the filtered field, so the seeded block, which has no
  // `startAtMs`, is not found.
  EXPECT_EQ(ids(day), QStringList{"ranged"});
  // Reading the whole collection shows that the seeded block is there and that the query alone
  // hides it.
  EXPECT_EQ(await(client.getCollection(userCollection(uid, kTimeBlocks))).documents.size(), 2u);

  for (const char* key : {"2026-03-01", "2026-03-02", "2026-03-08", "2026-03-09"}) {
    write(sleepHours(uid, QDate::fromString(QString::fromLatin1(key), Qt::ISODate), 7, nine));
  }
  // The dates are compared as text, which works because year, month and day come in that order
  // with fixed widths. Of the four stored days, the one before the start and the one at the end
  // drop out.
  const Query week = Query(userCollection(uid, kSleep))
                         .where("date", FilterOp::GreaterThanOrEqual, toStd(dateKey(QDate(2026, 3, 2))))
                         .where("date", FilterOp::LessThan, toStd(dateKey(QDate(2026, 3, 9))));
  EXPECT_EQ(ids(week), (QStringList{"2026-03-02", "2026-03-08"}));
}

TEST_F(CloudDocumentLayoutEmulatorTest, MergedWritesKeepWhatTheyDoNotName) {
  const QDateTime t1(QDate(2026, 3, 2), QTime(9, 0), Qt::UTC);
  const QDateTime t2 = t1.addSecs(60);
  const QDate monday(2026, 3, 2);
  write(weeklyTemplateFields(uid, monday, Json{{"day_1_bedtime", "23:00"}}, t1));
  write(weeklyTemplateFields(uid, monday, Json{{"day_2_bedtime", "22:30"}}, t2));
  const Json tpl = read(weeklyTemplateDocument(uid, monday));
  EXPECT_EQ(tpl["createdAt"], tpl["updatedAt"]);
  // Both stamps carry the time of the second save: in this layout each template save writes
  // `createdAt` anew.
  EXPECT_EQ(tpl["createdAt"], toStd(utcStamp(t2)));
  EXPECT_EQ(tpl["day_1_bedtime"], "23:00");

  write(userSettings(uid, Json{{"visibleStartHour", 6}, {"categoryLabel_growth", "Grow"}}));
  write(userSettings(uid, Json{{"visibleStartHour", 7}}));
  // The merge reaches into the nested map: the second save names one setting and the other one
  // stays.
  EXPECT_EQ(read(userDocument(uid))["settings"],
            Json::parse(R"({"categoryLabel_growth": "Grow", "visibleStartHour": 7})"));

  // The seed over an existing user document adds its fields and keeps the others.
  write(displayName(uid, QStringLiteral("Kim"), t1));
  // The seed is computed from the user document as it is now and committed as one batch, so its
  // writes take effect together.
  WriteBatch seedBatch;
  for (const CloudWrite& w : seed(uid, "a@b.c", read(userDocument(uid)), t2)) w.addTo(seedBatch);
  await(client.commit(std::move(seedBatch)));
  Json user = read(userDocument(uid));
  EXPECT_EQ(user["displayName"], "Kim");
  EXPECT_EQ(user["settings"]["categoryLabel_growth"], "Grow");
  EXPECT_TRUE(isSeeded(user));
  EXPECT_EQ(await(client.getCollection(cycleDocument(uid, cycleId(1)).collection(kWeeks))).documents.size(), 13u);

  write(displayName(uid, std::nullopt, t2));
  // Passing no name removes the field itself rather than storing null in it.
  EXPECT_FALSE(read(userDocument(uid)).contains("displayName"));

  // A tombstone keeps the block's other fields.
  write(newTimeBlock(uid, "b1", "a", "growth", 3, t1, t2, t1));
  write(timeBlockTombstone(uid, "b1", t2));
  const Json block = read(timeBlockDocument(uid, "b1"));
  EXPECT_TRUE(isTombstone(block));
  EXPECT_EQ(block["title"], "a");
  EXPECT_EQ(block["deletedAt"], block["updatedAt"]);
}

}  // namespace
}  // namespace tarvo::cloudlayout
