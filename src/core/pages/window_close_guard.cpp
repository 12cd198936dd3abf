/*
 * Filters the window's close events and turns a close with registered pages into a wait followed
 * by a second close. eventFilter refuses the first event and starts hold, which awaits flushAll,
 * sets released_ and calls close again; that event then passes.
 */
#include "core/pages/window_close_guard.h"

#include "platform/log.h"
#include "platform/run_detached.h"

#include <QCloseEvent>

namespace tarvo {

WindowCloseGuard::WindowCloseGuard(QWindow* window, std::shared_ptr<PendingWrites> writes, int holdLimitMs)
    : window_(window), writes_(std::move(writes)), holdLimitMs_(holdLimitMs) {
  if (window_) window_->installEventFilter(this);
}

WindowCloseGuard::~WindowCloseGuard() {
  if (window_) window_->removeEventFilter(this);
}

bool WindowCloseGuard::eventFilter(QObject* watched, QEvent* event) {
  if (watched != window_ || event->type() != QEvent::Close) return false;
  if (released_ || writes_->labels().isEmpty()) {
    // The close goes through; a later close (the window shown again) is held again.
    released_ = false;
    return false;
  }
  event->ignore();
  // Further close requests during the wait are swallowed without starting a second round of
  // flushes.
  if (!holding_) {
    holding_ = true;
    runDetached(hold(), QStringLiteral("WindowCloseGuard"));
  }
  return true;
}

QCoro::Task<> WindowCloseGuard::hold() {
  QPointer<WindowCloseGuard> self(this);
  const std::shared_ptr<PendingWrites> writes = writes_;
  const QStringList remaining = co_await writes->flushAll(holdLimitMs_);
  // The guard may have been destroyed during the wait, so no member is touched before this check.
  if (!self) co_return;
  if (!remaining.isEmpty()) {
    logLine(QStringLiteral("App close: writes still pending after ") + QString::number(holdLimitMs_) +
            QStringLiteral(" ms: ") + remaining.join(QStringLiteral(", ")));
  }
  holding_ = false;
  // Must be set before close(), which sends its event straight back through eventFilter; the pages
  // are still registered then, so the close would be held again.
  released_ = true;
  emit holdEnded();
  if (window_) window_->close();
}

}  // namespace tarvo
