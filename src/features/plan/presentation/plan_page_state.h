#pragma once

#include "core/pages/page_state.h"
#include "core/pages/pending_writes.h"
#include "features/cycle/application/cycle_screen_support.h"
#include "features/cycle/application/delayed_writes.h"
#include "features/plan/domain/plan_cycle_cursor.h"
#include "features/plan/presentation/goal_todo_list_model.h"
#include "features/plan/presentation/inline_edit_field_state.h"
#include "features/plan/presentation/plan_table_model.h"

#include <QtQml/qqmlregistration.h>

#include <optional>
#include <set>
#include <vector>

namespace tarvo {

// The twelve-week plan ("/twelve-plan"): the shown cycle (its index stepped by one per move, see
// PlanCycleCursor), its key goal and action to-dos, and the table of its thirteen weeks (ONE THING,
// sub-goals and each day's Focus) over the weeks' templates.
//
// - A missing cycle record is created through the watch of the stepped index.
// - To-do changes wait 500 ms (one waiting list; a change for another cycle writes the waiting one
//   first); leaving the page and closing the window write what waits.
// - Every text is an inline field (InlineEditFieldState) that saves through saveInlineField() when it is
//   left; fields are made to save before the page moves to another cycle or goes away.
// - A failed write is kept and made again with the next change or when the page is left; the page shows
//   the save-failed notice.
class PlanPageState : public PageState, public InlineEditTarget {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(tarvo::CycleNavState* nav READ nav CONSTANT)
  Q_PROPERTY(int cycleIndex READ cycleIndex NOTIFY cycleChanged)
  Q_PROPERTY(bool hasCycle READ hasCycle NOTIFY cycleChanged)
  Q_PROPERTY(QString cycleId READ cycleId NOTIFY cycleChanged)
  Q_PROPERTY(QString goal READ goal NOTIFY cycleChanged)
  // "goal_" + cycle id, "goal_none" while no cycle is shown: a new cycle gets a fresh field.
  Q_PROPERTY(QString goalKey READ goalKey NOTIFY cycleChanged)
  Q_PROPERTY(tarvo::GoalTodoListModel* todos READ todos CONSTANT)
  Q_PROPERTY(tarvo::PlanTableModel* table READ table CONSTANT)

 public:
  static constexpr int kTodoSaveDelayMs = 500;
  static constexpr int kMinimumTodoRows = 3;

  explicit PlanPageState(QObject* parent = nullptr);
  ~PlanPageState() override;

  CycleNavState* nav() { return &nav_; }
  int cycleIndex() const { return cursor_.cycleIndex(); }
  bool hasCycle() const { return cycle_.has_value(); }
  QString cycleId() const { return cycle_ ? cycle_->id : QString(); }
  QString goal() const { return cycle_ ? cycle_->goal : QString(); }
  QString goalKey() const { return QStringLiteral("goal_") + (cycle_ ? cycle_->id : QStringLiteral("none")); }
  GoalTodoListModel* todos() { return &todos_; }
  PlanTableModel* table() { return &table_; }
  // The to-do list as drawn.
  const Json& drawnTodos() const { return drawn_; }
  const WeeklyTemplates& weekTemplates() const { return templates_; }

  Q_INVOKABLE void moveCycle(int delta);
  Q_INVOKABLE void setTodoDone(int row, bool done);
  Q_INVOKABLE void deleteTodo(int row);
  // Moves the row at `from` to `to`, counted before the row is taken out.
  Q_INVOKABLE void moveTodo(int from, int to);
  Q_INVOKABLE void addTodo();
  Q_INVOKABLE void goHome();

  void saveInlineField(const QString& key, const QString& text) override;
  void attachInlineField(InlineEditFieldState* field) override { fields_.insert(field); }
  void detachInlineField(InlineEditFieldState* field) override { fields_.erase(field); }

 signals:
  void cycleChanged();

 protected:
  void onReady() override;
  void onCovered() override;

 private:
  // The store was replaced: what was typed for the previous one is written there, and the shown cycle and
  // weeks are dropped and load from the new one.
  void dropPlanOfAnotherRepository(const std::shared_ptr<PlannerRepositoryInterface>& previous);
  // Where a write goes: the current store, or in the turn it replaces another, the store the text was typed for.
  std::shared_ptr<PlannerRepositoryInterface> writeRepository() const;
  // The name of a write's target (a cycle id, a field's key) for the store the page reads from now: the same
  // name in another store is another target.
  QString writeTarget(const QString& name) const;
  void subscribeCycle();
  void subscribeTemplates();
  void cycleDelivered(const std::optional<PlannerCycle>& cycle);
  QCoro::Task<> ensureCycle(std::shared_ptr<PlannerRepositoryInterface> repo, int index, QDate start);
  void templateDelivered(int week, const Json& map);
  void redrawTodos();
  void changeTodos(const std::function<Json(Json)>& change);
  void commitFields();
  void updateTable();
  void writeSection(const QDate& weekStart, const QString& section, const Json& items);

  CycleNavState nav_;
  PlanCycleCursor cursor_;
  std::optional<PlannerCycle> cycle_;
  GoalTodoListModel todos_;
  PlanTableModel table_;
  WeeklyTemplates templates_;
  Json drawn_ = Json::array();
  Json waitingTodos_ = Json::array();

  PageWatch cycleWatch_;
  std::vector<PageWatch> templateWatches_;
  int watchedIndex_ = 0;
  QDate watchedStart_;
  std::set<InlineEditFieldState*> fields_;
  bool closing_ = false;
  // How often the store was replaced since the page was made, and the store before while the page writes what
  // was typed for it.
  int storesReplaced_ = 0;
  std::shared_ptr<PlannerRepositoryInterface> previousRepo_;

  DelayedWrites todoWrites_{kTodoSaveDelayMs, QStringLiteral("TwelveWeekPlanPage.todos")};
  DelayedWrites fieldWrites_{0, QStringLiteral("TwelveWeekPlanPage.field")};
  PendingWrites::Registration pendingRegistration_;
};

}  // namespace tarvo
