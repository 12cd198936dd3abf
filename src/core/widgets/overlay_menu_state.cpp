/*
 * Decides whether a press closes the menu by comparing the clock's time with the moment recorded
 * at opening; close() itself skips that guard.
 */
#include "core/widgets/overlay_menu_state.h"

namespace tarvo {

OverlayMenuState::OverlayMenuState(QObject* parent) : QObject(parent) {}

qint64 OverlayMenuState::sinceOpened() const {
  const QDateTime now = clock_ ? clock_->now() : systemClock().now();
  return openedAt_.msecsTo(now);
}

void OverlayMenuState::toggle() {
  if (!open_) {
    openMenu();
  } else if (sinceOpened() >= kGuardMs) {
    close();
  }
}

void OverlayMenuState::layerPressed() {
  if (open_ && sinceOpened() > kGuardMs) close();
}

void OverlayMenuState::openMenu() {
  if (open_) return;
  // The time is stored before openChanged goes out, so a press handled after the signal is
  // measured from this opening.
  openedAt_ = clock_ ? clock_->now() : systemClock().now();
  open_ = true;
  emit openChanged();
}

void OverlayMenuState::close() {
  if (!open_) return;
  open_ = false;
  emit openChanged();
}

}  // namespace tarvo
