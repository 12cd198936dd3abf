#pragma once

#include "platform/providers/provider_container.h"
#include "platform/router/app_router.h"

#include <QString>

#include <memory>
#include <optional>

namespace tarvo {

// What the redirect rules look at, read fresh at every navigation.
struct RedirectState {
  bool backendReady = false;
  bool signedIn = false;
  bool demoAccount = false;
  bool migrationGateReady = false;
  bool accountDeletionPending = false;
};

// "/home", "/cycle", "/weekly", "/daily", "/review-week", "/twelve-plan", "/stats", "/account",
// "/integrations", "/search".
bool isProtectedPath(const QString& path);
// The protected paths without "/account" and "/integrations".
bool isPlannerPath(const QString& path);

// The redirect rules in their order; none = stay. Only the path counts, not the query.
std::optional<QString> appRedirect(const QString& path, const RedirectState& state);

// The page keys of the two routes whose screen identity depends on the query.
QString weeklyPageKey(const RouteMatch& match);
QString dailyPageKey(const RouteMatch& match);

// The application's route table (path, name, screen component and parameters).
std::vector<RouteDefinition> appRoutes();

// The router: built once with the table and the redirect rules, lives as long as the application. The
// rules read the backend's ready flag, the signed-in user, the demo check and the two flags when they run.
extern const Provider<std::shared_ptr<AppRouter>> appRouterProvider;

}  // namespace tarvo
