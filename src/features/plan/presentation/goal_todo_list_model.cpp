/*
 * Turns a cycle's to-do JSON into rows for the card and tells where a dragged row would land,
 * unpacking the QML number lists for the shared drop helpers.
 */
#include "features/plan/presentation/goal_todo_list_model.h"

#include "features/cycle/application/cycle_page_models.h"
#include "features/cycle/domain/list_items.h"

namespace tarvo {

QList<GoalTodoRow> goalTodoRows(const QString& cycleId, const Json& todos) {
  QList<GoalTodoRow> rows;
  const int count = todos.is_array() ? int(todos.size()) : 0;
  for (int i = 0; i < count; ++i) {
    const Json& todo = todos[size_t(i)];
    GoalTodoRow row;
    row.id = listItemIdText(todo);
    row.key = QStringLiteral("goal_todo_") + cycleId + QLatin1Char('_') + row.id;
    row.text = listItemText(todo);
    // The type is checked before get<bool>(), which throws on a number or text; such a row reads
    // as not done.
    row.done = todo.is_object() && todo.contains("done") && todo["done"].is_boolean() && todo["done"].get<bool>();
    // The count is that of the whole list: among four rows a blank one is deletable, among three
    // it is not.
    row.deletable = count > 3 || !row.text.trimmed().isEmpty();
    rows.append(std::move(row));
  }
  return rows;
}

GoalTodoListModel::GoalTodoListModel(QObject* parent)
    : ValueListModel<GoalTodoRow>([](const GoalTodoRow& row) { return row.key; }, parent) {}

int GoalTodoListModel::dropPosition(const QVariantList& middles, double y) const {
  QList<double> values;
  for (const QVariant& m : middles) values << m.toDouble();
  return dropPositionAmong(values, y);
}

double GoalTodoListModel::dropLineY(const QVariantList& tops, double end, double y) const {
  QList<double> values;
  for (const QVariant& t : tops) values << t.toDouble();
  return dropLineAmong(values, end, y);
}

}  // namespace tarvo
