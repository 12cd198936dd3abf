/*
 * Checks the login form's entries and maps authentication error codes to Korean or English texts.
 * The functions keep no state and take the language as an argument; the Apple variant handles two
 * codes itself and passes the rest to the general table.
 */
#include "features/auth/presentation/login_texts.h"

#include <QRegularExpression>

#include <initializer_list>

namespace tarvo {

bool looksLikeEmail(const QString& email) {
  // \z: "$" would also accept a line break at the end.
  static const QRegularExpression pattern(QStringLiteral(R"(^[^@\s]+@[^@\s]+\.[^@\s]+\z)"),
                                          QRegularExpression::UseUnicodePropertiesOption);
  return pattern.match(email).hasMatch();
}

std::optional<QString> validateSignUpConfirmPassword(const QString& confirmation, bool korean,
                                                     const QString& password) {
  // Tested before the comparison, so a blank confirmation gets the request to fill it in and not
  // the mismatch text.
  if (confirmation.isEmpty()) {
    return korean ? QStringLiteral("비밀번호 확인을 입력해주세요.") : QStringLiteral("Please confirm your password.");
  }
  // The comparison is exact, including case; the strings are not trimmed here, so the caller has
  // to pass both in the same form.
  if (confirmation != password) {
    return korean ? QStringLiteral("비밀번호가 일치하지 않습니다.") : QStringLiteral("Passwords do not match.");
  }
  return std::nullopt;
}

QString authErrorMessage(const QString& code, bool korean) {
  struct Text {
    std::initializer_list<const char*> codes;
    const char* ko;
    const char* en;
  };
  // One row may serve several codes, as the four cancel codes do. The table is built on the first
  // call and then reused.
  static const Text texts[] = {
      {{"user-not-found"}, "등록되지 않은 이메일입니다.", "No account found with this email."},
      {{"wrong-password", "invalid-credential"}, "비밀번호가 올바르지 않습니다.", "Incorrect password."},
      {{"email-already-in-use"}, "이미 사용 중인 이메일입니다.", "This email is already in use."},
      {{"weak-password"},
       "비밀번호가 너무 약합니다. 6자 이상 입력하세요.",
       "Password is too weak. Use at least 6 characters."},
      {{"too-many-requests"},
       "로그인 시도가 너무 많습니다. 잠시 후 다시 시도하세요.",
       "Too many attempts. Please try again later."},
      {{"network-request-failed"}, "네트워크 연결을 확인하세요.", "Please check your network connection."},
      {{"popup-blocked"}, "팝업이 차단되었습니다. 팝업을 허용해주세요.", "Popup was blocked. Please allow popups."},
      {{"popup-closed-by-user", "cancelled-popup-request", "web-context-canceled", "user-cancelled"},
       "로그인이 취소되었습니다.",
       "Sign-in was cancelled."},
      {{"operation-not-allowed"}, "이 로그인 방식은 현재 사용할 수 없습니다.", "This sign-in method is not available."},
      {{"invalid-email"}, "올바른 이메일 형식이 아닙니다.", "Invalid email format."},
  };
  for (const Text& text : texts) {
    for (const char* known : text.codes) {
      // No code stands in two rows, so the order of the rows does not affect the answer. A new
      // code must be added to one row only, as the first match returns.
      if (code == QLatin1String(known)) return QString::fromUtf8(korean ? text.ko : text.en);
    }
  }
  // An unlisted code is shown as it is: "internal-error" gives "Auth error: internal-error".
  return (korean ? QStringLiteral("인증 오류: ") : QStringLiteral("Auth error: ")) + code;
}

QString appleAuthErrorMessage(const QString& code, bool korean) {
  // The general text for this code blames the password, which an Apple sign-in does not ask for on
  // this page.
  if (code == QStringLiteral("invalid-credential")) {
    return korean ? QStringLiteral("Apple 인증 정보를 확인할 수 없습니다. 다시 시도해주세요.")
                  : QStringLiteral("Apple credentials could not be verified. Please try again.");
  }
  if (code == QStringLiteral("operation-not-allowed")) {
    return korean ? QStringLiteral("Apple 로그인이 아직 활성화되지 않았습니다. 잠시 후 다시 시도해주세요.")
                  : QStringLiteral("Sign in with Apple is not enabled yet. Please try again later.");
  }
  return authErrorMessage(code, korean);
}

}  // namespace tarvo
