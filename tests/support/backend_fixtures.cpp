/*
 * Connects tests to the local backend processes: it finds their addresses, builds a client and
 * function addresses for them, and prepares accounts and tokens. A host comes from an environment
 * variable first and from the fixture's .env file otherwise, so a process started by hand can take
 * the place of the fixture's. The account calls go through one POST that blocks in a nested event
 * loop and throws on any status but 200. The tokens are put together locally, without a network
 * call.
 */
#include "support/backend_fixtures.h"

#include "tarvo_test_paths.h"
#include "platform/firebase/auth/rest_auth_client.h"
#include "platform/secrets/secret_store.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QUuid>

#include <stdexcept>

#ifndef TARVO_BINARY_DIR
#error "TARVO_BINARY_DIR must be defined by the test support library"
#endif

namespace tarvo::testing {

// Makes a new secret store on each call, so two clients in one test do not share a session. Throws
// when authEmulatorHost() finds neither its variable nor the fixture file.
std::unique_ptr<RestAuthClient> emulatorAuthClient() {
  RestAuthClient::Options options;
  options.apiKey = QStringLiteral("fake-api-key");
  options.projectId = kLocalProjectId;
  options.emulatorHost = authEmulatorHost();
  options.secretStore = std::make_shared<InMemorySecretStore>();
  return std::make_unique<RestAuthClient>(std::move(options));
}

// The host is captured by value, so the returned function may outlive the argument. A function
// named "sync" gets the path /demo-tarvo-planner/asia-northeast3/sync.
std::function<QUrl(const QString&)> callableFunctionsAt(const QString& host) {
  return [host](const QString& name) {
    return QUrl(QStringLiteral("http://%1/%2/asia-northeast3/%3").arg(host, kLocalProjectId, name));
  };
}

QHash<QString, QString> readFixtureEnv(const QString& name) {
  const QString path = QStringLiteral(TARVO_BINARY_DIR "/emulators/") + name + QStringLiteral(".env");
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    throw std::runtime_error(
        ("fixture file " + path + " is missing; run this test through CTest so its fixture starts").toStdString());
  }
  QHash<QString, QString> values;
  for (const QByteArray& raw : file.readAll().split('\n')) {
    const QString line = QString::fromUtf8(raw).trimmed();
    const int eq = line.indexOf(QLatin1Char('='));
    // Drops lines without an equals sign (eq is -1) and lines with an empty key (eq is 0). Only
    // the first equals sign splits, so "A=b=c" gives the key A and the value "b=c". When a key is
    // repeated, the last line wins.
    if (line.isEmpty() || line.startsWith(QLatin1Char('#')) || eq <= 0) continue;
    values.insert(line.left(eq), line.mid(eq + 1));
  }
  return values;
}

namespace {

// A variable that holds only blanks counts as unset. A missing file throws, but a file that lacks
// the variable gives an empty string.
QString hostFrom(const char* variable, const QString& fixture) {
  const QString fromEnv = qEnvironmentVariable(variable).trimmed();
  if (!fromEnv.isEmpty()) return fromEnv;
  return readFixtureEnv(fixture).value(QString::fromLatin1(variable));
}

}  // namespace

QString authEmulatorHost() { return hostFrom("FIREBASE_AUTH_EMULATOR_HOST", QStringLiteral("auth")); }

QString backendStandinHost() { return hostFrom("TARVO_BACKEND_STANDIN_HOST", QStringLiteral("standin")); }
QString googleStandinHost() { return hostFrom("TARVO_GOOGLE_STANDIN_HOST", QStringLiteral("google")); }

QString uniqueEmail(const QString& tag) {
  // Id128 prints 32 hex digits without braces or dashes. The first 12 come before the version
  // digit of a random UUID, so they are all random.
  return tag + QLatin1Char('-') + QUuid::createUuid().toString(QUuid::Id128).left(12) + QStringLiteral("@example.com");
}

namespace {

Json adminPost(const QString& host, const QString& path, const Json& body) {
  QNetworkAccessManager network;
  QNetworkRequest request(QUrl(
      QStringLiteral("http://%1/identitytoolkit.googleapis.com/v1/projects/%2/%3").arg(host, kLocalProjectId, path)));
  request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/json"));
  // The emulator takes the literal token "owner" as project owner rights, so no real credential is
  // needed.
  request.setRawHeader("Authorization", "Bearer owner");
  QNetworkReply* reply = network.post(request, QByteArray::fromStdString(body.dump()));
  QEventLoop loop;
  QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
  // If the reply had already finished, its signal would be past and the loop would never quit.
  if (!reply->isFinished()) loop.exec();
  const QByteArray answer = reply->readAll();
  // Without an HTTP answer the attribute is empty and converts to 0, so a failed connection also
  // ends in the exception below.
  const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
  reply->deleteLater();
  if (status != 200)
    throw std::runtime_error(("emulator admin call " + path + " failed: " + QString::fromUtf8(answer)).toStdString());
  return Json::parse(answer.constBegin(), answer.constEnd());
}

QString base64Url(const QByteArray& bytes) {
  return QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

}  // namespace

namespace authadmin {

void setCustomClaims(const QString& host, const QString& uid, const Json& claims) {
  // customAttributes is a string field that holds JSON, so the claims are serialized here and then
  // once more, as a quoted string, with the whole body.
  adminPost(host, QStringLiteral("accounts:update"),
            Json{{"localId", toStd(uid)}, {"customAttributes", claims.dump()}});
}

void createAccount(const QString& host, const QString& uid, const QString& email, const QString& password) {
  adminPost(host, QStringLiteral("accounts"),
            Json{{"localId", toStd(uid)}, {"email", toStd(email)}, {"password", toStd(password)}});
}

void deleteAccount(const QString& host, const QString& uid) {
  adminPost(host, QStringLiteral("accounts:delete"), Json{{"localId", toStd(uid)}});
}

// Uses the same endpoint as setCustomClaims(); only the fields sent decide what changes.
void disableAccount(const QString& host, const QString& uid) {
  adminPost(host, QStringLiteral("accounts:update"), Json{{"localId", toStd(uid)}, {"disableUser", true}});
}

}  // namespace authadmin

QString unsignedCustomToken(const QString& uid, const Json& claims) {
  const Json header = {{"alg", "none"}, {"typ", "JWT"}};
  const qint64 now = QDateTime::currentSecsSinceEpoch();
  Json payload = {{"iss", "tarvo-tests@demo-tarvo-planner.iam.gserviceaccount.com"},
                  {"sub", "tarvo-tests@demo-tarvo-planner.iam.gserviceaccount.com"},
                  {"aud", "https://identitytoolkit.googleapis.com/google.identity.identitytoolkit.v1.IdentityToolkit"},
                  {"iat", now},
                  {"exp", now + 3600},
                  {"uid", toStd(uid)}};
  // With no claims the field is left out altogether, not sent as an empty object.
  if (!claims.empty()) payload["claims"] = claims;
  // A JWT has three parts. The final dot ends the payload and leaves the signature part empty,
  // which goes with the algorithm "none".
  return base64Url(QByteArray::fromStdString(header.dump())) + QLatin1Char('.') +
         base64Url(QByteArray::fromStdString(payload.dump())) + QLatin1Char('.');
}

// The result is the bare JSON of the claims, not an encoded three-part JWT, so it suits only a
// receiver that takes that form.
QString fakeGoogleIdToken(const QString& subject, const QString& email) {
  return QString::fromStdString(
      Json{{"sub", toStd(subject)}, {"email", toStd(email)}, {"email_verified", true}}.dump());
}

}  // namespace tarvo::testing
