#pragma once

#include "core/sync/sync_state.h"
#include "platform/providers/provider_container.h"

#include <qcoro/qcorotask.h>

#include <QMetaObject>
#include <QString>

#include <chrono>
#include <memory>
#include <optional>

namespace tarvo {

class SyncService;

// True when the two user ids differ (also when the tracked one is none).
bool didUserSwitch(const std::optional<QString>& currentUid, const std::optional<QString>& trackedUid);

// Whether a sync start is still the one that should run: not disposed, no later start or stop (the counter
// still holds the start's number), and the tracked user, the signed-in user and the start's user are the
// same while the migration gate is open.
bool isSyncSessionCurrent(const std::optional<QString>& authUid, quint64 startCounter, bool disposed,
                          quint64 startNumber, const QString& startUid, const std::optional<QString>& trackedUid,
                          bool gateReady);

// Decides when real-time sync runs, and holds the SyncState the home screen shows.
//
// - Follows the authentication state: nobody signed in, or another user, stops sync; a demo account never
//   syncs ("SyncProvider: sync disabled for demo account uid=..."); once the migration gate has opened for
//   a user (and no account deletion is pending) it starts sync once for that user: a full download with
//   progress, the blank-local repair check, then the listeners and the status `syncing`. A start whose
//   download fails because the store cannot be reached tries again (back-off 1 s doubling up to 60 s) as
//   long as it is current, with the status `error` meanwhile; any other failure, or a blocked repair check,
//   leaves `error` and no sync until sign-out, another user or the next launch. A start that has become stale
//   never attaches listeners (and stops them when it became stale after attaching).
// - A pending account deletion stops sync ("[SyncNotifier] Sync stopped: account deletion pending.").
// - The application hidden or suspended pauses the listeners, active again resumes them; inactive does
//   nothing.
// - downloadFromCloud is the home screen's retry: a download that refreshes the local data and the status;
//   when it succeeds for the signed-in user past the gate (no deletion pending, no blank-local block) it
//   starts real-time sync (status `syncing`), standing in for a start that failed or still waits to retry.
class SyncNotifier final : public StateNotifier<SyncState>, public std::enable_shared_from_this<SyncNotifier> {
 public:
  struct Options {
    std::chrono::milliseconds firstRetry{1000};
    std::chrono::milliseconds maxRetry{60000};
  };

  SyncNotifier(Ref ref, Options options);
  ~SyncNotifier() override;

  // Subscribes to the authentication state, the gate flag, the deletion flag and the application's
  // lifecycle; the first authentication value is handled at once.
  void init();
  QCoro::Task<> downloadFromCloud();
  void didChangeAppLifecycleState(Qt::ApplicationState state);
  void dispose();

 private:
  void onAuthStateChanged();
  // The service of syncServiceProvider (and remembered for the disposal).
  std::shared_ptr<SyncService> service();
  void stopSync();
  void setSyncState(SyncState next);
  bool isCurrentSession(const QString& uid, quint64 number) const;
  QCoro::Task<> startCloudSync(std::shared_ptr<SyncService> service, QString uid);
  void startAfterRetry(const std::shared_ptr<SyncService>& service, const QString& uid);
  QCoro::Task<bool> downloadOnce(std::shared_ptr<SyncService> service, QString uid, quint64 number);

  Ref ref_;
  Options options_;
  std::weak_ptr<SyncService> service_;
  quint64 startCounter_ = 0;
  bool disposed_ = false;
  std::optional<QString> trackedUid_;
  bool started_ = false;
  std::vector<ProviderSubscription> subscriptions_;
  QMetaObject::Connection lifecycle_;
};

// The sync state and its notifier (created on first read, never rebuilt; disposing it stops sync).
extern const NotifierProvider<SyncNotifier> syncProvider;
// The retry back-off of a start whose download cannot reach the store; tests shorten it.
extern const Provider<SyncNotifier::Options> syncNotifierOptionsProvider;

}  // namespace tarvo
