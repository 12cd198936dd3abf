/*
 * Holds the in-memory flag of a pending account deletion, initially false, and builds the per-user
 * preference key that goes with it.
 */
#include "core/session/account_deletion_pending_provider.h"

namespace tarvo {

const StateProvider<bool> accountDeletionPendingProvider(QStringLiteral("accountDeletionPendingProvider"),
                                                         [](Ref&) { return false; });

QString deletionPendingKeyForUid(const QString& uid) { return QStringLiteral("account_deletion_pending_") + uid; }

}  // namespace tarvo
