#pragma once

// Holds the closing of the main window until the pending writes of the open pages have ended.
//
// Usage (the root element's state, once the window exists):
//   closeGuard_ = std::make_unique<WindowCloseGuard>(window, container->read(pendingWritesProvider));
// A close request while pages are registered in PendingWrites is held: their flushes start at once and
// the window closes when all have ended, or after kHoldLimitMs, logging the pages whose writes were
// still running. With nothing registered the window closes at once.

#include "core/pages/pending_writes.h"

#include <qcoro/qcorotask.h>

#include <QObject>
#include <QPointer>
#include <QWindow>

#include <memory>

namespace tarvo {

class WindowCloseGuard : public QObject {
  Q_OBJECT

 public:
  static constexpr int kHoldLimitMs = 3000;

  WindowCloseGuard(QWindow* window, std::shared_ptr<PendingWrites> writes, int holdLimitMs = kHoldLimitMs);
  ~WindowCloseGuard() override;

  // A close is being held.
  bool holding() const { return holding_; }

 signals:
  void holdEnded();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QCoro::Task<> hold();

  QPointer<QWindow> window_;
  std::shared_ptr<PendingWrites> writes_;
  int holdLimitMs_;
  bool holding_ = false;
  bool released_ = false;
};

}  // namespace tarvo
