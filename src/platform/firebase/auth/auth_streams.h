#pragma once

#include "platform/firebase/auth/auth_client.h"

#include <QMetaObject>
#include <QObject>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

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

// Notices heard by every listener; one that no listener heard is kept for the next listener, which hears it
// from the event loop of `context`. A later notice replaces a kept one.
template <typename Notice>
class KeptNotices {
 public:
  using Listener = std::function<void(const Notice&)>;

  explicit KeptNotices(QObject* context) : context_(context), entries_(std::make_shared<Entries>()) {}

  AuthSubscription subscribe(Listener listener) {
    const quint64 id = entries_->next++;
    entries_->listeners[id] = std::move(listener);
    std::weak_ptr<Entries> weak = entries_;
    if (entries_->pending) {
      QMetaObject::invokeMethod(
          context_,
          [weak, id] {
            auto entries = weak.lock();
            if (!entries || !entries->pending) return;
            auto it = entries->listeners.find(id);
            if (it == entries->listeners.end()) return;
            const Notice notice = *std::exchange(entries->pending, std::nullopt);
            Listener fn = it->second;
            fn(notice);
          },
          Qt::QueuedConnection);
    }
    return AuthSubscription([weak, id] {
      if (auto entries = weak.lock()) entries->listeners.erase(id);
    });
  }

  void notify(const Notice& notice) {
    auto entries = entries_;
    if (entries->listeners.empty()) {
      entries->pending = notice;
      return;
    }
    entries->pending.reset();
    std::vector<quint64> ids;
    for (const auto& [id, listener] : entries->listeners) ids.push_back(id);
    for (quint64 id : ids) {
      auto it = entries->listeners.find(id);
      if (it == entries->listeners.end()) continue;
      Listener fn = it->second;
      fn(notice);
    }
  }

  // Forgets a notice nobody heard (a new sign-in makes it stale).
  void clearPending() { entries_->pending.reset(); }

 private:
  struct Entries {
    std::map<quint64, Listener> listeners;
    std::optional<Notice> pending;
    quint64 next = 1;
  };
  QObject* context_;
  std::shared_ptr<Entries> entries_;
};

// Sessions that the service ended.
using SessionEndNotices = KeptNotices<SessionEndedByService>;
// Kept sessions the keyring refused to forget at a sign-out.
using SessionRemovalNotices = KeptNotices<SessionRemovalRefused>;

}  // namespace tarvo
