// What this device keeps of an account after the service ends its session: a deleted account's durable
// write queue (the file, its -wal and -shm) and its flags are removed, and nothing else's; a refusal that
// does not say the account is gone (disabled, tokens revoked, no answer) removes nothing. Over the
// Authentication and Firestore emulators, each behind a proxy that can cut it.

#include "core/external_sync/google_calendar_sync_worker.h"
#include "core/session/account_deletion_pending_provider.h"
#include "features/account/application/session_end_handler.h"
#include "platform/firebase/auth/auth_exception.h"
#include "platform/firebase/auth/rest_auth_client.h"
#include "platform/firebase/firestore_clients.h"
#include "platform/http/http_server.h"
#include "support/async.h"
#include "support/backend_fixtures.h"
#include "support/emulator_hosts.h"
#include "support/log_capture.h"
#include "support/qt_printers.h"
#include "support/sync_stack.h"
#include "support/tcp_proxy.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>

#include <qcoro/qcoronetworkreply.h>

#include <functional>

namespace tarvo {
namespace {

using testing::await;
using testing::spinUntil;

const QString kPassword = QStringLiteral("open sesame 42");

// In front of the Authentication emulator: passes every exchange on, or stands for the service where the
// emulator cannot: a refresh token refused as revoked while its account lives on (the emulator's refresh
// tokens never expire), or a lookup that fails.
class AuthFront {
 public:
  enum class Mode { PassOn, RefreshRevoked, LookupFails };

  AuthFront() {
    if (!server_.listen(QHostAddress::LocalHost, 0)) throw std::runtime_error("the front could not listen");
  }
  QString address() const { return QStringLiteral("127.0.0.1:%1").arg(server_.port()); }
  Mode mode = Mode::PassOn;

 private:
  QCoro::Task<HttpResponse> handle(HttpRequest request) {
    const QString path = request.url.path();
    if (mode == Mode::RefreshRevoked && path.startsWith(QStringLiteral("/securetoken."))) {
      co_return HttpResponse::json(400,
                                   R"({"error":{"code":400,"message":"TOKEN_EXPIRED","status":"INVALID_ARGUMENT"}})");
    }
    if (mode == Mode::LookupFails && path.endsWith(QStringLiteral("accounts:lookup"))) {
      co_return HttpResponse::json(503, "{}");
    }
    QNetworkRequest forward(QUrl(QStringLiteral("http://") + testing::authEmulatorHost() + request.url.toString()));
    forward.setHeader(QNetworkRequest::ContentTypeHeader, request.header("content-type"));
    QNetworkReply* reply = network_.post(forward, request.body);
    co_await qCoro(reply).waitForFinished();
    HttpResponse answer;
    answer.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    answer.contentType = reply->header(QNetworkRequest::ContentTypeHeader).toByteArray();
    answer.body = reply->readAll();
    reply->deleteLater();
    co_return answer;
  }

  QNetworkAccessManager network_;
  HttpServer server_{[this](HttpRequest request) { return handle(std::move(request)); }};
};

// One device whose Authentication traffic passes a proxy and the front, and whose Firestore traffic passes
// a proxy, with the application's handler of ended sessions listening.
struct Device {
  Device() {
    // The stack reaches the Authentication emulator at the address this variable names.
    const QByteArray own = qgetenv("FIREBASE_AUTH_EMULATOR_HOST");
    qputenv("FIREBASE_AUTH_EMULATOR_HOST", auth.address().toUtf8());
    stack = std::make_unique<testing::SyncStack>(testing::kLocalProjectId, QString(), firestore.address());
    if (own.isEmpty()) {
      qunsetenv("FIREBASE_AUTH_EMULATOR_HOST");
    } else {
      qputenv("FIREBASE_AUTH_EMULATOR_HOST", own);
    }
    handler = stack->container().listen(sessionEndHandlerProvider, [] {});
  }

