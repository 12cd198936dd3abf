#pragma once

#include "data/repositories/planner_repository_interface.h"
#include "platform/clock.h"

#include <QList>
#include <QStringList>

#include <exception>
#include <memory>

namespace tarvo::testing {

// An in-memory planner repository for screen and service tests. It keeps the contract's behaviour
// (soft delete, ranges by start, search, merges that keep keys, settings that replace, priority
// limits, watches that deliver the current value and then changes), logs every call with its
// arguments, and fails a chosen call on demand. Results complete at once; watch deliveries arrive
// through the event loop like those of the real stores.
class FakePlannerRepository final : public PlannerRepositoryInterface {
 public:
  struct Call {
    QString operation;
    Json args;  // the arguments by parameter name
  };

  explicit FakePlannerRepository(const Clock& clock = systemClock());
  ~FakePlannerRepository() override;

  // The calls received, in order.
  QList<Call> calls() const;
  QStringList callNames() const;
  int callCount(const QString& operation) const;
  void clearCalls();

  // The next call of `operation` fails with `error` (once per request; requests queue up).
  void failNext(const QString& operation, std::exception_ptr error);

  // Stored data, read and written directly: no call is logged, and watches see the change.
  void putCycle(const PlannerCycle& cycle);
  void putBlock(const PlannerTimeBlock& block);
  void putWeeklyTemplate(const QString& weekKey, const Json& map);
  // Every stored block in the order stored, deleted ones included.
  QList<PlannerTimeBlock> storedBlocks() const;
  QList<PlannerCycle> storedCycles() const;
  Json storedReview(const QString& cycleKey) const;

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

  // The stored data (opaque outside the fake).
  struct Store;

 private:
  // Logs the call and throws the failure queued for it, if any.
  void enter(const QString& operation, Json args);

  const Clock& clock_;
  std::shared_ptr<Store> store_;
};

}  // namespace tarvo::testing
