#pragma once

#include "platform/clock.h"

#include <qcoro/qcorotask.h>

namespace tarvo {

class AppDatabase;
class PreferencesStore;

// Gives a local-first installation that starts on an empty store its first cycle and one starter block,
// once per installation (the preference "local_seed_version" records that it ran).
class LocalPlannerSeedRepository {
 public:
  // All three must outlive every call.
  LocalPlannerSeedRepository(AppDatabase& db, PreferencesStore& prefs, const Clock& clock = systemClock());

  // Seeds unless the preference says it ran or a "cycle_1" row exists. The cycle and the block are
  // written in one transaction, so a failure never leaves one without the other; such a failure is
  // logged and the preference stays unset, so the next call tries again. A preference of the wrong type
  // and a failing first lookup reach the caller.
  QCoro::Task<> ensureInitialData();

  static constexpr const char* kSeedVersionKey = "local_seed_version";

 private:
  AppDatabase& db_;
  PreferencesStore& prefs_;
  const Clock& clock_;
};

}  // namespace tarvo
