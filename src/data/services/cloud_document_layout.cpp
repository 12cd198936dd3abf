/*
 * Defines where planner data lives in the cloud and which fields each document holds. Path
 * functions build document references, and builders pair a reference with JSON fields and a write
 * kind as a CloudWrite, which addTo puts into a batch. One group of builders makes writes from
 * values and a given time, another from local rows with the stamps those rows carry, and seed
 * assembles a new account's first documents. The readers near the end interpret documents that
 * come back. Nothing here talks to the network or reads the system clock.
 */
#include "data/services/cloud_document_layout.h"

#include "data/local/tables/local_tables.h"
#include "data/models/app_user_profile.h"
#include "data/models/cycle_document.h"
#include "data/models/map_fields.h"
#include "data/models/time_block_document.h"
#include "data/utils/iso8601.h"
#include "data/utils/planner_date_utils.h"

#include <algorithm>

namespace tarvo::cloudlayout {

using firestore::CollectionReference;
using firestore::DocumentReference;
using firestore::WriteKind;

namespace {

// AppUserProfile::toMap takes a clock, not an instant; this one hands it the seed's own time, so
// that the user document agrees with the rest of the batch.
class FixedClock final : public Clock {
 public:
  explicit FixedClock(QDateTime now) : now_(std::move(now)) {}
  QDateTime now() const override { return now_; }

