/*
 * Converts between the service's JSON and the application's user and token types. Lookup answers
 * pass through userFromLookupReply to userFromAccount, and accountFromUser writes the same keys
 * back, so a user it has written can be read again by userFromAccount. Optional fields that are
 * absent or of the wrong type become empty values, while missing tokens or a missing account throw
 * an authError.
 */
#include "platform/firebase/auth/auth_replies.h"

#include "platform/firebase/auth/auth_errors.h"

namespace tarvo {

// A missing key, a null and a non-string all give none, but an empty string that is present is
// returned as an empty text. The object test lets callers pass array elements unchecked.
std::optional<QString> optionalText(const Json& object, const char* key) {
  if (!object.is_object() || !object.contains(key) || !object.at(key).is_string()) return std::nullopt;
  return toQ(object.at(key).get<std::string>());
}

std::optional<QDateTime> msTime(const Json& object, const char* key) {
  if (!object.is_object() || !object.contains(key)) return std::nullopt;
  const Json& v = object.at(key);
  bool ok = false;
  qint64 ms = 0;
  // Times are accepted as decimal text or as an integer, the form accountFromUser writes.
  // "1700000000000" gives 2023-11-14 22:13:20 UTC; text that isn't a number gives none rather than
  // 1970.
  if (v.is_string()) {
    ms = toQ(v.get<std::string>()).toLongLong(&ok);
  } else if (v.is_number_integer()) {
    ms = v.get<qint64>();
    ok = true;
  }
  if (!ok) return std::nullopt;
  return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC);
}

AuthUser userFromAccount(const Json& account) {
  AuthUser user;
  user.uid = optionalText(account, "localId").value_or(QString());
  user.email = optionalText(account, "email");
  user.displayName = optionalText(account, "displayName");
  // The order of the tests matters: at() throws on a missing key and get<bool>() on another type.
  // Anything but a real true counts as unverified.
  user.emailVerified = account.contains("emailVerified") && account.at("emailVerified").is_boolean() &&
                       account.at("emailVerified").get<bool>();
  if (account.contains("providerUserInfo") && account.at("providerUserInfo").is_array()) {
    for (const Json& p : account.at("providerUserInfo")) {
      AuthUserInfo info;
      info.providerId = optionalText(p, "providerId").value_or(QString());
      // rawId wins over federatedId, and accountFromUser stores the chosen value as rawId, so it
      // survives a round trip.
      info.uid = optionalText(p, "rawId").value_or(optionalText(p, "federatedId").value_or(QString()));
      info.email = optionalText(p, "email");
      info.displayName = optionalText(p, "displayName");
      user.providerData << info;
    }
  }
  user.metadata.creationTime = msTime(account, "createdAt");
  user.metadata.lastSignInTime = msTime(account, "lastLoginAt");
  return user;
}

namespace {

// None is written as null, which optionalText reads back as none.
Json optionalToJson(const std::optional<QString>& v) { return v ? Json(toStd(*v)) : Json(nullptr); }

Json timeToJson(const std::optional<QDateTime>& t) { return t ? Json(t->toMSecsSinceEpoch()) : Json(nullptr); }

}  // namespace

// Keep these keys in step with userFromAccount: a key renamed on one side only would silently lose
// its field on reading.
Json accountFromUser(const AuthUser& user) {
  Json providers = Json::array();
  for (const auto& p : user.providerData) {
    providers.push_back({{"providerId", toStd(p.providerId)},
                         {"rawId", toStd(p.uid)},
                         {"email", optionalToJson(p.email)},
                         {"displayName", optionalToJson(p.displayName)}});
  }
  return {{"localId", toStd(user.uid)},
          {"email", optionalToJson(user.email)},
          {"displayName", optionalToJson(user.displayName)},
          {"emailVerified", user.emailVerified},
          {"providerUserInfo", providers},
          {"createdAt", timeToJson(user.metadata.creationTime)},
          {"lastLoginAt", timeToJson(user.metadata.lastSignInTime)}};
}

AuthTokens tokensFromReply(const Json& answer, TokenReplyForm form) {
  // The two forms carry the same values under different names, such as "id_token" and "idToken",
  // so the form must match the endpoint that answered.
  const bool secureTokenForm = form == TokenReplyForm::secureToken;
  AuthTokens t;
  t.idToken = optionalText(answer, secureTokenForm ? "id_token" : "idToken").value_or(QString());
  t.refreshToken = optionalText(answer, secureTokenForm ? "refresh_token" : "refreshToken").value_or(QString());
  t.localId = optionalText(answer, secureTokenForm ? "user_id" : "localId").value_or(QString());
  const char* expiresKey = secureTokenForm ? "expires_in" : "expiresIn";
  if (answer.contains(expiresKey)) {
    const Json& e = answer.at(expiresKey);
    // The lifetime may be text ("3600") or an integer; text that can't be parsed gives 0.
    if (e.is_string()) t.expiresInSeconds = toQ(e.get<std::string>()).toLongLong();
    if (e.is_number_integer()) t.expiresInSeconds = e.get<qint64>();
  }
  // Both tokens are required, but an absent localId is let through as an empty text, so callers
  // that need it must check.
  if (t.idToken.isEmpty() || t.refreshToken.isEmpty()) {
    throw authError(QStringLiteral("internal-error"), QStringLiteral("The service answered without tokens."));
  }
  return t;
}

AuthUser userFromLookupReply(const Json& answer) {
  if (!answer.contains("users") || !answer.at("users").is_array() || answer.at("users").empty()) {
    // An empty list means the service knows no such account, so it gets the same code as an
    // explicit refusal.
    throw authError(QStringLiteral("user-not-found"));
  }
  return userFromAccount(answer.at("users").at(0));
}

// None means the answer doesn't say, which callers can tell apart from an explicit false.
std::optional<bool> isNewUserIn(const Json& answer) {
  if (answer.contains("isNewUser") && answer.at("isNewUser").is_boolean()) return answer.at("isNewUser").get<bool>();
  return std::nullopt;
}

}  // namespace tarvo
