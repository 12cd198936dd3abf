/*
 * Searches an account's provider list and builds credentials whose providerId tells which of their
 * other fields are filled.
 */
#include "platform/firebase/auth/auth_types.h"

namespace tarvo {

bool AuthUser::hasProvider(const QString& providerId) const {
  for (const auto& info : providerData) {
    if (info.providerId == providerId) return true;
  }
  return false;
}

AuthCredential AuthCredential::emailPassword(const QString& email, const QString& password) {
  AuthCredential c;
  c.providerId = kPasswordProviderId;
  c.email = email;
  c.password = password;
  return c;
}

// A token that is not given stays none rather than empty, so a request can leave it out.
AuthCredential AuthCredential::google(std::optional<QString> idToken, std::optional<QString> accessToken) {
  AuthCredential c;
  c.providerId = kGoogleProviderId;
  c.idToken = std::move(idToken);
  c.accessToken = std::move(accessToken);
  return c;
}

}  // namespace tarvo
