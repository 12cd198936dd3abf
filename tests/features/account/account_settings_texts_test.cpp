// The account page's message tables and the nickname field's limit in characters as the person sees them.

#include "features/account/presentation/account_settings_texts.h"
#include "support/qt_printers.h"

#include <gtest/gtest.h>

namespace tarvo {
namespace {

// Checks the code-to-text table in both languages. Two codes share the text about the wrong
// current password, so the person sees the same sentence whichever one the service reports. A code
// without a text of its own, here missing-email, falls back to a general sentence with the code at
// its end.
TEST(AccountSettingsTextsTest, PasswordChangeErrorsByCode) {
  const struct {
    const char* code;
    const char* en;
    const char* ko;
  } cases[] = {
      {"wrong-password", "Current password is incorrect.", "현재 비밀번호가 올바르지 않습니다."},
      {"invalid-credential", "Current password is incorrect.", "현재 비밀번호가 올바르지 않습니다."},
      {"weak-password", "New password is too weak.", "새 비밀번호가 너무 약합니다."},
      {"requires-recent-login", "Please sign in again and try for security reasons.",
       "보안을 위해 다시 로그인 후 시도해주세요."},
      {"too-many-requests", "Too many attempts. Please try again later.",
       "시도 횟수가 많습니다. 잠시 후 다시 시도해주세요."},
      {"network-request-failed", "Please check your network connection.", "네트워크 연결을 확인해주세요."},
      {"password-provider-not-linked", "This account is not an email/password account.",
       "이 계정은 이메일/비밀번호 로그인 계정이 아닙니다."},
      {"no-current-user", "No active login session found.", "로그인 정보를 찾을 수 없습니다."},
      {"missing-email", "Password change failed: missing-email", "비밀번호 변경 실패: missing-email"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    // The flag selects the language: false gives English, true Korean.
    EXPECT_EQ(passwordChangeErrorMessage(QString::fromUtf8(c.code), false), QString::fromUtf8(c.en));
    EXPECT_EQ(passwordChangeErrorMessage(QString::fromUtf8(c.code), true), QString::fromUtf8(c.ko));
  }
}

// A cancelled attempt gives an empty text, which lets the page stay silent. For the two codes with
// their own sentence the service's message is ignored, so "x" never shows. Any other code passes
// that message on untranslated, and only when it is empty does the general translated sentence
// take over.
TEST(AccountSettingsTextsTest, LinkErrorsByCode) {
  const struct {
    const char* code;
    const char* message;
    const char* en;
    const char* ko;
  } cases[] = {
      {"user-cancelled", "cancelled", "", ""},
      {"provider-already-linked", "x", "Google account is already linked.", "이미 Google 계정이 연결되어 있습니다."},
      {"credential-already-in-use", "x", "This Google account is linked to another user.",
       "이 Google 계정은 다른 사용자에게 연결되어 있습니다."},
      {"internal-error", "The service failed.", "The service failed.", "The service failed."},
      {"internal-error", "", "Account linking failed.", "계정 연결에 실패했습니다."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(linkGoogleErrorMessage(QString::fromUtf8(c.code), QString::fromUtf8(c.message), false),
              QString::fromUtf8(c.en));
    EXPECT_EQ(linkGoogleErrorMessage(QString::fromUtf8(c.code), QString::fromUtf8(c.message), true),
              QString::fromUtf8(c.ko));
  }
}

// A character as seen may be several code points: an accent joined to its letter, a family emoji.
TEST(AccountSettingsTextsTest, TheNicknameLimitCountsCharactersAsSeen) {
  const QString accented = QString::fromUtf8("e\xCC\x81");                                   // é as e + accent
  const QString family = QString::fromUtf8("\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9");  // man ZWJ woman
  // Three accented letters are six UTF-16 units but count as 3. The man, the joiner and the woman
  // are five units and count as 1.
  EXPECT_EQ(graphemeCount(accented.repeated(3)), 3);
  EXPECT_EQ(graphemeCount(family), 1);
  EXPECT_EQ(graphemeCount(QStringLiteral("미나")), 2);

  const struct {
    const char* name;
    QString previous;
    QString edited;
    QString kept;
  } cases[] = {
      {"within the limit", "", family.repeated(24), family.repeated(24)},
      {"a paste past the limit is cut", "", accented.repeated(30), accented.repeated(24)},
      {"a full field refuses more", QString(24, 'a'), QString(24, 'a') + QStringLiteral("b"), QString(24, 'a')},
      {"deleting from a full field", QString(24, 'a'), QString(23, 'a'), QString(23, 'a')},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(limitGraphemes(c.previous, c.edited), c.kept);
  }
}

}  // namespace
}  // namespace tarvo
