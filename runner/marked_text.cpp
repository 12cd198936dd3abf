/*
 * Watches for mouse and key presses and ends a running composition before certain of them go on to
 * their target. The filter reduces each event to a small description, asks the focus object for
 * its selection and preedit, lets the rule decide, and commits if told to. The rule sees plain
 * values only, so it touches no window or input method itself.
 */
#include "marked_text.h"

#include <QGuiApplication>
#include <QInputMethod>
#include <QInputMethodEvent>
#include <QInputMethodQueryEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWindow>

namespace tarvo::host {

namespace {

bool isNavigationKey(int key) {
  switch (key) {
    case Qt::Key_Home:
    case Qt::Key_PageUp:
    case Qt::Key_End:
    case Qt::Key_PageDown:
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Down:
    case Qt::Key_Up: return true;
    default: return false;
  }
}

bool isDeleteKey(int key) { return key == Qt::Key_Backspace || key == Qt::Key_Delete; }

// A property the object lacks reads as an empty string, the same as no composition.
QString preeditOf(QObject* focusObject) {
  return focusObject ? focusObject->property("preeditText").toString() : QString();
}

}  // namespace

bool shouldCommitBeforeEvent(const MarkedTextEvent& event, const FocusedText& focused) {
  using Kind = MarkedTextEvent::Kind;
  if (event.kind == Kind::MousePress || event.kind == Kind::MouseDoubleClick)
    return event.button == Qt::LeftButton || event.button == Qt::RightButton;
  if (event.kind != Kind::KeyPress && event.kind != Kind::ShortcutOverride) return false;
  if (event.modifiers & Qt::ControlModifier) return true;
  if ((event.modifiers & Qt::ShiftModifier) && isNavigationKey(event.key)) return true;
  if ((event.modifiers & Qt::AltModifier) && isDeleteKey(event.key)) return true;
  if (!isDeleteKey(event.key)) return false;
  if (!focused.selection) return false;
  // With composing {2, 3}, a selection {2, 3} is left alone and {0, 5} commits; with nothing
  // composing, the empty optional differs from the selection, which also commits.
  return focused.selection->length > 0 && focused.selection != focused.composing;
}

MarkedTextEvent describeEvent(const QEvent& event) {
  MarkedTextEvent described;
  switch (event.type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: {
      const auto& mouse = static_cast<const QMouseEvent&>(event);
      described.kind = event.type() == QEvent::MouseButtonPress ? MarkedTextEvent::Kind::MousePress
                                                                : MarkedTextEvent::Kind::MouseDoubleClick;
      described.button = mouse.button();
      described.modifiers = mouse.modifiers();
      break;
    }
    case QEvent::KeyPress:
    case QEvent::ShortcutOverride: {
      const auto& key = static_cast<const QKeyEvent&>(event);
      described.kind =
          event.type() == QEvent::KeyPress ? MarkedTextEvent::Kind::KeyPress : MarkedTextEvent::Kind::ShortcutOverride;
      described.key = key.key();
      described.modifiers = key.modifiers();
      break;
    }
    default: break;
  }
  return described;
}

FocusedText focusedText(QObject* focusObject) {
  FocusedText focused;
  if (!focusObject) return focused;
  QInputMethodQueryEvent query(Qt::ImEnabled | Qt::ImCursorPosition | Qt::ImAnchorPosition);
  QCoreApplication::sendEvent(focusObject, &query);
  // An object that does not answer the query leaves this value invalid, which reads as false; the
  // selection then stays unset, and a plain Backspace or Delete does not commit.
  if (!query.value(Qt::ImEnabled).toBool()) return focused;
  const QVariant cursor = query.value(Qt::ImCursorPosition);
  if (!cursor.isValid()) return focused;
  const int position = cursor.toInt();
  const QVariant anchorValue = query.value(Qt::ImAnchorPosition);
  const int anchor = anchorValue.isValid() ? anchorValue.toInt() : position;
  // Cursor and anchor may come in either order: cursor 3 with anchor 7 and cursor 7 with anchor 3
  // both give {3, 4}.
  focused.selection = TextRange{qMin(position, anchor), qAbs(position - anchor)};
  const QString preedit = preeditOf(focusObject);
  if (!preedit.isEmpty()) focused.composing = TextRange{position, static_cast<int>(preedit.size())};
  return focused;
}

void commitComposition(QObject* focusObject) {
  if (!focusObject) return;
  QInputMethod* inputMethod = QGuiApplication::inputMethod();
  inputMethod->commit();
  // Read only after the input method's own commit: a preedit that has already become text is empty
  // by now and must not be inserted twice.
  const QString preedit = preeditOf(focusObject);
  if (!preedit.isEmpty()) {
    QInputMethodEvent commit;
    commit.setCommitString(preedit);
    QCoreApplication::sendEvent(focusObject, &commit);
  }
  inputMethod->reset();
}

bool MarkedTextCommitFilter::eventFilter(QObject* watched, QEvent* event) {
  const MarkedTextEvent described = describeEvent(*event);
  if (described.kind == MarkedTextEvent::Kind::Other) return false;
  auto* window = qobject_cast<QWindow*>(watched);
  // A watched object that is not a window falls back to the application's focus object.
  QObject* focus = window ? window->focusObject() : QGuiApplication::focusObject();
  if (shouldCommitBeforeEvent(described, focusedText(focus))) commitComposition(focus);
  // The event is never swallowed; the commit has already run inside this call, and the press then
  // takes its normal path.
  return false;
}

}  // namespace tarvo::host
