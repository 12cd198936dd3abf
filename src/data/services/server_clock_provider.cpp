/*
 * Wraps the local clock in a ServerClock and, when clients exist, subscribes it to their server
 * times for the provider's lifetime.
 */
#include "data/services/server_clock_provider.h"

#include "data/services/firestore_clients_provider.h"
#include "platform/clock_provider.h"
#include "platform/server_clock.h"

namespace tarvo {

const Provider<std::shared_ptr<const Clock>> serverClockProvider(
    QStringLiteral("serverClockProvider"), [](Ref& ref) -> std::shared_ptr<const Clock> {
      auto clock = std::make_shared<ServerClock>(ref.watch(clockProvider));
      if (const std::shared_ptr<FirestoreClients> clients = ref.watch(firestoreClientsProvider)) {
        // The callback holds the clock weakly, so the subscription never keeps it alive.
        std::weak_ptr<ServerClock> weak = clock;
        std::shared_ptr<void> watch =
            clients->watchServerTime([weak](const QDateTime& serverTime, std::chrono::milliseconds roundTrip) {
              if (auto c = weak.lock()) c->noteServerTime(serverTime, roundTrip);
            });
        // The empty callback exists for its capture, which holds the subscription handle until
        // disposal.
        ref.onDispose([watch] {});
      }
      return clock;
    });

}  // namespace tarvo
