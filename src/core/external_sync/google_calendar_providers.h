#pragma once

#include "platform/providers/provider_container.h"

#include <qcoro/qcorotask.h>

#include <functional>

namespace tarvo {

// True while the current user's calendar export needs a reconnect; the home screen watches it.
extern const StateProvider<bool> googleCalendarNeedsReconnectProvider;

// A function that flushes the outbound calendar queue: it does nothing unless the backend is ready and a
// signed-in user who is not a demo account is local-first and has the export switched on; then it waits
// for the queue flush and takes the user's reconnect flag into googleCalendarNeedsReconnectProvider.
// Here the queue flush itself is still empty (it comes with the calendar export work).
using CalendarQueueFlush = std::function<QCoro::Task<>()>;
extern const Provider<CalendarQueueFlush> googleCalendarQueueFlushProvider;

}  // namespace tarvo
