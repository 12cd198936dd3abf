#pragma once

#include <QString>

#include <optional>

namespace tarvo {

// Trims leading and trailing white space; none, or nothing left, gives none. E-mails pass through the same
// rule.
std::optional<QString> normalizeAccountDisplayName(const std::optional<QString>& text);
// The part of the normalised e-mail before its first "@" (the whole text without an "@"), trimmed; none
// when that is empty.
std::optional<QString> emailLocalPart(const std::optional<QString>& email);
// The normalised e-mail from its first "@" (included) to the end; none without an "@" or when the "@"
// is its last character.
std::optional<QString> emailDomainPart(const std::optional<QString>& email);

// Who is signed in, as the home screen names them: the display name, the e-mail address and the e-mail's
// local part, each none when empty.
struct AccountDisplayIdentity {
  std::optional<QString> displayName;
  std::optional<QString> email;
  std::optional<QString> emailLocalPart;

  // The hero card's greeting: "오늘의 기분 좋은 몰입을 응원해요, " / "Rooting for your flow today, " followed
  // by the display name, else the e-mail's local part; without either, "오늘의 기분 좋은 몰입을 응원해요." /
  // "Rooting for your flow today.".
  QString heroGreeting(bool isKorean) const;
  // The account menu's label: "name(e-mail)" with both, else the name, else the e-mail, else
  // "(이메일 없음)" / "(no email)".
  QString menuLabel(bool isKorean) const;

  bool operator==(const AccountDisplayIdentity&) const = default;
};

// Both texts normalised, plus the e-mail's local part.
AccountDisplayIdentity buildAccountDisplayIdentity(const std::optional<QString>& displayName,
                                                   const std::optional<QString>& email);

}  // namespace tarvo
