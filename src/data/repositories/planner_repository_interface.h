#pragma once

#include "data/models/planner_cycle.h"
#include "data/models/planner_time_block.h"
#include "platform/json.h"
#include "platform/watch.h"

#include <qcoro/qcorotask.h>

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QMap>
#include <QMetaObject>
#include <QString>

#include <functional>
#include <optional>

namespace tarvo {

class PlannerTextIndex;

// One week's template: a flat JSON object of sections (lists of {"text", "status"} maps), single text
// fields and the bookkeeping keys "weekKey", "updatedAt" and (when a save created it) "createdAt".
using TemplateMap = Json;
// Templates by week key.
using WeeklyTemplates = QMap<QString, TemplateMap>;
// Hours of sleep by day key.
using SleepHours = QMap<QString, double>;

// The one contract through which screens and services read and write planner data. Every operation is
// asynchronous; arguments are taken by value. Dates of a week, day or cycle are local calendar dates
// (for templates the week's Monday); ranges of blocks are instants.
//
// Shared behaviour of every implementation:
// - Soft-deleted blocks (status "deleted") stay stored but are never returned by a block read, watch or
//   search.
// - A block lies in a range by its start instant alone: start <= s < end.
// - Search trims and lower-cases the query; fewer than 2 UTF-16 code units read nothing and give an
//   empty list; otherwise a block matches when its lower-cased title or notes contain the query.
// - Watches deliver the current value first and then again after changes; a value may repeat, and
//   listeners must tolerate that.
// - Missing data is never an error: empty maps, no cycle, empty lists.
// - The template saves and saveReviewData merge (keys not given stay); saveUserSettings replaces.
// - Block times are stored as UTC ISO-8601 text with epoch milliseconds; every write that changes a
//   block sets its "updatedAt".
class PlannerRepositoryInterface {
 public:
  virtual ~PlannerRepositoryInterface() = default;

  // Cycles
  // All cycles, ascending by cycle index.
  virtual QCoro::Task<QList<PlannerCycle>> getAllCycles() = 0;
  // The cycle whose start..end dates (both included) contain the date; the lowest index wins; none when
  // no cycle does.
  virtual Watch<std::optional<PlannerCycle>> watchCycleForDate(QDate date) = 0;
  virtual Watch<std::optional<PlannerCycle>> watchCycleByIndex(int cycleIndex) = 0;
  // Creates "cycle_<index>" (title "Cycle <index>", the given start, end 90 days later, status
  // "planned", empty goal and lists) when it does not exist; an existing cycle is never changed.
  virtual QCoro::Task<> ensureCycleExists(int cycleIndex, QDate startDate) = 0;
  virtual QCoro::Task<> saveCycleGoal(QString cycleId, QString goal) = 0;
  // Replaces the whole list of {"id", "text", "done"} maps.
  virtual QCoro::Task<> saveCycleGoalTodos(QString cycleId, Json goalTodos) = 0;
  // Replaces the whole list of {"id", "text"} maps.
  virtual QCoro::Task<> saveCycleHabitItems(QString cycleId, Json items) = 0;

  // Weekly templates
  virtual QCoro::Task<WeeklyTemplates> getAllWeeklyTemplates() = 0;
  // The stored templates of the 13 weeks starting at cycleStart + 7 * i days.
  virtual QCoro::Task<WeeklyTemplates> getAllWeeklyTemplatesForCycle(QDate cycleStart) = 0;
  // The week's template, or an empty object.
  virtual QCoro::Task<TemplateMap> getWeeklyTemplate(QDate weekStart) = 0;
  virtual Watch<TemplateMap> watchWeeklyTemplate(QDate weekStart) = 0;
  virtual QCoro::Task<> saveWeeklyTemplateField(QDate weekStart, QString key, QString value) = 0;
  // `fields`: an object of text values, set in its order.
  virtual QCoro::Task<> saveWeeklyTemplateFields(QDate weekStart, Json fields) = 0;
  // `items`: a list of string-to-string maps.
  virtual QCoro::Task<> saveWeeklyTemplateSection(QDate weekStart, QString key, Json items) = 0;

  // Time blocks
  // Blocks starting on the local calendar day, ascending by start.
  virtual QCoro::Task<QList<PlannerTimeBlock>> getTimeBlocksForDay(QDate day) = 0;
  virtual QCoro::Task<QList<PlannerTimeBlock>> getTimeBlocksForRange(QDateTime start, QDateTime end) = 0;
  virtual Watch<QList<PlannerTimeBlock>> watchTimeBlocksForRange(QDateTime start, QDateTime end) = 0;
  // Calls `changed` on this thread as soon as rows of the local store change: at the commit, before the
  // store's watches have read again (a copy kept from a watch may be older from then until its next
  // value). Lasts while `context` lives, or until the connection is broken. A repository without a local
  // store tells nothing: its watches are all there is.
  virtual QMetaObject::Connection connectLocalChanges(QObject* context, std::function<void()> changed) {
    (void)context;
    (void)changed;
    return {};
  }
  // A new block with a new id, status "planned", priority limited to 1..10. The id is not returned.
  virtual QCoro::Task<> createTimeBlock(QString title, QString category, QDateTime startAt, QDateTime endAt,
                                        int priority) = 0;
  // Replaces title, category, times and priority (limited to 1..10); status, notes and calendar fields stay.
  virtual QCoro::Task<> updateTimeBlock(QString blockId, QString title, QString category, QDateTime startAt,
                                        QDateTime endAt, int priority) = 0;
  // Soft delete: the status becomes "deleted"; the block stays stored.
  virtual QCoro::Task<> deleteTimeBlock(QString blockId) = 0;
  // Stores both values; an absent value clears its field.
  virtual QCoro::Task<> updateTimeBlockExternalSync(QString blockId, std::optional<QString> externalEventId,
                                                    std::optional<QString> syncHash) = 0;
  virtual QCoro::Task<QList<PlannerTimeBlock>> searchTimeBlocksByText(QString query) = 0;

  // Sleep, reviews and settings
  // Hours by day key for the stored days d with start <= d < end.
  virtual QCoro::Task<SleepHours> getSleepHoursForRange(QDate start, QDate end) = 0;
  virtual QCoro::Task<> setSleepHoursForDay(QDate date, double hours) = 0;
  // The cycle's review map, or an empty object.
  virtual QCoro::Task<Json> getReviewData(QDate cycleStart) = 0;
  // Merges `data` (an object) into the stored review key by key.
  virtual QCoro::Task<> saveReviewData(QDate cycleStart, Json data) = 0;
  // The settings map, or an empty object.
  virtual QCoro::Task<Json> getUserSettings() = 0;
  // Replaces the whole settings map.
  virtual QCoro::Task<> saveUserSettings(Json settings) = 0;

  // Optional capabilities (none by default); decorators hand on their inner repository's.
  // An index that answers text searches of blocks and templates exactly as the reads above would; owned
  // by the repository and valid as long as it lives.
  virtual PlannerTextIndex* textIndex() { return nullptr; }
};

}  // namespace tarvo
