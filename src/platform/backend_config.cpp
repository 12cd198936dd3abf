#include "platform/backend_config.h"

#include "platform/firebase/loopback_host.h"

#include <QFile>
#include <QStandardPaths>

namespace tarvo {

namespace {

struct PersonaDefault {
  const char* slug;
  const char* uid;  // 28 characters, like the service's own ids
};

// The demo accounts' fixed user ids of the default deployment (the local backend creates them too).
constexpr PersonaDefault kPersonaDefaults[] = {
    {"developer", "tarvoDemo01Developer00000000"},    {"kr-developer", "tarvoDemo02KrDeveloper000000"},
    {"academic", "tarvoDemo03Academic000000000"},     {"kr-academic", "tarvoDemo04KrAcademic0000000"},
    {"professional", "tarvoDemo05Professional00000"}, {"kr-professional", "tarvoDemo06KrProfessional000"},
    {"entrepreneur", "tarvoDemo07Entrepreneur00000"}, {"kr-entrepreneur", "tarvoDemo08KrEntrepreneur000"},
    {"freelancer", "tarvoDemo09Freelancer0000000"},   {"kr-freelancer", "tarvoDemo10KrFreelancer00000"},
};

// A missing key, a null value or a parent that is not an object gives the fallback, while a value
// of another type throws. An empty text in the file is a value of its own and replaces the
// fallback. `where` is the parent's path for the message: a number under "projectId" is reported
// as "firebase.projectId".
QString textAt(const Json& object, const char* key, const QString& fallback, const QString& where) {
  if (!object.is_object() || !object.contains(key) || object.at(key).is_null()) return fallback;
  const Json& value = object.at(key);
  if (!value.is_string()) {
    throw BackendConfigError(
        QStringLiteral("Backend settings: \"%1%2\" must be text").arg(where, QString::fromUtf8(key)));
  }
  return toQ(value.get<std::string>()).trimmed();
}

// Each language falls back by itself, so a file that gives only "en" keeps the Korean default.
LocalizedSetting localizedAt(const Json& file, const char* key, const LocalizedSetting& fallback) {
  if (!file.is_object() || !file.contains(key) || file.at(key).is_null()) return fallback;
  const Json& value = file.at(key);
  const QString where = QString::fromUtf8(key) + QLatin1Char('.');
  if (!value.is_object()) {
    throw BackendConfigError(QStringLiteral("Backend settings: \"%1\" must be an object with \"ko\" and \"en\"")
                                 .arg(QString::fromUtf8(key)));
  }
  return {textAt(value, "ko", fallback.ko, where), textAt(value, "en", fallback.en, where)};
}

// A blank variable counts as unset, so the environment can replace a value from the file but
// cannot clear it.
void override(QString& target, const QProcessEnvironment& env, const char* name) {
  const QString value = env.value(QString::fromLatin1(name)).trimmed();
  if (!value.isEmpty()) target = value;
}

// A "host:port" variable. A value holding a character that would make the address built from it reach
// another host ('@', '/', '?', '#', white space) is named in `problems`; the clients refuse it too.
std::optional<QString> hostFrom(const QProcessEnvironment& env, const char* name, QStringList& problems) {
  QString value = env.value(QString::fromLatin1(name)).trimmed();
  if (value.isEmpty()) return std::nullopt;
  // Accept the host with a scheme as well ("http://127.0.0.1:9099").
  for (const char* scheme : {"http://", "https://"}) {
    if (value.startsWith(QString::fromLatin1(scheme))) value = value.mid(int(qstrlen(scheme)));
  }
  while (value.endsWith(QLatin1Char('/'))) value.chop(1);
  const QChar bad = misleadingAddressCharacter(value);
  if (!bad.isNull()) {
    const QString shown = bad.isSpace() ? QStringLiteral("a space") : QStringLiteral("\"%1\"").arg(bad);
    problems << QStringLiteral("%1 must be only a host and a port, such as 127.0.0.1:9099; \"%2\" holds %3")
                    .arg(QString::fromLatin1(name), value, shown);
  }
  // A reported value is still returned. The entry in `problems` is what makes isUsable() false, so
  // the settings do not count as usable with it.
  return value;
}

}  // namespace

const QStringList& BackendConfig::demoPersonaSlugs() {
  // The list is built on the first call and kept for the life of the program, which is why a
  // reference to it can be returned.
  static const QStringList slugs = [] {
    QStringList list;
    for (const auto& p : kPersonaDefaults) list << QString::fromLatin1(p.slug);
    return list;
  }();
  return slugs;
}

QString BackendConfig::defaultFilePath() {
  return QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation) + QStringLiteral("/backend.json");
}