 private:
  QDateTime now_;
};

CloudWrite merge(DocumentReference document, Json data) {
  return CloudWrite{std::move(document), WriteKind::Merge, std::move(data)};
}

// Shared by newTimeBlock and timeBlockUpdate, so both write the same shape. Each instant is stored
// twice, as UTC text and as epoch milliseconds, and both forms must come from the same value to
// stay in step.
Json timeBlockFields(const QString& title, const QString& category, int priority, const QDateTime& startAt,
                     const QDateTime& endAt) {
  Json m = Json::object();
  m["title"] = toStd(title);
  m["category"] = toStd(category);
  m["priority"] = clampPriority(priority);
  m["startAt"] = toStd(utcStamp(startAt));
  m["endAt"] = toStd(utcStamp(endAt));
  m["startAtMs"] = epochMillis(startAt);
  m["endAtMs"] = epochMillis(endAt);
  return m;
}

}  // namespace

// These are the collections directly under the user document. The week records are not listed, as
// they lie one level deeper, under a cycle.
const QStringList& plannerCollections() {
  static const QStringList names{kCycles, kWeeklyTemplates, kTimeBlocks, kSleep, kReviews};
  return names;
}

DocumentReference userDocument(const QString& uid) { return CollectionReference(kUsers).document(uid); }

CollectionReference userCollection(const QString& uid, const QString& collection) {
  return userDocument(uid).collection(collection);
}

QString cycleId(int cycleIndex) { return QStringLiteral("cycle_") + QString::number(cycleIndex); }

DocumentReference cycleDocument(const QString& uid, const QString& id) {
  return userCollection(uid, kCycles).document(id);
}

// Week records hang under the first cycle whatever the week, so week 13 is "week_13" beneath
// "cycle_1".
DocumentReference seedWeekDocument(const QString& uid, int weekIndex) {
  return cycleDocument(uid, cycleId(1))
      .collection(kWeeks)
      .document(QStringLiteral("week_") + QString::number(weekIndex));
}

DocumentReference weeklyTemplateDocument(const QString& uid, const QDate& weekStart) {
  return userCollection(uid, kWeeklyTemplates).document(dateKey(weekStart));
}

DocumentReference timeBlockDocument(const QString& uid, const QString& blockId) {
  return userCollection(uid, kTimeBlocks).document(blockId);
}

DocumentReference sleepDocument(const QString& uid, const QDate& day) {
  return userCollection(uid, kSleep).document(dateKey(day));
}

DocumentReference reviewDocument(const QString& uid, const QDate& cycleStart) {
  return userCollection(uid, kReviews).document(dateKey(cycleStart));
}

// Lies in a top-level collection keyed by uid, not beneath the user document.
DocumentReference deletionRequestDocument(const QString& uid) {
  return CollectionReference(kDeletionRequests).document(uid);
}

QString utcStamp(const QDateTime& instant) { return toIsoUtc(instant); }

QString utcStamp(const firestore::Timestamp& instant) {
  QString text = toIsoUtc(instant.toDateTime());
  // QDateTime keeps only milliseconds, so the microseconds below them are added by hand before the
  // text's last character. With nanos 123456789, 123456 % 1000 leaves 456; with nanos 1007000 the
  // rest is 7, padded to "007" so that it keeps its place value. Nanoseconds below a microsecond
  // are dropped.
  const int micros = (instant.nanos / 1000) % 1000;
  if (micros != 0) text.insert(text.size() - 1, QString::number(micros).rightJustified(3, QLatin1Char('0')));
  return text;
}

QString localDateTimeText(const QDateTime& instant) { return toIsoLocal(instant); }

// startOfDay gives the first moment that exists on that day, which is later than 00:00 where a
// clock change skips midnight.
QString localMidnightText(const QDate& date) { return toIsoLocal(date.startOfDay()); }

// Templates, sleep and reviews are all keyed through this function, and the synced repository uses
// it to find its local rows. A changed format would therefore move document ids and row lookups
// together, away from what is already stored.
QString dateKey(const QDate& date) { return weekKey(date); }

qint64 epochMillis(const QDateTime& instant) { return instant.toMSecsSinceEpoch(); }

// Merge touches only the named fields, Set replaces the document, and Create fails if the document
// exists. A write kind without a case here would add nothing to the batch.
void CloudWrite::addTo(firestore::WriteBatch& batch) const {
  switch (mode) {
    case WriteKind::Merge: batch.merge(document, data); break;
    case WriteKind::Set: batch.set(document, data); break;
    case WriteKind::Create: batch.create(document, data); break;
  }
}

// The end is the last day itself, not the day after: 90 days past the start makes 91 days counting
// both ends, or 13 weeks of 7. As a merge, this keeps fields it does not name, such as "goal", but
// overwrites the title, status and creation time of a cycle already there.
CloudWrite newCycle(const QString& uid, int cycleIndex, const QDate& start, const QDateTime& now) {
  const QString id = cycleId(cycleIndex);
  const QString stamp = utcStamp(now);
  Json m = Json::object();
  m["cycleId"] = toStd(id);
  m["title"] = toStd(QStringLiteral("Cycle ") + QString::number(cycleIndex));
  m["cycleIndex"] = cycleIndex;
  m["startDate"] = toStd(localMidnightText(start));
  m["endDate"] = toStd(localMidnightText(start.addDays(90)));
  m["status"] = "planned";
  m["createdAt"] = toStd(stamp);
  m["updatedAt"] = toStd(stamp);
  return merge(cycleDocument(uid, id), std::move(m));
}

// Names just the goal and the stamp, so the to-dos, habits and dates of the cycle stay as they
// are; the two functions below work the same way.
CloudWrite cycleGoal(const QString& uid, const QString& id, const QString& goal, const QDateTime& now) {
  return merge(cycleDocument(uid, id), Json{{"goal", toStd(goal)}, {"updatedAt", toStd(utcStamp(now))}});
}

CloudWrite cycleGoalTodos(const QString& uid, const QString& id, const Json& items, const QDateTime& now) {
  return merge(cycleDocument(uid, id), Json{{"goalTodos", items}, {"updatedAt", toStd(utcStamp(now))}});
}

CloudWrite cycleHabitItems(const QString& uid, const QString& id, const Json& items, const QDateTime& now) {
  return merge(cycleDocument(uid, id), Json{{"habitItems", items}, {"updatedAt", toStd(utcStamp(now))}});
}

CloudWrite weeklyTemplateFields(const QString& uid, const QDate& weekStart, const Json& fields, const QDateTime& now) {
  Json m = Json::object();
  if (fields.is_object()) {
    for (auto it = fields.begin(); it != fields.end(); ++it) m[it.key()] = it.value();
  }
  const std::string stamp = toStd(utcStamp(now));
  // These three keys belong to the layout: whatever the caller passed under them is removed and
  // set anew. If `fields` is not a map, they are all that is written.
  m.erase("weekKey");
  m.erase("updatedAt");
  m.erase("createdAt");
  m["weekKey"] = toStd(dateKey(weekStart));
  m["updatedAt"] = stamp;
  m["createdAt"] = stamp;
  return merge(weeklyTemplateDocument(uid, weekStart), std::move(m));
}

// The range is 1 to 10, ends included: 0 becomes 1 and 14 becomes 10.
int clampPriority(int priority) { return std::clamp(priority, 1, 10); }

CloudWrite newTimeBlock(const QString& uid, const QString& blockId, const QString& title, const QString& category,
                        int priority, const QDateTime& startAt, const QDateTime& endAt, const QDateTime& now) {
  const std::string stamp = toStd(utcStamp(now));
  Json m = Json::object();
  m["blockId"] = toStd(blockId);
  const Json fields = timeBlockFields(title, category, priority, startAt, endAt);
  for (auto it = fields.begin(); it != fields.end(); ++it) m[it.key()] = it.value();
  m["status"] = "planned";
  m["createdAt"] = stamp;
  m["updatedAt"] = stamp;
  // Set, not merge: a new block starts clean, and no field of an earlier document with the same id
  // survives.
  return CloudWrite{timeBlockDocument(uid, blockId), WriteKind::Set, std::move(m)};
}

// A merge, so the block's status, creation time and calendar link, which are not named here, stay
// as stored.
CloudWrite timeBlockUpdate(const QString& uid, const QString& blockId, const QString& title, const QString& category,
                           int priority, const QDateTime& startAt, const QDateTime& endAt, const QDateTime& now) {
  Json m = timeBlockFields(title, category, priority, startAt, endAt);
  m["updatedAt"] = toStd(utcStamp(now));
  return merge(timeBlockDocument(uid, blockId), std::move(m));
}

// The document is marked, not removed, and keeps its other fields; isTombstone recognises it by
// the status. Both times come from one stamp and so are equal.
CloudWrite timeBlockTombstone(const QString& uid, const QString& blockId, const QDateTime& now) {
  const std::string stamp = toStd(utcStamp(now));
  return merge(timeBlockDocument(uid, blockId),
               Json{{"status", "deleted"}, {"deletedAt", stamp}, {"updatedAt", stamp}});
}

CloudWrite timeBlockExternalSync(const QString& uid, const QString& blockId,
                                 const std::optional<QString>& externalEventId, const std::optional<QString>& syncHash,
                                 const QDateTime& now) {
  Json m = Json::object();
  // An absent value is written as null, which overwrites the stored one. Leaving the key out of
  // the merge would keep the old link.
  m["externalEventId"] = externalEventId ? Json(toStd(*externalEventId)) : Json();
  m["syncHash"] = syncHash ? Json(toStd(*syncHash)) : Json();
  m["updatedAt"] = toStd(utcStamp(now));
  return merge(timeBlockDocument(uid, blockId), std::move(m));
}

// Without an end, the stored "endAtMs" is left alone. "updatedAt" is not written either, so the
// block keeps its stamp.
CloudWrite timeBlockEpochMillis(const QString& uid, const QString& blockId, qint64 startAtMs,
                                std::optional<qint64> endAtMs) {
  Json m = Json::object();
  m["startAtMs"] = startAtMs;
  if (endAtMs) m["endAtMs"] = *endAtMs;
  return merge(timeBlockDocument(uid, blockId), std::move(m));
}

CloudWrite sleepHours(const QString& uid, const QDate& day, double hours, const QDateTime& now) {
  return merge(sleepDocument(uid, day),
               Json{{"date", toStd(dateKey(day))}, {"hours", hours}, {"updatedAt", toStd(utcStamp(now))}});
}

CloudWrite review(const QString& uid, const QDate& cycleStart, const Json& data, const QDateTime& now) {
  Json m = data.is_object() ? data : Json::object();
  // Set after the caller's data is copied, so that these values win over any the data holds under
  // the same keys.
  m["cycleKey"] = toStd(dateKey(cycleStart));
  m["updatedAt"] = toStd(utcStamp(now));
  return merge(reviewDocument(uid, cycleStart), std::move(m));
}

CloudWrite userSettings(const QString& uid, const Json& settings) {
  return merge(userDocument(uid), Json{{"settings", settings.is_object() ? settings : Json::object()}});
}

CloudWrite displayName(const QString& uid, const std::optional<QString>& name, const QDateTime& now) {
  Json m = Json::object();
  m["updatedAt"] = toStd(utcStamp(now));
  // Without a name the field is removed from the document by the delete marker, not set to null.
  // The marker is needed because a merge would otherwise keep the old name.
  m["displayName"] = name ? Json(toStd(*name)) : firestore::deleteField();
  return merge(userDocument(uid), std::move(m));
}

namespace {

// Unreadable text or a value that is no list becomes an empty list, so a cycle with one damaged
// column can still be written with its other fields.
Json listFromText(const QString& text) {
  Json v = Json::parse(text.toStdString(), nullptr, false);
  return v.is_array() ? v : Json::array();
}

// Gives nothing, not an empty map, for unusable text. The callers replace whole documents, so an
// empty map would wipe the cloud's copy.
std::optional<Json> mapFromText(const QString& text) {
  Json v = Json::parse(text.toStdString(), nullptr, false);
  if (!v.is_object()) return std::nullopt;
  return v;
}

}  // namespace

// Dates and stamps go out as the row holds them, with no clock involved, so pushing the same row
// again yields the same document.
CloudWrite cycleFromRow(const QString& uid, const LocalCycle& row) {
  Json m = Json::object();
  m["cycleId"] = toStd(row.id);
  m["title"] = toStd(row.title);
  m["cycleIndex"] = row.cycleIndex;
  m["startDate"] = toStd(row.startDate);
  m["endDate"] = toStd(row.endDate);
  m["status"] = toStd(row.status);
  m["goal"] = toStd(row.goal);
  m["goalTodos"] = listFromText(row.goalTodos);
  m["habitItems"] = listFromText(row.habitItems);
  m["createdAt"] = toStd(row.createdAt);
  m["updatedAt"] = toStd(row.updatedAt);
  return merge(cycleDocument(uid, row.id), std::move(m));
}

// The priority is sent as stored, without clamping. The calendar link fields are left out on
// purpose: the merge then keeps the cloud's, and the synced repository adds them when the link
// itself changed.
CloudWrite timeBlockFromRow(const QString& uid, const LocalTimeBlock& row) {
  Json m = Json::object();
  m["blockId"] = toStd(row.id);
  m["title"] = toStd(row.title);
  m["category"] = toStd(row.category);
  m["priority"] = row.priority;
  m["startAt"] = toStd(row.startAt);
  m["endAt"] = toStd(row.endAt);
  m["startAtMs"] = row.startAtMs;
  m["endAtMs"] = row.endAtMs;
  m["status"] = toStd(row.status);
  m["createdAt"] = toStd(row.createdAt);
  m["updatedAt"] = toStd(row.updatedAt);
  // A deleted row's last change serves as its deletion time, which matches timeBlockTombstone,
  // where both fields share one stamp.
  if (row.status == QStringLiteral("deleted")) m["deletedAt"] = toStd(row.updatedAt);
  return merge(timeBlockDocument(uid, row.id), std::move(m));
}

CloudWrite sleepFromRow(const QString& uid, const LocalSleepData& row) {
  return merge(userCollection(uid, kSleep).document(row.id),
               Json{{"date", toStd(row.date)}, {"hours", row.hours}, {"updatedAt", toStd(row.updatedAt)}});
}

// A Set, because the row's text already holds the complete map; a row whose text is no map yields
// no write at all.
std::optional<CloudWrite> weeklyTemplateFromRow(const QString& uid, const LocalWeeklyTemplate& row) {
  std::optional<Json> data = mapFromText(row.data);
  if (!data) return std::nullopt;
  return CloudWrite{userCollection(uid, kWeeklyTemplates).document(row.id), WriteKind::Set, std::move(*data)};
}

std::optional<CloudWrite> reviewFromRow(const QString& uid, const LocalReview& row) {
  std::optional<Json> data = mapFromText(row.data);
  if (!data) return std::nullopt;
  return CloudWrite{userCollection(uid, kReviews).document(row.id), WriteKind::Set, std::move(*data)};
}

// Only a text counts as a stamp; a missing field or a store timestamp gives nothing.
std::optional<QString> stampOf(const CloudWrite& write) {
  if (!write.data.is_object()) return std::nullopt;
  auto it = write.data.find("updatedAt");
  if (it == write.data.end() || !it->is_string()) return std::nullopt;
  return QString::fromStdString(it->get<std::string>());
}

// The day is taken in UTC. At 08:00 in a zone nine hours ahead it is 23:00 of the previous day in
// UTC, so the cycle starts on that earlier date.
QDate seedCycleStart(const QDateTime& now) { return now.toUTC().date(); }

// The id follows from the start time, so seeding again with the same start merges into the same
// block and adds no second one.
QString starterBlockId(const QDateTime& start) { return QStringLiteral("starter_") + localDateTimeText(start); }

// Builds 16 writes: the user document, one cycle, 13 weeks and one block. All are merges, so
// fields they do not name survive in documents that exist already. The caller must put them in one
// batch, because the user document carries the marker that stops later seeding.
std::vector<CloudWrite> seed(const QString& uid, const QString& email, const Json& existingUserDocument,
                             const QDateTime& now) {
  const QDateTime nowUtc = now.toUTC();
  const FixedClock clock(nowUtc);
  std::vector<CloudWrite> writes;

  AppUserProfile profile;
  profile.uid = uid;
  profile.email = email;
  // A store timestamp (written by another client of the account) is left as it is.
  const bool storedTimestamp = existingUserDocument.is_object() && existingUserDocument.contains("createdAt") &&
                               firestore::isTimestamp(existingUserDocument["createdAt"]);
  if (!storedTimestamp) profile.createdAt = mapfield::text(existingUserDocument, "createdAt");
  Json userFields = profile.toMap(clock);
  // Whatever creation time toMap supplied is taken out again, so the merge leaves the stored
  // timestamp untouched.
  if (storedTimestamp) userFields.erase("createdAt");
  writes.push_back(merge(userDocument(uid), std::move(userFields)));

  const QDate start = seedCycleStart(now);
  CycleDocument cycle;
  cycle.cycleId = cycleId(1);
  cycle.title = QStringLiteral("Cycle 1");
  cycle.cycleIndex = 1;
  cycle.startDate = start.startOfDay();
  cycle.endDate = start.addDays(90).startOfDay();
  // The seeded cycle is in use from the start, whereas newCycle writes "planned".
  cycle.status = QStringLiteral("active");
  cycle.createdAt = nowUtc;
  cycle.updatedAt = nowUtc;
  writes.push_back(merge(cycleDocument(uid, cycle.cycleId), cycle.toMap()));

  const std::string stamp = toStd(utcStamp(nowUtc));
  for (int n = 1; n <= 13; ++n) {
    // Weeks follow one another without a gap: week 1 covers days 0 to 6 after the start, and week
    // 13 covers days 84 to 90. Its last day is therefore the cycle's end date, 90 days after the
    // start; changing one length means changing the other.
    const QDate weekStart = start.addDays((n - 1) * 7);
    Json week = Json::object();
    week["weekId"] = toStd(QStringLiteral("week_") + QString::number(n));
    week["weekIndex"] = n;
    week["type"] = n == 13 ? "reset" : "execution";
    week["startDate"] = toStd(localMidnightText(weekStart));
    week["endDate"] = toStd(localMidnightText(weekStart.addDays(6)));
    week["status"] = "planned";
    week["createdAt"] = stamp;
    week["updatedAt"] = stamp;
    writes.push_back(merge(seedWeekDocument(uid, n), std::move(week)));
  }

  TimeBlockDocument starter;
  // Nine o'clock is local time on the cycle's first day, and 30 * 60 seconds later makes the end
  // 09:30.
  starter.startAt = localDateTime(start, QTime(9, 0));
  starter.endAt = starter.startAt.addSecs(30 * 60);
  starter.blockId = starterBlockId(starter.startAt);
  starter.title = QStringLiteral("Plan your first focus block");
  starter.category = QStringLiteral("impact_direct");
  starter.priority = 1;
  starter.status = QStringLiteral("planned");
  starter.createdAt = nowUtc;
  starter.updatedAt = nowUtc;
  writes.push_back(merge(timeBlockDocument(uid, starter.blockId), starter.toMap()));
  return writes;
}

// A document without the field counts as version 0, which isSeeded takes as not yet seeded; 1 or
// more counts as done.
int seedVersion(const Json& userDocument) { return mapfield::integer(userDocument, "seedVersion").value_or(0); }

bool isSeeded(const Json& userDocument) { return seedVersion(userDocument) >= 1; }

Json userSettingsOf(const Json& userDocument) {
  if (!userDocument.is_object()) return Json::object();
  auto it = userDocument.find("settings");
  if (it == userDocument.end() || it->is_null()) return Json::object();
  // A missing or null value means no settings yet, but any other kind is an error, so damaged data
  // is not mistaken for empty settings.
  if (!it->is_object()) throw MapTypeError(QStringLiteral("settings"), QStringLiteral("a map"), *it);
  return *it;
}

// Text comes back as stored and a store timestamp as UTC text down to microseconds. Other kinds
// give nothing instead of an error.
std::optional<QString> createdAtText(const Json& userDocument) {
  if (!userDocument.is_object()) return std::nullopt;
  auto it = userDocument.find("createdAt");
  if (it == userDocument.end()) return std::nullopt;
  if (it->is_string()) return QString::fromStdString(it->get<std::string>());
  if (auto ts = firestore::Timestamp::fromJson(*it)) return utcStamp(*ts);
  return std::nullopt;
}

bool isTombstone(const Json& timeBlock) { return mapfield::text(timeBlock, "status") == QStringLiteral("deleted"); }

std::optional<double> sleepHoursOf(const Json& sleepDocument) {
  if (!sleepDocument.is_object()) return std::nullopt;
  auto it = sleepDocument.find("hours");
  // Whole and fractional numbers both count, but a number stored as text, such as "7.5", gives
  // nothing.
  if (it == sleepDocument.end() || !it->is_number()) return std::nullopt;
  return it->get<double>();
}

// A document without a stamp is treated as changed at `now`, so the caller always has a time to
// compare.
QString remoteStamp(const Json& document, const QDateTime& now) {
  return mapfield::text(document, "updatedAt").value_or(utcStamp(now));
}

// Only the exact status "pending" counts; a request without a status is not pending.
bool isDeletionPending(const Json& deletionRequest) {
  return mapfield::text(deletionRequest, "status") == QStringLiteral("pending");
}

}  // namespace tarvo::cloudlayout
