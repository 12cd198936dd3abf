#include "core/widgets/inline_edit_host.h"

#include <QCoreApplication>
#include <QCursor>
#include <QMouseEvent>

namespace tarvo {

InlineEditHost::InlineEditHost(QQuickItem* parent) : QQuickItem(parent) {
  // As a text area: a left press edits, the focus comes by Tab too, and the pointer is a text cursor.
  setAcceptedMouseButtons(Qt::LeftButton);
  setActiveFocusOnTab(true);
#if QT_CONFIG(cursor)
  setCursor(Qt::IBeamCursor);
#endif
}

void InlineEditHost::setEditor(QQuickItem* editor) {
  if (editor == editor_) return;
  editor_ = editor;
  // Once the editor exists it is the field's place in the Tab chain (the host would hand the focus back to
  // it on Shift+Tab and keep it there). While the host has the focus it is handing it on (focusInEvent).
  if (!hasActiveFocus()) setActiveFocusOnTab(!editor_);
  emit editorChanged();
}

QQuickItem* InlineEditHost::ensureEditor() {
  if (!editor_) emit editorWanted();
  return editor_;
}

bool InlineEditHost::forward(QMouseEvent* event) {
  QQuickItem* editor = editor_;
  if (!editor) return false;
  QMouseEvent copy(event->type(), editor->mapFromScene(event->scenePosition()), event->scenePosition(),
                   event->globalPosition(), event->button(), event->buttons(), event->modifiers(),
                   event->pointingDevice());
  copy.setTimestamp(event->timestamp());
  copy.setAccepted(true);  // as the window delivers it: a handler that does not want it ignores it
  QCoreApplication::sendEvent(editor, &copy);
  // While the editor selects by a drag, a scrolling parent leaves the drag to it, as it would to the editor.
  setKeepMouseGrab(editor->keepMouseGrab());
  return copy.isAccepted();
}

void InlineEditHost::mousePressEvent(QMouseEvent* event) {
  if (!isEnabled() || !ensureEditor()) {
    event->ignore();
    return;
  }
  forwarding_ = forward(event);
  event->setAccepted(forwarding_);
}

void InlineEditHost::mouseMoveEvent(QMouseEvent* event) {
  if (forwarding_) forward(event);
  event->setAccepted(forwarding_);
}

void InlineEditHost::mouseReleaseEvent(QMouseEvent* event) {
  if (forwarding_) forward(event);
  event->setAccepted(forwarding_);
  forwarding_ = false;
  setKeepMouseGrab(false);
}

void InlineEditHost::mouseDoubleClickEvent(QMouseEvent* event) {
  event->setAccepted(forwarding_ && forward(event));
}

void InlineEditHost::mouseUngrabEvent() {
  forwarding_ = false;
  setKeepMouseGrab(false);
}

void InlineEditHost::focusInEvent(QFocusEvent* event) {
  QQuickItem::focusInEvent(event);
  if (QQuickItem* editor = ensureEditor()) {
    editor->forceActiveFocus(event->reason());
    setActiveFocusOnTab(false);
  }
}

}  // namespace tarvo