BackendConfig BackendConfig::fromJson(const Json& file, const QProcessEnvironment& env) {
  // A null value stands for "no file" and leads to the defaults; another non-object, such as an
  // array, is an error.
  if (!file.is_null() && !file.is_object())
    throw BackendConfigError(QStringLiteral("Backend settings: the file must hold a JSON object"));
  BackendConfig c;
  const Json firebase = file.is_object() && file.contains("firebase") ? file.at("firebase") : Json();
  if (!firebase.is_null() && !firebase.is_object()) {
    throw BackendConfigError(QStringLiteral("Backend settings: \"firebase\" must be an object"));
  }
  const QString fb = QStringLiteral("firebase.");
  c.firebase.apiKey = textAt(firebase, "apiKey", {}, fb);
  c.firebase.appId = textAt(firebase, "appId", {}, fb);
  c.firebase.messagingSenderId = textAt(firebase, "messagingSenderId", {}, fb);
  c.firebase.projectId = textAt(firebase, "projectId", {}, fb);
  c.firebase.storageBucket = textAt(firebase, "storageBucket", {}, fb);
  c.firebase.bundleId = textAt(firebase, "bundleId", {}, fb);
  // The fallback is the member's own initial value, so defaults such as the region are kept in one
  // place, the struct.
  c.functionsRegion = textAt(file, "functionsRegion", c.functionsRegion, {});
  c.hostingDomain = textAt(file, "hostingDomain", {}, {});
  c.websiteBase = textAt(file, "websiteBase", {}, {});
  c.googleOAuthClientId = textAt(file, "googleOAuthClientId", {}, {});
  c.googleOAuthClientSecret = textAt(file, "googleOAuthClientSecret", {}, {});
  c.widgetAppGroup = textAt(file, "widgetAppGroup", c.widgetAppGroup, {});
  c.calendarSyncTaskName = textAt(file, "calendarSyncTaskName", c.calendarSyncTaskName, {});
  c.demoEmailDomain = textAt(file, "demoEmailDomain", c.demoEmailDomain, {});
  // Host names do not depend on letter case, so both are stored in lower case. These two and the
  // two localized texts below have no environment variable.
  c.githubHost = textAt(file, "githubHost", c.githubHost, {}).toLower();
  c.appStoreHost = textAt(file, "appStoreHost", c.appStoreHost, {}).toLower();
  c.developerSubtitle = localizedAt(file, "developerSubtitle", c.developerSubtitle);
  c.footerNotice = localizedAt(file, "footerNotice", c.footerNotice);

  // The variables are applied after the file so that they win over it, and before the demo
  // accounts are built, because the accounts' e-mail addresses use the final demoEmailDomain.
  override(c.firebase.apiKey, env, "TARVO_FIREBASE_API_KEY");
  override(c.firebase.appId, env, "TARVO_FIREBASE_APP_ID");
  override(c.firebase.messagingSenderId, env, "TARVO_FIREBASE_MESSAGING_SENDER_ID");
  override(c.firebase.projectId, env, "TARVO_FIREBASE_PROJECT_ID");
  override(c.firebase.storageBucket, env, "TARVO_FIREBASE_STORAGE_BUCKET");
  override(c.firebase.bundleId, env, "TARVO_FIREBASE_BUNDLE_ID");
  override(c.functionsRegion, env, "TARVO_FUNCTIONS_REGION");
  override(c.hostingDomain, env, "TARVO_HOSTING_DOMAIN");
  override(c.websiteBase, env, "TARVO_WEBSITE_BASE");
  override(c.googleOAuthClientId, env, "TARVO_GOOGLE_OAUTH_CLIENT_ID");
  override(c.googleOAuthClientSecret, env, "TARVO_GOOGLE_OAUTH_CLIENT_SECRET");
  override(c.widgetAppGroup, env, "TARVO_WIDGET_APP_GROUP");
  override(c.calendarSyncTaskName, env, "TARVO_CALENDAR_SYNC_TASK_NAME");
  override(c.demoEmailDomain, env, "TARVO_DEMO_EMAIL_DOMAIN");
  // The four hosts come from the environment alone; the settings file has no key for them. An
  // unset variable leaves the optional empty, which selects the public service in the address
  // methods below.
  c.authEmulatorHost = hostFrom(env, "FIREBASE_AUTH_EMULATOR_HOST", c.environmentProblems);
  c.firestoreEmulatorHost = hostFrom(env, "FIRESTORE_EMULATOR_HOST", c.environmentProblems);
  c.backendStandinHost = hostFrom(env, "TARVO_BACKEND_STANDIN_HOST", c.environmentProblems);
  c.googleStandinHost = hostFrom(env, "TARVO_GOOGLE_STANDIN_HOST", c.environmentProblems);

  const Json uids = file.is_object() && file.contains("demoAccountUids") ? file.at("demoAccountUids") : Json();
  if (!uids.is_null() && !uids.is_object()) {
    throw BackendConfigError(QStringLiteral("Backend settings: \"demoAccountUids\" must be an object"));
  }
  // The table fixes which accounts exist and their order; the file can only replace user ids. An
  // "academic" entry in "demoAccountUids" changes that one account, the other nine keep their ids,
  // and a slug not in the table is ignored.
  for (const auto& p : kPersonaDefaults) {
    DemoAccountSetting account;
    account.slug = QString::fromLatin1(p.slug);
    account.uid = textAt(uids, p.slug, QString::fromLatin1(p.uid), QStringLiteral("demoAccountUids."));
    account.email = (account.slug + QLatin1Char('@') + c.demoEmailDomain).toLower();
    c.demoAccounts << account;
  }
  return c;
}

