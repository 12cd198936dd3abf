#pragma once

#include "core/pages/dialog_question.h"
#include "core/pages/page_state.h"

#include <qcoro/qcorotask.h>

#include <QtQml/qqmlregistration.h>
#include <QVariantMap>

#include <memory>
#include <optional>

namespace tarvo {

// The state of the demo start screen ("/demo?persona=…", DemoSessionPage.qml): it starts the demo
// session once, after the page's first frame (begin()), asks before signing a real account out, greets
// the visitor and opens "/home"; a failed start shows the error with a way back to the landing page.
//
// The two dialogs are questions the flow awaits: the view shows them while switchDialogOpen or
// welcomeDialogOpen is true and answers with answerSwitch() / closeWelcome(). A page that goes first
// answers "no" itself, and nothing happens after it is gone.
class DemoSessionPageState : public PageState {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QString persona READ persona WRITE setPersona NOTIFY personaChanged)
  Q_PROPERTY(QVariantMap texts READ texts NOTIFY textsChanged)
  Q_PROPERTY(bool failed READ failed NOTIFY failedChanged)
  Q_PROPERTY(QString failure READ failure NOTIFY failedChanged)
  Q_PROPERTY(bool started READ started NOTIFY startedChanged)
  Q_PROPERTY(bool switchDialogOpen READ switchDialogOpen NOTIFY dialogsChanged)
  Q_PROPERTY(bool welcomeDialogOpen READ welcomeDialogOpen NOTIFY dialogsChanged)

 public:
  // How long the notice for an unknown persona stays.
  static constexpr int kUnknownNoticeMs = 4000;

  explicit DemoSessionPageState(QObject* parent = nullptr);
  ~DemoSessionPageState() override;

  QString persona() const { return persona_.value_or(QString()); }
  void setPersona(const QString& persona);
  QVariantMap texts() const { return texts_; }
  bool failed() const { return !failure_.isEmpty(); }
  QString failure() const { return failure_; }
  bool started() const { return started_; }
  bool switchDialogOpen() const { return switchQuestion_.isOpen(); }
  bool welcomeDialogOpen() const { return welcomeQuestion_.isOpen(); }

  // Starts the session (once per page; later calls do nothing). The view calls it after its first frame.
  Q_INVOKABLE void begin();
  Q_INVOKABLE void answerSwitch(bool confirmed);
  Q_INVOKABLE void closeWelcome();
  // The error view's button.
  Q_INVOKABLE void backToLanding();

 signals:
  void personaChanged();
  void textsChanged();
  void failedChanged();
  void startedChanged();
  void dialogsChanged();

 protected:
  void onReady() override;

 private:
  QCoro::Task<> run();
  void refreshTexts();

  std::optional<QString> persona_;
  bool isKorean_ = true;
  QVariantMap texts_;
  QString failure_;
  bool started_ = false;
  DialogQuestion switchQuestion_{[this] { emit dialogsChanged(); }};
  DialogQuestion welcomeQuestion_{[this] { emit dialogsChanged(); }};
};

}  // namespace tarvo
