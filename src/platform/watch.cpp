#include "platform/watch.h"

namespace tarvo::detail {

QObject* watchDeliveryContext() {
  // Deliberately kept for the life of the thread (and of the process for the main thread): posted
  // deliveries that outlive a subscription find it and are dropped by the cancelled check.
  thread_local QObject* context = new QObject();
  return context;
}

}  // namespace tarvo::detail
