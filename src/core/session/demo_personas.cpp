/*
 * Joins the fixed persona names with the deployment's demo accounts and looks personas up by slug
 * or by account. E-mails are lower-cased both when the table is built and when it is searched, so
 * their case does not matter; uids are compared exactly.
 */
#include "core/session/demo_personas.h"

namespace tarvo {
namespace {

struct PersonaName {
  const char* slug;
  const char* displayName;
};

// Table order matters: lookups by uid or e-mail take the first match.
const PersonaName kPersonaNames[] = {
    {"developer", "The Developer"},       {"kr-developer", "개발자"},
    {"academic", "The Academic"},         {"kr-academic", "대학생"},
    {"professional", "The Professional"}, {"kr-professional", "직장인"},
    {"entrepreneur", "The Entrepreneur"}, {"kr-entrepreneur", "사업가"},
    {"freelancer", "The Freelancer"},     {"kr-freelancer", "프리랜서"},
};

}  // namespace

DemoPersonaTable DemoPersonaTable::fromConfig(const BackendConfig& config) {
  DemoPersonaTable table;
  for (const PersonaName& name : kPersonaNames) {
    DemoPersonaInfo info;
    info.slug = QString::fromUtf8(name.slug);
    info.displayName = QString::fromUtf8(name.displayName);
    // A persona without a configured account keeps an empty e-mail and uid but can still be found
    // by slug. If several accounts share a slug, the last one wins.
    for (const DemoAccountSetting& account : config.demoAccounts) {
      if (account.slug != info.slug) continue;
      info.email = account.email.toLower();
      info.uid = account.uid;
    }
    table.personas_ << info;
  }
  return table;
}

std::optional<DemoPersonaInfo> DemoPersonaTable::forSlug(const std::optional<QString>& slug) const {
  if (!slug) return std::nullopt;
  // For example, " KR-Academic " finds the row "kr-academic".
  const QString key = slug->trimmed().toLower();
  for (const DemoPersonaInfo& p : personas_) {
    if (p.slug == key) return p;
  }
  return std::nullopt;
}

std::optional<DemoPersonaInfo> DemoPersonaTable::forUidOrEmail(const std::optional<QString>& email,
                                                               const std::optional<QString>& uid) const {
  if (!email && !uid) return std::nullopt;
  const std::optional<QString> lowerEmail = email ? std::optional<QString>(email->toLower()) : std::nullopt;
  for (const DemoPersonaInfo& p : personas_) {
    // Empty table fields are skipped, otherwise a user with an empty e-mail or uid would match a
    // persona that has no account. Row order comes before the kind of match: an e-mail match in an
    // earlier row beats a uid match in a later one.
    if (uid && !p.uid.isEmpty() && *uid == p.uid) return p;
    if (lowerEmail && !p.email.isEmpty() && *lowerEmail == p.email) return p;
  }
  return std::nullopt;
}

}  // namespace tarvo
