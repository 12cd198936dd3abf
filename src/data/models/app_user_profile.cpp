/*
 * Builds the profile map from the stored fields and a single reading of the clock.
 */
#include "data/models/app_user_profile.h"

#include "data/utils/iso8601.h"

namespace tarvo {

Json AppUserProfile::toMap(const Clock& clock) const {
  // Read once, so a profile without a stored createdAt gets identical createdAt and updatedAt
  // texts.
  const QString now = nowIso(clock);
  Json m = Json::object();
  m["uid"] = toStd(uid);
  m["email"] = toStd(email);
  m["createdAt"] = toStd(createdAt.value_or(now));
  m["updatedAt"] = toStd(now);
  m["seedVersion"] = 1;
  m["totalCyclesCreated"] = 0;
  return m;
}

}  // namespace tarvo
