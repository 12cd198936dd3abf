#pragma once

#include "platform/firebase/auth/auth_types.h"
#include "platform/json.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace tarvo {

// Reading the service's answers (Identity Toolkit and Secure Token), kept apart from the transport so
// recorded answers can be read in tests without a network.

// The tokens of a sign-in or refresh answer.
struct AuthTokens {
  QString idToken;
  QString refreshToken;
  qint64 expiresInSeconds = 3600;
  QString localId;
};

// Identity Toolkit answers name the tokens "idToken", "refreshToken", "expiresIn", "localId"; the Secure
// Token service "id_token", "refresh_token", "expires_in", "user_id".
enum class TokenReplyForm { identityToolkit, secureToken };

// Throws FirebaseAuthException "internal-error" when the answer lacks a token.
AuthTokens tokensFromReply(const Json& answer, TokenReplyForm form);
// The first account of an "accounts:lookup" answer; throws FirebaseAuthException "user-not-found" for
// none.
AuthUser userFromLookupReply(const Json& answer);
// One account object (the lookup form; also how a user is kept with the saved session).
AuthUser userFromAccount(const Json& account);
Json accountFromUser(const AuthUser& user);
// "isNewUser" of a sign-in answer, when it says.
std::optional<bool> isNewUserIn(const Json& answer);

// Small readers shared by the parts of the client: a text member, a time member in epoch milliseconds
// (number or text).
std::optional<QString> optionalText(const Json& object, const char* key);
std::optional<QDateTime> msTime(const Json& object, const char* key);

}  // namespace tarvo
