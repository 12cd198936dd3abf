// The cloud document layout's paths, text forms, writes and readers.

#include "data/services/cloud_document_layout.h"
#include "data/models/map_fields.h"

#include <gtest/gtest.h>

#include <QTimeZone>

namespace tarvo::cloudlayout {
namespace {

using firestore::Timestamp;
using firestore::WriteKind;

// Fixed in UTC and with a fraction of 250 ms, so the expected texts below hold in any zone and
// show how milliseconds are written.
const QDateTime kNow = QDateTime(QDate(2026, 3, 2), QTime(1, 15, 7, 250), Qt::UTC);

TEST(CloudDocumentLayout, PathsOfOneUsersDocuments) {
  const QDate day(2026, 3, 2);
  // The week document sits under the first cycle, while the deletion request lives in a top-level
  // collection, outside the user's own tree.
  const std::pair<firestore::DocumentReference, const char*> cases[] = {
      {userDocument("u1"), "users/u1"},
      {cycleDocument("u1", cycleId(5)), "users/u1/cycles/cycle_5"},
      {seedWeekDocument("u1", 13), "users/u1/cycles/cycle_1/weeks/week_13"},
      {weeklyTemplateDocument("u1", day), "users/u1/weeklyTemplates/2026-03-02"},
      {timeBlockDocument("u1", "b-1"), "users/u1/timeBlocks/b-1"},
      {sleepDocument("u1", day), "users/u1/sleep/2026-03-02"},
      {reviewDocument("u1", day), "users/u1/reviews/2026-03-02"},
      {deletionRequestDocument("u1"), "deletionRequests/u1"},
  };
  for (const auto& [ref, path] : cases) EXPECT_EQ(ref.path(), QString::fromLatin1(path));
  EXPECT_EQ(plannerCollections(), (QStringList{"cycles", "weeklyTemplates", "timeBlocks", "sleep", "reviews"}));
  EXPECT_EQ(userCollection("u1", kTimeBlocks).path(), "users/u1/timeBlocks");
}

TEST(CloudDocumentLayout, TextFormsOfStampsDatesAndMilliseconds) {
  EXPECT_EQ(utcStamp(kNow), "2026-03-02T01:15:07.250Z");
  // The same instant seen from Seoul, where the clock shows 10:15, has to give the same text: the
  // stamp is converted to UTC first.
  EXPECT_EQ(utcStamp(kNow.toTimeZone(QTimeZone("Asia/Seoul"))), "2026-03-02T01:15:07.250Z");
  const Timestamp withMicros = Timestamp::fromDateTime(kNow);
  // The fraction grows to six digits when there are microseconds to show: 250113000 ns become
  // .250113.
  EXPECT_EQ(utcStamp(Timestamp{withMicros.seconds, 250113000}), "2026-03-02T01:15:07.250113Z");
  // The last 999 ns are cut off, not rounded up, and with no microseconds left the text returns to
  // three digits.
  EXPECT_EQ(utcStamp(Timestamp{withMicros.seconds, 250000999}), "2026-03-02T01:15:07.250Z");  // below a microsecond
  // Before the epoch the seconds are negative while the nanoseconds still count forwards: -1 s
  // plus 999999000 ns is one microsecond before 1970.
  EXPECT_EQ(utcStamp(Timestamp{-1, 999999000}), "1969-12-31T23:59:59.999999Z");
  // The conversion rounds down, giving -1; cutting towards zero would give 0 and move the instant
  // to the epoch.
  EXPECT_EQ(epochMillis(Timestamp{-1, 999999000}.toDateTime()), -1);  // 1 µs before the epoch
  EXPECT_EQ(epochMillis(kNow), 1772414107250);

  EXPECT_EQ(dateKey(QDate(2026, 3, 2)), "2026-03-02");
  // The year is not padded to four digits, so such a key would not sort by date among the others.
  EXPECT_EQ(dateKey(QDate(999, 1, 5)), "999-01-05");
  // A local text form without zone or offset, unlike the stamps above that end in Z.
  EXPECT_EQ(localMidnightText(QDate(2026, 3, 29)), "2026-03-29T00:00:00.000");  // a DST day in Berlin
  EXPECT_EQ(localDateTimeText(QDateTime(QDate(2026, 3, 2), QTime(9, 0), Qt::LocalTime)), "2026-03-02T09:00:00.000");
}

TEST(CloudDocumentLayout, CycleWrites) {
  const CloudWrite c = newCycle("u1", 2, QDate(2026, 3, 2), kNow);
  EXPECT_EQ(c.document.path(), "users/u1/cycles/cycle_2");
  EXPECT_EQ(c.mode, WriteKind::Merge);
  EXPECT_EQ(c.data, Json::parse(R"({"cycleId": "cycle_2", "title": "Cycle 2", "cycleIndex": 2,
      "startDate": "2026-03-02T00:00:00.000", "endDate": "2026-05-31T00:00:00.000", "status": "planned",
      "createdAt": "2026-03-02T01:15:07.250Z", "updatedAt": "2026-03-02T01:15:07.250Z"})"));

  const Json todos = Json::parse(R"([{"id": "t1", "text": "x", "done": false}])");
  EXPECT_EQ(cycleGoal("u1", "cycle_2", "Goal", kNow).data,
            Json::parse(R"({"goal": "Goal", "updatedAt": "2026-03-02T01:15:07.250Z"})"));
  EXPECT_EQ(cycleGoalTodos("u1", "cycle_2", todos, kNow).data["goalTodos"], todos);
  // An empty list is written as such, which is how a caller clears the items.
  EXPECT_EQ(cycleHabitItems("u1", "cycle_2", Json::array(), kNow).data["habitItems"], Json::array());
}

TEST(CloudDocumentLayout, WeeklyTemplateSavesStampBothTimesAndKeepTheirOwnKey) {
  // The caller's fields deliberately include two that the layout sets itself. "forged" and "old"
  // must lose to the key of the given Monday and the current stamp; otherwise the content could
  // disagree with the document's path.
  const Json fields = Json::parse(R"({"weekKey": "forged", "dontForget": [{"text": "a", "status": "none"}],
                                      "day_1_bedtime": "23:00", "createdAt": "old"})");
  const CloudWrite w = weeklyTemplateFields("u1", QDate(2026, 3, 2), fields, kNow);
  EXPECT_EQ(w.document.path(), "users/u1/weeklyTemplates/2026-03-02");
  EXPECT_EQ(w.data, Json::parse(R"({"dontForget": [{"text": "a", "status": "none"}], "day_1_bedtime": "23:00",
      "weekKey": "2026-03-02", "updatedAt": "2026-03-02T01:15:07.250Z", "createdAt": "2026-03-02T01:15:07.250Z"})"));
}

TEST(CloudDocumentLayout, TimeBlockWrites) {
  const QDateTime start(QDate(2026, 3, 2), QTime(9, 0), Qt::UTC);
  const QDateTime end = start.addSecs(1800);
  // Priority 0 is raised to 1, the same limit the repositories apply. The times are stored as text
  // and as milliseconds, and 1800 s apart means 1800000 between the two numbers.
  const CloudWrite created = newTimeBlock("u1", "b1", "Focus", "growth", 0, start, end, kNow);
  EXPECT_EQ(created.mode, WriteKind::Set);  // the one document written whole
  EXPECT_EQ(created.data, Json::parse(R"({"blockId": "b1", "title": "Focus", "category": "growth", "priority": 1,
      "startAt": "2026-03-02T09:00:00.000Z", "endAt": "2026-03-02T09:30:00.000Z",
      "startAtMs": 1772442000000, "endAtMs": 1772443800000, "status": "planned",
      "createdAt": "2026-03-02T01:15:07.250Z", "updatedAt": "2026-03-02T01:15:07.250Z"})"));

  const CloudWrite updated = timeBlockUpdate("u1", "b1", "Focus", "growth", 11, start, end, kNow);
  EXPECT_EQ(updated.mode, WriteKind::Merge);
  EXPECT_EQ(updated.data["priority"], 10);
  // A merge leaves unnamed fields alone, so their absence is what preserves them. Had the update
  // carried `status`, for example, it could have revived a deleted block.
  for (const char* kept : {"status", "createdAt", "blockId", "externalEventId", "syncHash"}) {
    EXPECT_FALSE(updated.data.contains(kept)) << kept;
  }
  EXPECT_EQ(updated.data["updatedAt"], "2026-03-02T01:15:07.250Z");

  // Deleting is a merge of three fields. The rest of the block stays in the document, and readers
  // recognise the deletion by its status.
  EXPECT_EQ(timeBlockTombstone("u1", "b1", kNow).data, Json::parse(R"({"status": "deleted",
      "deletedAt": "2026-03-02T01:15:07.250Z", "updatedAt": "2026-03-02T01:15:07.250Z"})"));
  // A missing value is written as null here, which overwrites what was stored.
  EXPECT_EQ(timeBlockExternalSync("u1", "b1", QStringLiteral("ev1"), std::nullopt, kNow).data,
            Json::parse(R"({"externalEventId": "ev1", "syncHash": null, "updatedAt": "2026-03-02T01:15:07.250Z"})"));
  // Here, in contrast, a missing end is left out of the write, so a stored `endAtMs` would stay as
  // it is.
  EXPECT_EQ(timeBlockEpochMillis("u1", "b1", 5, std::nullopt).data, Json::parse(R"({"startAtMs": 5})"));
  EXPECT_EQ(timeBlockEpochMillis("u1", "b1", 5, 6).data, Json::parse(R"({"startAtMs": 5, "endAtMs": 6})"));
}

TEST(CloudDocumentLayout, SleepReviewSettingsAndDisplayNameWrites) {
  EXPECT_EQ(sleepHours("u1", QDate(2026, 3, 2), 7.5, kNow).data,
            Json::parse(R"({"date": "2026-03-02", "hours": 7.5, "updatedAt": "2026-03-02T01:15:07.250Z"})"));
  // As with the templates, the key derived from the date replaces whatever the caller put under
  // `cycleKey`.
  EXPECT_EQ(review("u1", QDate(2026, 3, 2), Json::parse(R"({"q1": "a", "cycleKey": "x"})"), kNow).data,
            Json::parse(R"({"q1": "a", "cycleKey": "2026-03-02", "updatedAt": "2026-03-02T01:15:07.250Z"})"));
  const CloudWrite s = userSettings("u1", Json::parse(R"({"visibleStartHour": 6})"));
  EXPECT_EQ(s.document.path(), "users/u1");
  // The settings are nested under one field of the user document, and this write carries no stamp.
  EXPECT_EQ(s.data, Json::parse(R"({"settings": {"visibleStartHour": 6}})"));
  EXPECT_EQ(displayName("u1", QStringLiteral("Kim"), kNow).data["displayName"], "Kim");
  // Absence is expressed by a delete marker, not by null, so the field disappears from the
  // document when the write is applied.
  EXPECT_TRUE(firestore::isDeleteField(displayName("u1", std::nullopt, kNow).data["displayName"]));
}

TEST(CloudDocumentLayout, SeedOfANewAccount) {
  // 08:30 local time: nine hours east of UTC that is still the previous day in UTC.
  const QDateTime now(QDate(2026, 3, 2), QTime(8, 30), Qt::LocalTime);
  // The cycle starts on the UTC date. 08:30 local falls on the previous UTC day once the offset
  // exceeds 8 h 30 min, which is 8 * 3600 + 1800 s: at +9 h it is 23:30 on 1 March. Computing the
  // expected day this way lets the test run in any zone.
  const QDate start = now.offsetFromUtc() > 8 * 3600 + 1800 ? QDate(2026, 3, 1) : QDate(2026, 3, 2);
  EXPECT_EQ(seedCycleStart(now), start);

  // The existing document supplies a `createdAt`, which the seed must carry over, and settings,
  // which it must not repeat in its own write.
  const std::vector<CloudWrite> writes = seed("u1", "a@b.c", Json::parse(R"({"createdAt": "2025-01-01T00:00:00.000Z",
      "settings": {"x": 1}})"),
                                              now);
  // One user document, one cycle, 13 weeks and one starter block. The checks below rely on that
  // order.
  ASSERT_EQ(writes.size(), 16u);
  // Merging throughout is what lets the seed be applied over documents that already hold data.
  for (const CloudWrite& w : writes) EXPECT_EQ(w.mode, WriteKind::Merge) << w.document.path().toStdString();
  const QString nowText = utcStamp(now);

