#pragma once

#include "core/external_sync/external_sync_queue_store.h"
#include "core/external_sync/google_calendar_adapter.h"
#include "platform/preferences.h"

#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace tarvo {

// The per-user flag "Google refused calendar access": while it is set nothing is sent for that user.
class GoogleCalendarReconnectStore {
 public:
  explicit GoogleCalendarReconnectStore(std::shared_ptr<PreferencesStore> preferences)
      : preferences_(std::move(preferences)) {}

  static QString keyForUid(const QString& uid) { return QStringLiteral("google_calendar_needs_reconnect_") + uid; }
  bool needsReconnect(const QString& uid) const;
  QCoro::Task<> setNeedsReconnect(QString uid, bool value);

 private:
  std::shared_ptr<PreferencesStore> preferences_;
};

// The preference that holds whether a user switched the export on.
QString googleCalendarConnectedKeyForUid(const QString& uid);

// The text of a calendar write's failure, as the queue keeps and the log shows it (at most 300
// characters, never a header or token).
QString calendarErrorText(std::exception_ptr error);

// Drains the outbound calendar queue through the adapter: one batch (the oldest 200 rows), one block after
// the other, a pause after each, and a growing wait when Google answers that the rate limit was hit. A
// refused access sets the user's reconnect flag and stops the flush; failed rows stay queued with their
// attempts raised. A flush asked for while one runs joins the running one.
class GoogleCalendarSyncWorker {
 public:
  using Sleep = std::function<QCoro::Task<>(std::chrono::milliseconds)>;
  using CurrentUid = std::function<std::optional<QString>()>;

  static constexpr std::chrono::milliseconds kPause{250};
  static inline const std::vector<std::chrono::milliseconds> kBackoff{std::chrono::seconds(1), std::chrono::seconds(2),
                                                                      std::chrono::seconds(4), std::chrono::seconds(8)};

  struct Parts {
    std::shared_ptr<ExternalSyncQueueStore> queue;
    std::shared_ptr<AppDatabase> database;
    // Where links are recorded (the plain local repository: the link stays on this device).
    std::shared_ptr<PlannerRepositoryInterface> repository;
    std::shared_ptr<GoogleCalendarAdapter> adapter;
    std::shared_ptr<GoogleCalendarReconnectStore> reconnect;
    CurrentUid currentUid;
    std::shared_ptr<const Clock> clock;
    // Waits on the event loop by default; tests record the waits instead.
    Sleep sleep;
    std::chrono::milliseconds pause = kPause;
  };

  explicit GoogleCalendarSyncWorker(Parts parts);

  QCoro::Task<> flushQueue();

 private:
  struct Run;
  QCoro::Task<> runFlush();
  bool needsReconnectNow() const;
  QCoro::Task<> processOne(LocalExternalSyncQueueData row);

  Parts parts_;
  std::shared_ptr<Run> running_;
};

}  // namespace tarvo
