/*
 * Reads the claims from the middle segment of a JSON Web Token and picks out the times and the
 * sign-in provider. decodeJwtPayload() answers none for unreadable text, which decodeIdToken()
 * turns into an exception; a single claim that is missing or of the wrong type only leaves its
 * field unset.
 */
#include "platform/firebase/auth/id_token.h"

#include "platform/firebase/auth/auth_exception.h"

#include <QStringList>

namespace tarvo {

std::optional<Json> decodeJwtPayload(const QString& token) {
  // Empty parts count as well: "a.b." has three, the last being an empty signature.
  const QStringList parts = token.split(QLatin1Char('.'));
  if (parts.size() != 3) return std::nullopt;
  // Token segments are base64url without padding, and a stray character must fail the decoding
  // instead of being skipped. For example "e30" decodes to "{}".
  const auto decoded = QByteArray::fromBase64Encoding(
      parts.at(1).toLatin1(),
      QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals | QByteArray::AbortOnBase64DecodingErrors);
  if (!decoded) return std::nullopt;
  const QByteArray bytes = decoded.decoded;
  Json payload = Json::parse(bytes.constBegin(), bytes.constEnd(), nullptr, false);
  if (payload.is_discarded() || !payload.is_object()) return std::nullopt;
  return payload;
}

namespace {

// Gives an invalid QDateTime when the claim is absent or not a number, so callers check isValid()
// before comparing.
QDateTime secondsClaim(const Json& payload, const char* key) {
  if (!payload.contains(key) || !payload.at(key).is_number()) return {};
  return QDateTime::fromSecsSinceEpoch(payload.at(key).get<qint64>(), Qt::UTC);
}

}  // namespace

IdTokenResult decodeIdToken(const QString& token) {
  const std::optional<Json> payload = decodeJwtPayload(token);
  if (!payload)
    throw FirebaseAuthException(QStringLiteral("internal-error"), QStringLiteral("The ID token cannot be read."));
  IdTokenResult result;
  result.token = token;
  result.claims = *payload;
  result.issuedAtTime = secondsClaim(*payload, "iat");
  result.expirationTime = secondsClaim(*payload, "exp");
  result.authTime = secondsClaim(*payload, "auth_time");
  if (payload->contains("firebase") && payload->at("firebase").is_object()) {
    const Json& firebase = payload->at("firebase");
    if (firebase.contains("sign_in_provider") && firebase.at("sign_in_provider").is_string()) {
      result.signInProvider = toQ(firebase.at("sign_in_provider").get<std::string>());
    }
  }
  return result;
}

}  // namespace tarvo
