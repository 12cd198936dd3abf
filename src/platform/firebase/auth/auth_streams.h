#pragma once

#include "platform/firebase/auth/auth_client.h"

#include <functional>
#include <memory>

class QObject;

namespace tarvo {

// The two event streams of an authentication client: sign-in and sign-out events, and those plus every new
// ID token. A subscriber first hears the current user once, then the events; a subscriber that cancels
// during a delivery is not called after that.
class AuthStreams {
 public:
  // `context` owns the streams: first deliveries go through its event loop and are dropped once it is
  // gone. `currentUser` gives what a delivery reports.
  AuthStreams(QObject* context, std::function<std::optional<AuthUser>()> currentUser);

  // With `deliverSoon` the subscriber hears the current user from the event loop; otherwise it hears it
  // with the next `notify`.
  AuthSubscription subscribe(bool idTokenStream, AuthClient::UserListener listener, bool deliverSoon);
  // Tells every id-token subscriber, and the auth-state subscribers when the signed-in account changed.
  void notify(bool authStateChanged);

 private:
  struct Entries;
  QObject* context_;
  std::function<std::optional<AuthUser>()> currentUser_;
  std::shared_ptr<Entries> entries_;
};

// Notices of sessions that the service ended: heard by every listener; one that no listener heard is kept
// for the next listener, which hears it from the event loop of `context`.
class SessionEndNotices {
 public:
  explicit SessionEndNotices(QObject* context);

  AuthSubscription subscribe(AuthClient::SessionEndedListener listener);
  void notify(const SessionEndedByService& notice);
  // Forgets a notice nobody heard (a new sign-in makes it stale).
  void clearPending();

 private:
  struct Entries;
  QObject* context_;
  std::shared_ptr<Entries> entries_;
};

}  // namespace tarvo
