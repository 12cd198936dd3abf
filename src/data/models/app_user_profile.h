#pragma once

#include "platform/clock.h"
#include "platform/json.h"

#include <QString>

#include <optional>

namespace tarvo {

// The user profile document that the cloud seed writes for a new account.
struct AppUserProfile {
  QString uid;
  QString email;                     // empty when the account has none
  std::optional<QString> createdAt;  // the stored profile's own "createdAt" text, when there is one

  // {"uid", "email", "createdAt", "updatedAt", "seedVersion": 1, "totalCyclesCreated": 0}. "createdAt" is the
  // stored text or else the clock's current time, "updatedAt" the current time (UTC ISO-8601 text).
  Json toMap(const Clock& clock = systemClock()) const;

  bool operator==(const AppUserProfile&) const = default;
};

}  // namespace tarvo
