#pragma once

#include "platform/firebase/auth/auth_exception.h"
#include "platform/json.h"

#include <QString>

namespace tarvo {

struct HttpReply;

// How the service's refusals become the errors callers decide by: a code such as "wrong-password" or
// "email-already-in-use" and a text. The service's own detail is not passed on (it can quote what was
// sent), except the password rule's.

// The code for one of the service's error names ("EMAIL_EXISTS" -> "email-already-in-use"); an unknown
// name becomes its lower-case, dashed form.
QString authCodeForServerError(const QString& serverCode);
// An error with the code and the code's default text (or `detail`, when given).
FirebaseAuthException authError(const QString& code, const QString& detail = {});
// The error of an answer that is not a success (no answer at all: "network-request-failed").
FirebaseAuthException authErrorFromReply(const HttpReply& reply);
// A sign-in through an identity provider can be refused inside a successful answer ("needConfirmation",
// "errorMessage"); throws that refusal.
void throwIfIdpAnswerRefuses(const Json& answer);

}  // namespace tarvo
