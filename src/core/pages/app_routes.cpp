/*
 * Defines which page each path opens, which arguments and page key it gets, and where a navigation
 * is sent instead when the session does not allow the path. The router provider joins the two
 * halves: the route table, and a redirect function that collects the session's state afresh on
 * each call and hands it to appRedirect(), which decides from its arguments alone. Query dates,
 * numbers and texts reach the page as QVariants, invalid when absent or unreadable.
 */
#include "core/pages/app_routes.h"

#include "core/session/account_deletion_pending_provider.h"
#include "core/session/auth_providers.h"
#include "core/session/demo_persona_table_provider.h"
#include "core/sync/migration_gate_ready_provider.h"
#include "data/models/daily_navigation_source.h"
#include "data/services/firebase_bootstrap_provider.h"
#include "data/utils/planner_date_utils.h"

#include <QSet>

namespace tarvo {
namespace {

const QString kRoot = QStringLiteral("/");
const QString kSetup = QStringLiteral("/firebase-setup");
const QString kLogin = QStringLiteral("/login");
const QString kHome = QStringLiteral("/home");
const QString kPendingDeletion = QStringLiteral("/pending-deletion");

QVariant optionalText(const std::optional<QString>& value) { return value ? QVariant(*value) : QVariant(); }

QString sourceName(DailyNavigationSource source) {
  switch (source) {
    case DailyNavigationSource::weekly: return QStringLiteral("weekly");
    case DailyNavigationSource::search: return QStringLiteral("search");
    case DailyNavigationSource::none: break;
  }
  return QStringLiteral("none");
}

// A missing "from" is read as empty text, so the page gets a source name in every case, never an
// invalid value.
QString sourceFromQuery(const RouteMatch& m) {
  return sourceName(dailyNavigationSourceFromQuery(m.queryParameter(QStringLiteral("from")).value_or(QString())));
}

QVariant routeDate(const RouteMatch& m, const QString& key) {
  const std::optional<QDate> date = PlannerDateUtils::parseRouteDate(m.queryParameter(key));
  return date ? QVariant(*date) : QVariant();
}

// An integer as an ordinary parse takes it: surrounding white space and a sign allowed.
QVariant routeInt(const RouteMatch& m, const QString& key) {
  const std::optional<QString> raw = m.queryParameter(key);
  if (!raw) return {};
  bool ok = false;
  // " 12 " gives 12; "3.5", "week" and a number beyond the range of int leave ok false and give an
  // invalid QVariant, which stays distinct from 0.
  const int value = raw->trimmed().toInt(&ok, 10);
  return ok ? QVariant(value) : QVariant();
}

// For pages that take nothing from the query: no arguments and an empty page key.
RouteDefinition plain(const QString& path, const QString& name, const QString& component) {
  return {path, name, [component](const RouteMatch&) { return PageSpec{component, {}, {}}; }};
}

}  // namespace

bool isPlannerPath(const QString& path) {
  static const QSet<QString> paths = {QStringLiteral("/home"),        QStringLiteral("/cycle"),
                                      QStringLiteral("/weekly"),      QStringLiteral("/daily"),
                                      QStringLiteral("/review-week"), QStringLiteral("/twelve-plan"),
                                      QStringLiteral("/stats"),       QStringLiteral("/search")};
  return paths.contains(path);
}

// Planner pages plus the two settings pages. The difference matters in appRedirect(): a pending
// account deletion closes just the planner paths, so the settings pages stay reachable.
bool isProtectedPath(const QString& path) {
  return isPlannerPath(path) || path == QStringLiteral("/account") || path == QStringLiteral("/integrations");
}

// The first matching rule wins, so the order ranks the conditions: backend, sign-in, migration
// gate, pending deletion. No chain of targets runs in a circle: /login leads a signed-in user to
// /home, which may lead on to / or /pending-deletion, and both are let through.
std::optional<QString> appRedirect(const QString& path, const RedirectState& s) {
  if (!s.backendReady) {
    if (path == kRoot || path == kSetup) return std::nullopt;
    return kSetup;
  }
  if (!s.signedIn && isProtectedPath(path)) return kLogin;
  if (!s.signedIn && path == kPendingDeletion) return kLogin;
  if (s.signedIn && path == kPendingDeletion) return std::nullopt;
  // Demo accounts skip the gate. This comes before the deletion rule, so with both conditions true
  // /home leads to / and reaches /pending-deletion only once the gate is ready.
  if (s.signedIn && isProtectedPath(path) && !s.demoAccount && !s.migrationGateReady) return kRoot;
  if (s.signedIn && isPlannerPath(path) && s.accountDeletionPending) return kPendingDeletion;
  if (s.signedIn && path == kLogin) return kHome;
  return std::nullopt;
}

// weekStart wins over week, and the raw query text is used, not the parsed value:
// week=3&from=search gives "weekly-3-search" and a bare path "weekly-current-null". mode is left
// out, so links that differ only in mode share a key.
QString weeklyPageKey(const RouteMatch& m) {
  const QString which = m.queryParameter(QStringLiteral("weekStart"))
                            .value_or(m.queryParameter(QStringLiteral("week")).value_or(QStringLiteral("current")));
  return QStringLiteral("weekly-") + which + QLatin1Char('-') +
         m.queryParameter(QStringLiteral("from")).value_or(QStringLiteral("null"));
}

// A bare path gives "daily-today-null" whatever the day is; date=2025-03-04&from=weekly gives
// "daily-2025-03-04-weekly".
QString dailyPageKey(const RouteMatch& m) {
  return QStringLiteral("daily-") + m.queryParameter(QStringLiteral("date")).value_or(QStringLiteral("today")) +
         QLatin1Char('-') + m.queryParameter(QStringLiteral("from")).value_or(QStringLiteral("null"));
}

std::vector<RouteDefinition> appRoutes() {
  return {
      plain(QStringLiteral("/"), QStringLiteral("root"), QStringLiteral("AuthGatePage")),
      plain(QStringLiteral("/login"), QStringLiteral("login"), QStringLiteral("LoginPage")),
      {QStringLiteral("/demo"), QStringLiteral("demo"),
       [](const RouteMatch& m) {
         return PageSpec{QStringLiteral("DemoSessionPage"),
                         {{QStringLiteral("persona"), optionalText(m.queryParameter(QStringLiteral("persona")))}},
                         {}};
       }},
      plain(QStringLiteral("/firebase-setup"), QStringLiteral("firebaseSetup"), QStringLiteral("FirebaseSetupPage")),
      plain(QStringLiteral("/home"), QStringLiteral("home"), QStringLiteral("HomePage")),
      plain(QStringLiteral("/cycle"), QStringLiteral("cycle"), QStringLiteral("CyclePage")),
      {QStringLiteral("/weekly"), QStringLiteral("weekly"),
       [](const RouteMatch& m) {
         return PageSpec{QStringLiteral("WeeklyPage"),
                         {{QStringLiteral("week"), routeInt(m, QStringLiteral("week"))},
                          {QStringLiteral("weekStart"), routeDate(m, QStringLiteral("weekStart"))},
                          {QStringLiteral("mode"), optionalText(m.queryParameter(QStringLiteral("mode")))},
                          {QStringLiteral("from"), sourceFromQuery(m)}},
                         weeklyPageKey(m)};
       }},
      {QStringLiteral("/daily"), QStringLiteral("daily"),
       [](const RouteMatch& m) {
         return PageSpec{QStringLiteral("DailyPage"),
                         {{QStringLiteral("date"), routeDate(m, QStringLiteral("date"))},
                          {QStringLiteral("from"), sourceFromQuery(m)}},
                         dailyPageKey(m)};
       }},
      {QStringLiteral("/search"), QStringLiteral("search"),
       [](const RouteMatch& m) {
         return PageSpec{QStringLiteral("SearchPage"),
                         {{QStringLiteral("q"), optionalText(m.queryParameter(QStringLiteral("q")))}},
                         {}};
       }},
      plain(QStringLiteral("/review-week"), QStringLiteral("reviewWeek"), QStringLiteral("ReviewWeekPage")),
      plain(QStringLiteral("/stats"), QStringLiteral("stats"), QStringLiteral("StatsPage")),
      plain(QStringLiteral("/twelve-plan"), QStringLiteral("twelvePlan"), QStringLiteral("TwelveWeekPlanPage")),
      plain(QStringLiteral("/account"), QStringLiteral("account"), QStringLiteral("AccountSettingsPage")),
      plain(QStringLiteral("/integrations"), QStringLiteral("integrations"),
            QStringLiteral("IntegrationsSettingsPage")),
      plain(QStringLiteral("/pending-deletion"), QStringLiteral("pendingDeletion"),
            QStringLiteral("PendingDeletionScreen")),
  };
}

const Provider<std::shared_ptr<AppRouter>> appRouterProvider(QStringLiteral("appRouterProvider"), [](Ref& ref) {
  // The closure copies ref because it outlives this builder call, and takes the values when it is
  // called, so a sign-in is seen by the next redirect without a new router.
  RedirectFunction redirect = [ref](const RouteMatch& match) mutable -> std::optional<QString> {
    RedirectState state;
    state.backendReady = ref.read(firebaseBootstrapProvider)->isInitialized();
    // Without a backend the other fields keep their defaults; appRedirect() returns before it
    // looks at them.
    if (state.backendReady) {
      const std::optional<AuthUser> user = currentAuthUser(ref);
      state.signedIn = user.has_value();
      state.demoAccount = user && ref.read(demoPersonaTableProvider).isDemoAccount(user->email, user->uid);
      state.migrationGateReady = ref.read(migrationGateReadyProvider);
      state.accountDeletionPending = ref.read(accountDeletionPendingProvider);
    }
    return appRedirect(match.path, state);
  };
  return std::make_shared<AppRouter>(appRoutes(), std::move(redirect));
});

}  // namespace tarvo
