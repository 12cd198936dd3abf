#pragma once

#include "platform/providers/provider_container.h"

namespace tarvo {

// True while the signed-in user's account deletion is pending; false at start, at sign-out and when the
// deletion is cancelled. The redirect rules read it.
extern const StateProvider<bool> accountDeletionPendingProvider;

// The per-user preference that remembers a pending deletion seen in the cloud: "account_deletion_pending_<uid>".
QString deletionPendingKeyForUid(const QString& uid);

}  // namespace tarvo
