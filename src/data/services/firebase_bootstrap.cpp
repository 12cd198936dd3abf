/*
 * Brings up the default Firebase app from the deployment settings and records the outcome instead
 * of throwing it. ensureInitialized creates an app only when none exists, then turns on Firestore
 * persistence, and sets the ready flag only after both steps succeed. A failure is kept as an
 * exception_ptr, which initializationErrorText turns into text on request.
 * functionsForBackendRegion reads the default app, so that app must exist first.
 */
#include "data/services/firebase_bootstrap.h"

#include "platform/backend_config.h"
#include "platform/firebase/firebase_app.h"
#include "platform/firebase/firebase_exception.h"
#include "platform/log.h"
#include "platform/runtime/error_hook.h"

namespace tarvo {

namespace {

class DefaultFirebasePlatform final : public FirebasePlatform {
 public:
  bool hasApps() const override { return !FirebaseApp::apps().isEmpty(); }

  QCoro::Task<> initializeDefaultApp() override {
    const BackendConfig config = BackendConfig::load();
    if (!config.isUsable()) {
      throw FirebaseException(QStringLiteral("core"), QStringLiteral("invalid-options"), config.unusableReason());
    }
    // A usable config can still carry a file problem, which is only logged; an unusable one has
    // thrown above, before any app is created.
    if (!config.fileProblem.isEmpty()) {
      logLine(config.fileProblem + QStringLiteral("; the settings of the environment are used"));
    }
    FirebaseApp::initializeApp(config);
    co_return;
  }

  void enableFirestorePersistence() override {
    // Starts from the current settings so that only the persistence flag changes.
    FirestoreSettings settings = FirebaseApp::defaultApp().firestoreSettings();
    settings.persistenceEnabled = true;
    FirebaseApp::defaultApp().setFirestoreSettings(settings);
  }
};

}  // namespace

std::shared_ptr<FirebasePlatform> defaultFirebasePlatform() { return std::make_shared<DefaultFirebasePlatform>(); }

FirebaseBootstrap::FirebaseBootstrap(std::shared_ptr<FirebasePlatform> platform) : platform_(std::move(platform)) {}

FirebaseBootstrap& FirebaseBootstrap::shared() {
  static FirebaseBootstrap bootstrap(defaultFirebasePlatform());
  return bootstrap;
}

std::optional<QString> FirebaseBootstrap::initializationErrorText() const {
  if (!error_) return std::nullopt;
  return runtime::describeError(error_);
}

QCoro::Task<> FirebaseBootstrap::ensureInitialized() {
  if (initialized_) co_return;
  std::exception_ptr failure;
  try {
    // A failed attempt leaves the flag false, so a later call tries again; if the app exists but
    // persistence failed, only the persistence step is repeated.
    if (!platform_->hasApps()) {
      try {
        co_await platform_->initializeDefaultApp();
      } catch (const FirebaseException& e) {
        // Any other code, such as invalid-options, goes to the outer catch; the sibling handler
        // below does not see it.
        if (e.code() != QStringLiteral("duplicate-app")) throw;
        logLine(QStringLiteral("Firebase already initialized natively (FirebaseException). Continuing."));
      } catch (const std::exception& e) {
        const QString text = QString::fromUtf8(e.what());
        if (!text.contains(QStringLiteral("duplicate-app")) && !text.contains(QStringLiteral("[DEFAULT]"))) throw;
        logLine(QStringLiteral("Firebase already initialized natively (generic duplicate-app). Continuing."));
      }
    }
    platform_->enableFirestorePersistence();
    initialized_ = true;
    error_ = nullptr;
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    initialized_ = false;
    error_ = failure;
    logLine(QStringLiteral("Firebase initialization skipped. Configure native/Web Firebase settings to enable "
                           "backend features. Error: ") +
            runtime::describeError(failure));
  }
}

CallableClient& functionsForBackendRegion() {
  FirebaseApp& app = FirebaseApp::defaultApp();
  return app.functions(app.config().functionsRegion);
}

}  // namespace tarvo
