/*
 * Passes each repository call straight to the wrapped repository and returns its result as it
 * comes. Layers can be stacked: with A around B around C, a call enters A, passes through B and is
 * carried out by C, unless a layer overrides that operation. The one piece of state is the shared
 * pointer to the wrapped repository, set at construction. An operation added to the interface
 * needs a forwarder here too, or the call would not travel inward.
 */
#pragma once

#include "data/repositories/planner_repository_interface.h"

#include <memory>

namespace tarvo {

// A repository that hands every operation to an inner one unchanged; the decorators of the repository
// stack derive from it and add their work after the operations they care about.
class ForwardingPlannerRepository : public PlannerRepositoryInterface {
 public:
  // inner must not be null: the forwarders dereference it without a check.
  explicit ForwardingPlannerRepository(std::shared_ptr<PlannerRepositoryInterface> inner) : inner_(std::move(inner)) {}

  // Gives a reference to the member, not a new owner; copy the pointer to keep the wrapped
  // repository beyond the life of this object.
  const std::shared_ptr<PlannerRepositoryInterface>& inner() const { return inner_; }

  // The inner task is returned directly, without awaiting it here, so this layer adds no coroutine
  // of its own and results or exceptions reach the caller unchanged. An override that must act
  // after the operation has to await the base call first. Calls that the inner repository makes on
  // itself do not come back through such an override.
  QCoro::Task<QList<PlannerCycle>> getAllCycles() override { return inner_->getAllCycles(); }
  // The inner watch is handed out as it is, so a decorator that wants to see or alter the watched
  // values must override this as well as the one-time reads.
  Watch<std::optional<PlannerCycle>> watchCycleForDate(QDate date) override { return inner_->watchCycleForDate(date); }
  Watch<std::optional<PlannerCycle>> watchCycleByIndex(int cycleIndex) override {
    return inner_->watchCycleByIndex(cycleIndex);
  }
  QCoro::Task<> ensureCycleExists(int cycleIndex, QDate startDate) override {
    return inner_->ensureCycleExists(cycleIndex, startDate);
  }
  QCoro::Task<> saveCycleGoal(QString cycleId, QString goal) override { return inner_->saveCycleGoal(cycleId, goal); }
  QCoro::Task<> saveCycleGoalTodos(QString cycleId, Json goalTodos) override {
    // JSON arguments are moved because copying one duplicates its whole tree; the QString
    // arguments are implicitly shared and cheap to copy.
    return inner_->saveCycleGoalTodos(cycleId, std::move(goalTodos));
  }
  QCoro::Task<> saveCycleHabitItems(QString cycleId, Json items) override {
    return inner_->saveCycleHabitItems(cycleId, std::move(items));
  }

  QCoro::Task<WeeklyTemplates> getAllWeeklyTemplates() override { return inner_->getAllWeeklyTemplates(); }
  QCoro::Task<WeeklyTemplates> getAllWeeklyTemplatesForCycle(QDate cycleStart) override {
    return inner_->getAllWeeklyTemplatesForCycle(cycleStart);
  }
  QCoro::Task<TemplateMap> getWeeklyTemplate(QDate weekStart) override { return inner_->getWeeklyTemplate(weekStart); }
  Watch<TemplateMap> watchWeeklyTemplate(QDate weekStart) override { return inner_->watchWeeklyTemplate(weekStart); }
  QCoro::Task<> saveWeeklyTemplateField(QDate weekStart, QString key, QString value) override {
    return inner_->saveWeeklyTemplateField(weekStart, key, value);
  }
  QCoro::Task<> saveWeeklyTemplateFields(QDate weekStart, Json fields) override {
    return inner_->saveWeeklyTemplateFields(weekStart, std::move(fields));
  }
  QCoro::Task<> saveWeeklyTemplateSection(QDate weekStart, QString key, Json items) override {
    return inner_->saveWeeklyTemplateSection(weekStart, key, std::move(items));
  }

  QCoro::Task<QList<PlannerTimeBlock>> getTimeBlocksForDay(QDate day) override {
    return inner_->getTimeBlocksForDay(day);
  }
  QCoro::Task<QList<PlannerTimeBlock>> getTimeBlocksForRange(QDateTime start, QDateTime end) override {
    return inner_->getTimeBlocksForRange(start, end);
  }
  // The connection returned is the one the inner repository made, so disconnecting it acts on that
  // connection directly, with no second one in this layer. The callback is moved on and not kept
  // here.
  QMetaObject::Connection connectLocalChanges(QObject* context, std::function<void()> changed) override {
    return inner_->connectLocalChanges(context, std::move(changed));
  }
  Watch<QList<PlannerTimeBlock>> watchTimeBlocksForRange(QDateTime start, QDateTime end) override {
    return inner_->watchTimeBlocksForRange(start, end);
  }
  QCoro::Task<> createTimeBlock(QString title, QString category, QDateTime startAt, QDateTime endAt,
                                int priority) override {
    return inner_->createTimeBlock(title, category, startAt, endAt, priority);
  }
  QCoro::Task<> updateTimeBlock(QString blockId, QString title, QString category, QDateTime startAt, QDateTime endAt,
                                int priority) override {
    return inner_->updateTimeBlock(blockId, title, category, startAt, endAt, priority);
  }
  QCoro::Task<> deleteTimeBlock(QString blockId) override { return inner_->deleteTimeBlock(blockId); }
  // Both optionals are passed on even when empty; what an empty one means is left to the inner
  // repository.
  QCoro::Task<> updateTimeBlockExternalSync(QString blockId, std::optional<QString> externalEventId,
                                            std::optional<QString> syncHash) override {
    return inner_->updateTimeBlockExternalSync(blockId, externalEventId, syncHash);
  }
  QCoro::Task<QList<PlannerTimeBlock>> searchTimeBlocksByText(QString query) override {
    return inner_->searchTimeBlocksByText(query);
  }

  QCoro::Task<SleepHours> getSleepHoursForRange(QDate start, QDate end) override {
    return inner_->getSleepHoursForRange(start, end);
  }
  QCoro::Task<> setSleepHoursForDay(QDate date, double hours) override {
    return inner_->setSleepHoursForDay(date, hours);
  }
  QCoro::Task<Json> getReviewData(QDate cycleStart) override { return inner_->getReviewData(cycleStart); }
  // A decorator reacting to saved data must override each save it cares about: the review,
  // settings, sleep, template, cycle and block writes are forwarded separately and share no common
  // hook.
  QCoro::Task<> saveReviewData(QDate cycleStart, Json data) override {
    return inner_->saveReviewData(cycleStart, std::move(data));
  }
  QCoro::Task<Json> getUserSettings() override { return inner_->getUserSettings(); }
  QCoro::Task<> saveUserSettings(Json settings) override { return inner_->saveUserSettings(std::move(settings)); }

  // The pointer is the inner repository's own answer, passed on without a check, and this class
  // takes no ownership of it.
  PlannerTextIndex* textIndex() override { return inner_->textIndex(); }

 private:
  // Shared ownership keeps the wrapped repository alive at least as long as this layer. It is
  // private, so derived classes reach it through inner() or the base operations.
  std::shared_ptr<PlannerRepositoryInterface> inner_;
};

}  // namespace tarvo
