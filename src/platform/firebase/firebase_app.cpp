/*
 * Keeps the process-wide registry of named backend apps and builds each app's clients the first
 * time they are asked for. The document store and callable-function clients both take their
 * authentication from auth(), so asking for either one creates the authentication client too. A
 * replacement set through setAuthForTesting therefore has to come before the first call of any of
 * the three.
 */
#include "platform/firebase/firebase_app.h"

#include "platform/firebase/auth/auth_client.h"
#include "platform/firebase/auth/rest_auth_client.h"
#include "platform/firebase/firebase_exception.h"
#include "platform/firebase/firestore_clients.h"
#include "platform/firebase/functions/http_callable_client.h"
#include "platform/preferences.h"
#include "platform/runtime/command_line.h"
#include "platform/secrets/secret_store.h"

#include <QCoreApplication>

#include <map>

namespace tarvo {

namespace {

// The process's apps by name, in creation order of their names.
std::map<QString, std::unique_ptr<FirebaseApp>>& registry() {
  // Built on the first call, so it is ready even for a caller that runs during static
  // initialisation.
  static std::map<QString, std::unique_ptr<FirebaseApp>> apps;
  return apps;
}

}  // namespace

FirebaseApp::FirebaseApp(QString name, BackendConfig config) : name_(std::move(name)), config_(std::move(config)) {}

// Defined here because the header only forward-declares the client types, and unique_ptr needs
// them complete to delete them.
FirebaseApp::~FirebaseApp() = default;

FirebaseApp& FirebaseApp::initializeApp(const BackendConfig& config, const QString& name) {
  auto& apps = registry();
  if (apps.count(name)) {
    throw FirebaseException(QStringLiteral("core"), QStringLiteral("duplicate-app"),
                            QStringLiteral("A Firebase App named \"%1\" already exists").arg(name));
  }
  // make_unique cannot reach the private constructor; the registry's unique_ptr owns the app from
  // the next line on.
  auto* app = new FirebaseApp(name, config);
  apps.emplace(name, std::unique_ptr<FirebaseApp>(app));
  return *app;
}

QList<FirebaseApp*> FirebaseApp::apps() {
  QList<FirebaseApp*> list;
  // The map sorts by key, so the list is in name order, whatever order the apps were created in.
  for (auto& [name, app] : registry()) list << app.get();
  return list;
}

FirebaseApp* FirebaseApp::app(const QString& name) {
  auto& apps = registry();
  auto it = apps.find(name);
  return it == apps.end() ? nullptr : it->second.get();
}

FirebaseApp& FirebaseApp::defaultApp() {
  if (auto* a = app(kDefaultAppName)) return *a;
  throw FirebaseException(QStringLiteral("core"), QStringLiteral("no-app"),
                          QStringLiteral("No Firebase App \"[DEFAULT]\" has been created"));
}

void FirebaseApp::deleteAllAppsForTesting() { registry().clear(); }

AuthClient& FirebaseApp::auth() {
  if (!auth_) {
    RestAuthClient::Options options;
    options.apiKey = config_.firebase.apiKey;
    options.projectId = config_.firebase.projectId;
    options.emulatorHost = config_.authEmulatorHost;
    options.secretStore = makeKeychainSecretStore();
    options.preferences = std::make_shared<QSettingsPreferencesStore>(QSettingsPreferencesStore::defaultFilePath());
    // A background task uses the kept session and never writes it: a sign-out meanwhile stays.
    options.keepsSessionUnwritten =
        runtime::HostCommandLine::parse(QCoreApplication::arguments()).backgroundTask.has_value();
    auth_ = std::make_unique<RestAuthClient>(std::move(options));
  }
  return *auth_;
}

void FirebaseApp::setAuthForTesting(std::unique_ptr<AuthClient> auth) { auth_ = std::move(auth); }

FirestoreClients& FirebaseApp::firestore() {
  // The persistence setting is read once, when the clients are made; a later setFirestoreSettings
  // does not reach them.
  if (!firestore_) {
    // The app keeps its authentication client for the rest of the process.
    std::shared_ptr<AuthClient> auth(std::shared_ptr<void>(), &this->auth());
    // `auth` aliases an empty pointer and so owns nothing: auth_ remains the owner. firestore_ is
    // declared after auth_, so it is destroyed first.
    firestore_ = std::make_unique<FirestoreClients>(
        FirestoreClients::optionsFor(config_, firestoreSettings_.persistenceEnabled), std::move(auth));
  }
  return *firestore_;
}

CallableClient& FirebaseApp::functions(const QString& region) {
  auto it = functions_.find(region);
  if (it == functions_.end()) {
    const BackendConfig config = config_;
    // Captures copies of the configuration and region, so a later call needs nothing from this app
    // object.
    auto urlFor = [config, region](const QString& name) { return config.callableFunctionUrl(region, name); };
    it = functions_.insert(region, std::make_shared<HttpCallableClient>(urlFor, idTokenSourceFor(auth())));
  }
  return **it;
}

}  // namespace tarvo
