#pragma once

#include "core/pages/page_state.h"

#include <QString>

namespace tarvo {

// The state behind "/pending-deletion": the scheduled deletion of the signed-in account as the backend's
// request document says, with cancel and sign-out. It follows deletionRequestProvider from its first value
// on. When a request it has seen disappears, it first asks the service whether the account still exists
// (an account lookup): a deleted account ends the session and the application-wide handler takes the user
// to "/"; otherwise the pending flag and this device's mark are cleared and the page goes to "/account".
// A page that never saw a request stays and says there is none.
class PendingDeletionPageState : public PageState {
  Q_OBJECT
  QML_ELEMENT
  // "loading", "error", "none" or "request".
  Q_PROPERTY(QString requestStatus READ requestStatus NOTIFY changed)
  Q_PROPERTY(QString title READ title NOTIFY changed)
  Q_PROPERTY(QString statusText READ statusText NOTIFY changed)
  Q_PROPERTY(QString deadlineText READ deadlineText NOTIFY changed)
  Q_PROPERTY(QString graceText READ graceText NOTIFY changed)
  Q_PROPERTY(QString cancelText READ cancelText NOTIFY changed)
  Q_PROPERTY(QString signOutText READ signOutText NOTIFY changed)
  Q_PROPERTY(bool cancelling READ cancelling NOTIFY changed)
  Q_PROPERTY(bool signingOut READ signingOut NOTIFY changed)
  // The last failure of a cancellation ("Cancel failed: ..."), empty when there is none.
  Q_PROPERTY(QString message READ message NOTIFY changed)

 public:
  explicit PendingDeletionPageState(QObject* parent = nullptr);

  QString requestStatus() const { return requestStatus_; }
  QString title() const;
  QString statusText() const;
  QString deadlineText() const;
  QString graceText() const;
  QString cancelText() const;
  QString signOutText() const;
  bool cancelling() const { return cancelling_; }
  bool signingOut() const { return signingOut_; }
  QString message() const { return message_; }

  Q_INVOKABLE void cancel();
  Q_INVOKABLE void signOut();

 signals:
  void changed();

 protected:
  void onReady() override;

 private:
  bool korean() const;
  QString text(const char* ko, const char* en) const;
  void requestChanged();
  void leave();
  QCoro::Task<> leaveAfterAccountCheck();
  QCoro::Task<> runCancel();
  QCoro::Task<> runSignOut();

  QString requestStatus_ = QStringLiteral("loading");
  QString scheduledDate_;
  QString deadlineDate_;
  QString message_;
  bool cancelling_ = false;
  bool signingOut_ = false;
  bool left_ = false;
  bool seenRequest_ = false;
};

}  // namespace tarvo
