#include "data/repositories/planner_repository.h"

namespace tarvo {
namespace {

// The empty value with nobody signed in; the unavailability error (as a watch error) otherwise.
template <typename T>
Watch<T> signedOutWatch(const PlannerRepository::CurrentUid& currentUid, T empty) {
  const bool signedIn = currentUid && currentUid();
  return Watch<T>([signedIn, empty](WatchSink<T> sink) {
    if (signedIn) {
      sink.emitError(std::make_exception_ptr(CloudRepositoryUnavailableError()));
    } else {
      sink.emitValue(empty);
    }
  });
}

}  // namespace

PlannerRepository::PlannerRepository(CurrentUid currentUid) : currentUid_(std::move(currentUid)) {}

bool PlannerRepository::signedOut() const {
  if (currentUid_ && currentUid_()) throw CloudRepositoryUnavailableError();
  return true;
}

void PlannerRepository::requireWritable() const {
  if (!currentUid_ || !currentUid_()) throw NotAuthenticatedError();
  throw CloudRepositoryUnavailableError();
}

QCoro::Task<> PlannerRepository::migrateTimeBlocksStartAtMs() {
  signedOut();
  co_return;
}

QCoro::Task<QList<PlannerCycle>> PlannerRepository::getAllCycles() {
  signedOut();
  co_return {};
}

Watch<std::optional<PlannerCycle>> PlannerRepository::watchCycleForDate(QDate) {
  return signedOutWatch<std::optional<PlannerCycle>>(currentUid_, std::nullopt);
}

Watch<std::optional<PlannerCycle>> PlannerRepository::watchCycleByIndex(int) {
  return signedOutWatch<std::optional<PlannerCycle>>(currentUid_, std::nullopt);
}

QCoro::Task<> PlannerRepository::ensureCycleExists(int, QDate) {
  requireWritable();
  co_return;
}

QCoro::Task<> PlannerRepository::saveCycleGoal(QString, QString) {
  requireWritable();
  co_return;
}

QCoro::Task<> PlannerRepository::saveCycleGoalTodos(QString, Json) {
  requireWritable();
  co_return;
}

QCoro::Task<> PlannerRepository::saveCycleHabitItems(QString, Json) {
  requireWritable();
  co_return;
}

QCoro::Task<WeeklyTemplates> PlannerRepository::getAllWeeklyTemplates() {
  signedOut();
  co_return {};
}

QCoro::Task<WeeklyTemplates> PlannerRepository::getAllWeeklyTemplatesForCycle(QDate) {
  signedOut();
  co_return {};
}

QCoro::Task<TemplateMap> PlannerRepository::getWeeklyTemplate(QDate) {
  signedOut();
  co_return Json::object();
}

Watch<TemplateMap> PlannerRepository::watchWeeklyTemplate(QDate) {
  return signedOutWatch<TemplateMap>(currentUid_, Json::object());
}

QCoro::Task<> PlannerRepository::saveWeeklyTemplateField(QDate, QString, QString) {
  requireWritable();
  co_return;
}

QCoro::Task<> PlannerRepository::saveWeeklyTemplateFields(QDate, Json) {
  requireWritable();
  co_return;
}

QCoro::Task<> PlannerRepository::saveWeeklyTemplateSection(QDate, QString, Json) {
  requireWritable();
  co_return;
}

QCoro::Task<QList<PlannerTimeBlock>> PlannerRepository::getTimeBlocksForDay(QDate) {
  signedOut();
  co_return {};
}

QCoro::Task<QList<PlannerTimeBlock>> PlannerRepository::getTimeBlocksForRange(QDateTime, QDateTime) {
  signedOut();
  co_return {};
}

Watch<QList<PlannerTimeBlock>> PlannerRepository::watchTimeBlocksForRange(QDateTime, QDateTime) {
  return signedOutWatch<QList<PlannerTimeBlock>>(currentUid_, {});
}

QCoro::Task<> PlannerRepository::createTimeBlock(QString, QString, QDateTime, QDateTime, int) {
  requireWritable();
  co_return;
}

QCoro::Task<> PlannerRepository::updateTimeBlock(QString, QString, QString, QDateTime, QDateTime, int) {
  requireWritable();
  co_return;
}

QCoro::Task<> PlannerRepository::deleteTimeBlock(QString) {
  requireWritable();
  co_return;
}

QCoro::Task<> PlannerRepository::updateTimeBlockExternalSync(QString, std::optional<QString>, std::optional<QString>) {
  requireWritable();
  co_return;
}

QCoro::Task<QList<PlannerTimeBlock>> PlannerRepository::searchTimeBlocksByText(QString) {
  signedOut();
  co_return {};
}

QCoro::Task<SleepHours> PlannerRepository::getSleepHoursForRange(QDate, QDate) {
  signedOut();
  co_return {};
}

QCoro::Task<> PlannerRepository::setSleepHoursForDay(QDate, double) {
  requireWritable();
  co_return;
}

QCoro::Task<Json> PlannerRepository::getReviewData(QDate) {
  signedOut();
  co_return Json::object();
}

QCoro::Task<> PlannerRepository::saveReviewData(QDate, Json) {
  requireWritable();
  co_return;
}

QCoro::Task<Json> PlannerRepository::getUserSettings() {
  signedOut();
  co_return Json::object();
}

QCoro::Task<> PlannerRepository::saveUserSettings(Json) {
  requireWritable();
  co_return;
}

}  // namespace tarvo
