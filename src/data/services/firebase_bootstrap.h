#pragma once

#include <qcoro/qcorotask.h>

#include <QString>

#include <exception>
#include <memory>
#include <optional>

namespace tarvo {

class CallableClient;

// What the backend start-up needs of the platform; the real one works on the process's app registry and
// the deployment settings, tests give their own.
class FirebasePlatform {
 public:
  virtual ~FirebasePlatform() = default;
  // True when an app has been created already (for example by the host at launch).
  virtual bool hasApps() const = 0;
  // Creates the default app with the default options. Throws FirebaseException ("duplicate-app", or
  // another code such as "invalid-options" when the deployment settings are unusable) or other errors.
  virtual QCoro::Task<> initializeDefaultApp() = 0;
  // Switches on the offline persistence of the default app's document store.
  virtual void enableFirestorePersistence() = 0;
};

// The real platform: the deployment settings (BackendConfig::load) and FirebaseApp.
std::shared_ptr<FirebasePlatform> defaultFirebasePlatform();

// Starts the backend once per process. ensureInitialized never throws: it leaves the ready flag and the
// last error for the route guard, the set-up screen and the write guards.
class FirebaseBootstrap {
 public:
  explicit FirebaseBootstrap(std::shared_ptr<FirebasePlatform> platform);

  // The process's start-up over the real platform.
  static FirebaseBootstrap& shared();

  QCoro::Task<> ensureInitialized();

  bool isInitialized() const { return initialized_; }
  // The failure of the last attempt, or nullptr; cleared by a successful attempt.
  std::exception_ptr initializationError() const { return error_; }
  // The text form of that failure (what the set-up screen shows), or none.
  std::optional<QString> initializationErrorText() const;

 private:
  std::shared_ptr<FirebasePlatform> platform_;
  bool initialized_ = false;
  std::exception_ptr error_;
};

// The one callable-functions client of the default app in the backend's functions region (the same
// object on every call). Throws FirebaseException "no-app" before the backend has started.
CallableClient& functionsForBackendRegion();

}  // namespace tarvo
