/*
 * Keeps a planner's cycles, weekly templates, blocks, sleep hours, reviews and settings in memory
 * for tests. A coroutine operation first passes through enter(), which records the call and throws
 * a failure queued for it, so a call failed this way changes no data. Writes to cycles, templates
 * and blocks then call Store::changed(), which makes the watches of that kind compute their value
 * again from the whole store. Watch methods record their call directly, so failNext() does not
 * affect them. The put methods seed data and notify watches without being recorded.
 */
#include "support/fake_planner_repository.h"

#include "data/utils/iso8601.h"
#include "data/utils/planner_date_utils.h"

#include <QHash>
#include <QUuid>

#include <algorithm>
#include <limits>
#include <map>
#include <stdexcept>

namespace tarvo::testing {

namespace {

// The kinds of data a watch can follow. Sleep hours, reviews and settings have none, so their
// setters notify nobody.
enum class Kind { Cycles, Templates, Blocks };

std::string s(const QString& v) { return v.toStdString(); }
std::string day(QDate d) { return weekKey(d).toStdString(); }
std::string instant(const QDateTime& t) { return toIsoUtc(t).toStdString(); }

// Only the start decides, and the end of the range is exclusive: a block from 23:30 to 00:30
// belongs to the first day and is absent from the second. Deleted blocks are left out here, which
// hides them from each read built on blocksBetween().
bool inRange(const PlannerTimeBlock& b, qint64 startMs, qint64 endMs) {
  const qint64 ms = b.startAt.toMSecsSinceEpoch();
  return b.status != QLatin1String("deleted") && ms >= startMs && ms < endMs;
}

}  // namespace

// The repository holds this through a shared pointer, and watches hold it weakly. A strong pointer
// inside a watcher's callback would make the store own itself.
struct FakePlannerRepository::Store {
  struct Watcher {
    Kind kind;
    std::function<void()> notify;
  };

  QList<Call> calls;
  QHash<QString, QList<std::exception_ptr>> failures;
  QList<PlannerCycle> cycles;
  QList<PlannerTimeBlock> blocks;
  QMap<QString, Json> templates;
  QMap<QString, double> sleep;
  QMap<QString, Json> reviews;
  Json settings = Json::object();
  std::map<quint64, Watcher> watchers;
  quint64 nextWatcherId = 1;

  void changed(Kind kind) {
    // The callbacks are copied before any runs, because a receiver may start or cancel a watch and
    // so change the map during the loop. A watch started in that round is not in the copy, but it
    // gets its first value from storeWatch().
    std::vector<std::function<void()>> emits;
    for (const auto& [id, w] : watchers) {
      if (w.kind == kind) emits.push_back(w.notify);
    }
    for (auto& e : emits) e();
  }

  QList<PlannerTimeBlock> blocksBetween(qint64 startMs, qint64 endMs) const {
    QList<PlannerTimeBlock> out;
    for (const auto& b : blocks) {
      if (inRange(b, startMs, endMs)) out.push_back(b);
    }
    // Ordered by instant, whatever time zone each value carries. Blocks with the same start keep
    // the order in which they were added.
    std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) {
      return a.startAt.toMSecsSinceEpoch() < b.startAt.toMSecsSinceEpoch();
    });
    return out;
  }

  QList<PlannerCycle> cyclesByIndex() const {
    QList<PlannerCycle> out = cycles;
    std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.cycleIndex < b.cycleIndex; });
    return out;
  }

  // Also finds deleted blocks. The pointer refers into the list, so use it before anything is
  // added, and call changed() after writing through it.
  PlannerTimeBlock* block(const QString& id) {
    for (auto& b : blocks) {
      if (b.id == id) return &b;
    }
    return nullptr;
  }
  PlannerCycle* cycle(const QString& id) {
    for (auto& c : cycles) {
      if (c.id == id) return &c;
    }
    return nullptr;
  }
};

