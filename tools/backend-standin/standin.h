#pragma once

#include "demo_data.h"
#include "emulator_clients.h"
#include "google_standin.h"
#include "standin_http.h"

#include "platform/backend_config.h"
#include "platform/clock.h"

#include <QNetworkAccessManager>
#include <QObject>
#include <QTimer>

#include <chrono>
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
  // The day the demo accounts' sample planners are written around (none: the clock's date). Only the
  // sample data moves with it; tokens and deletions keep the clock's time.
  std::optional<QDate> demoToday;
  // How often the deletions whose time has come are carried out (0: never by a timer).
  std::chrono::milliseconds deletionSweepInterval{std::chrono::minutes(1)};
};

// The local stand-in for the backend project: the five callable functions, the hosted sign-in page, the
// demo accounts and the final deletion of accounts whose waiting period has passed (a sweep every minute
// once listening, and POST /admin/run-due-deletions), over the Authentication and Firestore emulators. It answers on
// 127.0.0.1 only and takes the caller's user id from the ID token, never from the request.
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
  // The Google side (its state is kept over restarts by the program).
  GoogleStandin& google() { return google_; }
  quint16 port() const { return server_.port(); }

  // An unsigned custom token for the Authentication emulator (it does not check signatures).
  QString mintCustomToken(const QString& uid, const Json& claims = Json::object()) const;

  // Carries out every pending deletion request whose "scheduledDeleteAt" is not after `asOf`: the
  // Authentication account, every document under "users/<uid>" (sub-collections included) and then the
  // request itself, so that a run cut short is finished by the next one. With `onlyUid` it looks at that
  // account's request alone (tests share one emulator). Returns the user ids deleted. Runs one at a time: a
  // call while another runs waits for it and then looks again.
  QCoro::Task<QStringList> runDueDeletions(QDateTime asOf, std::optional<QString> onlyUid = std::nullopt);

 Q_SIGNALS:
  void dueDeletionsFinished();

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
  QCoro::Task<HttpResponse> runDueDeletionsRoute(HttpRequest request);
  QCoro::Task<> deleteAccountAndData(QString uid);
  void sweepDueDeletions();

  StandinOptions options_;
  QNetworkAccessManager network_;
  AuthEmulator auth_;
  FirestoreEmulator firestore_;
  QList<DemoPersona> personas_;
  GoogleStandin google_;
  HttpServer server_;
  QTimer deletionSweep_;
  bool deletionsRunning_ = false;
};

}  // namespace tarvo::standin
