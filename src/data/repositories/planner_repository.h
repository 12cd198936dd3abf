#pragma once

#include "data/repositories/planner_repository_interface.h"
#include "platform/clock.h"

#include <QString>

#include <memory>
#include <optional>
#include <stdexcept>

namespace tarvo {

class AuthClient;
class FirestoreClients;

// A write that needs a signed-in user was made with nobody signed in.
class NotAuthenticatedError : public std::logic_error {
 public:
  NotAuthenticatedError() : std::logic_error("User is not authenticated.") {}
};

// A user is signed in but this process has no cloud store (the backend did not start).
class CloudRepositoryUnavailableError : public std::runtime_error {
 public:
  CloudRepositoryUnavailableError()
      : std::runtime_error("The cloud store is not available: the backend has not started.") {}
};

// The planner repository directly on the cloud document store, in the layout of cloud_document_layout.h.
//
// - Every operation works on the user signed in at the moment of the call, through that user's client
//   (FirestoreClients::clientFor); nothing is cached and every value is built fresh from the documents.
//   With nobody signed in, reads give empty results (no cycle, empty lists and maps), the four time-block
//   writes fail with NotAuthenticatedError and the other writes do nothing.
// - A watch follows the authentication events one after another: nobody signed in delivers the empty value;
//   the first signed-in user gets a live listener, and the watch stays on that user for good (the
//   repository provider builds a new repository, with new watches, at every sign-in and sign-out).
//   Cancelling the watch, or destroying the repository, removes its listener; the latter also ends it.
// - Writes complete when the service has accepted them (the client's ordered pipeline waits while the
//   service cannot be reached). When the store reports an error, a write logs "<operation> failed: " with
//   the error and fails with it; the block reads by day and range and getWeeklyTemplate log the same way
//   and give an empty result instead; every other error reaches the caller unchanged.
// - Building it does no input or output.
class PlannerRepository final : public PlannerRepositoryInterface {
 public:
  // `clients` may be null (no backend): then a signed-in user's operations fail with
  // CloudRepositoryUnavailableError. `clock` must outlive the repository.
  PlannerRepository(std::shared_ptr<AuthClient> auth, std::shared_ptr<FirestoreClients> clients,
                    const Clock& clock = systemClock());
  ~PlannerRepository() override;

  // Adds "startAtMs"/"endAtMs" to the signed-in user's block documents that lack "startAtMs", from their
  // "startAt"/"endAt" text (without a zone: local time), in batches of at most 500 writes. Documents whose
  // start does not parse are left out. Nothing with nobody signed in.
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

  struct Session;
  struct LiveWatches;

 private:
  // The signed-in user and that user's client; none with nobody signed in. Throws
  // CloudRepositoryUnavailableError for a signed-in user without a cloud store.
  std::optional<Session> session() const;
  // As session(), but NotAuthenticatedError with nobody signed in.
  Session requireSession() const;

  std::shared_ptr<AuthClient> auth_;
  std::shared_ptr<FirestoreClients> clients_;
  const Clock& clock_;
  std::shared_ptr<LiveWatches> watches_;
};

}  // namespace tarvo
