// The login page's e-mail form check, sign-up confirmation and the texts for authentication error codes
// in both languages.

#include "features/auth/presentation/login_texts.h"

#include "support/qt_printers.h"

#include <gtest/gtest.h>

namespace tarvo {
namespace {

TEST(LoginTexts, EmailFormUnicodeWhiteSpaceAndTheVeryEnd) {
  const struct {
    QString email;
    bool ok;
  } cases[] = {
      {"a@b.co", true},
      {"first.last@mail.example.org", true},
      {"a@b", false},
      {"a@b.", false},
      {"@b.co", false},
      {"a b@c.de", false},
      {"a@b.co\n", false},
      {QStringLiteral("a\u3000b@c.de"), false},
      {QStringLiteral("a@c.de\u00a0"), false},
      {"a@@b.co", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(looksLikeEmail(c.email), c.ok) << c.email.toStdString();
}

TEST(LoginTexts, SignUpConfirmation) {
  // An empty confirmation also differs from "secret", yet it must get its own text, so emptiness
  // takes precedence over the mismatch.
  EXPECT_EQ(validateSignUpConfirmPassword("", false, "secret"), "Please confirm your password.");
  EXPECT_EQ(validateSignUpConfirmPassword("", true, "secret"), "비밀번호 확인을 입력해주세요.");
  // The passwords differ only in the case of the last letter, so the comparison has to be
  // case-sensitive.
  EXPECT_EQ(validateSignUpConfirmPassword("secreT", false, "secret"), "Passwords do not match.");
  EXPECT_EQ(validateSignUpConfirmPassword("secreT", true, "secret"), "비밀번호가 일치하지 않습니다.");
  EXPECT_EQ(validateSignUpConfirmPassword("secret", false, "secret"), std::nullopt);
}

TEST(LoginTexts, ErrorCodesInBothLanguages) {
  const struct {
    const char* code;
    const char* en;
    const char* ko;
    // Null where the Apple message in English is the same as en.
    const char* appleEn;
  } cases[] = {
      {"user-not-found", "No account found with this email.", "등록되지 않은 이메일입니다.", nullptr},
      {"wrong-password", "Incorrect password.", "비밀번호가 올바르지 않습니다.", nullptr},
      {"invalid-credential", "Incorrect password.", "비밀번호가 올바르지 않습니다.",
       "Apple credentials could not be verified. Please try again."},
      {"email-already-in-use", "This email is already in use.", "이미 사용 중인 이메일입니다.", nullptr},
      {"weak-password", "Password is too weak. Use at least 6 characters.",
       "비밀번호가 너무 약합니다. 6자 이상 입력하세요.", nullptr},
      {"too-many-requests", "Too many attempts. Please try again later.",
       "로그인 시도가 너무 많습니다. 잠시 후 다시 시도하세요.", nullptr},
      {"network-request-failed", "Please check your network connection.", "네트워크 연결을 확인하세요.", nullptr},
      {"popup-blocked", "Popup was blocked. Please allow popups.", "팝업이 차단되었습니다. 팝업을 허용해주세요.",
       nullptr},
      {"user-cancelled", "Sign-in was cancelled.", "로그인이 취소되었습니다.", nullptr},
      {"web-context-canceled", "Sign-in was cancelled.", "로그인이 취소되었습니다.", nullptr},
      {"operation-not-allowed", "This sign-in method is not available.", "이 로그인 방식은 현재 사용할 수 없습니다.",
       "Sign in with Apple is not enabled yet. Please try again later."},
      {"invalid-email", "Invalid email format.", "올바른 이메일 형식이 아닙니다.", nullptr},
      {"quota-exceeded", "Auth error: quota-exceeded", "인증 오류: quota-exceeded", nullptr},
  };
  // The quota-exceeded row covers the fallback: a generic prefix in the chosen language followed
  // by the raw code.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(authErrorMessage(c.code, false), QString::fromUtf8(c.en));
    EXPECT_EQ(authErrorMessage(c.code, true), QString::fromUtf8(c.ko));
    EXPECT_EQ(appleAuthErrorMessage(c.code, false), QString::fromUtf8(c.appleEn ? c.appleEn : c.en));
  }
  // The table has no column for Korean Apple texts, so one is checked here on its own.
  EXPECT_EQ(appleAuthErrorMessage("operation-not-allowed", true),
            "Apple 로그인이 아직 활성화되지 않았습니다. 잠시 후 다시 시도해주세요.");
}

}  // namespace
}  // namespace tarvo
