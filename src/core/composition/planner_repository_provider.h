#pragma once

#include "data/repositories/local_store_providers.h"
#include "data/repositories/planner_repository_interface.h"
#include "platform/preferences.h"
#include "platform/providers/provider_container.h"

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>

namespace tarvo {

// The repository every screen reads and writes through, chosen and wrapped for the signed-in user
// (outermost layer first):
//   nobody signed in          PlannerRepository (cloud)
//   demo account              ReadOnlyPlannerRepository, PlannerRepository
//   local-first user          WidgetBridgingPlannerRepository, GoogleCalendarSyncingPlannerRepository,
//                             SyncedPlannerRepository (over the local repository and SyncService)
//   any other signed-in user  WidgetBridgingPlannerRepository, PlannerRepository
// Rebuilt on every authentication event and when invalidated; the local-first flag is read at each
// rebuild, not watched. Screens read it at each use instead of keeping it.
extern const Provider<std::shared_ptr<PlannerRepositoryInterface>> plannerRepositoryProvider;

// Refreshes the home-screen widget's snapshot: nothing while the backend is not ready; cleared with nobody
// signed in or for a demo account; otherwise today's blocks of the current stack. A failure of the block
// read fails the returned task.
using WidgetBridgeRefresh = std::function<QCoro::Task<>()>;
extern const Provider<WidgetBridgeRefresh> widgetBridgeRefreshProvider;

// The per-user local-first flag: true once the user's data lives in the local store (a stored value of
// another type counts as absent and is removed, PreferencesStore::getFlag).
QString localFirstKeyForUid(const QString& uid);
bool isUserLocalFirst(PreferencesStore& preferences, const QString& uid);
QCoro::Task<> setUserLocalFirst(std::shared_ptr<PreferencesStore> preferences, QString uid);

}  // namespace tarvo
