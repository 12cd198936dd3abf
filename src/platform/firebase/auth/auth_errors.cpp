/*
 * Turns the service's refusals into exceptions that carry a stable code and a readable text. A
 * failed reply goes through authErrorFromReply, which extracts the service's error name, has
 * authCodeForServerError translate it and lets authError attach the text. A refusal hidden in a
 * successful answer goes through throwIfIdpAnswerRefuses, which uses the same translation but
 * throws instead of returning. The two tables are linked by the codes: a code produced by the
 * second finds its text in the first, or gets a generic one.
 */
#include "platform/firebase/auth/auth_errors.h"

#include "platform/firebase/http_json.h"

#include <QHash>

namespace tarvo {

namespace {

// Default texts of the service's refusals, by code.
QString defaultMessage(const QString& code) {
  // Built once, on the first call, and read-only afterwards. The keys are the codes that
  // authCodeForServerError produces plus some raised without a server name, such as
  // "no-current-user", so a code renamed in one table must be renamed in the other to keep its
  // text.
  static const QHash<QString, QString> messages = {
      {QStringLiteral("email-already-in-use"),
       QStringLiteral("The email address is already in use by another account.")},
      {QStringLiteral("user-not-found"),
       QStringLiteral("There is no user record corresponding to this identifier. The user may have been deleted.")},
      {QStringLiteral("wrong-password"),
       QStringLiteral("The password is invalid or the user does not have a password.")},
      {QStringLiteral("invalid-credential"),
       QStringLiteral("The supplied auth credential is incorrect, malformed or has expired.")},
      {QStringLiteral("invalid-email"), QStringLiteral("The email address is badly formatted.")},
      {QStringLiteral("weak-password"), QStringLiteral("The password must be 6 characters long or more.")},
      {QStringLiteral("too-many-requests"),
       QStringLiteral("We have blocked all requests from this device due to unusual activity. Try again later.")},
      {QStringLiteral("requires-recent-login"),
       QStringLiteral("This operation is sensitive and requires recent authentication. Log in again before retrying "
                      "this request.")},
      {QStringLiteral("user-mismatch"),
       QStringLiteral("The supplied credentials do not correspond to the previously signed in user.")},
      {QStringLiteral("network-request-failed"),
       QStringLiteral("A network error (such as timeout, interrupted connection or unreachable host) has occurred.")},
      {QStringLiteral("credential-already-in-use"),
       QStringLiteral("This credential is already associated with a different user account.")},
      {QStringLiteral("account-exists-with-different-credential"),
       QStringLiteral("An account already exists with the same email address but different sign-in credentials.")},
      {QStringLiteral("provider-already-linked"),
       QStringLiteral("User has already been linked to the given provider.")},
      {QStringLiteral("user-disabled"), QStringLiteral("The user account has been disabled by an administrator.")},
      {QStringLiteral("operation-not-allowed"),
       QStringLiteral("The given sign-in provider is disabled for this Firebase project.")},
      {QStringLiteral("invalid-custom-token"), QStringLiteral("The custom token format is incorrect.")},
      {QStringLiteral("custom-token-mismatch"),
       QStringLiteral("The custom token corresponds to a different audience.")},
      {QStringLiteral("user-token-expired"),
       QStringLiteral("The user's credential is no longer valid. The user must sign in again.")},
      {QStringLiteral("invalid-user-token"),
       QStringLiteral("This user's credential isn't valid for this project. The user must sign in again.")},
      {QStringLiteral("missing-password"), QStringLiteral("A non-empty password must be provided.")},
      {QStringLiteral("invalid-api-key"),
       QStringLiteral("Your API key is invalid, please check you have copied it correctly.")},
      {QStringLiteral("no-current-user"), QStringLiteral("No user currently signed in.")},
      {QStringLiteral("internal-error"), QStringLiteral("An internal error has occurred.")},
  };
  // A code without an entry still gives a usable text that shows the code: "quota-exceeded"
  // becomes "An error occurred (quota-exceeded)."
  return messages.value(code, QStringLiteral("An error occurred (%1).").arg(code));
}

}  // namespace

// The service's error names and the codes the application decides by.
QString authCodeForServerError(const QString& serverCode) {
  // Several names fold into one code on purpose, so callers need a single test: EMAIL_NOT_FOUND
  // and USER_NOT_FOUND both give "user-not-found". Take care when adding names to that code,
  // because SessionEndedByService::accountGone() reads it as the account no longer existing, while
  // other codes may be passing refusals. The lookup is case-sensitive, so the keys must stay in
  // upper case.
  static const QHash<QString, QString> codes = {
      {QStringLiteral("EMAIL_EXISTS"), QStringLiteral("email-already-in-use")},
      {QStringLiteral("EMAIL_NOT_FOUND"), QStringLiteral("user-not-found")},
      {QStringLiteral("USER_NOT_FOUND"), QStringLiteral("user-not-found")},
      {QStringLiteral("INVALID_PASSWORD"), QStringLiteral("wrong-password")},
      {QStringLiteral("INVALID_LOGIN_CREDENTIALS"), QStringLiteral("invalid-credential")},
      {QStringLiteral("INVALID_IDP_RESPONSE"), QStringLiteral("invalid-credential")},
      {QStringLiteral("INVALID_EMAIL"), QStringLiteral("invalid-email")},
      {QStringLiteral("MISSING_EMAIL"), QStringLiteral("invalid-email")},
      {QStringLiteral("WEAK_PASSWORD"), QStringLiteral("weak-password")},
      {QStringLiteral("MISSING_PASSWORD"), QStringLiteral("missing-password")},
      {QStringLiteral("TOO_MANY_ATTEMPTS_TRY_LATER"), QStringLiteral("too-many-requests")},
      {QStringLiteral("CREDENTIAL_TOO_OLD_LOGIN_AGAIN"), QStringLiteral("requires-recent-login")},
      {QStringLiteral("USER_MISMATCH"), QStringLiteral("user-mismatch")},
      {QStringLiteral("USER_DISABLED"), QStringLiteral("user-disabled")},
      {QStringLiteral("FEDERATED_USER_ID_ALREADY_LINKED"), QStringLiteral("credential-already-in-use")},
      {QStringLiteral("OPERATION_NOT_ALLOWED"), QStringLiteral("operation-not-allowed")},
      {QStringLiteral("PASSWORD_LOGIN_DISABLED"), QStringLiteral("operation-not-allowed")},
      {QStringLiteral("INVALID_CUSTOM_TOKEN"), QStringLiteral("invalid-custom-token")},
      {QStringLiteral("CREDENTIAL_MISMATCH"), QStringLiteral("custom-token-mismatch")},
      {QStringLiteral("TOKEN_EXPIRED"), QStringLiteral("user-token-expired")},
      {QStringLiteral("INVALID_REFRESH_TOKEN"), QStringLiteral("invalid-user-token")},
      {QStringLiteral("INVALID_ID_TOKEN"), QStringLiteral("invalid-user-token")},
      {QStringLiteral("MISSING_REFRESH_TOKEN"), QStringLiteral("invalid-user-token")},
      {QStringLiteral("INVALID_GRANT"), QStringLiteral("invalid-user-token")},
      {QStringLiteral("INVALID_API_KEY"), QStringLiteral("invalid-api-key")},
  };
  auto it = codes.constFind(serverCode);
  if (it != codes.constEnd()) return *it;
  // For a bad key the service sends a sentence rather than an upper-case name, so the table can't
  // match it exactly. The prefix test has to come before the fallback below, which would turn the
  // whole sentence into a code.
  if (serverCode.startsWith(QStringLiteral("API key not valid"))) return QStringLiteral("invalid-api-key");
  QString code = serverCode.toLower();
  code.replace(QLatin1Char('_'), QLatin1Char('-'));
  // An unlisted name keeps its meaning in the code: "SOME_NEW_ERROR" becomes "some-new-error". An
  // empty name would leave an empty code, so it becomes "internal-error".
  return code.isEmpty() ? QStringLiteral("internal-error") : code;
}

// An empty detail counts as none, so callers can pass on whatever they extracted without testing
// it first.
FirebaseAuthException authError(const QString& code, const QString& detail) {
  return FirebaseAuthException(code, detail.isEmpty() ? defaultMessage(code) : detail);
}

FirebaseAuthException authErrorFromReply(const HttpReply& reply) {
  // Tested first because without an answer there is neither a status nor a body to interpret.
  if (reply.networkFailed) return authError(QStringLiteral("network-request-failed"));
  QString serverText;
  // The error comes in two shapes: an object with a message, as in {"error": {"message":
  // "EMAIL_EXISTS"}}, or a bare string, as in {"error": "invalid_grant"}. The type checks keep an
  // unexpected body from raising a JSON exception in place of the authentication error; such a
  // body leaves serverText empty.
  if (reply.json && reply.json->is_object() && reply.json->contains("error")) {
    const Json& error = reply.json->at("error");
    if (error.is_object() && error.contains("message") && error.at("message").is_string()) {
      serverText = toQ(error.at("message").get<std::string>());
    } else if (error.is_string()) {
      // Upper case makes the string match the table's keys: "invalid_grant" becomes
      // "INVALID_GRANT" and then "invalid-user-token".
      serverText = toQ(error.get<std::string>()).toUpper();  // "invalid_grant" form
    }
  }
  // Reached when the body isn't JSON or names no error, for example a gateway's HTML page. The
  // HTTP status is then the only clue, so it goes into the text.
  if (serverText.isEmpty()) {
    return authError(QStringLiteral("internal-error"),
                     QStringLiteral("The service answered with HTTP status %1.").arg(reply.status));
  }
  // "WEAK_PASSWORD : Password should be at least 6 characters"
  const int separator = serverText.indexOf(QStringLiteral(" : "));
  // In the example above the separator is at 13, so the name is the first 13 characters,
  // "WEAK_PASSWORD", and the detail starts at 16, past the three characters of " : ". Without a
  // separator the whole text is the name and the detail stays empty.
  const QString serverCode = (separator >= 0 ? serverText.left(separator) : serverText).trimmed();
  const QString detail = separator >= 0 ? serverText.mid(separator + 3).trimmed() : QString();
  // The service's own detail can quote what was sent (an identity-provider token, for one); only the
  // password rule's detail is passed on.
  const QString code = authCodeForServerError(serverCode);
  // For other codes the empty detail makes authError choose the default text.
  return authError(code, code == QStringLiteral("weak-password") ? detail : QString());
}

// Meant for answers that arrived with a success status, before tokens are read from them. It
// returns normally when neither field signals a refusal; a field of an unexpected type counts as
// absent.
void throwIfIdpAnswerRefuses(const Json& answer) {
  if (answer.contains("needConfirmation") && answer.at("needConfirmation").is_boolean() &&
      answer.at("needConfirmation").get<bool>()) {
    // The flag is tested before errorMessage, so it decides the code when an answer carries both.
    throw authError(QStringLiteral("account-exists-with-different-credential"));
  }
  if (answer.contains("errorMessage") && answer.at("errorMessage").is_string()) {
    const QString message = toQ(answer.at("errorMessage").get<std::string>());
    const qsizetype separator = message.indexOf(QStringLiteral(" : "));
    // Only the part before " : " is translated and the rest is dropped, for the same reason as in
    // authErrorFromReply. "FEDERATED_USER_ID_ALREADY_LINKED : x" gives
    // "credential-already-in-use".
    throw authError(authCodeForServerError(separator >= 0 ? message.left(separator) : message));
  }
}

}  // namespace tarvo
