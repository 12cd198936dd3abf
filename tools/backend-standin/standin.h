#pragma once

#include "demo_data.h"
#include "emulator_clients.h"
#include "google_standin.h"
#include "standin_http.h"

#include "platform/backend_config.h"
#include "platform/clock.h"

#include <QNetworkAccessManager>
#include <QObject>

#include <memory>
#include <optional>

namespace tarvo::standin {

struct StandinOptions {
  QString projectId = QStringLiteral("demo-tarvo-planner");
  QString region = QStringLiteral("asia-northeast3");
  QString authEmulatorHost;       // "127.0.0.1:port"
  QString firestoreEmulatorHost;  // "127.0.0.1:port"
  BackendConfig config;           // the demo accounts' ids and addresses
  const Clock* clock = nullptr;   // none: the system clock
};

// The local stand-in for the backend project: the five callable functions, the hosted sign-in page and
// the demo accounts, over the Authentication and Firestore emulators. It answers on 127.0.0.1 only and
// takes the caller's user id from the ID token, never from the request.
//
// Limitation: it cannot really verify a token. The Authentication emulator issues unsigned tokens and
// accepts unsigned ones, so the checks here (project, issuer, expiry, an account that exists) are all
// made on claims the caller writes: anyone who can reach the stand-in's port can forge a token for any
// existing account and act as it. The stand-in is for local development and tests on one machine only;
// never expose it or put real accounts behind it. (A real backend verifies the token's signature.)
class BackendStandin final : public QObject {
  Q_OBJECT

 public:
  explicit BackendStandin(StandinOptions options, QObject* parent = nullptr);

  // Creates the ten demo accounts (with their claims) and their sample planner documents.
  QCoro::Task<> seedDemoAccounts();

  bool listen(quint16 port = 0);
  quint16 port() const { return server_.port(); }

  // An unsigned custom token for the Authentication emulator (it does not check signatures).
  QString mintCustomToken(const QString& uid, const Json& claims = Json::object()) const;

 private:
  struct CallableError {
    int httpStatus;
    const char* status;
    QString message;
  };

  QDateTime now() const;
  QCoro::Task<> seedPersona(DemoPersona persona, QDate today, QDateTime seededAt);
  QCoro::Task<HttpResponse> handle(HttpRequest request);
  QCoro::Task<HttpResponse> callable(QString function, HttpRequest request);
  QCoro::Task<Json> runFunction(QString function, Json data, std::optional<VerifiedUser> caller);
  QCoro::Task<Json> prepareAccountDeletion(Json data, VerifiedUser caller);
  QCoro::Task<Json> scheduleAccountDeletion(VerifiedUser caller);
  QCoro::Task<Json> cancelAccountDeletion(VerifiedUser caller);
  Json startDemoSession(const Json& data);
  Json generateCycleSummary(const Json& data);
  // A page of the website under /site/ (404 for any other name).
  static HttpResponse websitePage(const QString& name);
  HttpResponse signInPage(const HttpRequest& request, const QStringList& knownAccounts, const QString& problem);
  QCoro::Task<HttpResponse> signInPageWithAccounts(HttpRequest request);
  QCoro::Task<HttpResponse> completeSignIn(HttpRequest request);
  bool isDemoAccount(const QString& uid) const;

  StandinOptions options_;
  QNetworkAccessManager network_;
  AuthEmulator auth_;
  FirestoreEmulator firestore_;
  QList<DemoPersona> personas_;
  GoogleStandin google_;
  HttpServer server_;
};

}  // namespace tarvo::standin
