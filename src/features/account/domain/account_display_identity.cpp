/*
 * Turns the raw display name and e-mail of an account into the texts that name the user. All input
 * passes through one trimming rule that makes blank text equal to no text, so the later code tests
 * only whether a value is present. buildAccountDisplayIdentity() fills the struct, and its two
 * label methods choose among the filled fields.
 */
#include "features/account/domain/account_display_identity.h"

namespace tarvo {

std::optional<QString> normalizeAccountDisplayName(const std::optional<QString>& text) {
  if (!text) return std::nullopt;
  const QString trimmed = text->trimmed();
  // "  Ann " gives "Ann"; "   " gives none, the same as a missing value.
  return trimmed.isEmpty() ? std::nullopt : std::optional<QString>(trimmed);
}

std::optional<QString> emailLocalPart(const std::optional<QString>& email) {
  const std::optional<QString> normalized = normalizeAccountDisplayName(email);
  if (!normalized) return std::nullopt;
  const qsizetype at = normalized->indexOf(QLatin1Char('@'));
  // Normalised again because the cut can leave a trailing space or nothing: "a @b" gives "a", and
  // "@b" gives none.
  return normalizeAccountDisplayName(at < 0 ? *normalized : normalized->left(at));
}

std::optional<QString> emailDomainPart(const std::optional<QString>& email) {
  const std::optional<QString> normalized = normalizeAccountDisplayName(email);
  if (!normalized) return std::nullopt;
  const qsizetype at = normalized->indexOf(QLatin1Char('@'));
  // For "a@" the "@" is at index 1 and the size is 2, so there is no domain and the result is
  // none.
  if (at < 0 || at == normalized->size() - 1) return std::nullopt;
  return normalized->mid(at);
}

AccountDisplayIdentity buildAccountDisplayIdentity(const std::optional<QString>& displayName,
                                                   const std::optional<QString>& email) {
  AccountDisplayIdentity identity;
  identity.displayName = normalizeAccountDisplayName(displayName);
  identity.email = normalizeAccountDisplayName(email);
  identity.emailLocalPart = emailLocalPart(email);
  return identity;
}

QString AccountDisplayIdentity::heroGreeting(bool isKorean) const {
  // An e-mail such as "@b" has no local part, so without a display name the greeting names nobody,
  // while menuLabel() still shows the e-mail.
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
