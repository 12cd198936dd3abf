#pragma once

// The read-only guard and the way out of demo mode.
//
// Usage before a user write (block writes, deleting a night's sleep):
//   if (co_await showDemoReadOnlyDialog(container)) co_return;   // blocked: the notice is on screen
// Tests replace the guard with demoReadOnlyGuardProvider.overrideWithValue(...).
//
// QML reads `Shell.demoMode` (the one DemoModeView): `demoReadOnly`, the notice and the labels in the
// current language, `requestLeave(destinationLogin)` for the exit button, the banner and the notice's
// action. Every way out runs the same leave sequence: the confirmation (`DemoExitDialog`, placed once by
// the root element, shows while `confirmOpen` is set and answers with `answerLeave(bool)`), the sign-out
// of AuthService, then "/login".

#include "core/pages/dialog_question.h"
#include "core/session/demo_mode_provider.h"
#include "platform/providers/provider_container.h"

#include <qcoro/qcorotask.h>

#include <QtQml/qqmlregistration.h>
#include <QObject>

#include <functional>
#include <memory>

namespace tarvo {

// True when the write must be skipped: the signed-in account is a read-only demo and the persistent notice
// with its "회원가입" / "Sign Up" action has been posted to the message bar. False at once otherwise (also
// while the demo state has no value yet), showing nothing. Never throws.
using DemoReadOnlyGuard = std::function<QCoro::Task<bool>()>;
extern const Provider<DemoReadOnlyGuard> demoReadOnlyGuardProvider;

QCoro::Task<bool> showDemoReadOnlyDialog(ProviderContainer& container);

// What the demo markers show, following the demo state and the language; and the leave sequence.
class DemoModeView : public QObject {
  Q_OBJECT
  QML_ANONYMOUS
  Q_PROPERTY(bool demoReadOnly READ demoReadOnly NOTIFY changed)
  Q_PROPERTY(QString readOnlyMessage READ readOnlyMessage NOTIFY changed)
  Q_PROPERTY(QString bannerText READ bannerText NOTIFY changed)
  Q_PROPERTY(QString createPlannerLabel READ createPlannerLabel NOTIFY changed)
  Q_PROPERTY(QString exitLabel READ exitLabel NOTIFY changed)
  Q_PROPERTY(bool confirmOpen READ confirmOpen NOTIFY confirmChanged)
  Q_PROPERTY(QString confirmTitle READ confirmTitle NOTIFY confirmChanged)
  Q_PROPERTY(QString confirmBody READ confirmBody NOTIFY confirmChanged)
  Q_PROPERTY(QString keepExploringLabel READ keepExploringLabel NOTIFY confirmChanged)
  Q_PROPERTY(QString leaveDemoLabel READ leaveDemoLabel NOTIFY confirmChanged)

 public:
  explicit DemoModeView(ProviderContainer& container, QObject* parent = nullptr);
  ~DemoModeView() override;

  bool demoReadOnly() const;
  QString readOnlyMessage() const;
  QString bannerText() const;
  QString createPlannerLabel() const;
  QString exitLabel() const;

  bool confirmOpen() const { return confirm_.isOpen(); }
  QString confirmTitle() const;
  QString confirmBody() const;
  QString keepExploringLabel() const;
  QString leaveDemoLabel() const;

  // Starts the leave sequence (the banner and the notice's action pass true, the exit button false: only
  // the Korean body differs): confirm; on "leave", sign out through AuthService and go to "/login". A
  // failed sign-out reaches the uncaught-error hook and nothing navigates. A request while the dialog is
  // open is ignored.
  Q_INVOKABLE void requestLeave(bool destinationLogin);
  // The dialog's answer: true leaves; anything else (Keep Exploring, Escape, a press outside) stays.
  Q_INVOKABLE void answerLeave(bool leave);

 signals:
  void changed();
  void confirmChanged();

 private:
  bool isKorean() const;
  QCoro::Task<> leaveSequence();

  ProviderContainer& container_;
  std::vector<ProviderSubscription> subscriptions_;
  bool destinationLogin_ = false;
  DialogQuestion confirm_{[this] { emit confirmChanged(); }};
};

extern const Provider<std::shared_ptr<DemoModeView>> demoModeViewProvider;

}  // namespace tarvo