namespace {

// Builds a watch that emits compute(store) when it starts and again after each change of its kind,
// whether or not the value differs. If the store is already gone, the watch finishes without a
// value.
template <typename T, typename Compute>
Watch<T> storeWatch(const std::shared_ptr<FakePlannerRepository::Store>& store, Kind kind, Compute compute) {
  std::weak_ptr<FakePlannerRepository::Store> weak = store;
  return Watch<T>([weak, kind, compute](WatchSink<T> sink) {
    auto st = weak.lock();
    if (!st) {
      sink.finish();
      return;
    }
    const quint64 id = st->nextWatcherId++;
    st->watchers[id] = {kind, [weak, sink, compute] {
                          if (auto s = weak.lock()) sink.emitValue(compute(*s));
                        }};
    // The watcher and its cancel handler are in place before the first value goes out. A receiver
    // that reacts to that value by writing to the store or cancelling is then handled like at any
    // later time.
    sink.onCancel([weak, id] {
      if (auto s = weak.lock()) s->watchers.erase(id);
    });
    sink.emitValue(compute(*st));
  });
}

}  // namespace

FakePlannerRepository::FakePlannerRepository(const Clock& clock) : clock_(clock), store_(std::make_shared<Store>()) {}

FakePlannerRepository::~FakePlannerRepository() = default;

QList<FakePlannerRepository::Call> FakePlannerRepository::calls() const { return store_->calls; }

QStringList FakePlannerRepository::callNames() const {
  QStringList out;
  for (const auto& c : store_->calls) out << c.operation;
  return out;
}

int FakePlannerRepository::callCount(const QString& operation) const { return int(callNames().count(operation)); }

void FakePlannerRepository::clearCalls() { store_->calls.clear(); }

// Failures queue up per operation and each is used once: after two calls for "saveCycleGoal", the
// next two saves fail in that order and the third succeeds. The name must be exactly the one the
// method gives to enter().
void FakePlannerRepository::failNext(const QString& operation, std::exception_ptr error) {
  store_->failures[operation].push_back(std::move(error));
}

// Records before it throws, so failed calls count in callCount(). Callers run it before they touch
// the data or check their arguments.
void FakePlannerRepository::enter(const QString& operation, Json args) {
  store_->calls.push_back(Call{operation, std::move(args)});
  auto it = store_->failures.find(operation);
  if (it != store_->failures.end() && !it->isEmpty()) std::rethrow_exception(it->takeFirst());
}

void FakePlannerRepository::putCycle(const PlannerCycle& cycle) {
  if (auto* c = store_->cycle(cycle.id)) {
    *c = cycle;
  } else {
    store_->cycles.push_back(cycle);
  }
  store_->changed(Kind::Cycles);
}

void FakePlannerRepository::putBlock(const PlannerTimeBlock& block) {
  if (auto* b = store_->block(block.id)) {
    *b = block;
  } else {
    store_->blocks.push_back(block);
  }
  store_->changed(Kind::Blocks);
}

// Replaces the whole map as given, without the merging and time stamps of the save methods.
void FakePlannerRepository::putWeeklyTemplate(const QString& key, const Json& map) {
  store_->templates.insert(key, map);
  store_->changed(Kind::Templates);
}

// Unlike the range reads, this includes deleted blocks and keeps the order of adding.
QList<PlannerTimeBlock> FakePlannerRepository::storedBlocks() const { return store_->blocks; }
QList<PlannerCycle> FakePlannerRepository::storedCycles() const { return store_->cycles; }
Json FakePlannerRepository::storedReview(const QString& cycleKey) const {
  return store_->reviews.value(cycleKey, Json::object());
}

// ---- cycles ----

QCoro::Task<QList<PlannerCycle>> FakePlannerRepository::getAllCycles() {
  enter(QStringLiteral("getAllCycles"), Json::object());
  co_return store_->cyclesByIndex();
}

