#pragma once

#include "platform/firebase/auth/auth_types.h"
#include "platform/preferences.h"
#include "platform/providers/provider_container.h"

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

class QQmlEngine;

namespace tarvo {

class AppDatabase;
class FirebaseBootstrap;

// What the start-up works with. Every member has a default for the real application; tests replace
// the parts they need to control.
struct StartupEnvironment {
  // The engine whose errors the UI error hook reports (none: no UI hook).
  QQmlEngine* engine = nullptr;
  // Opens the preferences store; `preferencesName` names it in the ready line.
  std::function<QCoro::Task<std::shared_ptr<PreferencesStore>>()> openPreferences;
  QString preferencesName;
  // The backend start-up whose ready flag the start-up reports.
  FirebaseBootstrap* backend = nullptr;
  // Builds the local database object (no statement runs yet).
  std::function<std::shared_ptr<AppDatabase>()> createDatabase;
  // The user signed in to the backend right now, for the one-time block-time conversion.
  std::function<std::optional<AuthUser>()> currentUser;
  // Converts the user's cloud block times (the cloud repository's conversion).
  std::function<QCoro::Task<>()> migrateTimeBlocks;
  // Makes the bundled fonts the only source of the application's fonts.
  std::function<void()> loadFonts;
  // Only for tests: further overrides for the container (the real application has none).
  std::vector<ProviderOverride> testOverrides;

  // The real application's parts.
  static StartupEnvironment production(QQmlEngine* engine);
};

struct StartupResult {
  std::shared_ptr<PreferencesStore> preferences;
  std::shared_ptr<AppDatabase> database;
  // The application-wide container, with exactly the two injected objects.
  std::shared_ptr<ProviderContainer> container;
};

// The start-up, in order: "App bootstrap: begin"; the UI and platform error hooks; the preferences store
// (and its ready line); the backend start-up (it never fails; "App bootstrap: Firebase ready=" with its
// flag); the local database object ("App bootstrap: AppDatabase ready"); the one-time block-time
// conversion started without waiting; the bundled fonts; the container with the two injected objects.
QCoro::Task<StartupResult> runAppStartup(StartupEnvironment env);

// The conversion of the signed-in user's cloud block times to epoch milliseconds, once per user: skipped
// with nobody signed in or when "timeblock_startatms_migration_complete_<uid>" is true; the flag is set
// after a successful conversion. Never fails: a failure is logged as "timeBlock migration skipped: " +
// error and leaves the flag unset, so the next start tries again.
QCoro::Task<> runStartAtMsMigrationOnce(std::shared_ptr<PreferencesStore> preferences,
                                        std::function<std::optional<AuthUser>()> currentUser,
                                        std::function<QCoro::Task<>()> migrateTimeBlocks);

}  // namespace tarvo
