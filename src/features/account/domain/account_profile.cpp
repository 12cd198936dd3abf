/*
 * Builds the account screens' profile from two sources, the authentication user and the user
 * document, and formats its values for display. Fields from the document are checked for their
 * type before they are read, so a malformed document only leaves fields empty. The join date
 * passes through here as text: it is stored by profileCreatedAtText(), parsed by parseDateString()
 * and printed by formatDateYmd().
 */
#include "features/account/domain/account_profile.h"

#include "data/services/cloud_document_layout.h"
#include "features/account/domain/account_display_identity.h"
#include "platform/firebase/firestore/firestore_types.h"

#include <algorithm>

namespace tarvo {

std::optional<QString> profileCreatedAtText(const Json& value) {
  // The text is not checked here; one that is no date is noticed only when buildJoinedDateText()
  // parses it.
  if (value.is_string()) return QString::fromStdString(value.get<std::string>());
  if (const std::optional<firestore::Timestamp> stamp = firestore::Timestamp::fromJson(value)) {
    return cloudlayout::utcStamp(*stamp);
  }
  return std::nullopt;
}

AccountProfileData buildAccountProfile(const AuthUser& user, const Json& document) {
  AccountProfileData profile;
  profile.email = user.email.value_or(QString());
  for (const AuthUserInfo& info : user.providerData) {
    if (!profile.providerIds.contains(info.providerId)) profile.providerIds << info.providerId;
  }
  // With a fixed order, two profiles with the same providers compare equal whatever order the
  // account lists them in.
  std::sort(profile.providerIds.begin(), profile.providerIds.end());
  profile.creationTime = user.metadata.creationTime;
  if (document.is_object()) {
    if (const auto it = document.find("createdAt"); it != document.end()) profile.createdAt = profileCreatedAtText(*it);
    // The type test comes first because get<std::string>() throws on a value that is not text.
    if (const auto it = document.find("displayName"); it != document.end() && it->is_string()) {
      profile.displayName = normalizeAccountDisplayName(QString::fromStdString(it->get<std::string>()));
    }
  }
  return profile;
}

QString providerLabel(const QString& providerId, bool isKorean) {
  if (providerId == kPasswordProviderId)
    return isKorean ? QStringLiteral("이메일/비밀번호") : QStringLiteral("Email/Password");
  if (providerId == kGoogleProviderId) return QStringLiteral("Google");
  if (providerId == kAppleProviderId) return QStringLiteral("Apple");
  return providerId;
}

QString formatDateYmd(const QDateTime& time) {
  // Converted before the date is taken, so the day can differ from the UTC one: 2026-01-09T22:30Z
  // at UTC+9 is 07:30 the next day and gives "2026-01-10".
  const QDate day = time.toLocalTime().date();
  return QString::asprintf("%04d-%02d-%02d", day.year(), day.month(), day.day());
}

std::optional<QDateTime> parseDateString(const std::optional<QString>& text) {
  // Trimming only serves the blank test; the text is parsed below with its spaces.
  if (!text || text->trimmed().isEmpty()) return std::nullopt;
  QDateTime parsed = QDateTime::fromString(*text, Qt::ISODateWithMs);
  if (!parsed.isValid()) {
    // A date alone: local midnight of that day.
    const QDate day = QDate::fromString(*text, Qt::ISODate);
    // startOfDay() is the first moment that exists on that local day, which is later than 00:00
    // where a clock change skips midnight.
    if (day.isValid()) parsed = day.startOfDay();
  }
  if (!parsed.isValid()) return std::nullopt;
  return parsed;
}

QString buildJoinedDateText(const std::optional<QDateTime>& creationTime, const std::optional<QString>& createdAt,
                            bool isKorean) {
  // The document's text is parsed only when the account has no creation time. "2026-01-09" becomes
  // the start of that local day and so prints as the same date.
  const std::optional<QDateTime> time = creationTime ? creationTime : parseDateString(createdAt);
  if (time && time->isValid()) return formatDateYmd(*time);
  return isKorean ? QStringLiteral("확인 불가") : QStringLiteral("Unavailable");
}

}  // namespace tarvo
