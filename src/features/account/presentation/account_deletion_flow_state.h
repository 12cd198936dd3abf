#pragma once

#include "core/pages/page_state.h"
#include "platform/json.h"

#include <QStringList>

#include <memory>

namespace tarvo {

class AuthService;

// The re-authentication text for an authentication error code (step 1 of the deletion).
QString reauthErrorText(const QString& code, bool korean);

// Step 1 of the deletion: the confirmation word and the proof of identity (the password as typed, or a
// browser re-authentication with Google, or Apple when Google is not linked). Closes with proceed = true
// once the identity is proven, or with false when cancelled.
class DeleteStep1Model : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by AccountDeletionFlowState")
  Q_PROPERTY(bool hasPassword READ hasPassword NOTIFY changed)
  Q_PROPERTY(bool googleLinked READ googleLinked NOTIFY changed)
  Q_PROPERTY(bool verified READ verified NOTIFY changed)
  Q_PROPERTY(bool busy READ busy NOTIFY changed)
  Q_PROPERTY(QString error READ error NOTIFY changed)
  Q_PROPERTY(bool canProceed READ canProceed NOTIFY changed)
  Q_PROPERTY(bool verifyEnabled READ verifyEnabled NOTIFY changed)
  Q_PROPERTY(QString title READ title NOTIFY changed)
  Q_PROPERTY(QString prompt READ prompt NOTIFY changed)
  Q_PROPERTY(QString confirmationLabel READ confirmationLabel NOTIFY changed)
  Q_PROPERTY(QString passwordLabel READ passwordLabel NOTIFY changed)
  Q_PROPERTY(QString identityText READ identityText NOTIFY changed)
  Q_PROPERTY(QString verifyText READ verifyText NOTIFY changed)
  Q_PROPERTY(QString cancelText READ cancelText NOTIFY changed)
  Q_PROPERTY(QString nextText READ nextText NOTIFY changed)

 public:
  DeleteStep1Model(bool korean, bool hasPassword, bool googleLinked, std::shared_ptr<AuthService> auth,
                   QObject* parent = nullptr);

  bool hasPassword() const { return hasPassword_; }
  bool googleLinked() const { return googleLinked_; }
  bool verified() const { return verified_; }
  bool busy() const { return busy_; }
  QString error() const { return error_; }
  // The confirmation, trimmed, is exactly "DELETE" or "삭제".
  bool confirmOk() const;
  bool canProceed() const;
  bool verifyEnabled() const { return confirmOk() && !busy_; }
  QString title() const;
  QString prompt() const;
  QString confirmationLabel() const;
  QString passwordLabel() const;
  QString identityText() const;
  QString verifyText() const;
  QString cancelText() const;
  QString nextText() const;

  Q_INVOKABLE void setConfirmation(const QString& text);
  Q_INVOKABLE void setPassword(const QString& text);
  // "Next": closes when verified, else re-authenticates with the password exactly as typed.
  Q_INVOKABLE void submit();
  // The Google (or Apple) re-authentication through the browser.
  Q_INVOKABLE void verify();
  Q_INVOKABLE void cancel();

 signals:
  void changed();
  void finished(bool proceed);

 private:
  QString text(const char* ko, const char* en) const { return QString::fromUtf8(korean_ ? ko : en); }
  // The password re-authentication (closes the dialog) or the browser one (marks the identity verified).
  QCoro::Task<> reauthenticate(bool social);
  void fail(std::exception_ptr error);

  bool korean_;
  bool hasPassword_;
  bool googleLinked_;
  std::shared_ptr<AuthService> auth_;
  QString confirmation_;
  QString password_;
  bool verified_ = false;
  bool busy_ = false;
  QString error_;
};

// Step 2: the backend's summary of what would be deleted. Closes with true to schedule, false to cancel.
class DeleteStep2Model : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by AccountDeletionFlowState")
  Q_PROPERTY(QString title READ title CONSTANT)
  Q_PROPERTY(QString accountLine READ accountLine CONSTANT)
  Q_PROPERTY(QString uidLine READ uidLine CONSTANT)
  Q_PROPERTY(QString scheduledLine READ scheduledLine CONSTANT)
  Q_PROPERTY(QString deadlineLine READ deadlineLine CONSTANT)
  Q_PROPERTY(QString countsHeading READ countsHeading CONSTANT)
  Q_PROPERTY(QStringList countLines READ countLines CONSTANT)
  Q_PROPERTY(QString warning READ warning CONSTANT)
  Q_PROPERTY(QString cancelText READ cancelText CONSTANT)
  Q_PROPERTY(QString scheduleText READ scheduleText CONSTANT)

 public:
  DeleteStep2Model(bool korean, const Json& summary, QObject* parent = nullptr);

  QString title() const;
  // Empty when the summary has no e-mail (or no uid): the line is not shown.
  QString accountLine() const;
  QString uidLine() const;
  QString scheduledLine() const;
  QString deadlineLine() const;
  QString countsHeading() const;
  // "  <collection>: <count>" in the summary's order.
  QStringList countLines() const { return countLines_; }
  QString warning() const;
  QString cancelText() const;
  QString scheduleText() const;

  Q_INVOKABLE void answer(bool schedule) { emit finished(schedule); }

 signals:
  void finished(bool schedule);

 private:
  QString text(const char* ko, const char* en) const { return QString::fromUtf8(korean_ ? ko : en); }
  bool korean_;
  QString uid_, email_, scheduled_, deadline_;
  QStringList countLines_;
};

// The deletion flow behind the account page's deletion button: the demo guard, step 1, the prepared
// summary, step 2, the schedule, then "/pending-deletion". The page places one AccountDeletionFlow and
// calls begin(); `running` is its deletion running flag (the button is disabled while it is set). After a
// successful schedule, real-time sync stops and the pending flag is set even if the page has gone; only
// the navigation needs the page.
class AccountDeletionFlowState : public PageState {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(bool running READ running NOTIFY changed)
  // "step1" or "step2" while that dialog is to be shown, else empty.
  Q_PROPERTY(QString stage READ stage NOTIFY changed)
  Q_PROPERTY(tarvo::DeleteStep1Model* step1 READ step1 NOTIFY changed)
  Q_PROPERTY(tarvo::DeleteStep2Model* step2 READ step2 NOTIFY changed)

 public:
  explicit AccountDeletionFlowState(QObject* parent = nullptr);
  ~AccountDeletionFlowState() override;

  bool running() const { return running_; }
  QString stage() const { return stage_; }
  DeleteStep1Model* step1() const { return step1_.get(); }
  DeleteStep2Model* step2() const { return step2_.get(); }

  Q_INVOKABLE void begin();

 signals:
  void changed();

 private:
  bool korean() const;
  QString text(const char* ko, const char* en) const { return QString::fromUtf8(korean() ? ko : en); }
  void showMessage(const QString& text);
  void setRunning(bool running);
  QCoro::Task<> run();
  // Waits until the dialog of the step closes; its answer.
  template <typename Model>
  QCoro::Task<bool> answerOf(Model* model);

  bool running_ = false;
  bool active_ = false;
  QString stage_;
  std::unique_ptr<DeleteStep1Model> step1_;
  std::unique_ptr<DeleteStep2Model> step2_;
};

}  // namespace tarvo