Watch<std::optional<PlannerCycle>> FakePlannerRepository::watchCycleForDate(QDate date) {
  store_->calls.push_back(Call{QStringLiteral("watchCycleForDate"), Json{{"date", day(date)}}});
  return storeWatch<std::optional<PlannerCycle>>(store_, Kind::Cycles, [date](const Store& st) {
    // Both end dates count as inside. Where cycles overlap, the lowest index wins.
    for (const auto& c : st.cyclesByIndex()) {
      if (c.startDate.date() <= date && date <= c.endDate.date()) return std::optional<PlannerCycle>(c);
    }
    return std::optional<PlannerCycle>();
  });
}

Watch<std::optional<PlannerCycle>> FakePlannerRepository::watchCycleByIndex(int cycleIndex) {
  store_->calls.push_back(Call{QStringLiteral("watchCycleByIndex"), Json{{"cycleIndex", cycleIndex}}});
  return storeWatch<std::optional<PlannerCycle>>(store_, Kind::Cycles, [cycleIndex](const Store& st) {
    for (const auto& c : st.cycles) {
      if (c.cycleIndex == cycleIndex) return std::optional<PlannerCycle>(c);
    }
    return std::optional<PlannerCycle>();
  });
}

QCoro::Task<> FakePlannerRepository::ensureCycleExists(int cycleIndex, QDate startDate) {
  enter(QStringLiteral("ensureCycleExists"), Json{{"cycleIndex", cycleIndex}, {"startDate", day(startDate)}});
  const QString id = QStringLiteral("cycle_%1").arg(cycleIndex);
  // The id decides, not the index: a seeded cycle with index 3 but an id other than "cycle_3" does
  // not stop a second one from being added. An existing cycle keeps its dates, and watches are not
  // notified.
  if (!store_->cycle(id)) {
    PlannerCycle c;
    c.id = id;
    c.title = QStringLiteral("Cycle %1").arg(cycleIndex);
    c.cycleIndex = cycleIndex;
    c.startDate = startDate.startOfDay();
    // The end is the last day itself, so a cycle covers 91 days, or 13 weeks: a start on 5 January
    // 2026 gives an end on 5 April, and the next cycle can start on 6 April.
    c.endDate = startDate.addDays(90).startOfDay();
    c.status = QStringLiteral("planned");
    store_->cycles.push_back(c);
    store_->changed(Kind::Cycles);
  }
  co_return;
}

QCoro::Task<> FakePlannerRepository::saveCycleGoal(QString cycleId, QString goal) {
  enter(QStringLiteral("saveCycleGoal"), Json{{"cycleId", s(cycleId)}, {"goal", s(goal)}});
  // An unknown id is ignored without an error or a notification, though the call stays recorded.
  // The other updates by id behave the same way.
  if (auto* c = store_->cycle(cycleId)) {
    c->goal = goal;
    store_->changed(Kind::Cycles);
  }
  co_return;
}

QCoro::Task<> FakePlannerRepository::saveCycleGoalTodos(QString cycleId, Json goalTodos) {
  enter(QStringLiteral("saveCycleGoalTodos"), Json{{"cycleId", s(cycleId)}, {"goalTodos", goalTodos}});
  if (auto* c = store_->cycle(cycleId)) {
    c->goalTodos = goalTodos;
    store_->changed(Kind::Cycles);
  }
  co_return;
}

QCoro::Task<> FakePlannerRepository::saveCycleHabitItems(QString cycleId, Json items) {
  enter(QStringLiteral("saveCycleHabitItems"), Json{{"cycleId", s(cycleId)}, {"items", items}});
  if (auto* c = store_->cycle(cycleId)) {
    c->habitItems = items;
    store_->changed(Kind::Cycles);
  }
  co_return;
}

// ---- templates ----

QCoro::Task<WeeklyTemplates> FakePlannerRepository::getAllWeeklyTemplates() {
  enter(QStringLiteral("getAllWeeklyTemplates"), Json::object());
  co_return WeeklyTemplates(store_->templates);  // a copy: QCoro moves from a returned lvalue
}

