#pragma once

#include "platform/clock.h"
#include "platform/providers/provider_container.h"

#include <QDate>
#include <QDateTime>

#include <memory>

namespace tarvo {

// The application's clock. Every reading of "now" and "today" in the application goes through it, so a
// test that overrides it fixes the time for everything it drives:
//
//   clockProvider.overrideWithValue(std::make_shared<testing::FakeClock>(QDateTime(...)))
//
// Services built by providers take it with ref.watch(clockProvider); page states read it through
// PageState::now() and PageState::today().
extern const Provider<std::shared_ptr<const Clock>> clockProvider;

// The current local time and date of the container's clock.
QDateTime nowOf(ProviderContainer& container);
QDate todayOf(ProviderContainer& container);

}  // namespace tarvo
