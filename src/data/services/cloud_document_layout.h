#pragma once

// How one user's planner data lies in the cloud document store: paths, the text forms of stamps and dates,
// and the writes each operation makes (with the write mode each document gets), plus the readers of the
// fields that decide something. The cloud repository, the sync service, the migration, the cloud seed and
// the account screens all build and read documents through here.
//
//   users/<uid>                                  user document: profile, seeding marker, "settings"
//   users/<uid>/cycles/cycle_<n>                 one cycle
//   users/<uid>/cycles/cycle_1/weeks/week_<n>    the 13 week records of the first cycle (seed only)
//   users/<uid>/weeklyTemplates/<date key>       one weekly template (key of the week's Monday)
//   users/<uid>/timeBlocks/<block id>            one time block, live or tombstone
//   users/<uid>/sleep/<date key>                 sleep hours of one day
//   users/<uid>/reviews/<date key>               the review of the cycle starting that day
//   deletionRequests/<uid>                       account-deletion state (written by the backend only)
//
// Every write merges into its document (named fields replace their values, other fields stay, nested maps
// merge key by key, lists replace the stored list), except a time block created by the cloud repository,
// which is written whole.

#include "platform/firebase/firestore/firestore_types.h"
#include "platform/json.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace tarvo {
struct LocalCycle;
struct LocalTimeBlock;
struct LocalWeeklyTemplate;
struct LocalSleepData;
struct LocalReview;
}  // namespace tarvo

namespace tarvo::cloudlayout {

// Collection names.
inline const QString kUsers = QStringLiteral("users");
inline const QString kCycles = QStringLiteral("cycles");
inline const QString kWeeks = QStringLiteral("weeks");
inline const QString kWeeklyTemplates = QStringLiteral("weeklyTemplates");
inline const QString kTimeBlocks = QStringLiteral("timeBlocks");
inline const QString kSleep = QStringLiteral("sleep");
inline const QString kReviews = QStringLiteral("reviews");
inline const QString kDeletionRequests = QStringLiteral("deletionRequests");

// The five planner collections under the user document, in the order the download and the migration copy
// them: cycles, weeklyTemplates, timeBlocks, sleep, reviews.
const QStringList& plannerCollections();

// --- paths -----------------------------------------------------------------------------------------
firestore::DocumentReference userDocument(const QString& uid);
// One of the planner collections (or any collection name) under the user document.
firestore::CollectionReference userCollection(const QString& uid, const QString& collection);
// "cycle_" + index.
QString cycleId(int cycleIndex);
firestore::DocumentReference cycleDocument(const QString& uid, const QString& cycleId);
// "week_" + n, n = 1..13, under the first cycle.
firestore::DocumentReference seedWeekDocument(const QString& uid, int weekIndex);
firestore::DocumentReference weeklyTemplateDocument(const QString& uid, const QDate& weekStart);
firestore::DocumentReference timeBlockDocument(const QString& uid, const QString& blockId);
firestore::DocumentReference sleepDocument(const QString& uid, const QDate& day);
firestore::DocumentReference reviewDocument(const QString& uid, const QDate& cycleStart);
firestore::DocumentReference deletionRequestDocument(const QString& uid);

// --- text forms ------------------------------------------------------------------------------------
// UTC stamp: the instant in UTC as 2026-03-02T01:15:07.250Z, with three more digits of microseconds only
// when they are not zero (2026-03-02T01:15:07.250113Z). Every "createdAt", "updatedAt" and "deletedAt" the
// system writes, and the repositories' block "startAt"/"endAt", have this form; the sync rules compare them
// as text. A QDateTime has no microseconds, so its stamp always has three fraction digits.
QString utcStamp(const QDateTime& instant);
QString utcStamp(const firestore::Timestamp& instant);
// Local date-time text: the local wall time in the same form without the zone letter
// (2026-03-02T00:00:00.000). Cycle and week dates are local midnights in this form.
QString localDateTimeText(const QDateTime& instant);
// Local midnight of a calendar date, as local date-time text.
QString localMidnightText(const QDate& date);
// Date key: year (no leading zeros), "-", two-digit month, "-", two-digit day of the date as given.
QString dateKey(const QDate& date);
// Milliseconds since the epoch, rounded toward the past.
qint64 epochMillis(const QDateTime& instant);

// --- writes ----------------------------------------------------------------------------------------
// One write of the layout: the document, its write mode (Merge, or Set for a document written whole) and
// the fields.
struct CloudWrite {
  firestore::DocumentReference document;
  firestore::WriteKind mode = firestore::WriteKind::Merge;
  Json data;

