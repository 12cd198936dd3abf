#pragma once

#include "data/repositories/planner_repository_interface.h"
#include "data/repositories/planner_text_index.h"
#include "platform/clock.h"

namespace SQLite {
class Statement;
}

namespace tarvo {

class AppDatabase;
struct LocalCycle;
struct LocalTimeBlock;

// The planner repository on the local SQLite database. It keeps no state besides the database and the
// clock: every operation is one piece of work on the database worker, issued when the operation is
// called, so operations issued one after another land in that order. Each read-then-write operation
// (the template and review merges, the settings save, ensureCycleExists) runs in one transaction, so
// two quick saves of one row can neither interleave nor lose each other's keys. Storage errors reach
// the caller; stored text that does not parse reads as empty (dates as the current time).
//
// It has a text index (LocalTextIndex on the database worker, built ahead of the first search) for
// searches of blocks and templates.
class LocalPlannerRepository final : public PlannerRepositoryInterface, public PlannerTextIndex {
 public:
  // `db` and `clock` must outlive the repository and every watch it returned.
  explicit LocalPlannerRepository(AppDatabase& db, const Clock& clock = systemClock());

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
  QMetaObject::Connection connectLocalChanges(QObject* context, std::function<void()> changed) override;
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

  PlannerTextIndex* textIndex() override { return this; }
  QCoro::Task<PlannerTextMatches> matchText(QString normalizedQuery) override;
  QCoro::Task<> buildAhead() override;
  bool isReady() const override { return index_->ready; }
  // Rows (a template row counting for many) one step of buildAhead reads: a few milliseconds of work.
  static constexpr int kIndexStepRows = 2000;

  // createTimeBlock that tells the new block's id (the contract's create does not); `id`, when given, is
  // the new block's (a layer that must know it before the write, such as the calendar queue).
  QCoro::Task<QString> insertTimeBlock(QString title, QString category, QDateTime startAt, QDateTime endAt,
                                       int priority, std::optional<QString> id = std::nullopt);
  // A fresh block id.
  static QString newTimeBlockId();
  AppDatabase& database() const { return db_; }

  // Row conversions, shared with the code that reads these tables directly. A date or time text that
  // does not parse gives `clock.now()`.
  static PlannerCycle cycleFromRow(const LocalCycle& row, const Clock& clock);
  static PlannerTimeBlock timeBlockFromRow(const LocalTimeBlock& row, const Clock& clock);
  // The columns a block record is made of, for statements that read blocks: "id, title, ..., sync_hash".
  static const QString& blockRecordColumns();
  // The block of a statement standing on a row whose first columns are blockRecordColumns(); the same
  // record timeBlockFromRow makes of the whole row.
  static PlannerTimeBlock timeBlockFromColumns(SQLite::Statement& st, const Clock& clock);
  // The decoded value when `text` is a JSON array (object); an empty one for anything else.
  static Json decodeJsonList(const QString& text);
  static Json decodeJsonMap(const QString& text);
  // Local midnight of the date as stored in the cycle rows: ISO-8601 without zone.
  static QString cycleDateText(QDate date);
  // Instant as whole milliseconds since the epoch (toward the earlier instant).
  static qint64 epochMs(const QDateTime& t);
  // Priority as stored: limited to 1..10.
  static int clampPriority(int priority);

  // The id of the row that holds the user settings in local_reviews.
  static constexpr const char* kSettingsRowId = "__settings__";

 private:
  QCoro::Task<> mergeTemplate(QDate weekStart, Json entries);
  QCoro::Task<QList<PlannerTimeBlock>> blocksInRange(qint64 startMs, qint64 endMs);

  // The text index as seen from this thread; shared with a build under way, which may outlive this.
  struct IndexState {
    bool ready = false;
    bool building = false;
  };

  AppDatabase& db_;
  const Clock& clock_;
  std::shared_ptr<IndexState> index_ = std::make_shared<IndexState>();
};

}  // namespace tarvo