QCoro::Task<WeeklyTemplates> FakePlannerRepository::getAllWeeklyTemplatesForCycle(QDate cycleStart) {
  enter(QStringLiteral("getAllWeeklyTemplatesForCycle"), Json{{"cycleStart", day(cycleStart)}});
  WeeklyTemplates out;
  // The offsets run from 0 to 84 days, the 13 week starts of a cycle. Weeks without a template are
  // absent from the result, and one stored under a date between these starts is not found.
  for (int i = 0; i < 13; ++i) {
    const QString k = weekKey(cycleStart.addDays(7 * i));
    if (store_->templates.contains(k)) out.insert(k, store_->templates.value(k));
  }
  co_return out;
}

QCoro::Task<TemplateMap> FakePlannerRepository::getWeeklyTemplate(QDate weekStart) {
  enter(QStringLiteral("getWeeklyTemplate"), Json{{"weekStart", day(weekStart)}});
  co_return store_->templates.value(weekKey(weekStart), Json::object());
}

Watch<TemplateMap> FakePlannerRepository::watchWeeklyTemplate(QDate weekStart) {
  store_->calls.push_back(Call{QStringLiteral("watchWeeklyTemplate"), Json{{"weekStart", day(weekStart)}}});
  const QString k = weekKey(weekStart);
  // A change to any week wakes this watch, and distinct() drops the repeats that other weeks
  // cause. A save to this week with the same value still emits once the clock has moved, because
  // updatedAt differs.
  return storeWatch<TemplateMap>(store_, Kind::Templates,
                                 [k](const Store& st) { return st.templates.value(k, Json::object()); })
      .distinct();
}

namespace {
// Merges top-level keys only: {a:1, b:2} with entries {b:3} keeps a and replaces b as a whole.
// weekKey and updatedAt are written after the entries and so override them. createdAt is set only
// when the week had no template, so a seeded one does not gain it.
void mergeInto(QMap<QString, Json>& templates, const QString& k, const Json& entries, const QString& now) {
  const bool created = !templates.contains(k);
  Json data = created ? Json::object() : templates.value(k);
  for (auto it = entries.begin(); it != entries.end(); ++it) data[it.key()] = it.value();
  data["weekKey"] = s(k);
  data["updatedAt"] = s(now);
  if (created) data["createdAt"] = s(now);
  templates.insert(k, data);
}
}  // namespace

QCoro::Task<> FakePlannerRepository::saveWeeklyTemplateField(QDate weekStart, QString key, QString value) {
  enter(QStringLiteral("saveWeeklyTemplateField"),
        Json{{"weekStart", day(weekStart)}, {"key", s(key)}, {"value", s(value)}});
  mergeInto(store_->templates, weekKey(weekStart), Json{{s(key), s(value)}}, nowIso(clock_));
  store_->changed(Kind::Templates);
  co_return;
}

QCoro::Task<> FakePlannerRepository::saveWeeklyTemplateFields(QDate weekStart, Json fields) {
  enter(QStringLiteral("saveWeeklyTemplateFields"), Json{{"weekStart", day(weekStart)}, {"fields", fields}});
  // Null is refused too, whereas saveReviewData() and saveUserSettings() take it as an empty
  // object.
  if (!fields.is_object()) throw std::invalid_argument("saveWeeklyTemplateFields expects an object");
  mergeInto(store_->templates, weekKey(weekStart), fields, nowIso(clock_));
  store_->changed(Kind::Templates);
  co_return;
}

QCoro::Task<> FakePlannerRepository::saveWeeklyTemplateSection(QDate weekStart, QString key, Json items) {
  enter(QStringLiteral("saveWeeklyTemplateSection"),
        Json{{"weekStart", day(weekStart)}, {"key", s(key)}, {"items", items}});
  Json entries = Json::object();
  entries[s(key)] = items;
  mergeInto(store_->templates, weekKey(weekStart), entries, nowIso(clock_));
  store_->changed(Kind::Templates);
  co_return;
}

// ---- blocks ----

