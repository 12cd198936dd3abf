#pragma once

// Where the keyboard is, for every control of a window: placed once over everything (pages, dialogs and
// menus), it follows the window's focused control while that control got its focus from the keyboard (Tab,
// Backtab or a shortcut; a click shows no ring) and gives its rectangle for a ring drawn in the theme's
// accent. It also makes Enter and Return press the focused button, as Space does.
// Placed anywhere in the window, it moves itself into the window's overlay:
//   KeyboardFocusRing { z: 1000000 }   (FocusRingOverlay.qml)

#include <QtQml/qqmlregistration.h>
#include <QPointer>
#include <QQuickItem>
#include <QRectF>

namespace tarvo {

class KeyboardFocusRing : public QQuickItem {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(bool showing READ showing NOTIFY ringChanged)
  // The focused control's rectangle in this item's coordinates.
  Q_PROPERTY(QRectF ringRect READ ringRect NOTIFY ringChanged)

 public:
  explicit KeyboardFocusRing(QQuickItem* parent = nullptr);

  bool showing() const { return showing_; }
  QRectF ringRect() const { return ringRect_; }

  // Whether `item` holds the focus from the keyboard: its "focusReason" (every control and text field has
  // one) is Tab, Backtab or a shortcut.
  static bool focusedByKeyboard(const QQuickItem* item);

 signals:
  void ringChanged();

 protected:
  void itemChange(ItemChange change, const ItemChangeData& value) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void attachTo(QQuickWindow* window);
  void follow();
  // Moves into the window's overlay (above pages, dialogs and menus).
  void raiseAboveEverything();

  QPointer<QQuickWindow> window_;
  QMetaObject::Connection focusConnection_;
  QMetaObject::Connection frameConnection_;
  bool showing_ = false;
  QRectF ringRect_;
};

}  // namespace tarvo
