#include "core/widgets/after_first_frame.h"

#include <QQuickWindow>

#include <atomic>
#include <memory>

namespace tarvo {

AfterFirstFrame::AfterFirstFrame(QQuickItem* parent) : QQuickItem(parent) {}

void AfterFirstFrame::setArmed(bool armed) {
  if (armed == armed_.load()) return;
  armed_.store(armed);
  emit armedChanged();
  if (armed && !passed_ && window()) window()->update();
}

void AfterFirstFrame::itemChange(ItemChange change, const ItemChangeData& value) {
  QQuickItem::itemChange(change, value);
  if (change == ItemSceneChange) watch(value.window);
}

void AfterFirstFrame::watch(QQuickWindow* window) {
  disconnect(syncConnection_);
  disconnect(frameConnection_);
  if (passed_ || !window) return;
  // A frame counts when its scene was taken with this item in the window, armed: marked while the scene is
  // synchronised (on the renderer's thread, this one waiting), then seen here once a frame has been swapped.
  auto synced = std::make_shared<std::atomic<bool>>(false);
  syncConnection_ = connect(
      window, &QQuickWindow::afterSynchronizing, this,
      [this, synced] {
        if (armed_.load()) synced->store(true);
      },
      Qt::DirectConnection);
  frameConnection_ = connect(
      window, &QQuickWindow::frameSwapped, this,
      [this, synced] {
        // Frames swapped before the first one counted may still be queued.
        if (passed_ || !synced->load()) return;
        disconnect(syncConnection_);
        disconnect(frameConnection_);
        passed_ = true;
        emit passedChanged();
      },
      Qt::QueuedConnection);
  window->update();
}

}  // namespace tarvo
