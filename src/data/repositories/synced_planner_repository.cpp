/*
 * Follows local planner writes with a push to the cloud: the local repository writes, the changed
 * row is read back, and the document built from that row goes to the sync service. Where the row's
 * key is known beforehand, the read is issued before anything is awaited, so no other write slips
 * in between. A new block's id comes from its insert, so its read has to wait, and user settings
 * are pushed from the given map without a read. Values needed after a wait are copied out of the
 * object first.
 */
#include "data/repositories/synced_planner_repository.h"

#include "data/local/connection/app_database.h"
#include "data/repositories/local_planner_repository.h"
#include "data/services/cloud_document_layout.h"
#include "data/services/sync_apply.h"
#include "data/services/sync_service.h"
#include "data/utils/planner_date_utils.h"

namespace tarvo {

namespace {

using WriteMode = SyncService::WriteMode;

// Awaits a local write, then the read of its row that was issued right behind it (statements run in the
// order issued, so the read sees exactly what the write left). A failed read is no failure of the write:
// nothing is pushed then.
template <typename Row>
QCoro::Task<std::optional<Row>> rowAfter(QCoro::Task<> write, QCoro::Task<std::optional<Row>> read) {
  // A failed write throws here, outside the try, so the error reaches the caller and there is no
  // row to push.
  co_await write;
  std::optional<Row> row;
  try {
    row = co_await read;
  } catch (const std::exception&) {
  }
  co_return row;
}

}  // namespace

// The base and local_ share one repository. Bases are initialised before members, so the base gets
// its copy of the pointer before the parameter is moved into local_.
SyncedPlannerRepository::SyncedPlannerRepository(std::shared_ptr<LocalPlannerRepository> local,
                                                 std::shared_ptr<SyncService> syncService, QString uid)
    : ForwardingPlannerRepository(local),
      local_(std::move(local)),
      syncService_(std::move(syncService)),
      uid_(std::move(uid)) {}

// `write` is already under way when it arrives, since a QCoro task starts when its function is
// called, so the read issued here lands behind it. The service and uid are copied first because
// the code after the wait must not touch this object, which may be gone by then.
QCoro::Task<> SyncedPlannerRepository::pushCycleAfter(QCoro::Task<> write, QString cycleId) {
  std::shared_ptr<SyncService> service = syncService_;
  const QString uid = uid_;
  QCoro::Task<std::optional<LocalCycle>> read = local_->database().selectByKey<LocalCycle>(cycleId);
  QCoro::Task<std::optional<LocalCycle>> done = rowAfter(std::move(write), std::move(read));
  const std::optional<LocalCycle> row = co_await done;
  // The whole row goes, not just the changed field, so one push can stand for several quick saves.
  if (row) service->pushToFirestore(uid, cloudlayout::kCycles, row->id, cloudlayout::cycleFromRow(uid, *row).data);
}

// Works like pushCycleAfter, but finds the row by the week's date key, and there may be no
// document to send: stored text that is not a JSON map gives none, and the push is skipped.
QCoro::Task<> SyncedPlannerRepository::pushTemplateAfter(QCoro::Task<> write, QDate weekStart) {
  std::shared_ptr<SyncService> service = syncService_;
  const QString uid = uid_;
  QCoro::Task<std::optional<LocalWeeklyTemplate>> read =
      local_->database().selectByKey<LocalWeeklyTemplate>(cloudlayout::dateKey(weekStart));
  QCoro::Task<std::optional<LocalWeeklyTemplate>> done = rowAfter(std::move(write), std::move(read));
  const std::optional<LocalWeeklyTemplate> row = co_await done;
  if (!row) co_return;
  if (const auto document = cloudlayout::weeklyTemplateFromRow(uid, *row)) {
    // Replace makes the cloud document equal to the stored map, so a key dropped locally
    // disappears there too; a merge would leave it behind.
    service->pushToFirestore(uid, cloudlayout::kWeeklyTemplates, row->id, document->data, WriteMode::Replace);
  }
}

QCoro::Task<> SyncedPlannerRepository::pushBlockAfter(QCoro::Task<> write, QString blockId, bool withCalendarLink) {
  std::shared_ptr<SyncService> service = syncService_;
  const QString uid = uid_;
  QCoro::Task<std::optional<LocalTimeBlock>> read = local_->database().selectByKey<LocalTimeBlock>(blockId);
  QCoro::Task<std::optional<LocalTimeBlock>> done = rowAfter(std::move(write), std::move(read));
  const std::optional<LocalTimeBlock> row = co_await done;
  if (!row) co_return;
  Json fields = cloudlayout::timeBlockFromRow(uid, *row).data;
  // A merge leaves alone the fields it does not name, so an ordinary edit keeps the cloud's
  // calendar link. When the link itself was written, an absent value goes as an explicit null;
  // leaving the key out would keep the old value in the cloud.
  if (withCalendarLink) {
    fields["externalEventId"] = row->externalEventId ? Json(toStd(*row->externalEventId)) : Json();
    fields["syncHash"] = row->syncHash ? Json(toStd(*row->syncHash)) : Json();
  }
  service->pushToFirestore(uid, cloudlayout::kTimeBlocks, row->id, std::move(fields));
}

// ---- cycles ----------------------------------------------------------------------------------------

QCoro::Task<> SyncedPlannerRepository::ensureCycleExists(int cycleIndex, QDate startDate) {
  std::shared_ptr<SyncService> service = syncService_;
  const QString uid = uid_;
  // The local call returns no id, so the row's key is built from the index: index 3 gives
  // "cycle_3".
  const QString id = cloudlayout::cycleId(cycleIndex);
  QCoro::Task<> write = local_->ensureCycleExists(cycleIndex, startDate);
  QCoro::Task<std::optional<LocalCycle>> read = local_->database().selectByKey<LocalCycle>(id);
  QCoro::Task<std::optional<LocalCycle>> done = rowAfter(std::move(write), std::move(read));
  const std::optional<LocalCycle> row = co_await done;
  // Only a default row goes, and only where the cloud has no such cycle yet.
  if (row && syncapply::isUnchangedDefaultCycle(*row)) service->pushNewCycle(uid, *row);
}

// Not a coroutine itself: it issues the local write and returns the task that waits for it and
// pushes. cycleId is moved only in the second statement, because both the write and the push need
// it.
QCoro::Task<> SyncedPlannerRepository::saveCycleGoal(QString cycleId, QString goal) {
  QCoro::Task<> write = local_->saveCycleGoal(cycleId, std::move(goal));
  return pushCycleAfter(std::move(write), std::move(cycleId));
}

QCoro::Task<> SyncedPlannerRepository::saveCycleGoalTodos(QString cycleId, Json goalTodos) {
  QCoro::Task<> write = local_->saveCycleGoalTodos(cycleId, std::move(goalTodos));
  return pushCycleAfter(std::move(write), std::move(cycleId));
}

QCoro::Task<> SyncedPlannerRepository::saveCycleHabitItems(QString cycleId, Json items) {
  QCoro::Task<> write = local_->saveCycleHabitItems(cycleId, std::move(items));
  return pushCycleAfter(std::move(write), std::move(cycleId));
}

// ---- weekly templates ------------------------------------------------------------------------------

QCoro::Task<> SyncedPlannerRepository::saveWeeklyTemplateField(QDate weekStart, QString key, QString value) {
  QCoro::Task<> write = local_->saveWeeklyTemplateField(weekStart, std::move(key), std::move(value));
  return pushTemplateAfter(std::move(write), weekStart);
}

// What gets pushed is the stored map read back after the write, not the fields given here. The
// push replaces the whole document, so sending these alone would drop the others.
QCoro::Task<> SyncedPlannerRepository::saveWeeklyTemplateFields(QDate weekStart, Json fields) {
  QCoro::Task<> write = local_->saveWeeklyTemplateFields(weekStart, std::move(fields));
  return pushTemplateAfter(std::move(write), weekStart);
}

QCoro::Task<> SyncedPlannerRepository::saveWeeklyTemplateSection(QDate weekStart, QString key, Json items) {
  QCoro::Task<> write = local_->saveWeeklyTemplateSection(weekStart, std::move(key), std::move(items));
  return pushTemplateAfter(std::move(write), weekStart);
}

// ---- time blocks -----------------------------------------------------------------------------------

QCoro::Task<> SyncedPlannerRepository::createTimeBlock(QString title, QString category, QDateTime startAt,
                                                       QDateTime endAt, int priority) {
  // Only the returned id is dropped here; an error of the insert still reaches the caller through
  // the wait.
  QCoro::Task<QString> insert =
      insertTimeBlock(std::move(title), std::move(category), std::move(startAt), std::move(endAt), priority);
  co_await insert;
}

// Unlike in updateTimeBlock, the read cannot be queued right behind the write, because the id is
// known only once the insert has finished. The local repository is therefore used again after a
// wait, which is why it is copied along with the service and uid.
QCoro::Task<QString> SyncedPlannerRepository::insertTimeBlock(QString title, QString category, QDateTime startAt,
                                                              QDateTime endAt, int priority,
                                                              std::optional<QString> chosenId) {
  std::shared_ptr<SyncService> service = syncService_;
  std::shared_ptr<LocalPlannerRepository> local = local_;
  const QString uid = uid_;
  QCoro::Task<QString> insert = local->insertTimeBlock(std::move(title), std::move(category), std::move(startAt),
                                                       std::move(endAt), priority, std::move(chosenId));
  const QString id = co_await insert;
  std::optional<LocalTimeBlock> row;
  // The block exists by now, so a failed read costs only the push; the caller still gets the id.
  try {
    QCoro::Task<std::optional<LocalTimeBlock>> read = local->database().selectByKey<LocalTimeBlock>(id);
    row = co_await read;
  } catch (const std::exception&) {
  }
  if (row) service->pushToFirestore(uid, cloudlayout::kTimeBlocks, id, cloudlayout::timeBlockFromRow(uid, *row).data);
  co_return id;
}

QCoro::Task<> SyncedPlannerRepository::updateTimeBlock(QString blockId, QString title, QString category,
                                                       QDateTime startAt, QDateTime endAt, int priority) {
  QCoro::Task<> write = local_->updateTimeBlock(blockId, std::move(title), std::move(category), std::move(startAt),
                                                std::move(endAt), priority);
  return pushBlockAfter(std::move(write), std::move(blockId), false);
}

QCoro::Task<> SyncedPlannerRepository::updateTimeBlockExternalSync(QString blockId,
                                                                   std::optional<QString> externalEventId,
                                                                   std::optional<QString> syncHash) {
  QCoro::Task<> write = local_->updateTimeBlockExternalSync(blockId, std::move(externalEventId), std::move(syncHash));
  return pushBlockAfter(std::move(write), std::move(blockId), true);
}

// Three statements are issued before the first wait, and their order matters: the row as it was,
// the deletion, then the row as the deletion left it. Issued after the deletion, the first read
// could no longer tell whether the block had been there before.
QCoro::Task<> SyncedPlannerRepository::deleteTimeBlock(QString blockId) {
  std::shared_ptr<SyncService> service = syncService_;
  std::shared_ptr<LocalPlannerRepository> local = local_;
  const QString uid = uid_;
  AppDatabase& db = local->database();
  QCoro::Task<std::optional<LocalTimeBlock>> before = db.selectByKey<LocalTimeBlock>(blockId);
  QCoro::Task<> write = local->deleteTimeBlock(blockId);
  QCoro::Task<std::optional<LocalTimeBlock>> after = db.selectByKey<LocalTimeBlock>(blockId);
  const std::optional<LocalTimeBlock> existed = co_await before;
  QCoro::Task<std::optional<LocalTimeBlock>> done = rowAfter(std::move(write), std::move(after));
  const std::optional<LocalTimeBlock> row = co_await done;
  // Without an earlier row there was nothing to delete, so an unknown id sends no tombstone. The
  // row must also be there afterwards, since the tombstone is built from it.
  if (!existed || !row) co_return;
  // The tombstone goes to the queue at once; the deletion does not wait for the cloud.
  service->pushToFirestoreNow(uid, blockId, cloudlayout::timeBlockFromRow(uid, *row).data);
}

// ---- sleep, reviews, settings ----------------------------------------------------------------------

QCoro::Task<> SyncedPlannerRepository::setSleepHoursForDay(QDate date, double hours) {
  std::shared_ptr<SyncService> service = syncService_;
  const QString uid = uid_;
  // The same date key names the local row and the cloud document, so the row written here is found
  // again without the local call returning anything.
  QCoro::Task<> write = local_->setSleepHoursForDay(date, hours);
  QCoro::Task<std::optional<LocalSleepData>> read =
      local_->database().selectByKey<LocalSleepData>(cloudlayout::dateKey(date));
  QCoro::Task<std::optional<LocalSleepData>> done = rowAfter(std::move(write), std::move(read));
  const std::optional<LocalSleepData> row = co_await done;
  if (row) service->pushToFirestore(uid, cloudlayout::kSleep, row->id, cloudlayout::sleepFromRow(uid, *row).data);
}

QCoro::Task<> SyncedPlannerRepository::saveReviewData(QDate cycleStart, Json data) {
  std::shared_ptr<SyncService> service = syncService_;
  const QString uid = uid_;
  QCoro::Task<> write = local_->saveReviewData(cycleStart, std::move(data));
  QCoro::Task<std::optional<LocalReview>> read =
      local_->database().selectByKey<LocalReview>(cloudlayout::dateKey(cycleStart));
  QCoro::Task<std::optional<LocalReview>> done = rowAfter(std::move(write), std::move(read));
  const std::optional<LocalReview> row = co_await done;
  if (!row) co_return;
  // Text that holds no JSON map gives no document, and the cloud's copy stays untouched. Otherwise
  // the review is replaced whole, as templates are.
  if (const auto document = cloudlayout::reviewFromRow(uid, *row)) {
    service->pushToFirestore(uid, cloudlayout::kReviews, row->id, document->data, WriteMode::Replace);
  }
}

QCoro::Task<> SyncedPlannerRepository::saveUserSettings(Json settings) {
  std::shared_ptr<SyncService> service = syncService_;
  const QString uid = uid_;
  // The map to push is copied before `settings` is moved into the local write; the other way round
  // it would be read from a moved-from value. Anything but a map is pushed as an empty map.
  Json fields = Json::object();
  fields["settings"] = settings.is_object() ? settings : Json::object();
  QCoro::Task<> write = local_->saveUserSettings(std::move(settings));
  // A failed local write throws at this point, before the push.
  co_await write;
  service->pushUserDocToFirestore(uid, std::move(fields));
}

}  // namespace tarvo
