/*
 * Provides the application's clock and reads the current time and date through the container, so
 * an override of the provider reaches both helpers.
 */
#include "platform/clock_provider.h"

namespace tarvo {

// The pointer is built with an empty owner, so releasing its last copy deletes nothing; the static
// clock must not be freed.
const Provider<std::shared_ptr<const Clock>> clockProvider(QStringLiteral("clockProvider"),
                                                           [](Ref&) -> std::shared_ptr<const Clock> {
                                                             // The system clock lives as long as the process.
                                                             return {std::shared_ptr<void>(), &systemClock()};
                                                           });

QDateTime nowOf(ProviderContainer& container) { return container.read(clockProvider)->now(); }

QDate todayOf(ProviderContainer& container) { return nowOf(container).date(); }

}  // namespace tarvo
