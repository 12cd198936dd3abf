/*
 * Defines a flag that starts as false and depends on no other provider.
 */
#include "features/account/application/account_deletion_pending_provider.h"

namespace tarvo {

const StateProvider<bool> accountDeletionPendingProvider(QStringLiteral("accountDeletionPendingProvider"),
                                                         [](Ref&) { return false; });

}  // namespace tarvo
