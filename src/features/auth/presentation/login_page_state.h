#pragma once

#include "core/pages/page_state.h"
#include "platform/firebase/auth/auth_client.h"

#include <QtQml/qqmlregistration.h>
#include <QString>

namespace tarvo {

// The state of the login page ("/login"): sign-in or sign-up by e-mail and password, the sign-in with
// Google or Apple, the busy flag that disables every button while a call runs, and every text in Korean
// or English. The typed texts stay in the page's fields; the actions receive them.
class LoginPageState : public PageState {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(bool signUpMode READ signUpMode NOTIFY changed)
  Q_PROPERTY(bool busy READ busy NOTIFY changed)
  Q_PROPERTY(QString title READ title NOTIFY changed)
  Q_PROPERTY(QString emailLabel READ emailLabel NOTIFY changed)
  Q_PROPERTY(QString passwordLabel READ passwordLabel NOTIFY changed)
  Q_PROPERTY(QString confirmLabel READ confirmLabel NOTIFY changed)
  Q_PROPERTY(QString submitText READ submitText NOTIFY changed)
  Q_PROPERTY(QString switchText READ switchText NOTIFY changed)
  Q_PROPERTY(QString orText READ orText NOTIFY changed)
  Q_PROPERTY(QString googleText READ googleText NOTIFY changed)
  Q_PROPERTY(QString appleText READ appleText NOTIFY changed)
  // Said once after a sign-out whose saved sign-in the keyring refused to remove; empty otherwise.
  Q_PROPERTY(QString keyringNotice READ keyringNotice NOTIFY changed)
  Q_PROPERTY(QString retryRemovalText READ retryRemovalText NOTIFY changed)
  Q_PROPERTY(bool retryingRemoval READ retryingRemoval NOTIFY changed)

 public:
  explicit LoginPageState(QObject* parent = nullptr);

  bool signUpMode() const { return signUpMode_; }
  bool busy() const { return busy_; }
  QString title() const;
  QString emailLabel() const;
  QString passwordLabel() const;
  QString confirmLabel() const;
  QString submitText() const;
  QString switchText() const;
  QString orText() const;
  QString googleText() const;
  QString appleText() const;
  QString keyringNotice() const;
  QString retryRemovalText() const;
  bool retryingRemoval() const { return retryingRemoval_; }

  // Flips between sign-in and sign-up (the page clears its confirmation field).
  Q_INVOKABLE void toggleMode();
  // Checks the fields (trimmed) and signs in or creates the account; "/home" after success.
  Q_INVOKABLE void submit(const QString& email, const QString& password, const QString& confirmation);
  Q_INVOKABLE void signInWithGoogle();
  Q_INVOKABLE void signInWithApple();
  // Asks the keyring once more to forget the signed-out user's saved sign-in; the notice goes when it did.
  Q_INVOKABLE void retrySessionRemoval();

 signals:
  void changed();

 protected:
  void onReady() override;

 private:
  enum class Provider { google, apple };
  QCoro::Task<> runSubmit(QString email, QString password);
  QCoro::Task<> runProvider(Provider provider);
  QCoro::Task<> runRetryRemoval();
  // Shows the message when the backend is not ready; then the action stops.
  bool refuseWithoutBackend();
  void showMessage(const QString& text, int durationMs = 4000);
  void setBusy(bool busy);
  bool korean() const;
  QString text(const char* ko, const char* en) const;

  bool signUpMode_ = false;
  bool busy_ = false;
  bool removalRefused_ = false;
  bool retryingRemoval_ = false;
  AuthSubscription removalRefusals_;
};

}  // namespace tarvo
