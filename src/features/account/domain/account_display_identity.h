#pragma once

#include <QString>

#include <optional>

namespace tarvo {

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

// Trims both texts (empty or missing becomes none) and adds the e-mail's local part: the text before its
// first "@", trimmed, none when empty.
AccountDisplayIdentity buildAccountDisplayIdentity(const std::optional<QString>& displayName,
                                                   const std::optional<QString>& email);

}  // namespace tarvo
