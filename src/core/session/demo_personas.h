#pragma once

#include "platform/backend_config.h"

#include <QList>
#include <QString>

#include <optional>

namespace tarvo {

// One invented persona of the read-only demo, with its demo account on the backend.
struct DemoPersonaInfo {
  QString slug;         // lower case; the "persona" query of "/demo"
  QString displayName;  // shown in notices
  QString email;        // account e-mail, lower case
  QString uid;          // account user id

  bool operator==(const DemoPersonaInfo&) const = default;
};

// The ten personas in table order. Slugs and names are the application's; account e-mails and ids are
// deployment values of the backend project (BackendConfig).
class DemoPersonaTable {
 public:
  static DemoPersonaTable fromConfig(const BackendConfig& config);

  const QList<DemoPersonaInfo>& personas() const { return personas_; }

  // Trimmed and lower-cased slug; none for none or an unknown slug.
  std::optional<DemoPersonaInfo> forSlug(const std::optional<QString>& slug) const;
  // First row (table order) whose uid equals `uid` exactly or whose e-mail equals the lower-cased `email`.
  std::optional<DemoPersonaInfo> forUidOrEmail(const std::optional<QString>& email,
                                               const std::optional<QString>& uid) const;
  // True when a persona has this uid or this e-mail (case-insensitive).
  bool isDemoAccount(const std::optional<QString>& email, const std::optional<QString>& uid) const {
    return forUidOrEmail(email, uid).has_value();
  }

  bool operator==(const DemoPersonaTable&) const = default;

 private:
  QList<DemoPersonaInfo> personas_;
};

}  // namespace tarvo
