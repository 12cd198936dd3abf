#pragma once

#include "data/repositories/forwarding_planner_repository.h"

#include <QString>

#include <memory>

namespace tarvo {

class LocalPlannerRepository;
class SyncService;

// The repository of a signed-in, local-first user: every read is answered by the local store; every write
// is made there first (its failure fails the operation and nothing is pushed) and then handed to the
// SyncService as the whole document the local row makes after the write, with the row's own "updatedAt":
//
//   cycles, time blocks, sleep   a merge of every field the apply rule reads (sync_apply.h)
//   weekly templates, reviews    a whole write of the stored map
//   user settings                {"settings": the whole map}, merged into the user document
//
// Pushes wait 500 ms for further changes of the same document and never hold up the operation; the
// tombstone of a deleted block goes to the user's queue at once, and the deletion completes without
// waiting for the cloud. A new block is pushed by the id of the row
// the local store made; ensureCycleExists pushes the default cycle create-only, so it never overwrites a
// cycle that another device made (the cloud's then replaces the local default row). The calendar link
// fields travel only with updateTimeBlockExternalSync. Pushes go to the user's durable queue whether or not
// real-time sync runs.
class SyncedPlannerRepository final : public ForwardingPlannerRepository {
 public:
  SyncedPlannerRepository(std::shared_ptr<LocalPlannerRepository> local, std::shared_ptr<SyncService> syncService,
                          QString uid);

  const std::shared_ptr<SyncService>& syncService() const { return syncService_; }
  const QString& uid() const { return uid_; }

  QCoro::Task<> ensureCycleExists(int cycleIndex, QDate startDate) override;
  QCoro::Task<> saveCycleGoal(QString cycleId, QString goal) override;
  QCoro::Task<> saveCycleGoalTodos(QString cycleId, Json goalTodos) override;
  QCoro::Task<> saveCycleHabitItems(QString cycleId, Json items) override;
  QCoro::Task<> saveWeeklyTemplateField(QDate weekStart, QString key, QString value) override;
  QCoro::Task<> saveWeeklyTemplateFields(QDate weekStart, Json fields) override;
  QCoro::Task<> saveWeeklyTemplateSection(QDate weekStart, QString key, Json items) override;
  QCoro::Task<> createTimeBlock(QString title, QString category, QDateTime startAt, QDateTime endAt,
                                int priority) override;
  // createTimeBlock that tells the new block's id (`id`, when given, is the new block's).
  QCoro::Task<QString> insertTimeBlock(QString title, QString category, QDateTime startAt, QDateTime endAt,
                                       int priority, std::optional<QString> id = std::nullopt);
  QCoro::Task<> updateTimeBlock(QString blockId, QString title, QString category, QDateTime startAt, QDateTime endAt,
                                int priority) override;
  QCoro::Task<> deleteTimeBlock(QString blockId) override;
  QCoro::Task<> updateTimeBlockExternalSync(QString blockId, std::optional<QString> externalEventId,
                                            std::optional<QString> syncHash) override;
  QCoro::Task<> setSleepHoursForDay(QDate date, double hours) override;
  QCoro::Task<> saveReviewData(QDate cycleStart, Json data) override;
  QCoro::Task<> saveUserSettings(Json settings) override;

 private:
  // Pushes the cycle row as it is after `write`.
  QCoro::Task<> pushCycleAfter(QCoro::Task<> write, QString cycleId);
  QCoro::Task<> pushTemplateAfter(QCoro::Task<> write, QDate weekStart);
  QCoro::Task<> pushBlockAfter(QCoro::Task<> write, QString blockId, bool withCalendarLink);

  std::shared_ptr<LocalPlannerRepository> local_;
  std::shared_ptr<SyncService> syncService_;
  QString uid_;
};

}  // namespace tarvo
