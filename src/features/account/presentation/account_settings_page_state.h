#pragma once

#include "core/pages/page_state.h"

#include <QString>
#include <QVariantMap>

namespace tarvo {

// The account settings screen of "/account": the account's nickname, e-mail, sign-in methods and joined
// date; nickname save and removal, password change and Google linking (each first through the demo
// read-only guard), the integrations and legal pages, sign-out, and the start of an account deletion
// (handed to whoever listens to accountDeletionRequested()). Every action has its own busy flag, which
// disables only its buttons; a result that arrives after the page has gone is dropped.
class AccountSettingsPageState : public PageState {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(bool isKorean READ isKorean NOTIFY languageChanged)
  Q_PROPERTY(QVariantMap texts READ texts NOTIFY languageChanged)
  Q_PROPERTY(bool isDemo READ isDemo NOTIFY demoChanged)
  // The profile: loading, failed, or shown.
  Q_PROPERTY(bool profileLoading READ profileLoading NOTIFY profileChanged)
  Q_PROPERTY(bool profileFailed READ profileFailed NOTIFY profileChanged)
  Q_PROPERTY(bool hasProfile READ hasProfile NOTIFY profileChanged)
  Q_PROPERTY(QString emailText READ emailText NOTIFY profileChanged)
  Q_PROPERTY(QString signInMethodsText READ signInMethodsText NOTIFY profileChanged)
  Q_PROPERTY(QString joinedText READ joinedText NOTIFY profileChanged)
  Q_PROPERTY(bool hasPasswordProvider READ hasPasswordProvider NOTIFY profileChanged)
  Q_PROPERTY(bool googleLinked READ googleLinked NOTIFY profileChanged)
  // The nickname field's text as the page last set or received it.
  Q_PROPERTY(QString nickname READ nickname NOTIFY nicknameReplaced)
  Q_PROPERTY(bool nicknameSaving READ nicknameSaving NOTIFY busyChanged)
  Q_PROPERTY(bool passwordChanging READ passwordChanging NOTIFY busyChanged)
  Q_PROPERTY(bool googleLinking READ googleLinking NOTIFY busyChanged)
  Q_PROPERTY(bool signingOut READ signingOut NOTIFY busyChanged)
  // Set by the deletion flow while it calls the backend.
  Q_PROPERTY(bool deletionRunning READ deletionRunning WRITE setDeletionRunning NOTIFY busyChanged)
  // The integrations button's badge: the calendar export needs a reconnect.
  Q_PROPERTY(bool calendarNeedsReconnect READ calendarNeedsReconnect NOTIFY calendarChanged)

 public:
  explicit AccountSettingsPageState(QObject* parent = nullptr) : PageState(parent) {}

  bool isKorean() const { return isKorean_; }
  QVariantMap texts() const { return texts_; }
  bool isDemo() const { return isDemo_; }
  bool profileLoading() const { return profileLoading_; }
  bool profileFailed() const { return profileFailed_; }
  bool hasProfile() const { return hasProfile_; }
  QString emailText() const { return emailText_; }
  QString signInMethodsText() const { return signInMethodsText_; }
  QString joinedText() const { return joinedText_; }
  bool hasPasswordProvider() const { return hasPasswordProvider_; }
  bool googleLinked() const { return googleLinked_; }
  QString nickname() const { return nickname_; }
  bool nicknameSaving() const { return nicknameSaving_; }
  bool passwordChanging() const { return passwordChanging_; }
  bool googleLinking() const { return googleLinking_; }
  bool signingOut() const { return signingOut_; }
  bool deletionRunning() const { return deletionRunning_; }
  void setDeletionRunning(bool running);
  bool calendarNeedsReconnect() const { return calendarNeedsReconnect_; }
  // The nickname as the stored profile last gave it (the empty text for none).
  QString lastSyncedNickname() const { return lastSyncedNickname_; }
  bool nicknameEdited() const { return nicknameEdited_; }

  // The person edited the nickname field to `text`; returns what the field keeps (at most 24 characters
  // as the person sees them: a longer edit is cut, or refused when the field was already full).
  Q_INVOKABLE QString editNickname(const QString& text);
  Q_INVOKABLE void saveNickname();
  Q_INVOKABLE void removeNickname();
  Q_INVOKABLE void changePassword(const QString& current, const QString& next, const QString& confirmation);
  Q_INVOKABLE void linkGoogle();
  Q_INVOKABLE void signOut();
  Q_INVOKABLE void openIntegrations();
  // kind: "terms" or "privacy".
  Q_INVOKABLE void openLegal(const QString& kind);
  Q_INVOKABLE void goBack();
  // The "Request Account Deletion" button: hands over to the deletion flow.
  Q_INVOKABLE void requestAccountDeletion();

 signals:
  void languageChanged();
  void demoChanged();
  void profileChanged();
  void busyChanged();
  void calendarChanged();
  // The page put a new text into the nickname field (the field shows `nickname` with the cursor at its end).
  void nicknameReplaced();
  // A password change succeeded: the three fields are emptied.
  void passwordFieldsCleared();
  void accountDeletionRequested();

 protected:
  void onReady() override;

 private:
  void refreshLanguage();
  void refreshDemo();
  void refreshProfile();
  void refreshCalendar();
  void syncDisplayNameField(const std::optional<QString>& displayName);
  void replaceNickname(const QString& text);
  void setBusy(bool& flag, bool value);
  void showMessage(const QString& text);
  QCoro::Task<> saveNicknameFlow();
  QCoro::Task<> removeNicknameFlow();
  QCoro::Task<> changePasswordFlow(QString current, QString next, QString confirmation);
  QCoro::Task<> linkGoogleFlow();
  QCoro::Task<> signOutFlow();
  QCoro::Task<> openLegalFlow(QString kind);

  bool isKorean_ = false;
  QVariantMap texts_;
  bool isDemo_ = false;
  bool profileLoading_ = true;
  bool profileFailed_ = false;
  bool hasProfile_ = false;
  QString emailText_;
  QString signInMethodsText_;
  QString joinedText_;
  bool hasPasswordProvider_ = false;
  bool googleLinked_ = false;
  QString nickname_;
  QString lastSyncedNickname_;
  bool nicknameEdited_ = false;
  bool nicknameSaving_ = false;
  bool passwordChanging_ = false;
  bool googleLinking_ = false;
  bool signingOut_ = false;
  bool deletionRunning_ = false;
  bool calendarNeedsReconnect_ = false;
};

}  // namespace tarvo
