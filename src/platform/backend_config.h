#pragma once

#include "platform/json.h"

#include <QList>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>
#include <stdexcept>

namespace tarvo {

// The Firebase options of the backend project (what the project's console gives for an app).
struct FirebaseOptions {
  QString apiKey;
  QString appId;
  QString messagingSenderId;
  QString projectId;
  QString storageBucket;
  QString bundleId;

  bool operator==(const FirebaseOptions&) const = default;
};

// A text of the deployment in both languages.
struct LocalizedSetting {
  QString ko;
  QString en;

  const QString& forLanguage(bool isKorean) const { return isKorean ? ko : en; }
  bool operator==(const LocalizedSetting&) const = default;
};

// One demo account of the backend: the persona's slug, its account e-mail and its user id.
struct DemoAccountSetting {
  QString slug;
  QString email;
  QString uid;

  bool operator==(const DemoAccountSetting&) const = default;
};

// The deployment settings could not be read (a file that is not valid JSON, a value of the wrong type).
class BackendConfigError : public std::runtime_error {
 public:
  explicit BackendConfigError(const QString& message) : std::runtime_error(message.toStdString()) {}
};

// Deployment settings: read from a JSON file in the user's config folder ("backend.json", or the file
// named by TARVO_BACKEND_CONFIG), then overridden by environment variables. Emulator hosts come from the
// standard variables FIREBASE_AUTH_EMULATOR_HOST and FIRESTORE_EMULATOR_HOST and from
// TARVO_BACKEND_STANDIN_HOST, which points the callable functions and the hosted sign-in page at the local
// stand-in. File layout (every key optional):
//   { "firebase": { "apiKey", "appId", "messagingSenderId", "projectId", "storageBucket", "bundleId" },
//     "functionsRegion", "hostingDomain", "websiteBase", "googleOAuthClientId", "googleOAuthClientSecret",
//     "widgetAppGroup", "calendarSyncTaskName", "demoEmailDomain",
//     "demoAccountUids": { slug: uid, ... },
//     "githubHost", "appStoreHost", "developerSubtitle": { "ko", "en" }, "footerNotice": { "ko", "en" } }
struct BackendConfig {
  FirebaseOptions firebase;
  QString functionsRegion = QStringLiteral("asia-northeast3");
  QString hostingDomain;            // the backend project's hosting domain (hosted sign-in page)
  QString websiteBase;              // the product website's base address
  QString googleOAuthClientId;      // desktop OAuth client of the Google account and calendar flows
  QString googleOAuthClientSecret;  // desktop clients' "secret" is not confidential, but is kept here too
  QString widgetAppGroup = QStringLiteral("group.tarvoplanner.widget");
  QString calendarSyncTaskName = QStringLiteral("tarvoCalendarSyncTask");
  QString demoEmailDomain = QStringLiteral("demo.tarvoplanner.app");
  QList<DemoAccountSetting> demoAccounts;  // the ten personas in table order, e-mail = slug@domain
  // Sites whose links the page viewer hands to the system instead of showing them.
  QString githubHost = QStringLiteral("github.com");
  QString appStoreHost = QStringLiteral("apps.apple.com");
  // The line under the developer page's link on the home screen, and the footer's notice line.
  LocalizedSetting developerSubtitle{QStringLiteral("만든 사람과 이 앱이 생겨난 이야기"),
                                     QStringLiteral("Who builds this planner, and why")};
  LocalizedSetting footerNotice{QStringLiteral("© Tarvo Planner. All rights reserved."),
                                QStringLiteral("© Tarvo Planner. All rights reserved.")};

  std::optional<QString> authEmulatorHost;       // "host:port"
  std::optional<QString> firestoreEmulatorHost;  // "host:port"
  std::optional<QString> backendStandinHost;     // "host:port"
  std::optional<QString> googleStandinHost;      // "host:port" of the local Google sign-in and calendar stand-in

  // Where the settings came from, for messages ("" when no file was read).
  QString sourceFile;
  // Why the settings file was not used ("" when it was, or there is none): it cannot be read, is not JSON
  // or holds a value of the wrong type. The settings are then those of the environment alone.
  QString fileProblem;

  // Host variables that cannot be used as they are, each a sentence naming the variable.
  QStringList environmentProblems;

  // The names of the settings that are missing for the backend to start (empty = usable).
  QStringList missingSettings() const;
  bool isUsable() const { return missingSettings().isEmpty() && environmentProblems.isEmpty(); }
  // A sentence for the set-up screen naming the host variables that cannot be used, or what is missing and
  // where to put it.
  QString unusableReason() const;

  // The website base as an address ending in "/" (one is added when missing); empty when none is set
  // or it is not an absolute http(s) address.
  QUrl websiteBaseUrl() const;
  // A page of the website: the base followed by the file name (empty when there is no base).
  QUrl websitePage(const QString& fileName) const;

  // "https://" + hosting domain, or "http://" + the stand-in host when one is set.
  QString signInPageOrigin() const;
  // Base address of Google's APIs ending in "/" (Calendar v3 lies under "calendar/v3/"): the local
  // stand-in's when one is set.
  QUrl googleApisBase() const;
  // Google's OAuth endpoints: the consent page, the token exchange and the revocation (the stand-in's when
  // one is set).
  QUrl googleAuthorizationEndpoint() const;
  QUrl googleTokenEndpoint() const;
  QUrl googleRevocationEndpoint() const;
  // The address of a callable function in a region (the stand-in's when one is set).
  QUrl callableFunctionUrl(const QString& region, const QString& name) const;

  // The default file: <user config folder>/TarvoPlanner/backend.json.
  static QString defaultFilePath();
  // Reads the file (absent = defaults) and applies the environment. Never throws: a file that cannot be
  // used is left out as a whole and named in `fileProblem`.
  static BackendConfig load(const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment());
  // Builds settings from a parsed file and an environment (no file access).
  static BackendConfig fromJson(const Json& file, const QProcessEnvironment& env);
  // The ten demo personas' slugs in table order.
  static const QStringList& demoPersonaSlugs();
};

}  // namespace tarvo
