/*
 * Keeps the planner's cycles, weekly templates, time blocks, sleep hours, reviews and settings in
 * SQLite tables. A call works out its keys and time stamps first, copies them into a lambda and
 * hands that to the database, which runs it on its worker against a SqlSession. Rows come back
 * through shared conversions that turn stored text into records and JSON. Watches hand over the
 * same kind of query, to be run again when their table changes. Template and review saves merge
 * top-level JSON keys, while a settings save replaces the whole. Text matching and the stepwise
 * index build share one state object.
 */
#include "data/repositories/local_planner_repository.h"

#include "data/local/connection/app_database.h"
#include "data/local/database_errors.h"
#include "data/models/map_fields.h"
#include "data/repositories/local_text_index.h"
#include "data/utils/iso8601.h"
#include "data/utils/planner_date_utils.h"
#include "platform/log.h"

#include <SQLiteCpp/Column.h>

#include <QUuid>

#include <memory>

#include <algorithm>
#include <stdexcept>

namespace tarvo {
namespace {

// Deleting a block is a change of status; its row stays in the table. Range reads and the text
// search therefore both filter on this value, and a new query for live blocks has to do the same.
const QString kDeleted = QStringLiteral("deleted");
const QString kPlanned = QStringLiteral("planned");

QString jsonText(const Json& value) { return QString::fromStdString(value.dump()); }

// The fallback keeps a row with an unreadable time in the results. Such a block is still found and
// sorted by its millisecond column, but its record shows the present moment.
QDateTime parsedOr(const QString& text, const Clock& clock) {
  if (auto t = parseIso8601(text)) return *t;
  return clock.now();
}

// A new version-4 UUID: 36 characters of lower-case hexadecimal in groups of 8-4-4-4-12.
QString newBlockId() { return QUuid::createUuid().toString(QUuid::WithoutBraces).toLower(); }

// Gives search hits the same order as range reads: earliest start first.
const QString kByStart = QStringLiteral("\"start_at_ms\" ASC");

// The range is half-open and looks at the start alone. A block from 23:00 to 01:00 belongs to the
// day it starts on and is missing from the next day's list; one starting exactly at `endMs` falls
// into the following range.
QList<PlannerTimeBlock> readBlocksInRange(SqlSession& s, qint64 startMs, qint64 endMs, const Clock& clock) {
  // The record columns must come first and in their given order, because timeBlockFromColumns
  // reads them by position.
  static const QString sql = QStringLiteral("SELECT ") + LocalPlannerRepository::blockRecordColumns() +
                             QStringLiteral(
                                 " FROM local_time_blocks WHERE start_at_ms >= ? AND start_at_ms < ? "
                                 "AND status != ? ORDER BY start_at_ms ASC");
  QList<PlannerTimeBlock> out;
  // Only the columns of the record are read, straight into it (a week view reads hundreds of rows).
  s.query(sql, {startMs, endMs, kDeleted},
          [&](SQLite::Statement& st) { out.push_back(LocalPlannerRepository::timeBlockFromColumns(st, clock)); });
  return out;
}

// Walks the cycles from the lowest index up and returns the first whose dates include `date`, both
// ends counted. Where two cycles overlap, the lower index wins.
std::optional<PlannerCycle> cycleContaining(SqlSession& s, QDate date, const Clock& clock) {
  for (const auto& row : s.select<LocalCycle>({}, {}, QStringLiteral("\"cycle_index\" ASC"))) {
    const auto start = parseIso8601(row.startDate);
    const auto end = parseIso8601(row.endDate);
    // A cycle with an unreadable date is passed over here. cycleFromRow would put the current time
    // in its place, which could make a broken row seem to contain today.
    if (!start || !end) continue;
    // The calendar dates of the stored values themselves, without a zone conversion.
    if (start->date() <= date && date <= end->date()) return LocalPlannerRepository::cycleFromRow(row, clock);
  }
  return std::nullopt;
}

// An answer that needs no database work, for a search whose text is too short.
QCoro::Task<QList<PlannerTimeBlock>> noBlocks() { co_return QList<PlannerTimeBlock>(); }

// A task that fails with `error` when awaited, for argument errors found before any work is issued.
QCoro::Task<> failed(std::exception_ptr error) {
  // The co_return below is not reached, but it makes this function a coroutine. Without it the
  // exception would be thrown at the call itself instead of when the task is awaited.
  std::rethrow_exception(error);
  co_return;
}

// What a template watch compares: the stored text (absent row: none) and its decoded map.
struct TemplateSnapshot {
  // An absent row and a row holding "{}" both decode to an empty map, yet they count as different
  // here because the text is none in one case and present in the other.
  std::optional<QString> text;
  std::shared_ptr<const Json> map;
  // The map is derived from the text, so comparing the text is enough and spares a deep comparison
  // of two JSON trees.
  bool operator==(const TemplateSnapshot& o) const { return text == o.text; }
};

}  // namespace

LocalPlannerRepository::LocalPlannerRepository(AppDatabase& db, const Clock& clock) : db_(db), clock_(clock) {}

// ---- conversions -----------------------------------------------------------------------------------

PlannerCycle LocalPlannerRepository::cycleFromRow(const LocalCycle& row, const Clock& clock) {
  PlannerCycle c;
  c.id = row.id;
  c.title = row.title;
  c.cycleIndex = static_cast<int>(row.cycleIndex);
  c.startDate = parsedOr(row.startDate, clock);
  c.endDate = parsedOr(row.endDate, clock);
  c.status = row.status;
  c.goal = row.goal;
  c.goalTodos = decodeJsonList(row.goalTodos);
  c.habitItems = decodeJsonList(row.habitItems);
  return c;
}

PlannerTimeBlock LocalPlannerRepository::timeBlockFromRow(const LocalTimeBlock& row, const Clock& clock) {
  PlannerTimeBlock b;
  b.id = row.id;
  b.title = row.title;
  b.category = row.category;
  b.priority = static_cast<int>(row.priority);
  b.startAt = parsedOr(row.startAt, clock);
  b.endAt = parsedOr(row.endAt, clock);
  b.status = row.status;
  b.notes = row.notes;
  b.externalEventId = row.externalEventId;
  b.syncHash = row.syncHash;
  return b;
}

// The order is shared with timeBlockFromColumns, where id is column 0 and sync_hash is column 9. A
// new field has to be added at the same position in both, and copied in timeBlockFromRow.
const QString& LocalPlannerRepository::blockRecordColumns() {
  static const QString columns =
      QStringLiteral("id, title, category, priority, start_at, end_at, status, notes, external_event_id, sync_hash");
  return columns;
}

// Fills just the row fields that a record needs and passes them to timeBlockFromRow, so the time
// parsing and its fallback exist in one place. The millisecond columns and the row's stamps are
// not read here.
PlannerTimeBlock LocalPlannerRepository::timeBlockFromColumns(SQLite::Statement& st, const Clock& clock) {
  auto text = [&st](int i) {
    const SQLite::Column c = st.getColumn(i);
    // Passing the byte count keeps text that has a zero byte inside it from being cut short.
    return QString::fromUtf8(c.getText(), c.getBytes());
  };
  // Keeps NULL apart from empty text: getText alone would give an empty string for both.
  auto optionalText = [&](int i) { return st.getColumn(i).isNull() ? std::nullopt : std::optional<QString>(text(i)); };
  LocalTimeBlock row;
  row.id = text(0);
  row.title = text(1);
  row.category = text(2);
  row.priority = st.getColumn(3).getInt64();
  row.startAt = text(4);
  row.endAt = text(5);
  row.status = text(6);
  row.notes = optionalText(7);
  row.externalEventId = optionalText(8);
  row.syncHash = optionalText(9);
  return timeBlockFromRow(row, clock);
}

// With exceptions turned off, a parse failure yields a discarded value, which is not an array. So
// "[1,2" and "{\"a\":1}" both come back as an empty array, and a damaged column cannot fail the
// read of its whole row.
Json LocalPlannerRepository::decodeJsonList(const QString& text) {
  Json v = Json::parse(text.toStdString(), nullptr, false);
  return v.is_array() ? v : Json::array();
}

Json LocalPlannerRepository::decodeJsonMap(const QString& text) {
  Json v = Json::parse(text.toStdString(), nullptr, false);
  return v.is_object() ? v : Json::object();
}

// startOfDay gives the first moment that exists on the date, which is later than 00:00 where a
// clock change skips midnight. cycleContaining compares just the date part, so this does not shift
// a cycle.
QString LocalPlannerRepository::cycleDateText(QDate date) { return toIsoLocal(date.startOfDay()); }

qint64 LocalPlannerRepository::epochMs(const QDateTime& t) { return t.toMSecsSinceEpoch(); }

// For example, 0 is stored as 1 and 14 as 10; 7 stays as it is.
int LocalPlannerRepository::clampPriority(int priority) { return std::clamp(priority, 1, 10); }

// ---- cycles ----------------------------------------------------------------------------------------

QCoro::Task<QList<PlannerCycle>> LocalPlannerRepository::getAllCycles() {
  // The work captures the clock's address, not `this`, so work still queued does not depend on the
  // repository object being alive.
  const Clock* clock = &clock_;
  return db_.run([clock](SqlSession& s) {
    QList<PlannerCycle> out;
    for (const auto& row : s.select<LocalCycle>({}, {}, QStringLiteral("\"cycle_index\" ASC"))) {
      out.push_back(cycleFromRow(row, *clock));
    }
    return out;
  });
}

// The date is fixed when the watch is made. A watch made for today keeps looking at that date
// after midnight, so a caller that follows the current day has to ask for a new one.
Watch<std::optional<PlannerCycle>> LocalPlannerRepository::watchCycleForDate(QDate date) {
  const Clock* clock = &clock_;
  return db_.watch<std::optional<PlannerCycle>>(
      TableId::LocalCycles, [clock, date](SqlSession& s) { return cycleContaining(s, date, *clock); });
}

Watch<std::optional<PlannerCycle>> LocalPlannerRepository::watchCycleByIndex(int cycleIndex) {
  const Clock* clock = &clock_;
  return db_.watch<std::optional<PlannerCycle>>(
      TableId::LocalCycles, [clock, cycleIndex](SqlSession& s) -> std::optional<PlannerCycle> {
        // Looks up by the index column, not by the row id; no match gives an empty optional, and
        // if several rows matched, the first would be taken.
        auto rows = s.select<LocalCycle>(QStringLiteral("\"cycle_index\" = ?"), {qint64(cycleIndex)});
        if (rows.empty()) return std::nullopt;
        return cycleFromRow(rows.front(), *clock);
      });
}

// The row id comes from the index, so index 3 gives "cycle_3". If that row exists it is left as it
// is, even when `startDate` differs from the stored one; calling this repeatedly does not reset a
// goal or a title.
QCoro::Task<> LocalPlannerRepository::ensureCycleExists(int cycleIndex, QDate startDate) {
  const QString now = nowIso(clock_);
  const QString id = QStringLiteral("cycle_%1").arg(cycleIndex);
  // The end date is the last day of the cycle, not the day after it: 90 days on from the start
  // makes 91 days, or 13 weeks. A cycle starting on 6 January 2025 ends on 6 April, and the next
  // can start on 7 April.
  auto row = LocalCyclesCompanion::insert(id, cycleIndex, cycleDateText(startDate),
                                          cycleDateText(startDate.addDays(90)), now, now);
  row.title = QStringLiteral("Cycle %1").arg(cycleIndex);
  row.status = kPlanned;
  row.goal = QString();
  row.goalTodos = QStringLiteral("[]");
  row.habitItems = QStringLiteral("[]");
  return db_.runInTransaction([id, row](SqlSession& s) {
    if (!s.selectByKey<LocalCycle>(id)) s.insert(row);
  });
}

// The companion carries just the columns to change, so the cycle's title, dates and lists keep
// their values. The other two cycle saves work the same way.
QCoro::Task<> LocalPlannerRepository::saveCycleGoal(QString cycleId, QString goal) {
  LocalCyclesCompanion c;
  c.goal = std::move(goal);
  c.updatedAt = nowIso(clock_);
  return db_.run([cycleId, c](SqlSession& s) { s.updateByKey(cycleId, c); });
}

// Pass an array: the value is stored as given, and cycleFromRow reads anything else back as an
// empty list. The same holds for saveCycleHabitItems.
QCoro::Task<> LocalPlannerRepository::saveCycleGoalTodos(QString cycleId, Json goalTodos) {
  LocalCyclesCompanion c;
  c.goalTodos = jsonText(goalTodos);
  c.updatedAt = nowIso(clock_);
  return db_.run([cycleId, c](SqlSession& s) { s.updateByKey(cycleId, c); });
}

QCoro::Task<> LocalPlannerRepository::saveCycleHabitItems(QString cycleId, Json items) {
  LocalCyclesCompanion c;
  c.habitItems = jsonText(items);
  c.updatedAt = nowIso(clock_);
  return db_.run([cycleId, c](SqlSession& s) { s.updateByKey(cycleId, c); });
}

// ---- weekly templates ------------------------------------------------------------------------------

QCoro::Task<WeeklyTemplates> LocalPlannerRepository::getAllWeeklyTemplates() {
  return db_.run([](SqlSession& s) {
    WeeklyTemplates out;
    for (const auto& row : s.select<LocalWeeklyTemplate>()) out.insert(row.weekKey, decodeJsonMap(row.data));
    return out;
  });
}

QCoro::Task<WeeklyTemplates> LocalPlannerRepository::getAllWeeklyTemplatesForCycle(QDate cycleStart) {
  QStringList keys;
  // The offsets run from 0 to 84 days, matching the 13 weeks that ensureCycleExists gives a cycle.
  // For a start on 6 January 2025 the last week begins on 31 March.
  for (int i = 0; i < 13; ++i) keys << weekKey(cycleStart.addDays(7 * i));
  // The 13 lookups are one piece of work, so they run back to back on the worker.
  return db_.run([keys](SqlSession& s) {
    WeeklyTemplates out;
    for (const QString& k : keys) {
      // A week without a row is left out of the result, so a caller can tell it from a week that
      // was saved empty.
      if (auto row = s.selectByKey<LocalWeeklyTemplate>(k)) out.insert(k, decodeJsonMap(row->data));
    }
    return out;
  });
}

QCoro::Task<TemplateMap> LocalPlannerRepository::getWeeklyTemplate(QDate weekStart) {
  const QString key = weekKey(weekStart);
  return db_.run([key](SqlSession& s) {
    auto row = s.selectByKey<LocalWeeklyTemplate>(key);
    return row ? decodeJsonMap(row->data) : Json::object();
  });
}

Watch<TemplateMap> LocalPlannerRepository::watchWeeklyTemplate(QDate weekStart) {
  const QString key = weekKey(weekStart);
  // A write of any week runs every template watch again (the plan page alone has thirteen): a week whose
  // stored text is what the last run read keeps that run's map instead of decoding the text again. Only the
  // database's worker runs the query, one run at a time, so `last` needs no lock.
  auto last = std::make_shared<TemplateSnapshot>();
  return db_
      .watch<TemplateSnapshot>(TableId::LocalWeeklyTemplates,
                               [key, last](SqlSession& s) {
                                 auto row = s.selectByKey<LocalWeeklyTemplate>(key);
                                 std::optional<QString> text;
                                 if (row) text = std::move(row->data);
                                 // The check for a missing map matters on the first run. `last`
                                 // starts with no text, which equals the text of an absent row;
                                 // without the check the map would stay null and the final mapping
                                 // step would dereference it.
                                 if (!last->map || last->text != text) {
                                   auto map = std::make_shared<const Json>(text ? decodeJsonMap(*text) : Json::object());
                                   *last = TemplateSnapshot{std::move(text), std::move(map)};
                                 }
                                 // The copy shares the map by pointer. A change puts a new map in
                                 // `last` and leaves the old one untouched, so snapshots handed
                                 // out earlier stay valid and unchanged.
                                 return *last;
                               })
      .distinct()
      .map([](const TemplateSnapshot& snap) { return *snap.map; });
}

// The common path of the three template saves. The merge is by top-level key: a stored
// {"a":1,"b":[1,2]} with entries {"b":[3]} becomes {"a":1,"b":[3]}, plus the bookkeeping keys.
// Nested values are replaced, not merged, and no key is removed. `entries` must be an object.
QCoro::Task<> LocalPlannerRepository::mergeTemplate(QDate weekStart, Json entries) {
  const QString key = weekKey(weekStart);
  const QString now = nowIso(clock_);
  return db_.runInTransaction([key, now, entries = std::move(entries)](SqlSession& s) {
    const std::string k = key.toStdString();
    const std::string stamp = now.toStdString();
    auto row = s.selectByKey<LocalWeeklyTemplate>(key);
    if (!row) {
      Json data = entries;
      // Set after copying the entries, so values given under these three names are overwritten.
      data["weekKey"] = k;
      data["updatedAt"] = stamp;
      data["createdAt"] = stamp;
      auto created = LocalWeeklyTemplatesCompanion::insert(key, key, now, now);
      created.data = jsonText(data);
      s.insert(created);
      return;
    }
    // Stored text that is not an object reads as empty, so this save then starts the week afresh
    // from the given entries, and the creation time is taken from the row's column.
    Json data = decodeJsonMap(row->data);
    // The bookkeeping keys are the store's own: a given "createdAt" never rewrites when the week was made.
    const Json created = data.contains("createdAt") ? data["createdAt"] : Json(row->createdAt.toStdString());
    for (auto it = entries.begin(); it != entries.end(); ++it) data[it.key()] = it.value();
    // These lines must follow the loop, which may have copied caller values for the same keys.
    // `created` was read before the loop for the same reason.
    data["weekKey"] = k;
    data["updatedAt"] = stamp;
    data["createdAt"] = created;
    LocalWeeklyTemplatesCompanion c;
    c.data = jsonText(data);
    c.updatedAt = now;
    s.updateByKey(key, c);
  });
}

QCoro::Task<> LocalPlannerRepository::saveWeeklyTemplateField(QDate weekStart, QString key, QString value) {
  // A one-key object is enough, as the merge leaves the week's other fields alone.
  Json entries = Json::object();
  entries[key.toStdString()] = value.toStdString();
  return mergeTemplate(weekStart, std::move(entries));
}

QCoro::Task<> LocalPlannerRepository::saveWeeklyTemplateFields(QDate weekStart, Json fields) {
  // The merge walks the value by key, which needs an object. The check comes before any work is
  // issued, so a wrong argument writes nothing and the error appears when the task is awaited.
  if (!fields.is_object()) {
    return failed(std::make_exception_ptr(std::invalid_argument("saveWeeklyTemplateFields expects an object")));
  }
  return mergeTemplate(weekStart, std::move(fields));
}

QCoro::Task<> LocalPlannerRepository::saveWeeklyTemplateSection(QDate weekStart, QString key, Json items) {
  Json entries = Json::object();
  // The section is replaced as a whole: an entry absent from `items` is gone after the save.
  entries[key.toStdString()] = std::move(items);
  return mergeTemplate(weekStart, std::move(entries));
}

// ---- time blocks -----------------------------------------------------------------------------------

QCoro::Task<QList<PlannerTimeBlock>> LocalPlannerRepository::blocksInRange(qint64 startMs, qint64 endMs) {
  const Clock* clock = &clock_;
  return db_.run([clock, startMs, endMs](SqlSession& s) { return readBlocksInRange(s, startMs, endMs, *clock); });
}

QCoro::Task<QList<PlannerTimeBlock>> LocalPlannerRepository::getTimeBlocksForDay(QDate day) {
  // The end is the start of the next day, not 24 hours later, because a day with a clock change
  // lasts 23 or 25 hours.
  return blocksInRange(epochMs(day.startOfDay()), epochMs(day.addDays(1).startOfDay()));
}

QCoro::Task<QList<PlannerTimeBlock>> LocalPlannerRepository::getTimeBlocksForRange(QDateTime start, QDateTime end) {
  return blocksInRange(epochMs(start), epochMs(end));
}

Watch<QList<PlannerTimeBlock>> LocalPlannerRepository::watchTimeBlocksForRange(QDateTime start, QDateTime end) {
  const Clock* clock = &clock_;
  // The bounds become fixed instants here, so each run of the query covers the same span.
  const qint64 startMs = epochMs(start);
  const qint64 endMs = epochMs(end);
  return db_.watch<QList<PlannerTimeBlock>>(TableId::LocalTimeBlocks, [clock, startMs, endMs](SqlSession& s) {
    return readBlocksInRange(s, startMs, endMs, *clock);
  });
}

QMetaObject::Connection LocalPlannerRepository::connectLocalChanges(QObject* context, std::function<void()> changed) {
  // The set of changed tables is ignored, so `changed` runs for a write to any table that the
  // signal reports. With `context` as the receiver, Qt drops the connection when that object is
  // destroyed.
  return QObject::connect(&db_, &AppDatabase::tablesChanged, context, [changed = std::move(changed)](TableSet) {
    changed();
  });
}

QCoro::Task<> LocalPlannerRepository::createTimeBlock(QString title, QString category, QDateTime startAt,
                                                      QDateTime endAt, int priority) {
  // A QCoro task starts running when it is called, so the write is issued here, before this
  // coroutine first suspends. The id it yields is dropped.
  QCoro::Task<QString> insert =
      insertTimeBlock(std::move(title), std::move(category), std::move(startAt), std::move(endAt), priority);
  co_await insert;
}

QString LocalPlannerRepository::newTimeBlockId() { return newBlockId(); }

QCoro::Task<QString> LocalPlannerRepository::insertTimeBlock(QString title, QString category, QDateTime startAt,
                                                             QDateTime endAt, int priority,
                                                             std::optional<QString> chosenId) {
  const QString now = nowIso(clock_);
  const QString id = chosenId ? *chosenId : newBlockId();
  // Each time is stored twice: as UTC text, from which records are made, and as milliseconds, by
  // which ranges are selected and sorted. Both must come from the same value.
  auto row = LocalTimeBlocksCompanion::insert(id, toIsoUtc(startAt), toIsoUtc(endAt), epochMs(startAt), epochMs(endAt),
                                              now, now);
  row.title = std::move(title);
  row.category = std::move(category);
  row.priority = clampPriority(priority);
  row.status = kPlanned;
  // Issued before the first suspension, so writes keep the order of the calls.
  QCoro::Task<> insert = db_.insert(std::move(row));
  co_await insert;
  co_return id;
}

// Status, notes and the calendar link are not written, so editing a deleted block does not bring
// it back.
QCoro::Task<> LocalPlannerRepository::updateTimeBlock(QString blockId, QString title, QString category,
                                                      QDateTime startAt, QDateTime endAt, int priority) {
  LocalTimeBlocksCompanion c;
  c.title = std::move(title);
  c.category = std::move(category);
  c.priority = clampPriority(priority);
  // Text and milliseconds change together; otherwise the block would be listed under its old time
  // while showing the new one.
  c.startAt = toIsoUtc(startAt);
  c.startAtMs = epochMs(startAt);
  c.endAt = toIsoUtc(endAt);
  c.endAtMs = epochMs(endAt);
  c.updatedAt = nowIso(clock_);
  return db_.run([blockId, c](SqlSession& s) { s.updateByKey(blockId, c); });
}

// The row keeps its title, times and calendar link, and gets a fresh stamp like any other edit.
QCoro::Task<> LocalPlannerRepository::deleteTimeBlock(QString blockId) {
  LocalTimeBlocksCompanion c;
  c.status = kDeleted;
  c.updatedAt = nowIso(clock_);
  return db_.run([blockId, c](SqlSession& s) { s.updateByKey(blockId, c); });
}

QCoro::Task<> LocalPlannerRepository::updateTimeBlockExternalSync(QString blockId,
                                                                  std::optional<QString> externalEventId,
                                                                  std::optional<QString> syncHash) {
  LocalTimeBlocksCompanion c;
  c.externalEventId = std::move(externalEventId);
  c.syncHash = std::move(syncHash);
  // The link to the calendar event is this device's own: the row's stamp stays, so the link never makes an
  // older copy of the block win over a newer edit from another device.
  return db_.run([blockId, c](SqlSession& s) { s.updateByKey(blockId, c); });
}

QCoro::Task<QList<PlannerTimeBlock>> LocalPlannerRepository::searchTimeBlocksByText(QString query) {
  // The length is checked after trimming, so " A " becomes "a", one character, and gives no hits
  // without touching the database.
  const QString q = query.trimmed().toLower();
  if (q.size() < 2) return noBlocks();
  const Clock* clock = &clock_;
  return db_.run([clock, q](SqlSession& s) {
    const TableInfo& t = tableInfo(TableId::LocalTimeBlocks);
    // These are positions in the full table, since selectEach steps over whole rows; the positions
    // in blockRecordColumns do not apply here.
    const int titleColumn = *t.columnIndex(QStringLiteral("title"));
    const int notesColumn = *t.columnIndex(QStringLiteral("notes"));
    QList<PlannerTimeBlock> out;
    // Only the title and the notes of each live block are looked at; matching rows are read whole.
    s.selectEach(
        TableId::LocalTimeBlocks, QStringLiteral("\"status\" != ?"), {kDeleted}, kByStart, [&](SQLite::Statement& st) {
          const SQLite::Column title = st.getColumn(titleColumn);
          // Case is folded by Qt and not in SQL, because SQLite's built-in lower and LIKE handle
          // just ASCII letters by default. This way "é" also finds "É".
          bool hit = QString::fromUtf8(title.getText(), title.getBytes()).toLower().contains(q);
          if (!hit) {
            const SQLite::Column notes = st.getColumn(notesColumn);
            // Notes are looked at when the title did not match, and NULL notes count as no match.
            hit = !notes.isNull() && QString::fromUtf8(notes.getText(), notes.getBytes()).toLower().contains(q);
          }
          if (hit) out.push_back(timeBlockFromRow(readRecord<LocalTimeBlock>(st), *clock));
        });
    return out;
  });
}

// The query goes to the index as it is given; trimming or folding it the way
// searchTimeBlocksByText does is up to the caller.
QCoro::Task<PlannerTextMatches> LocalPlannerRepository::matchText(QString normalizedQuery) {
  const Clock* clock = &clock_;
  // Held by its own pointer because the repository may be gone when the await resumes.
  std::shared_ptr<IndexState> state = index_;
  PlannerTextMatches matches = co_await db_.run([clock, q = std::move(normalizedQuery)](SqlSession& s) {
    return s.extension<LocalTextIndex>().match(q, *clock);
  });
  // Reached when the match succeeded; if it throws, the flag stays as it was. Setting it also ends
  // the loop of a buildAhead under way.
  state->ready = true;
  co_return matches;
}

QCoro::Task<> LocalPlannerRepository::buildAhead() {
  std::shared_ptr<IndexState> state = index_;
  // A call made during a build returns at once without waiting for it, so the end of this task
  // does not by itself mean the index is ready; isReady tells that. Nothing suspends between this
  // check and setting `building`, so two calls on one thread cannot both start a build.
  if (state->ready || state->building) co_return;
  state->building = true;
  // One step per piece of work: what the pages issue meanwhile is queued between the steps, not behind
  // the whole build. The database outlives the repository's last piece of work (it is resumed only by it).
  AppDatabase& db = db_;
  try {
    bool built = false;
    // `ready` is looked at again after each step because a matchText served between two steps may
    // have set it, leaving nothing to build.
    while (!built && !state->ready) {
      built = co_await db.run(
          [](SqlSession& s) { return s.extension<LocalTextIndex>().buildStep(kIndexStepRows); });
    }
    state->ready = true;
  } catch (const DatabaseClosedError&) {
    // Closed under way (signed out, quitting): nothing to say.
  } catch (const std::exception& e) {
    // The failure is logged and not passed on, as building ahead is a preparation that no caller's
    // result depends on.
    logLine(QStringLiteral("LocalPlannerRepository: the text index was not built ahead: ") +
            QString::fromUtf8(e.what()));
  }
  // Also reached after either handler above, so a failed build can be tried again by a later call.
  state->building = false;
}

// ---- sleep, reviews, settings ----------------------------------------------------------------------

QCoro::Task<SleepHours> LocalPlannerRepository::getSleepHoursForRange(QDate start, QDate end) {
  const QString ks = weekKey(start);
  const QString ke = weekKey(end);
  return db_.run([ks, ke](SqlSession& s) {
    SleepHours out;
    // The end day is not included: 3 March to 10 March covers the 3rd to the 9th. The keys are
    // compared as text, so this depends on their text order being their date order.
    for (const auto& row : s.select<LocalSleepData>(QStringLiteral("\"date\" >= ? AND \"date\" < ?"), {ks, ke})) {
      out.insert(row.id, row.hours);
    }
    return out;
  });
}

QCoro::Task<> LocalPlannerRepository::setSleepHoursForDay(QDate date, double hours) {
  const QString k = weekKey(date);
  // The day's key serves as both id and date, so a second save for a day replaces the first, and
  // getSleepHoursForRange can key its result by the row id.
  auto row = LocalSleepCompanion::insert(k, k, nowIso(clock_));
  row.hours = hours;
  return db_.upsert(std::move(row));
}

QCoro::Task<Json> LocalPlannerRepository::getReviewData(QDate cycleStart) {
  const QString k = weekKey(cycleStart);
  return db_.run([k](SqlSession& s) {
    auto row = s.selectByKey<LocalReview>(k);
    return row ? decodeJsonMap(row->data) : Json::object();
  });
}

QCoro::Task<> LocalPlannerRepository::saveReviewData(QDate cycleStart, Json data) {
  // Null counts as an empty object: the save still goes ahead and creates or stamps the row.
  if (data.is_null()) data = Json::object();
  if (!data.is_object()) {
    return failed(std::make_exception_ptr(std::invalid_argument("saveReviewData expects an object")));
  }
  const QString k = weekKey(cycleStart);
  const QString now = nowIso(clock_);
  // Set before the merge, so the loop below carries them over the stored values, and values the
  // caller gave under these names are lost.
  data["cycleKey"] = k.toStdString();
  data["updatedAt"] = now.toStdString();
  return db_.runInTransaction([k, now, data = std::move(data)](SqlSession& s) {
    auto row = s.selectByKey<LocalReview>(k);
    if (!row) {
      auto created = LocalReviewsCompanion::insert(k, k, now);
      created.data = jsonText(data);
      s.insert(created);
      return;
    }
    Json stored = decodeJsonMap(row->data);
    // As with templates, top-level keys are replaced and stored keys missing from `data` are kept.
    for (auto it = data.begin(); it != data.end(); ++it) stored[it.key()] = it.value();
    LocalReviewsCompanion c;
    c.data = jsonText(stored);
    c.updatedAt = now;
    s.updateByKey(k, c);
  });
}

QCoro::Task<Json> LocalPlannerRepository::getUserSettings() {
  return db_.run([](SqlSession& s) {
    // The settings share the reviews table under a fixed id, so code that goes through all reviews
    // will meet this row too.
    auto row = s.selectByKey<LocalReview>(QLatin1String(kSettingsRowId));
    if (!row) return Json::object();
    Json data = decodeJsonMap(row->data);
    auto it = data.find("settings");
    if (it == data.end()) return Json::object();
    // Row text that does not parse reads as no settings, but a parsed "settings" value of the
    // wrong type is an error for the caller: {"settings":[1]} throws, while broken text gives an
    // empty object.
    if (!it->is_object()) throw MapTypeError(QStringLiteral("settings"), QStringLiteral("map"), *it);
    return *it;
  });
}

QCoro::Task<> LocalPlannerRepository::saveUserSettings(Json settings) {
  // Saving null therefore clears the settings.
  if (settings.is_null()) settings = Json::object();
  if (!settings.is_object()) {
    return failed(std::make_exception_ptr(std::invalid_argument("saveUserSettings expects an object")));
  }
  Json data = Json::object();
  // getUserSettings looks for this wrapper key, so both must use the same name.
  data["settings"] = std::move(settings);
  const QString id = QLatin1String(kSettingsRowId);
  auto row = LocalReviewsCompanion::insert(id, id, nowIso(clock_));
  row.data = jsonText(data);
  // One insert-or-update: the previous settings are replaced, never merged.
  return db_.upsert(std::move(row));
}

}  // namespace tarvo
