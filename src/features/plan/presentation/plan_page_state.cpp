#include "features/plan/presentation/plan_page_state.h"

#include "core/pages/app_routes.h"
#include "core/utils/template_keys.h"
#include "data/utils/planner_date_utils.h"
#include "features/cycle/domain/list_items.h"
#include "features/plan/domain/plan_template_sections.h"
#include "platform/router/app_router.h"
#include "platform/run_detached.h"
#include "platform/runtime/error_hook.h"

#include <QTimer>

namespace tarvo {

namespace {

constexpr int kWeeks = 13;

const Json& emptyTodo() {
  static const Json row{{"text", ""}, {"done", false}};
  return row;
}

QDate dateOfKey(const QString& key) {
  try {
    return TemplateKeys::parseWeekKey(key);
  } catch (...) {
    return {};
  }
}

// A read of the store that failed: it goes to the error hook and the page shows what it has, as every page's
// failed reads do (a failed save is told to the user; a failed read has nothing the user could do about it).
std::function<void(std::exception_ptr)> streamFailed(const QString& label) {
  return [label](std::exception_ptr error) { runtime::reportUncaughtError(error, label); };
}

}  // namespace

PlanPageState::PlanPageState(QObject* parent)
    : PageState(parent),
      nav_(CycleNavigation::ofToday(QDate::currentDate())),
      cursor_(PlanCycleCursor::ofToday(QDate::currentDate())) {}

PlanPageState::~PlanPageState() {
  if (!isReady()) return;
  // Text typed into a field that was not left yet is saved before the page's writes are flushed.
  closing_ = true;
  commitFields();
  const std::set<InlineEditFieldState*> fields = fields_;
  for (InlineEditFieldState* field : fields) field->setTarget(nullptr);
}

void PlanPageState::onReady() {
  cursor_ = PlanCycleCursor::ofToday(today());
  nav_.set(cursor_.navigation());
  const auto failed = [this](std::exception_ptr) { showSaveFailed(container()); };
  todoWrites_.setFailureHandler(failed);
  fieldWrites_.setFailureHandler(failed);
  std::function<QCoro::Task<>()> todoFlush = todoWrites_.flusher();
  std::function<QCoro::Task<>()> fieldFlush = fieldWrites_.flusher();
  pendingRegistration_ = container()
                             .read(pendingWritesProvider)
                             ->add(QStringLiteral("TwelveWeekPlanPage"), [todoFlush, fieldFlush]() -> QCoro::Task<> {
                               QCoro::Task<> todos = todoFlush();
                               co_await std::move(todos);
                               QCoro::Task<> fields = fieldFlush();
                               co_await std::move(fields);
                             });
  followRepository([this](const auto& previous) { dropPlanOfAnotherRepository(previous); },
                   QStringLiteral("TwelveWeekPlanPage.repository"));
  updateTable();
  subscribeCycle();
  subscribeTemplates();
}

void PlanPageState::onCovered() {
  commitFields();
  todoWrites_.fireWaiting();
}

// Another user, a sign-out or a demo: the shown cycle and weeks were read from the store before, and what was
// typed on them belongs there. The fields are left first, writing their typed text there, and a to-do list
// waiting for its delay goes at once. Writes made from now on name their targets for the new store, so that a
// waiting or failed write of the previous store is neither shown for the new store's cycle of the same number
// nor replaced by a write to it. Then the cycle and the weeks are dropped in the same turn and load from the new
// store (their watches are opened again already, or when the page is on top again); a field that keeps the
// focus shows the new store's text.
void PlanPageState::dropPlanOfAnotherRepository(const std::shared_ptr<PlannerRepositoryInterface>& previous) {
  previousRepo_ = previous;
  commitFields();
  todoWrites_.fireWaiting();
  previousRepo_.reset();
  ++storesReplaced_;
  cycle_.reset();
  templates_.clear();
  waitingTodos_ = Json::array();
  emit cycleChanged();
  redrawTodos();
  updateTable();
  // A field still being typed in shows the new store's text from now on (what was typed went to the previous).
  for (InlineEditFieldState* field : std::set<InlineEditFieldState*>(fields_)) field->takeText();
}

std::shared_ptr<PlannerRepositoryInterface> PlanPageState::writeRepository() const {
  return previousRepo_ ? previousRepo_ : repository();
}

QString PlanPageState::writeTarget(const QString& name) const {
  return storesReplaced_ == 0 ? name : name + QStringLiteral(" (store %1)").arg(storesReplaced_ + 1);
}

void PlanPageState::subscribeCycle() {
  PageWatchOptions options;
  options.label = QStringLiteral("TwelveWeekPlanPage.cycle");
  options.follows = {&plannerRepositoryProviderBase()};
  options.onError = streamFailed(options.label);
  cycleWatch_ = watch<std::optional<PlannerCycle>>(
      [this]() {
        watchedIndex_ = cursor_.cycleIndex();
        watchedStart_ = cursor_.navigation().start();
        return repository()->watchCycleByIndex(watchedIndex_);
      },
      [this](const std::optional<PlannerCycle>& cycle) { cycleDelivered(cycle); }, std::move(options));
}

void PlanPageState::subscribeTemplates() {
  for (int week = 0; week < kWeeks; ++week) {
    PageWatchOptions options;
    options.label = QStringLiteral("TwelveWeekPlanPage.week");
    options.follows = {&plannerRepositoryProviderBase()};
    options.onError = streamFailed(options.label);
    templateWatches_.push_back(watch<TemplateMap>(
        [this, week]() { return repository()->watchWeeklyTemplate(cursor_.navigation().start().addDays(7LL * week)); },
        [this, week](const TemplateMap& map) { templateDelivered(week, map); }, std::move(options)));
  }
}

void PlanPageState::cycleDelivered(const std::optional<PlannerCycle>& cycle) {
  if (!cycle) {
    std::shared_ptr<PlannerRepositoryInterface> repo = repository();
    runDetached(ensureCycle(repo, watchedIndex_, watchedStart_), QStringLiteral("TwelveWeekPlanPage.ensureCycle"));
    return;
  }
  cycle_ = cycle;
  emit cycleChanged();
  redrawTodos();
}

QCoro::Task<> PlanPageState::ensureCycle(std::shared_ptr<PlannerRepositoryInterface> repo, int index, QDate start) {
  QPointer<PageState> self = guardedSelf();
  std::exception_ptr failure;
  try {
    co_await repo->ensureCycleExists(index, start);
  } catch (...) {
    failure = std::current_exception();
  }
  if (!failure) co_return;
  // The cycle could not be stored: told as the page's other failed saves are, never in the store's own words.
  if (self) showSaveFailed(container());
  runtime::reportUncaughtError(failure, QStringLiteral("TwelveWeekPlanPage.ensureCycle"));
}

void PlanPageState::templateDelivered(int week, const Json& map) {
  templates_.insert(weekKey(cursor_.navigation().start().addDays(7LL * week)), map);
  table_.updateWeek(cursor_.navigation(), today(), templates_, week);
}

void PlanPageState::updateTable() { table_.update(cursor_.navigation(), today(), templates_); }

void PlanPageState::redrawTodos() {
  if (!cycle_) {
    drawn_ = Json::array();
    todos_.setItems({});
    return;
  }
  const QString id = cycle_->id;
  // A list that waits (or failed) for the shown cycle is newer than the stored one.
  const QString target = writeTarget(id);
  const bool ownWaiting = (todoWrites_.isWaiting() && todoWrites_.waitingTarget() == target) ||
                          todoWrites_.failedTargets().contains(target);
  const NormalizedList normalized =
      normalizeListItems(ownWaiting ? waitingTodos_ : cycle_->goalTodos, kMinimumTodoRows, emptyTodo());
  drawn_ = normalized.rows;
  todos_.setItems(goalTodoRows(id, drawn_));
  if (!normalized.changed) return;
  if (ownWaiting) {
    waitingTodos_ = drawn_;
    return;
  }
  // Ids given or rows added: the list is written right after the frame that shows it.
  QTimer::singleShot(0, this, [this, target, repo = writeRepository(), id, list = drawn_] {
    todoWrites_.writeNow(target, [repo, id, list]() { return repo->saveCycleGoalTodos(id, list); });
  });
}

void PlanPageState::changeTodos(const std::function<Json(Json)>& change) {
  if (!cycle_) return;
  const QString id = cycle_->id;
  waitingTodos_ = normalizeListItems(change(drawn_), kMinimumTodoRows, emptyTodo()).rows;
  todoWrites_.schedule(writeTarget(id), [repo = writeRepository(), id, list = waitingTodos_]() {
    return repo->saveCycleGoalTodos(id, list);
  });
  if (!closing_) redrawTodos();
}

void PlanPageState::setTodoDone(int row, bool done) {
  changeTodos([&](Json list) {
    if (row >= 0 && row < int(list.size())) list[size_t(row)]["done"] = done;
    return list;
  });
}

void PlanPageState::deleteTodo(int row) {
  changeTodos([&](const Json& list) { return removedListItem(list, row); });
}

void PlanPageState::moveTodo(int from, int to) {
  changeTodos([&](const Json& list) { return movedListItem(list, from, to); });
}

void PlanPageState::addTodo() {
  changeTodos([&](Json list) {
    list.push_back(Json{{"id", newListItemId().toStdString()}, {"text", ""}, {"done", false}});
    return list;
  });
}

void PlanPageState::commitFields() {
  const std::set<InlineEditFieldState*> fields = fields_;
  for (InlineEditFieldState* field : fields) field->commit();
}

void PlanPageState::moveCycle(int delta) {
  runSafely(QStringLiteral("TwelveWeekPlanPage.moveCycle"), [&] {
    commitFields();
    cursor_.move(delta, today());
    nav_.set(cursor_.navigation());
    cycleWatch_.stop();
    cycle_.reset();
    templates_.clear();
    emit cycleChanged();
    redrawTodos();
    updateTable();
    for (PageWatch& w : templateWatches_) w.restart();
    cycleWatch_.restart();
  });
}

void PlanPageState::writeSection(const QDate& weekStart, const QString& section, const Json& items) {
  // The copy the page holds is updated at once, so that a second field of the week saved before the
  // store answers builds on this one.
  const QString key = weekKey(weekStart);
  Json map = templates_.value(key, Json::object());
  if (!map.is_object()) map = Json::object();
  map[section.toStdString()] = items;
  templates_.insert(key, map);
  fieldWrites_.writeNow(writeTarget(key + QLatin1Char('/') + section),
                        [repo = writeRepository(), weekStart, section, items]() {
                          return repo->saveWeeklyTemplateSection(weekStart, section, items);
                        });
}

void PlanPageState::saveInlineField(const QString& key, const QString& text) {
  runSafely(QStringLiteral("TwelveWeekPlanPage.save"), [&] {
    const QString todoPrefix = QStringLiteral("goal_todo_");
    if (key.startsWith(todoPrefix)) {
      const int row = [&] {
        for (int i = 0; i < todos_.rowCount(); ++i) {
          if (todos_.items()[i].key == key) return i;
        }
        return -1;
      }();
      if (row < 0) return;
      changeTodos([&](Json list) {
        list[size_t(row)]["text"] = text.toStdString();
        return list;
      });
      return;
    }
    if (key.startsWith(QStringLiteral("goal_"))) {
      if (!cycle_ || key != goalKey()) return;  // no cycle shown: the text is dropped
      const QString id = cycle_->id;
      fieldWrites_.writeNow(writeTarget(key),
                            [repo = writeRepository(), id, text]() { return repo->saveCycleGoal(id, text); });
      return;
    }
    if (key.startsWith(QStringLiteral("one_"))) {
      const QDate week = dateOfKey(key.mid(4));
      if (week.isValid()) writeSection(week, plan_sections::kOneThing, plan_sections::singleItem(text));
      return;
    }
    if (key.startsWith(QStringLiteral("sub_"))) {
      const QStringList parts = key.mid(4).split(QLatin1Char('_'));
      const QDate week = parts.size() == 2 ? dateOfKey(parts[0]) : QDate();
      const int m = parts.size() == 2 ? parts[1].toInt() : -1;
      if (!week.isValid() || m < 0 || m >= plan_sections::kSubGoalCount) return;
      QStringList texts = plan_sections::subGoalTexts(templates_.value(parts[0], Json::object()));
      texts[m] = text;
      writeSection(week, plan_sections::kSubGoals, plan_sections::subGoalItems(texts));
      return;
    }
    if (key.startsWith(QStringLiteral("appt_"))) {
      const QDate day = dateOfKey(key.mid(5));
      if (!day.isValid()) return;
      const int weekday = day.dayOfWeek();
      writeSection(day.addDays(1 - weekday), plan_sections::dayFocusKey(weekday), plan_sections::singleItem(text));
    }
  });
  if (!closing_ && (key.startsWith(QStringLiteral("one_")) || key.startsWith(QStringLiteral("sub_")) ||
                    key.startsWith(QStringLiteral("appt_")))) {
    updateTable();
  }
}

void PlanPageState::goHome() { container().read(appRouterProvider)->go(QStringLiteral("/home")); }

}  // namespace tarvo
