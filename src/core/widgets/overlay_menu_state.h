#pragma once

#include "platform/clock.h"

#include <QtQml/qqmlregistration.h>
#include <QDateTime>
#include <QObject>

#include <memory>

namespace tarvo {

// A small drop-down menu drawn over the window (OverlayMenu.qml draws a transparent layer that takes
// every press and the panel under its button). Opening records the time on the application's clock; the
// press that opened a menu must not close it, so:
//   - the button (toggle) opens a closed menu, and closes an open one only when at least 500 ms have
//     passed since it opened;
//   - a press on the layer (layerPressed) closes it only when more than 500 ms have passed;
//   - a row closes it at once (close), as does the owner going away.
class OverlayMenuState : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("Menus belong to their page state")
  Q_PROPERTY(bool open READ isOpen NOTIFY openChanged)

 public:
  static constexpr qint64 kGuardMs = 500;

  explicit OverlayMenuState(QObject* parent = nullptr);

  // The clock the opening time is read from (the system clock until set).
  void setClock(std::shared_ptr<const Clock> clock) { clock_ = std::move(clock); }

  bool isOpen() const { return open_; }
  QDateTime openedAt() const { return openedAt_; }

  Q_INVOKABLE void toggle();
  Q_INVOKABLE void layerPressed();
  Q_INVOKABLE void close();

 signals:
  void openChanged();

 private:
  void openMenu();
  qint64 sinceOpened() const;

  std::shared_ptr<const Clock> clock_;
  bool open_ = false;
  // Far in the past until the first opening.
  QDateTime openedAt_ = QDateTime(QDate(0, 1, 1), QTime(0, 0));
};

}  // namespace tarvo
