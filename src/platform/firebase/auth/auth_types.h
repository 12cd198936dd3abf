#pragma once

#include "platform/json.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

namespace tarvo {

// Sign-in provider ids as Firebase Authentication names them.
inline const QString kPasswordProviderId = QStringLiteral("password");
inline const QString kGoogleProviderId = QStringLiteral("google.com");
inline const QString kAppleProviderId = QStringLiteral("apple.com");

// One sign-in provider entry of an account (its "provider data").
struct AuthUserInfo {
  QString providerId;  // "password", "google.com", ...
  QString uid;         // the id of the account at that provider
  std::optional<QString> email;
  std::optional<QString> displayName;

  bool operator==(const AuthUserInfo&) const = default;
};

struct AuthUserMetadata {
  std::optional<QDateTime> creationTime;    // UTC
  std::optional<QDateTime> lastSignInTime;  // UTC

  bool operator==(const AuthUserMetadata&) const = default;
};

// The signed-in account as the client knows it. A plain value: reading it never waits.
struct AuthUser {
  QString uid;
  std::optional<QString> email;
  std::optional<QString> displayName;
  bool emailVerified = false;
  QList<AuthUserInfo> providerData;
  AuthUserMetadata metadata;

  bool hasProvider(const QString& providerId) const;
  bool operator==(const AuthUser&) const = default;
};

struct AdditionalUserInfo {
  std::optional<bool> isNewUser;  // absent when the service did not say
  std::optional<QString> providerId;
};

// The result of a sign-in, account creation, link or re-authentication.
struct UserCredential {
  std::optional<AuthUser> user;
  std::optional<AdditionalUserInfo> additionalUserInfo;
};

// A decoded ID token. `token` is a secret: never log or show it.
struct IdTokenResult {
  QString token;
  Json claims = Json::object();  // every claim of the token's payload, custom claims included
  QDateTime issuedAtTime;
  QDateTime expirationTime;
  QDateTime authTime;
  std::optional<QString> signInProvider;
};

// A credential for linking or re-authentication. Its secrets are never logged.
struct AuthCredential {
  QString providerId;
  // "password": e-mail and password.
  QString email;
  QString password;
  // "google.com": the Google ID token and/or access token.
  std::optional<QString> idToken;
  std::optional<QString> accessToken;

  static AuthCredential emailPassword(const QString& email, const QString& password);
  static AuthCredential google(std::optional<QString> idToken, std::optional<QString> accessToken);
};

}  // namespace tarvo