  EXPECT_EQ(writes[0].document.path(), "users/u1");
  EXPECT_EQ(writes[0].data, Json({{"uid", "u1"},
                                  {"email", "a@b.c"},
                                  {"createdAt", "2025-01-01T00:00:00.000Z"},
                                  {"updatedAt", toStd(nowText)},
                                  {"seedVersion", 1},
                                  {"totalCyclesCreated", 0}}));
  EXPECT_EQ(writes[1].document.path(), "users/u1/cycles/cycle_1");
  EXPECT_EQ(writes[1].data["status"], "active");
  EXPECT_EQ(writes[1].data["title"], "Cycle 1");
  EXPECT_EQ(writes[1].data["startDate"], toStd(localMidnightText(start)));
  EXPECT_EQ(writes[1].data["endDate"], toStd(localMidnightText(start.addDays(90))));
  // Week n is at index 1 + n, after the user and the cycle, so the weeks take up indexes 2 to 14.
  for (int n = 1; n <= 13; ++n) {
    const Json& week = writes[1 + n].data;
    EXPECT_EQ(writes[1 + n].document.path(), QStringLiteral("users/u1/cycles/cycle_1/weeks/week_%1").arg(n));
    EXPECT_EQ(week["weekIndex"], n);
    EXPECT_EQ(week["type"], n == 13 ? "reset" : "execution");
    // Week 2, for example, runs from day 7 to day 13 after the start, both included.
    EXPECT_EQ(week["startDate"], toStd(localMidnightText(start.addDays((n - 1) * 7))));
    EXPECT_EQ(week["endDate"], toStd(localMidnightText(start.addDays((n - 1) * 7 + 6))));
    EXPECT_EQ(week["createdAt"], toStd(nowText));
  }
  // The arithmetic has to meet: (13 - 1) * 7 + 6 = 90, the same distance as from the cycle's start
  // to its end.
  EXPECT_EQ(writes[14].data["endDate"], writes[1].data["endDate"]);  // week 13 ends with the cycle

