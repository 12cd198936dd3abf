/*
 * Supplies the account screen's wording in Korean or English and limits text by the characters a
 * person sees. One function builds the whole label map for a language, and two others turn error
 * codes from password changes and Google linking into messages. The grapheme helpers count and cut
 * on boundaries found by Qt, so an emoji or an accented letter made of several units is never
 * split. All of it works on its arguments alone and keeps no state.
 */
#include "features/account/presentation/account_settings_texts.h"

#include <QTextBoundaryFinder>

namespace tarvo {

// Both languages are written side by side under one key, so the two maps always have the same
// keys. A key is looked up by its string, so renaming one here means changing each place that
// reads it.
QVariantMap accountSettingsTexts(bool ko) {
  auto t = [ko](const char* k, const char* e) { return QString::fromUtf8(ko ? k : e); };
  // The "dangerCard" title is the same in both languages. Labels such as "saving" and "linking"
  // are the wording for a running action, next to the normal label of the same button.
  return {
      {QStringLiteral("title"), t("계정 설정", "Account Settings")},
      {QStringLiteral("back"), t("돌아가기", "Back")},
      {QStringLiteral("accountCard"), t("계정 정보", "Account")},
      {QStringLiteral("accountError"), t("계정 정보를 불러오지 못했습니다.", "Failed to load account details.")},
      {QStringLiteral("securityCard"), t("보안", "Security")},
      {QStringLiteral("securityError"), t("보안 설정을 불러오지 못했습니다.", "Failed to load security settings.")},
      {QStringLiteral("connectionCard"), t("연결된 계정", "Connected Accounts")},
      {QStringLiteral("connectionError"), t("연결 상태를 확인할 수 없습니다.", "Unable to check connection status.")},
      {QStringLiteral("integrationsCard"), t("연동", "Integrations")},
      {QStringLiteral("integrationsText"), t("Google Calendar 등 외부 캘린더와 연동해 시간블럭을 내보낼 수 있습니다.",
                                             "Connect external calendars like Google Calendar to export time blocks.")},
      {QStringLiteral("openIntegrations"), t("연동 설정 열기", "Open Integrations")},
      {QStringLiteral("legalCard"), t("법적 문서", "Legal")},
      {QStringLiteral("terms"), t("이용약관", "Terms of Service")},
      {QStringLiteral("privacy"), t("개인정보처리방침", "Privacy Policy")},
      {QStringLiteral("dangerCard"), QStringLiteral("Danger Zone")},
      {QStringLiteral("dangerText"),
       t("계정을 삭제하면 모든 플래너 데이터가 영구 삭제됩니다.\n삭제 요청 후 14일 동안 취소할 수 있습니다.",
         "Deleting your account permanently removes all planner data.\nYou have 14 days to cancel after requesting "
         "deletion.")},
      {QStringLiteral("requestDeletion"), t("계정 삭제 요청", "Request Account Deletion")},
      {QStringLiteral("processing"), t("처리 중...", "Processing...")},
      {QStringLiteral("signOut"), t("로그아웃", "Sign out")},
      {QStringLiteral("signingOut"), t("로그아웃 중...", "Signing out...")},
      {QStringLiteral("nickname"), t("닉네임", "Nickname")},
      {QStringLiteral("nicknameHint"),
       t("홈 Hero와 계정 메뉴에 표시할 닉네임", "Nickname shown in Home hero and the account menu")},
      {QStringLiteral("nicknameFallback"),
       t("설정하지 않으면 이메일 ID가 대신 표시됩니다.", "If left empty, the email ID stays as the fallback.")},
      {QStringLiteral("saveNickname"), t("닉네임 저장", "Save Nickname")},
      {QStringLiteral("saving"), t("저장 중...", "Saving...")},
      {QStringLiteral("removeNickname"), t("닉네임 제거", "Remove Nickname")},
      {QStringLiteral("email"), t("이메일", "Email")},
      {QStringLiteral("signInMethods"), t("로그인 방식", "Sign-in methods")},
      {QStringLiteral("joined"), t("가입일", "Joined")},
      {QStringLiteral("socialOnly"), t("이 계정은 소셜 로그인 계정입니다. 비밀번호 변경은 사용할 수 없습니다.",
                                       "This is a social-login account. Password change is unavailable.")},
      {QStringLiteral("currentPassword"), t("현재 비밀번호", "Current password")},
      {QStringLiteral("newPassword"), t("새 비밀번호", "New password")},
      {QStringLiteral("confirmPassword"), t("새 비밀번호 확인", "Confirm new password")},
      {QStringLiteral("changePassword"), t("비밀번호 변경", "Change password")},
      {QStringLiteral("updating"), t("변경 중...", "Updating...")},
      {QStringLiteral("googleConnected"), t("Google 연결됨", "Google connected")},
      {QStringLiteral("linkGoogle"), t("Google 계정 연결하기", "Link Google Account")},
      {QStringLiteral("linking"), t("연결 중...", "Linking...")},
  };
}

// Codes are compared exactly and without a prefix, so "auth/weak-password" would miss its branch
// and reach the general text at the end.
QString passwordChangeErrorMessage(const QString& code, bool ko) {
  auto t = [ko](const char* k, const char* e) { return QString::fromUtf8(ko ? k : e); };
  // Firebase can report a wrong password under either code, depending on the project's settings,
  // so both give the same text.
  if (code == QStringLiteral("wrong-password") || code == QStringLiteral("invalid-credential")) {
    return t("현재 비밀번호가 올바르지 않습니다.", "Current password is incorrect.");
  }
  if (code == QStringLiteral("weak-password")) return t("새 비밀번호가 너무 약합니다.", "New password is too weak.");
  if (code == QStringLiteral("requires-recent-login")) {
    return t("보안을 위해 다시 로그인 후 시도해주세요.", "Please sign in again and try for security reasons.");
  }
  if (code == QStringLiteral("too-many-requests")) {
    return t("시도 횟수가 많습니다. 잠시 후 다시 시도해주세요.", "Too many attempts. Please try again later.");
  }
  if (code == QStringLiteral("network-request-failed")) {
    return t("네트워크 연결을 확인해주세요.", "Please check your network connection.");
  }
  if (code == QStringLiteral("password-provider-not-linked")) {
    return t("이 계정은 이메일/비밀번호 로그인 계정이 아닙니다.", "This account is not an email/password account.");
  }
  if (code == QStringLiteral("no-current-user")) {
    return t("로그인 정보를 찾을 수 없습니다.", "No active login session found.");
  }
  // An unknown code is appended as it is, which keeps the cause visible: "user-disabled" gives
  // "Password change failed: user-disabled".
  return t("비밀번호 변경 실패: ", "Password change failed: ") + code;
}

// Known codes get a fixed translated text and ignore `message`; it is used only for the remaining
// codes.
QString linkGoogleErrorMessage(const QString& code, const QString& message, bool ko) {
  auto t = [ko](const char* k, const char* e) { return QString::fromUtf8(ko ? k : e); };
  // Closing the Google dialog is not an error. The empty result tells the caller to show nothing,
  // so it must not become a general failure text.
  if (code == QStringLiteral("user-cancelled")) return QString();
  if (code == QStringLiteral("provider-already-linked")) {
    return t("이미 Google 계정이 연결되어 있습니다.", "Google account is already linked.");
  }
  if (code == QStringLiteral("credential-already-in-use")) {
    return t("이 Google 계정은 다른 사용자에게 연결되어 있습니다.", "This Google account is linked to another user.");
  }
  // The given message is passed on in whatever language it has; only the fallback for an empty one
  // is translated.
  return message.isEmpty() ? t("계정 연결에 실패했습니다.", "Account linking failed.") : message;
}

// The finder starts at 0 and returns -1 past the end, so each positive boundary closes one
// character and an empty text gives 0. An "e" followed by a combining accent is two units but
// counts as 1.
int graphemeCount(const QString& text) {
  QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
  int count = 0;
  while (finder.toNextBoundary() > 0) ++count;
  return count;
}

// Decides what a field keeps after an edit. With a limit of 3, going from "ab" to "abcde" keeps
// "abc", while going from "abc" to "abxc" keeps "abc", because a full field refuses the edit
// instead of losing its last character.
QString limitGraphemes(const QString& previous, const QString& edited, int limit) {
  QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, edited);
  int count = 0;
  qsizetype cut = -1;
  // The loop runs on past the limit because the total decides whether anything is cut. `cut` is
  // the unit offset just after the last character that fits, not a character count.
  for (qsizetype at = finder.toNextBoundary(); at > 0; at = finder.toNextBoundary()) {
    if (++count == limit) cut = at;
  }
  if (count <= limit) return edited;
  // Reached only when the edit is too long, so for a limit of at least 1 the loop has set `cut`.
  return graphemeCount(previous) >= limit ? previous : edited.left(cut);
}

}  // namespace tarvo
