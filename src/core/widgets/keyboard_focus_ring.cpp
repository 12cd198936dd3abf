#include "core/widgets/keyboard_focus_ring.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QQuickWindow>

namespace tarvo {

KeyboardFocusRing::KeyboardFocusRing(QQuickItem* parent) : QQuickItem(parent) {
  setFlag(ItemHasContents, false);
  setAcceptedMouseButtons(Qt::NoButton);
  // Never a target of the pointer: over a modal dialog, the overlay would take an item outside the dialog
  // for a press outside it and keep the event (the mouse wheel included) from the dialog.
  setEnabled(false);
}

bool KeyboardFocusRing::focusedByKeyboard(const QQuickItem* item) {
  if (!item) return false;
  const QVariant reason = item->property("focusReason");
  if (!reason.isValid()) return false;
  const int r = reason.toInt();
  return r == Qt::TabFocusReason || r == Qt::BacktabFocusReason || r == Qt::ShortcutFocusReason;
}

void KeyboardFocusRing::itemChange(ItemChange change, const ItemChangeData& value) {
  QQuickItem::itemChange(change, value);
  if (change == ItemSceneChange) attachTo(value.window);
}

void KeyboardFocusRing::attachTo(QQuickWindow* window) {
  if (window_ == window) return;
  if (window_) window_->removeEventFilter(this);
  disconnect(focusConnection_);
  disconnect(frameConnection_);
  window_ = window;
  if (window_) {
    window_->installEventFilter(this);
    focusConnection_ = connect(window_, &QQuickWindow::activeFocusItemChanged, this, &KeyboardFocusRing::follow);
    // A control that moves (scrolling, a layout that changes) is followed frame by frame.
    frameConnection_ = connect(window_, &QQuickWindow::afterAnimating, this, &KeyboardFocusRing::follow);
  }
  // Not while the scene is being changed: once this change is through.
  QMetaObject::invokeMethod(this, &KeyboardFocusRing::follow, Qt::QueuedConnection);
}

void KeyboardFocusRing::raiseAboveEverything() {
  if (!window_) return;
  // The window's overlay, where dialogs and menus are, once it exists; its content item until then.
  QQuickItem* top = window_->contentItem();
  for (QQuickItem* child : top->childItems()) {
    if (child->inherits("QQuickOverlay")) {
      top = child;
      break;
    }
  }
  if (parentItem() != top) setParentItem(top);
}

void KeyboardFocusRing::follow() {
  raiseAboveEverything();
  QQuickItem* item = window_ ? window_->activeFocusItem() : nullptr;
  const bool show = item && item != window_->contentItem() && item->isVisible() && focusedByKeyboard(item);
  const QRectF rect = show ? item->mapRectToItem(this, QRectF(0, 0, item->width(), item->height())) : QRectF();
  if (show == showing_ && rect == ringRect_) return;
  showing_ = show;
  ringRect_ = rect;
  emit ringChanged();
}

bool KeyboardFocusRing::eventFilter(QObject* watched, QEvent* event) {
  if (watched == window_ && event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
    const Qt::KeyboardModifiers mods = key->modifiers() & ~Qt::KeypadModifier;
    QPointer<QQuickItem> item = window_->activeFocusItem();
    // Only a button the keyboard moved to (the one the ring shows): a button last pressed with the mouse leaves
    // Return to the page (a picker opened from it picks with Return).
    if (enter && mods == Qt::NoModifier && item && item->inherits("QQuickAbstractButton") && item->isEnabled() &&
        focusedByKeyboard(item)) {
      // Pressed and released as Space presses it, so that it shows its press and clicks on the release.
      if (!key->isAutoRepeat()) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
        QCoreApplication::sendEvent(item, &press);
        if (item) QCoreApplication::sendEvent(item, &release);
      }
      return true;
    }
  }
  return QQuickItem::eventFilter(watched, event);
}

}  // namespace tarvo
