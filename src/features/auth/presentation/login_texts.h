#pragma once

#include <QString>

#include <optional>

namespace tarvo {

// Whether the text has the form of an e-mail address: something without "@" or white space, "@", then a
// domain with at least one "." (any Unicode white space counts, a trailing line break included).
bool looksLikeEmail(const QString& email);

// The message for a sign-up confirmation that is empty or differs from the password; none when it is
// acceptable.
std::optional<QString> validateSignUpConfirmPassword(const QString& confirmation, bool korean, const QString& password);

// The text shown for an authentication error code.
QString authErrorMessage(const QString& code, bool korean);
// The text shown for an authentication error code of the Apple sign-in (the general text where Apple has
// none of its own).
QString appleAuthErrorMessage(const QString& code, bool korean);

}  // namespace tarvo
