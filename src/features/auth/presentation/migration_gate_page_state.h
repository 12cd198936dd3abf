#pragma once

#include "core/pages/page_state.h"
#include "core/sync/migration_service.h"

#include <QtQml/qqmlregistration.h>
#include <QString>

#include <optional>

namespace tarvo {

// The gate a signed-in user passes once per sign-in before the planner opens. In order: diagnostics, the
// pending-deletion check, the reset of a store that belongs to another user, the one-time copy of the
// cloud data (or, once copied, the check that a store which should hold data is not blank), the local-first
// flag; then home, or the pending-deletion screen. A copy that cannot be made safely shows the repair
// screen, whose Retry runs the gate again. After the frame that shows the finished gate, the pending-deletion
// flag and then the gate-ready flag are set (the router and the sync start wait for them).
//
// A returning user whose store on this device already is the account's copy opens the planner at once: the
// diagnostics and the pending-deletion check then run behind the home screen (from its first frame on), and a pending
// deletion found there replaces it with the pending-deletion screen. So a start never waits for the cloud to show home.
//
// A demo account passes at once: its session must never reset the owner's local store.
class MigrationGatePageState : public PageState {
  Q_OBJECT
  QML_ELEMENT
  // "progress", "repair", "home" or "pendingDeletion".
  Q_PROPERTY(QString view READ view NOTIFY changed)
  Q_PROPERTY(bool running READ running NOTIFY changed)
  Q_PROPERTY(bool hasProgress READ hasProgress NOTIFY changed)
  // step ÷ total of the last progress step, 0 before the first.
  Q_PROPERTY(double progressValue READ progressValue NOTIFY changed)
  // "Time Blocks (3/5)".
  Q_PROPERTY(QString progressCaption READ progressCaption NOTIFY changed)
  Q_PROPERTY(QString title READ title NOTIFY changed)
  Q_PROPERTY(QString subtitle READ subtitle NOTIFY changed)
  Q_PROPERTY(QString repairTitle READ repairTitle NOTIFY changed)
  Q_PROPERTY(QString repairBody READ repairBody NOTIFY changed)
  Q_PROPERTY(QString retryText READ retryText NOTIFY changed)

 public:
  explicit MigrationGatePageState(QObject* parent = nullptr);

  QString view() const;
  bool running() const { return running_; }
  bool hasProgress() const { return progress_.has_value(); }
  double progressValue() const;
  QString progressCaption() const;
  QString title() const;
  QString subtitle() const;
  QString repairTitle() const;
  QString repairBody() const;
  QString retryText() const;
  // The English body of the repair screen, as the last block set it (empty: the default text).
  QString repairMessage() const { return repairMessage_; }

  // Runs the gate again (the repair screen's button); does nothing while a run is in progress.
  Q_INVOKABLE void retry();
  // The window has shown a frame: a finished gate now sets the flags (once).
  Q_INVOKABLE void frameShown();

  // The English repair messages.
  static QString blankLocalMessage();
  static QString downloadFailedMessage(const QString& error);

 signals:
  void changed();

 protected:
  void onReady() override;

 private:
  QCoro::Task<> run();
  QCoro::Task<> runSteps();
  // Whether this device already passed the gate for the user: the store is the user's, copied and
  // local-first, holds rows, and no deletion is known to be pending (then nothing but a deletion requested
  // elsewhere can change the outcome).
  QCoro::Task<bool> passedOnThisDevice(QString uid);
  // The diagnostics line and the pending-deletion check of a gate that opened the planner at once; a
  // pending deletion then turns the planner into the pending-deletion screen.
  QCoro::Task<> checkDeletionAfterOpening(QString uid);
  // Whether the blank-local check blocked (then the repair screen shows).
  QCoro::Task<bool> blockIfBlankLocal(QString uid);
  QCoro::Task<> blockForRepair(QString message);
  void markDone(bool deletionPending = false);
  bool korean() const;

  bool done_ = false;
  bool deletionPending_ = false;
  bool repairNeeded_ = false;
  bool running_ = false;
  bool flagsPending_ = false;
  // The user whose checks run behind home after its first frame (empty: none due).
  QString checkAfterFrameFor_;
  std::optional<MigrationProgress> progress_;
  QString repairMessage_;
};

}  // namespace tarvo
