#pragma once

#include "data/repositories/forwarding_planner_repository.h"

namespace tarvo {

// The repository of a demo account: reads and watches are answered by the inner repository; every write
// (and the calendar bookkeeping write) completes at once and changes nothing.
class ReadOnlyPlannerRepository final : public ForwardingPlannerRepository {
 public:
  using ForwardingPlannerRepository::ForwardingPlannerRepository;

  QCoro::Task<> ensureCycleExists(int, QDate) override { co_return; }
  QCoro::Task<> saveCycleGoal(QString, QString) override { co_return; }
  QCoro::Task<> saveCycleGoalTodos(QString, Json) override { co_return; }
  QCoro::Task<> saveCycleHabitItems(QString, Json) override { co_return; }
  QCoro::Task<> saveWeeklyTemplateField(QDate, QString, QString) override { co_return; }
  QCoro::Task<> saveWeeklyTemplateFields(QDate, Json) override { co_return; }
  QCoro::Task<> saveWeeklyTemplateSection(QDate, QString, Json) override { co_return; }
  QCoro::Task<> createTimeBlock(QString, QString, QDateTime, QDateTime, int) override { co_return; }
  QCoro::Task<> updateTimeBlock(QString, QString, QString, QDateTime, QDateTime, int) override { co_return; }
  QCoro::Task<> deleteTimeBlock(QString) override { co_return; }
  QCoro::Task<> updateTimeBlockExternalSync(QString, std::optional<QString>, std::optional<QString>) override {
    co_return;
  }
  QCoro::Task<> setSleepHoursForDay(QDate, double) override { co_return; }
  QCoro::Task<> saveReviewData(QDate, Json) override { co_return; }
  QCoro::Task<> saveUserSettings(Json) override { co_return; }
};

}  // namespace tarvo