QCoro::Task<QList<PlannerTimeBlock>> FakePlannerRepository::getTimeBlocksForDay(QDate d) {
  enter(QStringLiteral("getTimeBlocksForDay"), Json{{"day", day(d)}});
  // The end is the start of the next day and not 24 hours later, so days of 23 or 25 hours at a
  // clock change are covered exactly.
  co_return store_->blocksBetween(d.startOfDay().toMSecsSinceEpoch(), d.addDays(1).startOfDay().toMSecsSinceEpoch());
}

QCoro::Task<QList<PlannerTimeBlock>> FakePlannerRepository::getTimeBlocksForRange(QDateTime start, QDateTime end) {
  enter(QStringLiteral("getTimeBlocksForRange"), Json{{"start", instant(start)}, {"end", instant(end)}});
  co_return store_->blocksBetween(start.toMSecsSinceEpoch(), end.toMSecsSinceEpoch());
}

Watch<QList<PlannerTimeBlock>> FakePlannerRepository::watchTimeBlocksForRange(QDateTime start, QDateTime end) {
  store_->calls.push_back(
      Call{QStringLiteral("watchTimeBlocksForRange"), Json{{"start", instant(start)}, {"end", instant(end)}}});
  const qint64 a = start.toMSecsSinceEpoch();
  const qint64 b = end.toMSecsSinceEpoch();
  return storeWatch<QList<PlannerTimeBlock>>(store_, Kind::Blocks,
                                             [a, b](const Store& st) { return st.blocksBetween(a, b); });
}

QCoro::Task<> FakePlannerRepository::createTimeBlock(QString title, QString category, QDateTime startAt,
                                                     QDateTime endAt, int priority) {
  enter(QStringLiteral("createTimeBlock"), Json{{"title", s(title)},
                                                {"category", s(category)},
                                                {"startAt", instant(startAt)},
                                                {"endAt", instant(endAt)},
                                                {"priority", priority}});
  PlannerTimeBlock b;
  b.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
  b.title = title;
  b.category = category;
  // Priority 0 becomes 1 and 15 becomes 10, while the recorded call keeps the number as passed.
  b.priority = std::clamp(priority, 1, 10);
  b.startAt = startAt.toUTC();
  b.endAt = endAt.toUTC();
  b.status = QStringLiteral("planned");
  store_->blocks.push_back(b);
  store_->changed(Kind::Blocks);
  co_return;
}

QCoro::Task<> FakePlannerRepository::updateTimeBlock(QString blockId, QString title, QString category,
                                                     QDateTime startAt, QDateTime endAt, int priority) {
  enter(QStringLiteral("updateTimeBlock"), Json{{"blockId", s(blockId)},
                                                {"title", s(title)},
                                                {"category", s(category)},
                                                {"startAt", instant(startAt)},
                                                {"endAt", instant(endAt)},
                                                {"priority", priority}});
  // Status, notes and the external sync fields stay as they were, so updating a deleted block does
  // not bring it back.
  if (auto* b = store_->block(blockId)) {
    b->title = title;
    b->category = category;
    b->startAt = startAt.toUTC();
    b->endAt = endAt.toUTC();
    b->priority = std::clamp(priority, 1, 10);
    store_->changed(Kind::Blocks);
  }
  co_return;
}

QCoro::Task<> FakePlannerRepository::deleteTimeBlock(QString blockId) {
  enter(QStringLiteral("deleteTimeBlock"), Json{{"blockId", s(blockId)}});
  if (auto* b = store_->block(blockId)) {
    // The block stays in the list with this status, so storedBlocks() can still show it.
    b->status = QStringLiteral("deleted");
    store_->changed(Kind::Blocks);
  }
  co_return;
}

QCoro::Task<> FakePlannerRepository::updateTimeBlockExternalSync(QString blockId,
                                                                 std::optional<QString> externalEventId,
                                                                 std::optional<QString> syncHash) {
  enter(QStringLiteral("updateTimeBlockExternalSync"),
        Json{{"blockId", s(blockId)},
             {"externalEventId", externalEventId ? Json(s(*externalEventId)) : Json(nullptr)},
             {"syncHash", syncHash ? Json(s(*syncHash)) : Json(nullptr)}});
  if (auto* b = store_->block(blockId)) {
    // Both fields are overwritten, so an empty argument clears the stored value instead of keeping
    // it.
    b->externalEventId = externalEventId;
    b->syncHash = syncHash;
    store_->changed(Kind::Blocks);
  }
  co_return;
}

