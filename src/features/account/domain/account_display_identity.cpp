#include "features/account/domain/account_display_identity.h"

namespace tarvo {
namespace {

std::optional<QString> trimmedOrNone(const std::optional<QString>& text) {
  if (!text) return std::nullopt;
  const QString trimmed = text->trimmed();
  return trimmed.isEmpty() ? std::nullopt : std::optional<QString>(trimmed);
}

}  // namespace

AccountDisplayIdentity buildAccountDisplayIdentity(const std::optional<QString>& displayName,
                                                   const std::optional<QString>& email) {
  AccountDisplayIdentity identity;
  identity.displayName = trimmedOrNone(displayName);
  identity.email = trimmedOrNone(email);
  if (identity.email) {
    const qsizetype at = identity.email->indexOf(QLatin1Char('@'));
    identity.emailLocalPart = trimmedOrNone(at < 0 ? *identity.email : identity.email->left(at));
  }
  return identity;
}

QString AccountDisplayIdentity::heroGreeting(bool isKorean) const {
  const std::optional<QString> name = displayName ? displayName : emailLocalPart;
  if (name)
    return (isKorean ? QStringLiteral("오늘의 기분 좋은 몰입을 응원해요, ")
                     : QStringLiteral("Rooting for your flow today, ")) +
           *name;
  return isKorean ? QStringLiteral("오늘의 기분 좋은 몰입을 응원해요.")
                  : QStringLiteral("Rooting for your flow today.");
}

QString AccountDisplayIdentity::menuLabel(bool isKorean) const {
  if (displayName && email) return *displayName + QLatin1Char('(') + *email + QLatin1Char(')');
  if (displayName) return *displayName;
  if (email) return *email;
  return isKorean ? QStringLiteral("(이메일 없음)") : QStringLiteral("(no email)");
}

}  // namespace tarvo
