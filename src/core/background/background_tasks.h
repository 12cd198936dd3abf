#pragma once

#include "core/auth/google_sign_in_client.h"
#include "core/external_sync/google_calendar_sync_worker.h"
#include "data/local/connection/app_database.h"
#include "data/services/firebase_bootstrap.h"
#include "platform/backend_config.h"
#include "platform/clock.h"
#include "platform/firebase/auth/auth_client.h"
#include "platform/preferences.h"
#include "platform/widget_bridge/home_widget_bridge.h"

#include <qcoro/qcorotask.h>

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QQmlParserStatus>

#include <functional>
#include <memory>
#include <optional>

namespace tarvo {

// What a background run works with: its own backend start-up, preferences, database connection and
// Google client, never those of a running window.
struct BackgroundTaskParts {
  FirebaseBootstrap* backend = nullptr;
  // The signed-in user once the kept session has been restored, or none.
  std::function<QCoro::Task<std::optional<AuthUser>>()> currentUser;
  std::function<std::shared_ptr<PreferencesStore>()> openPreferences;
  // The planner database file; a run opens a connection of its own to it.
  QString databaseFile;
  std::function<std::shared_ptr<GoogleSignInClient>()> googleSignIn;
  std::shared_ptr<const BackendConfig> config;
  std::shared_ptr<HomeWidgetBridge> widgetBridge;
  std::shared_ptr<const Clock> clock;
  // The worker's waits (the event loop by default).
  GoogleCalendarSyncWorker::Sleep sleep;

  // The parts of this installation: the deployment settings, the keyring's sessions, the user's files.
  static BackgroundTaskParts production();
};

// The entry point the background task scheduler starts: the calendar export's task name flushes the
// outbound calendar queue (runGoogleCalendarSyncBackgroundTask); any other name rewrites the widget's
// snapshot of today's blocks, or clears it with nobody signed in. Never throws; failures are logged.
QCoro::Task<> widgetRefreshCallbackDispatcher(QString taskName, BackgroundTaskParts parts);

// Flushes the outbound calendar queue of the signed-in, non-demo, local-first user over a database
// connection of its own, whether or not the export is switched on in the running application. A run that
// finds the database's calendar writer lock held by another process (the application) logs that once and
// leaves the rows queued. Never throws; failures are logged.
QCoro::Task<> runGoogleCalendarSyncBackgroundTask(BackgroundTaskParts parts);

// One background run, started by the host: it loads the module and creates this element with the task's
// name (`TarvoPlanner --background-task <name>`, without a window). The run starts once the element is
// complete, and the application quits with status 0 when it has ended, whatever the task's outcome.
class BackgroundTaskRun : public QObject, public QQmlParserStatus {
  Q_OBJECT
  QML_ELEMENT
  Q_INTERFACES(QQmlParserStatus)
  Q_PROPERTY(QString taskName MEMBER taskName_)

 public:
  explicit BackgroundTaskRun(QObject* parent = nullptr) : QObject(parent) {}
  ~BackgroundTaskRun() override;

  void classBegin() override {}
  void componentComplete() override;

 private:
  QString taskName_;
};

}  // namespace tarvo