BackendConfig BackendConfig::load(const QProcessEnvironment& env) {
  QString path = env.value(QStringLiteral("TARVO_BACKEND_CONFIG")).trimmed();
  // Whether the path was named matters only when the file is absent: a missing default file is
  // normal, a missing named file is a problem to report.
  const bool explicitPath = !path.isEmpty();
  if (!explicitPath) path = defaultFilePath();
  // A file that cannot be used is set aside as a whole (no half-read settings); the environment may still
  // make the settings complete.
  QString problem;
  // Stays null when there is no file, which fromJson() takes as "use the defaults".
  Json file;
  QFile f(path);
  if (f.exists()) {
    if (!f.open(QIODevice::ReadOnly)) {
      problem = QStringLiteral("Backend settings file %1 cannot be read: %2").arg(path, f.errorString());
    } else {
      const QByteArray bytes = f.readAll();
      try {
        // A file with no content is not valid JSON either, so it ends up in `problem` rather than
        // counting as absent.
        file = Json::parse(bytes.constBegin(), bytes.constEnd());
      } catch (const Json::exception& e) {
        problem =
            QStringLiteral("Backend settings file %1 is not valid JSON: %2").arg(path, QString::fromUtf8(e.what()));
      }
    }
  } else if (explicitPath) {
    problem = QStringLiteral("Backend settings file %1 (TARVO_BACKEND_CONFIG) does not exist").arg(path);
  }
  if (problem.isEmpty()) {
    // Valid JSON can still hold a value of the wrong type. fromJson() then throws, and the
    // half-filled settings are lost with the exception, so nothing from the file leaks into the
    // second build below.
    try {
      BackendConfig c = fromJson(file, env);
      if (f.exists()) c.sourceFile = path;
      return c;
    } catch (const BackendConfigError& e) {
      problem = QStringLiteral("%1 (in %2)").arg(QString::fromUtf8(e.what()), path);
    }
  }
  // This call needs no try block: with a null file the type checks in fromJson() have nothing to
  // reject. sourceFile is set even though the file was not used, so that unusableReason() points
  // the user to the file to correct.
  BackendConfig c = fromJson(Json(), env);
  c.sourceFile = path;
  c.fileProblem = problem;
  return c;
}