  const QString starterStart = localDateTimeText(QDateTime(start, QTime(9, 0), Qt::LocalTime));
  // The id is built from the block's start text, so seeding again with the same start addresses
  // the same document instead of adding a second starter block.
  EXPECT_EQ(writes[15].document.id(), QStringLiteral("starter_") + starterStart);
  EXPECT_EQ(writes[15].data["startAt"], toStd(starterStart));
  EXPECT_EQ(writes[15].data["endAt"], toStd(localDateTimeText(QDateTime(start, QTime(9, 30), Qt::LocalTime))));
  EXPECT_EQ(writes[15].data["priority"], 1);
  EXPECT_EQ(writes[15].data["title"], "Plan your first focus block");
  // The starter block has text times alone, so a query on `startAtMs` does not find it until the
  // milliseconds have been added.
  EXPECT_FALSE(writes[15].data.contains("startAtMs"));

  // With no existing document the creation time is the time of the seed.
  EXPECT_EQ(seed("u1", "", Json(), now)[0].data["createdAt"], toStd(nowText));
  // A creation time of the wrong type stops the seed with an error instead of being silently
  // replaced by the current time.
  EXPECT_THROW(seed("u1", "", Json::parse(R"({"createdAt": 5})"), now), MapTypeError);
}

TEST(CloudDocumentLayout, Readers) {
  // A missing document and a null version both count as version 0, which means not seeded.
  EXPECT_EQ(seedVersion(Json()), 0);
  EXPECT_EQ(seedVersion(Json::parse(R"({"seedVersion": null})")), 0);
  EXPECT_FALSE(isSeeded(Json::parse(R"({"seedVersion": 0})")));
  EXPECT_TRUE(isSeeded(Json::parse(R"({"seedVersion": 1})")));
  // A version of the wrong kind raises: neither the text "1" nor the fraction 1.5 is converted to
  // a number that would pass.
  EXPECT_THROW(seedVersion(Json::parse(R"({"seedVersion": "1"})")), MapTypeError);
  EXPECT_THROW(seedVersion(Json::parse(R"({"seedVersion": 1.5})")), MapTypeError);

  // Missing settings read as an empty object, so callers need no null check, but a value that is
  // not a map raises.
  EXPECT_EQ(userSettingsOf(Json()), Json::object());
  EXPECT_EQ(userSettingsOf(Json::parse(R"({"uid": "u"})")), Json::object());
  EXPECT_EQ(userSettingsOf(Json::parse(R"({"settings": {"a": 1}})")), Json::parse(R"({"a": 1})"));
  EXPECT_THROW(userSettingsOf(Json::parse(R"({"settings": [1]})")), MapTypeError);

  EXPECT_EQ(createdAtText(Json::parse(R"({"createdAt": "2025-01-01"})")), QStringLiteral("2025-01-01"));
  // The field may hold text or a stored timestamp. Text is returned unchanged, even a bare date,
  // and a timestamp is formatted as a UTC stamp with its microseconds.
  EXPECT_EQ(createdAtText(Json{{"createdAt", Timestamp{1772414107, 250113000}.toJson()}}),
            QStringLiteral("2026-03-02T01:15:07.250113Z"));
  // This reader answers nullopt for a number or an unrelated map, whereas the seed raises for the
  // same number.
  EXPECT_EQ(createdAtText(Json::parse(R"({"createdAt": 5})")), std::nullopt);
  EXPECT_EQ(createdAtText(Json::parse(R"({"createdAt": {"a": 1}})")), std::nullopt);
  EXPECT_EQ(createdAtText(Json()), std::nullopt);

  EXPECT_TRUE(isTombstone(Json::parse(R"({"status": "deleted"})")));
  EXPECT_FALSE(isTombstone(Json::parse(R"({"status": "planned"})")));
  EXPECT_FALSE(isTombstone(Json::object()));

  // Whole numbers and fractions both come back as a double, but numeric text is not parsed and
  // reads as no value.
  EXPECT_EQ(sleepHoursOf(Json::parse(R"({"hours": 7})")), 7.0);
  EXPECT_EQ(sleepHoursOf(Json::parse(R"({"hours": 6.5})")), 6.5);
  EXPECT_EQ(sleepHoursOf(Json::parse(R"({"hours": "7"})")), std::nullopt);

  // The stored text is passed on unchanged; the second argument is used only when the field is
  // absent, and a value of another type raises.
  EXPECT_EQ(remoteStamp(Json::parse(R"({"updatedAt": "2026-01-01T00:00:00.000Z"})"), kNow), "2026-01-01T00:00:00.000Z");
  EXPECT_EQ(remoteStamp(Json::object(), kNow), "2026-03-02T01:15:07.250Z");
  EXPECT_THROW(remoteStamp(Json::parse(R"({"updatedAt": 5})"), kNow), MapTypeError);

  EXPECT_TRUE(isDeletionPending(Json::parse(R"({"status": "pending"})")));
  EXPECT_FALSE(isDeletionPending(Json::parse(R"({"status": "cancelled"})")));
  // No request document at all means that no deletion is pending, the same answer as for a
  // cancelled request.
  EXPECT_FALSE(isDeletionPending(Json()));
}

}  // namespace
}  // namespace tarvo::cloudlayout