  void addTo(firestore::WriteBatch& batch) const;
};

// Cycles. A cycle created on demand: "cycleId", "title" ("Cycle " + index), "cycleIndex", "startDate" (local
// midnight of start), "endDate" (local midnight 90 days later), "status" "planned", "createdAt" and
// "updatedAt" (now).
CloudWrite newCycle(const QString& uid, int cycleIndex, const QDate& start, const QDateTime& now);
CloudWrite cycleGoal(const QString& uid, const QString& cycleId, const QString& goal, const QDateTime& now);
CloudWrite cycleGoalTodos(const QString& uid, const QString& cycleId, const Json& items, const QDateTime& now);
CloudWrite cycleHabitItems(const QString& uid, const QString& cycleId, const Json& items, const QDateTime& now);

// Weekly templates: the given fields, then "weekKey" (the date key), "updatedAt" and "createdAt" (both now;
// every save rewrites "createdAt"), which win over given fields of the same names.
CloudWrite weeklyTemplateFields(const QString& uid, const QDate& weekStart, const Json& fields, const QDateTime& now);

// Time blocks. A block created by the cloud repository is written whole: "blockId", "title", "category",
// "priority" (clamped to 1..10), "startAt"/"endAt" (UTC stamps), "startAtMs"/"endAtMs", "status" "planned",
// "createdAt" and "updatedAt" (now).
CloudWrite newTimeBlock(const QString& uid, const QString& blockId, const QString& title, const QString& category,
                        int priority, const QDateTime& startAt, const QDateTime& endAt, const QDateTime& now);
// An edit: "title", "category", "priority" (clamped), "updatedAt", "startAt", "startAtMs", "endAt", "endAtMs";
// "status", "createdAt" and the calendar fields stay.
CloudWrite timeBlockUpdate(const QString& uid, const QString& blockId, const QString& title, const QString& category,
                           int priority, const QDateTime& startAt, const QDateTime& endAt, const QDateTime& now);
// The tombstone: "status" "deleted", "deletedAt" and "updatedAt" (one stamp).
CloudWrite timeBlockTombstone(const QString& uid, const QString& blockId, const QDateTime& now);
// The calendar link: "externalEventId", "syncHash" (null when none) and "updatedAt".
CloudWrite timeBlockExternalSync(const QString& uid, const QString& blockId,
                                 const std::optional<QString>& externalEventId, const std::optional<QString>& syncHash,
                                 const QDateTime& now);
// The start-up conversion: "startAtMs" and, when the end is known, "endAtMs".
CloudWrite timeBlockEpochMillis(const QString& uid, const QString& blockId, qint64 startAtMs,
                                std::optional<qint64> endAtMs);
int clampPriority(int priority);

// Sleep: "date" (the key), "hours", "updatedAt".
CloudWrite sleepHours(const QString& uid, const QDate& day, double hours, const QDateTime& now);
// Review: a copy of the data, then "cycleKey" (the key) and "updatedAt".
CloudWrite review(const QString& uid, const QDate& cycleStart, const Json& data, const QDateTime& now);
// User settings: {"settings": map} merged into the user document (no stamp); keys not given stay.
CloudWrite userSettings(const QString& uid, const Json& settings);
// Display name: "updatedAt" and "displayName", or the field-delete marker when there is none.
CloudWrite displayName(const QString& uid, const std::optional<QString>& name, const QDateTime& now);

// A local row as its whole cloud document, with the row's own stamps, for the sync service's pushes.
// Cycles, blocks and sleep are merges of every field the apply rule reads: a block never carries the
// calendar link fields (timeBlockExternalSync writes those), a deleted block is its tombstone ("deletedAt"
// = its "updatedAt"), lists stored as JSON text go as lists (an unreadable text as an empty list).
// Templates and reviews, kept whole, are whole writes of their stored map; nothing when that map does not
// read as one.
CloudWrite cycleFromRow(const QString& uid, const LocalCycle& row);
CloudWrite timeBlockFromRow(const QString& uid, const LocalTimeBlock& row);
CloudWrite sleepFromRow(const QString& uid, const LocalSleepData& row);
std::optional<CloudWrite> weeklyTemplateFromRow(const QString& uid, const LocalWeeklyTemplate& row);
std::optional<CloudWrite> reviewFromRow(const QString& uid, const LocalReview& row);
// The "updatedAt" text of a write, if it has one.
std::optional<QString> stampOf(const CloudWrite& write);

// The cloud seed of a new account, all merges, for one batch: the user document ("uid", "email", "createdAt"
// (the stored text when the existing document has one, else now), "updatedAt", "seedVersion" 1,
// "totalCyclesCreated" 0), the first cycle ("active"), its 13 week records and the starter block. The cycle
// starts at local midnight of the UTC calendar date of now. A store timestamp in the existing "createdAt" is
// left as it is (not written); anything else that is neither text nor missing throws MapTypeError.
std::vector<CloudWrite> seed(const QString& uid, const QString& email, const Json& existingUserDocument,
                             const QDateTime& now);
// The first cycle's start date for a seed made at `now`: the calendar date of now in UTC.
QDate seedCycleStart(const QDateTime& now);
// The starter block's id in both seeds, the cloud's and the local store's: "starter_" + the start as local
// date-time text. Blocks seeded locally before the two agreed keep their "starter_" + UTC stamp id.
QString starterBlockId(const QDateTime& start);

// --- readers ---------------------------------------------------------------------------------------
// Readers throw MapTypeError (data/models/map_fields.h) for a field of the wrong type, as the records do.

// "seedVersion" of the user document, 0 when the document or the field is missing.
int seedVersion(const Json& userDocument);
bool isSeeded(const Json& userDocument);
// "settings" of the user document; an empty map when the document or the field is missing.
Json userSettingsOf(const Json& userDocument);
// "createdAt" of the user document as text: a text as it is, a store timestamp as a UTC stamp; nothing for
// anything else or when absent.
std::optional<QString> createdAtText(const Json& userDocument);
// A time block document is a tombstone when its "status" is "deleted".
bool isTombstone(const Json& timeBlock);
// "hours" of a sleep document when it is a number; nothing otherwise (text included).
std::optional<double> sleepHoursOf(const Json& sleepDocument);
// "updatedAt" text of a document, or `now` as a UTC stamp when it has none.
QString remoteStamp(const Json& document, const QDateTime& now);
// A deletion is pending when the request document's "status" is "pending".
bool isDeletionPending(const Json& deletionRequest);

}  // namespace tarvo::cloudlayout
