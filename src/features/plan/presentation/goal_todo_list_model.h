#pragma once

#include "core/models/value_list_model.h"
#include "platform/json.h"

#include <QtQml/qqmlregistration.h>
#include <QVariantList>

namespace tarvo {

// One row of the action to-do card.
struct GoalTodoRow {
  Q_GADGET
  Q_PROPERTY(QString id MEMBER id)
  // "goal_todo_" + cycle id + "_" + row id: the row's field and its identity.
  Q_PROPERTY(QString key MEMBER key)
  Q_PROPERTY(QString text MEMBER text)
  Q_PROPERTY(bool done MEMBER done)
  // Whether the row offers its delete button: with more than three rows, or when its text is not blank.
  Q_PROPERTY(bool deletable MEMBER deletable)

 public:
  QString id;
  QString key;
  QString text;
  bool done = false;
  bool deletable = false;
  bool operator==(const GoalTodoRow&) const = default;
};

// The rows of a to-do list ({"id", "text", "done"} maps; "done" counts only when it is true).
QList<GoalTodoRow> goalTodoRows(const QString& cycleId, const Json& todos);

class GoalTodoListModel : public ValueListModel<GoalTodoRow> {
  Q_OBJECT
  QML_ANONYMOUS
 public:
  explicit GoalTodoListModel(QObject* parent = nullptr);
  // Where a row dragged to `y` goes, given the middles of the rows from top to bottom.
  Q_INVOKABLE int dropPosition(const QVariantList& middles, double y) const;
  // The y of the marker showing where a row dragged to `y` lands, given the rows' tops and the last row's end.
  Q_INVOKABLE double dropLineY(const QVariantList& tops, double end, double y) const;
};

}  // namespace tarvo
