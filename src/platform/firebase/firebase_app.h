#pragma once

#include "platform/backend_config.h"

#include <QHash>
#include <QList>
#include <QString>

#include <memory>

namespace tarvo {

class AuthClient;
class CallableClient;
class FirestoreClients;

struct FirestoreSettings {
  bool persistenceEnabled = false;
};

// One backend app: its options and the clients made for it. Apps live for the rest of the process once
// created (like the platform's own app registry); the default app is named "[DEFAULT]".
class FirebaseApp {
 public:
  static inline const QString kDefaultAppName = QStringLiteral("[DEFAULT]");

  // Creates an app. Throws FirebaseException "duplicate-app" when an app of that name exists already.
  static FirebaseApp& initializeApp(const BackendConfig& config, const QString& name = kDefaultAppName);
  static QList<FirebaseApp*> apps();
  // The app of that name, or nullptr.
  static FirebaseApp* app(const QString& name = kDefaultAppName);
  // The default app; throws FirebaseException "no-app" when it has not been created.
  static FirebaseApp& defaultApp();
  // Removes every app and its clients. Only for tests; nothing may hold a client across this.
  static void deleteAllAppsForTesting();

  ~FirebaseApp();
  FirebaseApp(const FirebaseApp&) = delete;
  FirebaseApp& operator=(const FirebaseApp&) = delete;

  const QString& name() const { return name_; }
  const FirebaseOptions& options() const { return config_.firebase; }
  const BackendConfig& config() const { return config_; }

  // Firebase Authentication of this app, created on first use (the session is kept in the secret store).
  AuthClient& auth();
  // Replaces the authentication client (before first use), e.g. by tests of other areas.
  void setAuthForTesting(std::unique_ptr<AuthClient> auth);

  // The callable-functions client of a region, created on first use and the same object afterwards.
  CallableClient& functions(const QString& region);

  // The document store's settings for this app (persistence).
  const FirestoreSettings& firestoreSettings() const { return firestoreSettings_; }
  void setFirestoreSettings(const FirestoreSettings& settings) { firestoreSettings_ = settings; }

  // The document store clients of this app's users (FirestoreClients), made on first use with the
  // deployment's settings; the write queues are files in the application's data folder when persistence
  // is on, else in memory.
  FirestoreClients& firestore();

 private:
  FirebaseApp(QString name, BackendConfig config);

  QString name_;
  BackendConfig config_;
  std::unique_ptr<AuthClient> auth_;
  QHash<QString, std::shared_ptr<CallableClient>> functions_;
  FirestoreSettings firestoreSettings_;
  std::unique_ptr<FirestoreClients> firestore_;
};

}  // namespace tarvo