// Only these four settings are required. The region has a default and a blank variable cannot
// clear it, so it is missing only when the file sets it to an empty text.
QStringList BackendConfig::missingSettings() const {
  QStringList missing;
  if (firebase.apiKey.isEmpty()) missing << QStringLiteral("firebase.apiKey");
  if (firebase.appId.isEmpty()) missing << QStringLiteral("firebase.appId");
  if (firebase.projectId.isEmpty()) missing << QStringLiteral("firebase.projectId");
  if (functionsRegion.isEmpty()) missing << QStringLiteral("functionsRegion");
  return missing;
}

QString BackendConfig::unusableReason() const {
  // Host problems are reported first and alone; missing settings show up once the hosts are in
  // order.
  if (!environmentProblems.isEmpty()) return environmentProblems.join(QStringLiteral(". ")) + QLatin1Char('.');
  const QStringList missing = missingSettings();
  if (missing.isEmpty()) return {};
  const QString incomplete =
      QStringLiteral(
          "Backend settings are incomplete: %1 missing. Put them in %2 or set the environment "
          "variables TARVO_FIREBASE_API_KEY, TARVO_FIREBASE_APP_ID and TARVO_FIREBASE_PROJECT_ID.")
          .arg(missing.join(QStringLiteral(", ")), sourceFile.isEmpty() ? defaultFilePath() : sourceFile);
  // When the file was set aside, its problem goes first, since it may be the reason why the
  // settings are missing.
  return fileProblem.isEmpty() ? incomplete : fileProblem + QStringLiteral(". ") + incomplete;
}

QUrl BackendConfig::websiteBaseUrl() const {
  QString text = websiteBase.trimmed();
  if (text.isEmpty()) return {};
  // Without the final slash, resolving a page would replace the last part of the path: "help.html"
  // against "/app" gives "/help.html", but against "/app/" it gives "/app/help.html".
  if (!text.endsWith(QLatin1Char('/'))) text += QLatin1Char('/');
  const QUrl url(text, QUrl::StrictMode);
  const QString scheme = url.scheme().toLower();
  // A text without a scheme is parsed as a relative path with no host, so it is turned down here
  // and the caller gets an empty address.
  if (!url.isValid() || url.host().isEmpty() || (scheme != QStringLiteral("http") && scheme != QStringLiteral("https")))
    return {};
  return url;
}

QUrl BackendConfig::websitePage(const QString& fileName) const {
  const QUrl base = websiteBaseUrl();
  return base.isEmpty() ? QUrl() : base.resolved(QUrl(fileName));
}

QString BackendConfig::signInPageOrigin() const {
  if (backendStandinHost) return QStringLiteral("http://") + *backendStandinHost;
  return QStringLiteral("https://") + hostingDomain;
}

QUrl BackendConfig::callableFunctionUrl(const QString& region, const QString& name) const {
  if (backendStandinHost) {
    return QUrl(QStringLiteral("http://%1/%2/%3/%4").arg(*backendStandinHost, firebase.projectId, region, name));
  }
  return QUrl(QStringLiteral("https://%1-%2.cloudfunctions.net/%3").arg(region, firebase.projectId, name));
}

// This and the three OAuth endpoints below look at googleStandinHost, which is separate from
// backendStandinHost, so either can be replaced without the other.
QUrl BackendConfig::googleApisBase() const {
  if (googleStandinHost) return QUrl(QStringLiteral("http://%1/").arg(*googleStandinHost));
  return QUrl(QStringLiteral("https://www.googleapis.com/"));
}

QUrl BackendConfig::googleAuthorizationEndpoint() const {
  if (googleStandinHost) return QUrl(QStringLiteral("http://%1/o/oauth2/auth").arg(*googleStandinHost));
  return QUrl(QStringLiteral("https://accounts.google.com/o/oauth2/v2/auth"));
}

// It must switch together with the consent page, because a code is exchanged with the server that
// issued it.
QUrl BackendConfig::googleTokenEndpoint() const {
  if (googleStandinHost) return QUrl(QStringLiteral("http://%1/token").arg(*googleStandinHost));
  return QUrl(QStringLiteral("https://oauth2.googleapis.com/token"));
}

// Tokens are revoked at the service that issued them, so this follows the same host setting as the
// token endpoint.
QUrl BackendConfig::googleRevocationEndpoint() const {
  if (googleStandinHost) return QUrl(QStringLiteral("http://%1/revoke").arg(*googleStandinHost));
  return QUrl(QStringLiteral("https://oauth2.googleapis.com/revoke"));
}

}  // namespace tarvo
