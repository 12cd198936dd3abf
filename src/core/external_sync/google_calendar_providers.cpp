#include "core/external_sync/google_calendar_providers.h"

#include "core/theme/theme_mode_provider.h"
#include "data/repositories/planner_repository_provider.h"
#include "data/services/firebase_bootstrap_provider.h"
#include "features/auth/application/auth_providers.h"
#include "features/demo/application/demo_persona_table_provider.h"

namespace tarvo {

const StateProvider<bool> googleCalendarNeedsReconnectProvider(QStringLiteral("googleCalendarNeedsReconnectProvider"),
                                                               [](Ref&) { return false; });

namespace {

QCoro::Task<> flushCalendarQueue(Ref ref) {
  if (!ref.read(firebaseBootstrapProvider)->isInitialized()) co_return;
  const auto user = currentAuthUser(ref);
  if (!user || ref.read(demoPersonaTableProvider).isDemoAccount(user->email, user->uid)) co_return;
  const auto preferences = ref.read(sharedPrefsProvider);
  if (!isUserLocalFirst(*preferences, user->uid)) co_return;
  if (!preferences->getBool(QStringLiteral("google_calendar_connected_") + user->uid).value_or(false)) co_return;
  const bool needsReconnect =
      preferences->getBool(QStringLiteral("google_calendar_needs_reconnect_") + user->uid).value_or(false);
  ref.setState(googleCalendarNeedsReconnectProvider, needsReconnect);
}

}  // namespace

const Provider<CalendarQueueFlush> googleCalendarQueueFlushProvider(QStringLiteral("googleCalendarQueueFlushProvider"),
                                                                    [](Ref& ref) -> CalendarQueueFlush {
                                                                      return [ref] { return flushCalendarQueue(ref); };
                                                                    });

}  // namespace tarvo
