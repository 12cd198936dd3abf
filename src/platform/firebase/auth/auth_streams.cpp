/*
 * Holds the listeners in a map ordered by subscription number and calls them with the current
 * user. subscribe() can queue a first delivery on the context's event loop, while notify() calls
 * directly; whichever reaches a listener first clears needsInitial, so the queued call does not
 * repeat it. Queued calls and cancellations hold weak pointers and do nothing once the entries are
 * gone.
 */
#include "platform/firebase/auth/auth_streams.h"

#include <QMetaObject>
#include <QObject>

#include <map>
#include <optional>
#include <vector>

namespace tarvo {

struct AuthStreams::Entries {
  struct Entry {
    bool idTokenStream = false;
    AuthClient::UserListener listener;
    bool needsInitial = true;
  };
  std::map<quint64, Entry> entries;
  quint64 next = 1;
};

AuthStreams::AuthStreams(QObject* context, std::function<std::optional<AuthUser>()> currentUser)
    : context_(context), currentUser_(std::move(currentUser)), entries_(std::make_shared<Entries>()) {}

AuthSubscription AuthStreams::subscribe(bool idTokenStream, AuthClient::UserListener listener, bool deliverSoon) {
  const quint64 id = entries_->next++;
  entries_->entries[id] = Entries::Entry{idTokenStream, std::move(listener), true};
  std::weak_ptr<Entries> weak = entries_;
  if (deliverSoon) {
    QMetaObject::invokeMethod(
        context_,
        [weak, id, currentUser = currentUser_] {
          auto entries = weak.lock();
          if (!entries) return;
          auto it = entries->entries.find(id);
          if (it == entries->entries.end() || !it->second.needsInitial) return;
          it->second.needsInitial = false;
          // The call goes through a copy because a listener may cancel itself, which erases the
          // entry that `it` points at.
          AuthClient::UserListener fn = it->second.listener;
          fn(currentUser());
        },
        Qt::QueuedConnection);
  }
  return AuthSubscription([weak, id] {
    if (auto entries = weak.lock()) entries->entries.erase(id);
  });
}

void AuthStreams::notify(bool authStateChanged) {
  // Every id-token listener hears every call; auth-state listeners only a change of the signed-in account.
  auto entries = entries_;
  // Listeners may subscribe or cancel while they are called, so the loop runs over the ids
  // gathered here: a newcomer waits for the next round, and a cancelled one is no longer found.
  std::vector<quint64> ids;
  for (const auto& [id, entry] : entries->entries) ids.push_back(id);
  const std::optional<AuthUser> user = currentUser_();
  for (quint64 id : ids) {
    auto it = entries->entries.find(id);
    if (it == entries->entries.end()) continue;
    if (!it->second.idTokenStream && !authStateChanged) continue;
    it->second.needsInitial = false;
    AuthClient::UserListener fn = it->second.listener;
    fn(user);
  }
}

}  // namespace tarvo