  // Signs a new user up and leaves one of that user's writes in the queue file, the service out of reach,
  // with the flags the planner, the calendar export and the deletion keep for a user. Gives the uid.
  QString signUpHoldingQueuedWrites(const QString& tag) {
    firestore.restore();
    email = testing::uniqueEmail(tag);
    stack->signUp(email, kPassword);
    stack->enterPlanner();
    const QString uid = stack->uid();
    firestore.cut();
    const QDate day(2026, 5, 4);
    await(stack->repository().createTimeBlock(tag, "growth", QDateTime(day, QTime(9, 0)), QDateTime(day, QTime(10, 0)),
                                              1));
    const std::shared_ptr<firestore::FirestoreClient> client = stack->clients().clientFor(uid);
    EXPECT_TRUE(spinUntil([&] { return client->pendingWriteCount() > 0; }));
    await(client->waitUntilStored());
    PreferencesStore& preferences = stack->preferences();
    preferences.setBool(googleCalendarConnectedKeyForUid(uid), true);
    preferences.setBool(GoogleCalendarReconnectStore::keyForUid(uid), true);
    preferences.setBool(deletionPendingKeyForUid(uid), true);
    return uid;
  }

  QString queueFile(const QString& uid) const {
    return QDir(stack->clients().options().queueFolder).filePath(FirestoreClients::queueFileName(uid));
  }
  // The queue files of `uid` that exist, by suffix ("", "-wal", "-shm").
  QStringList queueFilesOf(const QString& uid) const {
    QStringList present;
    for (const QString& suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")}) {
      if (QFile::exists(queueFile(uid) + suffix)) present << suffix;
    }
    return present;
  }
  // The preferences kept for `uid`: the keys that end in it, sorted.
  QStringList flagsOf(const QString& uid) const {
    QStringList flags;
    for (const QString& key : stack->preferences().keys()) {
      if (key.endsWith(uid)) flags << key;
    }
    flags.sort();
    return flags;
  }
  // Waits until every job handed to the queue worker of `uid` so far (a removal included) has run.
  void settleQueueOf(const QString& uid) { await(stack->clients().clientFor(uid)->waitUntilStored()); }

  // The code a forced token refresh fails with ("" when it succeeds).
  QString refreshFailure() {
    try {
      (void)await(stack->auth().getIdToken(true));
    } catch (const FirebaseAuthException& e) {
      return e.code();
    }
    return QString();
  }

