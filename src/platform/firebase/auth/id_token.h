#pragma once

#include "platform/firebase/auth/auth_types.h"

#include <optional>

namespace tarvo {

// The JSON payload (second segment) of a JSON Web Token, or none when the text is not one. The signature
// is not checked.
std::optional<Json> decodeJwtPayload(const QString& token);

// The ID token with its times and claims. Throws FirebaseAuthException "internal-error" for a text that
// is no ID token.
IdTokenResult decodeIdToken(const QString& token);

}  // namespace tarvo
