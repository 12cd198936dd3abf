#pragma once

#include "data/repositories/planner_repository_interface.h"

#include <QString>

#include <functional>
#include <optional>
#include <stdexcept>

namespace tarvo {

// A write that needs a signed-in user was made with nobody signed in.
class NotAuthenticatedError : public std::logic_error {
 public:
  NotAuthenticatedError() : std::logic_error("User is not authenticated.") {}
};

// The cloud store is not reachable from this repository (its document work is not part of this build).
class CloudRepositoryUnavailableError : public std::runtime_error {
 public:
  CloudRepositoryUnavailableError()
      : std::runtime_error("The cloud planner repository is not available in this build.") {}
};

// The cloud planner repository. Here it has only its behaviour for nobody signed in: reads and watches
// give empty results (no cycle, empty lists and maps) and writes fail with "User is not authenticated.".
// With a user signed in, every operation fails with CloudRepositoryUnavailableError until the cloud
// document work lands. Building it does no input or output.
class PlannerRepository final : public PlannerRepositoryInterface {
 public:
  // Tells the id of the user signed in at the time of the call, or none.
  using CurrentUid = std::function<std::optional<QString>()>;
  explicit PlannerRepository(CurrentUid currentUid);

  // Adds epoch milliseconds to the user's old time-block documents; nothing with nobody signed in.
  QCoro::Task<> migrateTimeBlocksStartAtMs();

  QCoro::Task<QList<PlannerCycle>> getAllCycles() override;
  Watch<std::optional<PlannerCycle>> watchCycleForDate(QDate date) override;
  Watch<std::optional<PlannerCycle>> watchCycleByIndex(int cycleIndex) override;
  QCoro::Task<> ensureCycleExists(int cycleIndex, QDate startDate) override;
  QCoro::Task<> saveCycleGoal(QString cycleId, QString goal) override;
  QCoro::Task<> saveCycleGoalTodos(QString cycleId, Json goalTodos) override;
  QCoro::Task<> saveCycleHabitItems(QString cycleId, Json items) override;

  QCoro::Task<WeeklyTemplates> getAllWeeklyTemplates() override;
  QCoro::Task<WeeklyTemplates> getAllWeeklyTemplatesForCycle(QDate cycleStart) override;
  QCoro::Task<TemplateMap> getWeeklyTemplate(QDate weekStart) override;
  Watch<TemplateMap> watchWeeklyTemplate(QDate weekStart) override;
  QCoro::Task<> saveWeeklyTemplateField(QDate weekStart, QString key, QString value) override;
  QCoro::Task<> saveWeeklyTemplateFields(QDate weekStart, Json fields) override;
  QCoro::Task<> saveWeeklyTemplateSection(QDate weekStart, QString key, Json items) override;

  QCoro::Task<QList<PlannerTimeBlock>> getTimeBlocksForDay(QDate day) override;
  QCoro::Task<QList<PlannerTimeBlock>> getTimeBlocksForRange(QDateTime start, QDateTime end) override;
  Watch<QList<PlannerTimeBlock>> watchTimeBlocksForRange(QDateTime start, QDateTime end) override;
  QCoro::Task<> createTimeBlock(QString title, QString category, QDateTime startAt, QDateTime endAt,
                                int priority) override;
  QCoro::Task<> updateTimeBlock(QString blockId, QString title, QString category, QDateTime startAt, QDateTime endAt,
                                int priority) override;
  QCoro::Task<> deleteTimeBlock(QString blockId) override;
  QCoro::Task<> updateTimeBlockExternalSync(QString blockId, std::optional<QString> externalEventId,
                                            std::optional<QString> syncHash) override;
  QCoro::Task<QList<PlannerTimeBlock>> searchTimeBlocksByText(QString query) override;

  QCoro::Task<SleepHours> getSleepHoursForRange(QDate start, QDate end) override;
  QCoro::Task<> setSleepHoursForDay(QDate date, double hours) override;
  QCoro::Task<Json> getReviewData(QDate cycleStart) override;
  QCoro::Task<> saveReviewData(QDate cycleStart, Json data) override;
  QCoro::Task<Json> getUserSettings() override;
  QCoro::Task<> saveUserSettings(Json settings) override;

 private:
  // Throws CloudRepositoryUnavailableError when a user is signed in; true when nobody is.
  bool signedOut() const;
  // For writes: NotAuthenticatedError with nobody signed in, CloudRepositoryUnavailableError otherwise.
  void requireWritable() const;

  CurrentUid currentUid_;
};

}  // namespace tarvo