  AuthFront front;
  testing::TcpProxy auth{front.address()};
  testing::TcpProxy firestore{testing::firestoreEmulatorHost()};
  std::unique_ptr<testing::SyncStack> stack;
  ProviderSubscription handler;
  QString email;
};

bool heardSessionEnd(const testing::LogCapture& log, const QString& uid) {
  for (const QString& line : log.linesStartingWith(QStringLiteral("Session ended by the service ["))) {
    if (line.contains(QStringLiteral("uid=") + uid)) return true;
  }
  return false;
}

// Two users on one device, each leaving writes the service never accepted; the second user's account is
// deleted on the service while that user works. The next refresh ends the session, and the deleted user's
// queue files and flags are gone, named in one log line without a token; the first user's stay as they were.
TEST(GoneAccountTest, ADeletedAccountsQueueFilesAndFlagsGoAndAnotherUsersStay) {
  Device device;
  const QString kept = device.signUpHoldingQueuedWrites(QStringLiteral("kept"));
  device.stack->signOut();
  const QString gone = device.signUpHoldingQueuedWrites(QStringLiteral("gone"));
  ASSERT_NE(kept, gone);
  const QStringList keptFiles = device.queueFilesOf(kept);
  ASSERT_TRUE(keptFiles.contains(QString())) << "the first user's queue file";
  const QStringList keptFlags = device.flagsOf(kept);
  ASSERT_FALSE(keptFlags.empty());
  ASSERT_EQ(device.queueFilesOf(gone), QStringList({QString(), QStringLiteral("-wal"), QStringLiteral("-shm")}))
      << "the second user's queue is open";
  ASSERT_GE(device.flagsOf(gone).size(), 4u);
  const QString lastIdToken = *await(device.stack->auth().getIdToken());

  testing::LogCapture log;
  testing::authadmin::deleteAccount(testing::authEmulatorHost(), gone);
  EXPECT_NE(device.refreshFailure(), QString());
  ASSERT_TRUE(spinUntil([&] { return heardSessionEnd(log, gone); })) << log.lines().join('\n').toStdString();
  device.settleQueueOf(gone);

  EXPECT_FALSE(device.stack->auth().currentUser());
  EXPECT_EQ(device.queueFilesOf(gone), QStringList()) << "the deleted account's queue files";
  EXPECT_EQ(device.flagsOf(gone), QStringList()) << "the deleted account's flags";
  EXPECT_EQ(device.queueFilesOf(kept), keptFiles) << "the other user's queue files";
  EXPECT_EQ(device.flagsOf(kept), keptFlags) << "the other user's flags";
  const QStringList removal = log.linesStartingWith(QStringLiteral("Account uid=") + gone + QStringLiteral(" is gone"));
  ASSERT_EQ(removal.size(), 1) << log.lines().join('\n').toStdString();
  EXPECT_TRUE(removal.at(0).contains(FirestoreClients::queueFileName(gone))) << removal.at(0).toStdString();
  EXPECT_TRUE(removal.at(0).contains(deletionPendingKeyForUid(gone))) << removal.at(0).toStdString();
  EXPECT_FALSE(removal.at(0).contains(lastIdToken));
}

// Refusals that do not say the account is gone end the session (or not), and remove nothing of it.
TEST(GoneAccountTest, ARefusalThatDoesNotSayTheAccountIsGoneRemovesNothing) {
  struct Case {
    const char* name;
    std::function<void(Device&, const QString& uid)> act;
    bool sessionEnds;
  };
  const std::vector<Case> cases = {
      {"account disabled",
       [](Device&, const QString& uid) { testing::authadmin::disableAccount(testing::authEmulatorHost(), uid); }, true},
      {"refresh token revoked, the account lives",
       [](Device& d, const QString&) { d.front.mode = AuthFront::Mode::RefreshRevoked; }, true},
      // Only the lookup can tell a deleted account from a revoked token; without its answer nothing goes.
      {"account deleted, the lookup fails",
       [](Device& d, const QString& uid) {
         testing::authadmin::deleteAccount(testing::authEmulatorHost(), uid);
         d.front.mode = AuthFront::Mode::LookupFails;
       },
       true},
      {"service out of reach", [](Device& d, const QString&) { d.auth.cut(); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Device device;
    const QString uid = device.signUpHoldingQueuedWrites(QStringLiteral("refused"));
    const QStringList files = device.queueFilesOf(uid);
    const QStringList flags = device.flagsOf(uid);
    testing::LogCapture log;
    c.act(device, uid);
    const QString failure = device.refreshFailure();
    EXPECT_NE(failure, QString());
    if (c.sessionEnds) {
      ASSERT_TRUE(spinUntil([&] { return heardSessionEnd(log, uid); })) << log.lines().join('\n').toStdString();
      EXPECT_FALSE(device.stack->auth().currentUser());
    } else {
      EXPECT_EQ(failure, QStringLiteral("network-request-failed"));
      EXPECT_TRUE(device.stack->auth().currentUser());
    }
    device.settleQueueOf(uid);
    EXPECT_EQ(device.queueFilesOf(uid), files);
    EXPECT_EQ(device.flagsOf(uid), flags);
    EXPECT_EQ(log.linesStartingWith(QStringLiteral("Account uid=")), QStringList());
  }
}

}  // namespace
}  // namespace tarvo
