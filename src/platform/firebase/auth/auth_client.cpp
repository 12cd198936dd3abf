#include "platform/firebase/auth/auth_client.h"

namespace tarvo {

namespace {

// A plain coroutine (not a lambda) so that nothing it needs lives in a closure that may be gone before
// the token arrives.
QCoro::Task<std::optional<QString>> currentIdToken(AuthClient* auth) { co_return co_await auth->getIdToken(false); }

}  // namespace

IdTokenSource idTokenSourceFor(AuthClient& auth) {
  AuthClient* client = &auth;
  return [client]() { return currentIdToken(client); };
}

}  // namespace tarvo
