#pragma once

// The signed-in account as the account screens show it, and the pure rules that turn it into texts.

#include "platform/firebase/auth/auth_types.h"
#include "platform/json.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>

namespace tarvo {

struct AccountProfileData {
  // The account's e-mail; the empty text when it has none.
  QString email;
  // The user document's "displayName", trimmed; none when absent, not text or blank.
  std::optional<QString> displayName;
  // The ids of the account's sign-in providers, without repeats, in ascending text order.
  QStringList providerIds;
  // When the authentication account was created.
  std::optional<QDateTime> creationTime;
  // The user document's "createdAt": a text as stored, a store time stamp as a UTC stamp, else none.
  std::optional<QString> createdAt;

  bool isGoogleLinked() const { return providerIds.contains(kGoogleProviderId); }
  bool hasPasswordProvider() const { return providerIds.contains(kPasswordProviderId); }

  bool operator==(const AccountProfileData&) const = default;
};

// The profile of `user` with the fields of the user document (`document` is its data; null or any
// non-object counts as a document without fields).
AccountProfileData buildAccountProfile(const AuthUser& user, const Json& document);

// The user document's "createdAt" as the profile keeps it: a text as it is, a store time stamp as a UTC
// stamp (2026-01-09T22:30:00.000Z), anything else none.
std::optional<QString> profileCreatedAtText(const Json& value);

// "이메일/비밀번호" / "Email/Password" for "password", "Google", "Apple", any other id unchanged.
QString providerLabel(const QString& providerId, bool isKorean);
// The local calendar date of `time` as yyyy-MM-dd.
QString formatDateYmd(const QDateTime& time);
// An ISO-8601 date-time (a date alone is local midnight); none for none, a blank text or one that does not
// parse.
std::optional<QDateTime> parseDateString(const std::optional<QString>& text);
// The joined date: the creation time, else the parsed created-at text, as formatDateYmd; without either,
// "확인 불가" / "Unavailable".
QString buildJoinedDateText(const std::optional<QDateTime>& creationTime, const std::optional<QString>& createdAt,
                            bool isKorean);

}  // namespace tarvo
