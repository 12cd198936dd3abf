#pragma once

#include "platform/providers/provider_container.h"

#include <qcoro/qcorotask.h>

#include <chrono>
#include <memory>
#include <stdexcept>

namespace tarvo {

// What "Sync today's blocks now" did.
struct SyncTodayBlocksResult {
  int synced = 0;
  int failed = 0;
  bool needsReconnect = false;

  int total() const { return synced + failed; }
  bool operator==(const SyncTodayBlocksResult&) const = default;
};

// Calendar sync asked for by a demo account.
class IntegrationsDemoError : public std::runtime_error {
 public:
  IntegrationsDemoError() : std::runtime_error("Google Calendar sync is unavailable for demo accounts.") {}
};

// The actions of the integrations screen: switching the calendar export on and off, and writing today's
// blocks at once. Reads the providers at each use.
class IntegrationsController {
 public:
  explicit IntegrationsController(Ref ref) : ref_(std::move(ref)) {}

  // The background flush of the queue while the export is on (a systemd user timer on this desktop).
  static constexpr std::chrono::minutes kBackgroundFlushInterval{15};

  // Signs in to Google when needed and asks for calendar access; true when the export is now on (the
  // reconnect flag is then cleared, a queue flush started and the background flush scheduled). Failures
  // are logged and give false.
  QCoro::Task<bool> connectGoogleCalendar();
  // Switches the export off, cancels the background flush and empties the queue; the reconnect flag, the
  // events and the links stay.
  QCoro::Task<> disconnectGoogleCalendar();
  // Writes each of today's blocks through the whole repository stack; the queue is not touched. Throws
  // IntegrationsDemoError for a demo account.
  QCoro::Task<SyncTodayBlocksResult> syncTodayBlocks();

  bool isDemoAccount();

  // After `uid` signed out: the background flush's units go when no other user of this device has the
  // export on (the flush runs only for the signed-in user, so they would wait for nobody).
  void afterSignOut(const QString& uid);
  // After `uid` signed in: the units are written again when that user has the export on.
  void afterSignIn(const QString& uid);

 private:
  QCoro::Task<> setConnectedFlag(bool value);
  QCoro::Task<> clearReconnectFlagAndFlushQueue();
  // Writes or removes the calendar task's timer; a failure is logged.
  void scheduleBackgroundFlush(bool on);

  Ref ref_;
};

extern const Provider<std::shared_ptr<IntegrationsController>> integrationsControllerProvider;

}  // namespace tarvo