QCoro::Task<QList<PlannerTimeBlock>> FakePlannerRepository::searchTimeBlocksByText(QString query) {
  enter(QStringLiteral("searchTimeBlocksByText"), Json{{"query", s(query)}});
  const QString q = query.trimmed().toLower();
  QList<PlannerTimeBlock> out;
  // Counted after trimming, so " a " finds nothing, while "ab" is searched for in titles and notes
  // regardless of case.
  if (q.size() < 2) co_return out;
  for (const auto& b : store_->blocksBetween(std::numeric_limits<qint64>::min(), std::numeric_limits<qint64>::max())) {
    if (b.title.toLower().contains(q) || (b.notes && b.notes->toLower().contains(q))) out.push_back(b);
  }
  co_return out;
}

// ---- sleep, reviews, settings ----

QCoro::Task<SleepHours> FakePlannerRepository::getSleepHoursForRange(QDate start, QDate end) {
  enter(QStringLiteral("getSleepHoursForRange"), Json{{"start", day(start)}, {"end", day(end)}});
  const QString ks = weekKey(start);
  const QString ke = weekKey(end);
  SleepHours out;
  for (auto it = store_->sleep.begin(); it != store_->sleep.end(); ++it) {
    // The end day is excluded. Keys are compared as text, so this relies on their text order being
    // the order of the dates.
    if (it.key() >= ks && it.key() < ke) out.insert(it.key(), it.value());
  }
  co_return out;
}

QCoro::Task<> FakePlannerRepository::setSleepHoursForDay(QDate date, double hours) {
  enter(QStringLiteral("setSleepHoursForDay"), Json{{"date", day(date)}, {"hours", hours}});
  store_->sleep.insert(weekKey(date), hours);
  co_return;
}

QCoro::Task<Json> FakePlannerRepository::getReviewData(QDate cycleStart) {
  enter(QStringLiteral("getReviewData"), Json{{"cycleStart", day(cycleStart)}});
  co_return store_->reviews.value(weekKey(cycleStart), Json::object());
}

QCoro::Task<> FakePlannerRepository::saveReviewData(QDate cycleStart, Json data) {
  enter(QStringLiteral("saveReviewData"), Json{{"cycleStart", day(cycleStart)}, {"data", data}});
  if (data.is_null()) data = Json::object();
  if (!data.is_object()) throw std::invalid_argument("saveReviewData expects an object");
  const QString k = weekKey(cycleStart);
  // Set after the caller's data is taken, so these two keys replace any the caller passed under
  // the same names.
  data["cycleKey"] = s(k);
  data["updatedAt"] = s(nowIso(clock_));
  Json stored = store_->reviews.value(k, Json::object());
  // Top-level keys missing from data keep their stored values: {a:1} saved over with {b:2} holds
  // both.
  for (auto it = data.begin(); it != data.end(); ++it) stored[it.key()] = it.value();
  store_->reviews.insert(k, stored);
  co_return;
}

QCoro::Task<Json> FakePlannerRepository::getUserSettings() {
  enter(QStringLiteral("getUserSettings"), Json::object());
  co_return Json(store_->settings);  // a copy: QCoro moves from a returned lvalue
}

QCoro::Task<> FakePlannerRepository::saveUserSettings(Json settings) {
  enter(QStringLiteral("saveUserSettings"), Json{{"settings", settings}});
  if (settings.is_null()) settings = Json::object();
  if (!settings.is_object()) throw std::invalid_argument("saveUserSettings expects an object");
  // Replaces everything, unlike a review: a key missing from the new settings is gone, and null
  // leaves an empty object.
  store_->settings = settings;
  co_return;
}

}  // namespace tarvo::testing
