// The authentication client against the Firebase Authentication emulator (and, for the two refusals the
// emulator never gives, against a loopback server that answers like the service), keeping its session in
// memory or in the real Secret Service of the test's private session bus.

#include "platform/firebase/auth/rest_auth_client.h"
#include "platform/firebase/auth/auth_exception.h"
#include "platform/secrets/secret_store.h"
#include "support/async.h"
#include "support/backend_fixtures.h"
#include "support/fake_clock.h"
#include "support/log_capture.h"
#include "support/secret_service.h"

#include <gtest/gtest.h>

#include <QHttpServer>
#include <QHttpServerResponse>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTcpServer>
#include <QUuid>

#include <functional>
#include <memory>

namespace tarvo {
namespace {

using testing::await;
using testing::spinUntil;

constexpr auto kPassword = "correct horse 1";

struct ClientSetup {
  std::shared_ptr<InMemorySecretStore> store = std::make_shared<InMemorySecretStore>();
  std::shared_ptr<SecretStore> secrets;  // when set, used instead of `store`
  const Clock* clock = nullptr;
  std::chrono::milliseconds refreshMargin{std::chrono::minutes(5)};
  std::optional<QString> host;
};

std::unique_ptr<RestAuthClient> makeClient(const ClientSetup& setup = {}) {
  RestAuthClient::Options options;
  options.apiKey = QStringLiteral("fake-api-key");
  options.projectId = testing::kLocalProjectId;
  options.emulatorHost = setup.host ? *setup.host : testing::authEmulatorHost();
  options.secretStore = setup.secrets ? setup.secrets : setup.store;
  options.clock = setup.clock;
  options.refreshMargin = setup.refreshMargin;
  options.requestTimeout = std::chrono::seconds(10);
  return std::make_unique<RestAuthClient>(std::move(options));
}

// Runs an operation and returns the code of the FirebaseAuthException it fails with ("" when it succeeds).
QString failureCode(const std::function<QCoro::Task<>()>& operation) {
  try {
    await(operation());
  } catch (const FirebaseAuthException& e) {
    return e.code();
  }
  return {};
}

// Records every event of a stream.
struct Recorder {
  QList<std::optional<AuthUser>> events;
  AuthClient::UserListener listener() {
    return [this](const std::optional<AuthUser>& user) { events << user; };
  }
  std::optional<QString> lastUid() const {
    if (events.isEmpty() || !events.last()) return std::nullopt;
    return events.last()->uid;
  }
};

TEST(RestAuthClientTest, CreatesSignsInAndDescribesTheAccount) {
  auto client = makeClient();
  const QString email = testing::uniqueEmail();

  const UserCredential created = await(client->createUserWithEmailAndPassword(email, kPassword));
  ASSERT_TRUE(created.user);
  EXPECT_EQ(created.additionalUserInfo->isNewUser, std::optional<bool>(true));
  EXPECT_EQ(created.user->email, std::optional<QString>(email));
  EXPECT_FALSE(created.user->uid.isEmpty());
  ASSERT_TRUE(created.user->metadata.creationTime);
  EXPECT_LE(qAbs(created.user->metadata.creationTime->secsTo(QDateTime::currentDateTimeUtc())), 120);
  ASSERT_EQ(created.user->providerData.size(), 1);
  EXPECT_EQ(created.user->providerData.at(0).providerId, kPasswordProviderId);
  EXPECT_EQ(client->currentUser(), created.user);
  // Reading the token leaves it in place: the second read gives the same, non-empty token.
  const std::optional<QString> token = await(client->getIdToken(false));
  ASSERT_TRUE(token && !token->isEmpty());
  EXPECT_EQ(await(client->getIdToken(false)), token);

  await(client->signOut());
  EXPECT_FALSE(client->currentUser());

  const UserCredential signedIn = await(client->signInWithEmailAndPassword(email, kPassword));
  EXPECT_EQ(signedIn.user->uid, created.user->uid);
  EXPECT_EQ(signedIn.additionalUserInfo->isNewUser, std::optional<bool>(false));
}

TEST(RestAuthClientTest, CustomTokenSignInReportsNewAccountsAndCarriesClaims) {
  auto client = makeClient();
  const QString uid = QStringLiteral("custom-") + QUuid::createUuid().toString(QUuid::Id128).left(16);

  const UserCredential first = await(client->signInWithCustomToken(
      testing::unsignedCustomToken(uid, Json{{"demoReadOnly", true}, {"demoPersona", "academic"}})));
  EXPECT_EQ(first.user->uid, uid);
  EXPECT_EQ(first.additionalUserInfo->isNewUser, std::optional<bool>(true));
  const IdTokenResult result = await(client->getIdTokenResult(false));
  EXPECT_EQ(result.claims.value("demoReadOnly", false), true);
  EXPECT_EQ(result.claims.value("demoPersona", std::string()), "academic");
  EXPECT_EQ(result.signInProvider, std::optional<QString>(QStringLiteral("custom")));
  EXPECT_TRUE(result.expirationTime > result.issuedAtTime);

  await(client->signOut());
  const UserCredential again = await(client->signInWithCustomToken(testing::unsignedCustomToken(uid)));
  EXPECT_EQ(again.additionalUserInfo->isNewUser, std::optional<bool>(false));
}

TEST(RestAuthClientTest, ForcedRefreshBringsNewCustomClaims) {
  auto client = makeClient();
  const UserCredential c = await(client->createUserWithEmailAndPassword(testing::uniqueEmail(), kPassword));
  Recorder tokens;
  AuthSubscription sub = client->idTokenChanges(tokens.listener());
  ASSERT_TRUE(spinUntil([&] { return tokens.events.size() == 1; }));

  testing::authadmin::setCustomClaims(testing::authEmulatorHost(), c.user->uid, Json{{"demoReadOnly", true}});

  const IdTokenResult cached = await(client->getIdTokenResult(false));
  EXPECT_FALSE(cached.claims.contains("demoReadOnly"));
  EXPECT_EQ(tokens.events.size(), 1);

  const IdTokenResult refreshed = await(client->getIdTokenResult(true));
  EXPECT_EQ(refreshed.claims.value("demoReadOnly", false), true);
  ASSERT_EQ(tokens.events.size(), 2) << "a forced refresh is an ID-token event";
  EXPECT_EQ(tokens.lastUid(), c.user->uid);
}

TEST(RestAuthClientTest, StreamsGiveNewSubscribersTheCurrentValueThenChanges) {
  auto client = makeClient();
  Recorder state;
  Recorder tokens;
  AuthSubscription stateSub = client->authStateChanges(state.listener());
  AuthSubscription tokenSub = client->idTokenChanges(tokens.listener());
  ASSERT_TRUE(spinUntil([&] { return state.events.size() == 1 && tokens.events.size() == 1; }));
  EXPECT_FALSE(state.events.at(0));

  const UserCredential c = await(client->createUserWithEmailAndPassword(testing::uniqueEmail(), kPassword));
  EXPECT_EQ(state.events.size(), 2);
  EXPECT_EQ(state.lastUid(), c.user->uid);
  EXPECT_EQ(tokens.events.size(), 2);

  // A refresh is news for the ID-token stream only.
  await(client->getIdToken(true));
  EXPECT_EQ(state.events.size(), 2);
  EXPECT_EQ(tokens.events.size(), 3);

  // A late subscriber hears the signed-in user first, from the event loop.
  Recorder late;
  AuthSubscription lateSub = client->authStateChanges(late.listener());
  EXPECT_TRUE(late.events.isEmpty());
  ASSERT_TRUE(spinUntil([&] { return late.events.size() == 1; }));
  EXPECT_EQ(late.lastUid(), c.user->uid);

  // A cancelled subscription hears nothing more; the others hear the sign-out.
  lateSub.cancel();
  await(client->signOut());
  EXPECT_EQ(late.events.size(), 1);
  EXPECT_EQ(state.events.size(), 3);
  EXPECT_FALSE(state.events.last());
  EXPECT_EQ(tokens.events.size(), 4);
  EXPECT_FALSE(tokens.events.last());
}

TEST(RestAuthClientTest, SessionSurvivesARestartAndSignOutForgetsIt) {
  ClientSetup setup;
  QString uid;
  {
    auto first = makeClient(setup);
    uid = await(first->createUserWithEmailAndPassword(testing::uniqueEmail(), kPassword)).user->uid;
  }
  {
    auto second = makeClient(setup);
    Recorder state;
    AuthSubscription sub = second->authStateChanges(state.listener());
    await(second->authStateReady());
    ASSERT_TRUE(second->currentUser());
    EXPECT_EQ(second->currentUser()->uid, uid);
    ASSERT_TRUE(spinUntil([&] { return state.events.size() == 1; }));
    EXPECT_EQ(state.lastUid(), uid) << "the first event is the restored user";
    const IdTokenResult token = await(second->getIdTokenResult(false));
    EXPECT_EQ(toQ(token.claims.value("user_id", std::string())), uid);

    await(second->signOut());
    EXPECT_FALSE(setup.store->contains(second->sessionKey()));
  }
  auto third = makeClient(setup);
  await(third->authStateReady());
  EXPECT_FALSE(third->currentUser());
}

TEST(RestAuthClientTest, OfflineStartKeepsTheSavedUser) {
  ClientSetup setup;
  QString uid;
  {
    auto first = makeClient(setup);
    uid = await(first->createUserWithEmailAndPassword(testing::uniqueEmail(), kPassword)).user->uid;
  }
  QTcpServer closed;
  ASSERT_TRUE(closed.listen(QHostAddress::LocalHost, 0));
  setup.host = QStringLiteral("127.0.0.1:%1").arg(closed.serverPort());
  closed.close();
  auto offline = makeClient(setup);
  await(offline->authStateReady());
  ASSERT_TRUE(offline->currentUser());
  EXPECT_EQ(offline->currentUser()->uid, uid);
  // The saved token is still within its hour, so it is handed out while the service is unreachable.
  EXPECT_TRUE(await(offline->getIdToken(false)));
  EXPECT_TRUE(setup.store->contains(offline->sessionKey()));
}

// The saved user is announced as soon as the secret store gives it, before the service has answered
// anything: a start does not wait for the network, even when the service takes the request and never
// answers.
TEST(RestAuthClientTest, TheSavedUserIsAnnouncedBeforeTheServiceAnswers) {
  ClientSetup setup;
  QString uid;
  {
    auto first = makeClient(setup);
    uid = await(first->createUserWithEmailAndPassword(testing::uniqueEmail(), kPassword)).user->uid;
  }
  QTcpServer silent;  // takes connections, never reads or answers
  ASSERT_TRUE(silent.listen(QHostAddress::LocalHost, 0));
  setup.host = QStringLiteral("127.0.0.1:%1").arg(silent.serverPort());
  auto client = makeClient(setup);
  bool refreshEnded = false;
  QObject::connect(client.get(), &RestAuthClient::refreshFinished, [&] { refreshEnded = true; });
  Recorder state;
  AuthSubscription sub = client->authStateChanges(state.listener());
  await(client->authStateReady());
  ASSERT_TRUE(client->currentUser());
  EXPECT_EQ(client->currentUser()->uid, uid);
  ASSERT_TRUE(spinUntil([&] { return state.events.size() == 1; }));
  EXPECT_EQ(state.lastUid(), uid);
  // The check of the session is under way behind the announcement.
  ASSERT_TRUE(spinUntil([&] { return silent.hasPendingConnections(); }));
  EXPECT_FALSE(refreshEnded);
  EXPECT_EQ(state.events.size(), 1);
}

// A session the service no longer accepts (the account was deleted while the application was closed) is
// announced from the saved state, then ended by the check behind it as a later refresh would end it: the
// listeners hear the sign-out, the service's reason reaches the session-end listeners, and the secret store
// forgets the session.
TEST(RestAuthClientTest, RestoredSessionOfADeletedAccountEndsSignedOut) {
  ClientSetup setup;
  const QString uid = QStringLiteral("gone-") + QUuid::createUuid().toString(QUuid::Id128).left(16);
  {
    auto first = makeClient(setup);
    await(first->signInWithCustomToken(testing::unsignedCustomToken(uid)));
  }
  // The account disappears while the application is closed.
  QNetworkAccessManager network;
  QNetworkRequest request(QUrl(QStringLiteral("http://%1/identitytoolkit.googleapis.com/v1/projects/%2/accounts:delete")
                                   .arg(testing::authEmulatorHost(), testing::kLocalProjectId)));
  request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/json"));
  request.setRawHeader("Authorization", "Bearer owner");
  QNetworkReply* reply = network.post(request, QByteArray::fromStdString(Json{{"localId", toStd(uid)}}.dump()));
  ASSERT_TRUE(spinUntil([&] { return reply->isFinished(); }));
  ASSERT_EQ(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);

  auto second = makeClient(setup);
  Recorder state;
  AuthSubscription sub = second->authStateChanges(state.listener());
  QList<SessionEndedByService> ended;
  AuthSubscription endSub =
      second->sessionEndedByService([&](const SessionEndedByService& notice) { ended << notice; });
  await(second->authStateReady());
  ASSERT_TRUE(spinUntil([&] { return ended.size() == 1; }));
  ASSERT_EQ(state.events.size(), 2);
  EXPECT_EQ(state.events.at(0) ? state.events.at(0)->uid : QString(), uid) << "the saved user first";
  EXPECT_FALSE(state.events.at(1));
  EXPECT_FALSE(second->currentUser());
  EXPECT_EQ(ended.at(0).uid, uid);
  // The emulator refuses the deleted account's refresh token; the service itself says the user is gone.
  EXPECT_TRUE(QStringList({"user-not-found", "invalid-user-token"}).contains(ended.at(0).code))
      << ended.at(0).code.toStdString();
  EXPECT_FALSE(setup.store->contains(second->sessionKey()));
}

TEST(RestAuthClientTest, WithoutAKeyringTheSessionLastsForTheRunOnly) {
  ClientSetup setup;
  setup.store->setUnavailable(true);
  testing::LogCapture logs;
  auto first = makeClient(setup);
  const QString uid = await(first->createUserWithEmailAndPassword(testing::uniqueEmail(), kPassword)).user->uid;
  EXPECT_EQ(first->currentUser()->uid, uid);
  await(first->getIdToken(true));  // a new token is not tried in the keyring again
  // Said once and plainly, at the start; sign-out still tries to remove a saved session and says why not.
  await(first->signOut());
  EXPECT_EQ(logs.linesStartingWith(QStringLiteral("FirebaseAuth:")),
            (QStringList{"FirebaseAuth: no desktop keyring (Secret Service) is running; the sign-in lasts until the "
                         "application quits",
                         "FirebaseAuth: the saved sign-in could not be removed from the keyring: no keyring service "
                         "runs on the desktop bus"}));

  setup.store->setUnavailable(false);
  auto second = makeClient(setup);
  await(second->authStateReady());
  EXPECT_FALSE(second->currentUser());
}

// A refused write (a locked keyring) is not taken for a missing keyring: later writes try again, and a
// sign-out after the refused write removes the saved session, so the next start is signed out. Against the
// real Secret Service of the test bus; the keyring is locked and unlocked as a desktop user would.
TEST(RestAuthClientTest, ARefusedKeyringWriteIsTriedAgainAndSignOutStillRemovesTheSession) {
  struct Case {
    const char* name;
    bool unlockedAtSignOut;
  };
  for (const Case c : {Case{"unlocked again before sign-out", true}, Case{"still locked at sign-out", false}}) {
    SCOPED_TRACE(c.name);
    const QString service = QStringLiteral("Tarvo Planner Tests ") + QUuid::createUuid().toString(QUuid::Id128);
    ClientSetup setup;
    setup.secrets = makeKeychainSecretStore(service);
    testing::LogCapture logs;
    auto client = makeClient(setup);
    const QString uid = await(client->createUserWithEmailAndPassword(testing::uniqueEmail(), kPassword)).user->uid;

    testing::keyring::lock();
    await(client->getIdToken(true));  // new tokens: the write is refused
    EXPECT_EQ(logs.linesStartingWith(QStringLiteral("FirebaseAuth: the sign-in could not be saved")).size(), 1);
    testing::keyring::unlock();
    await(client->getIdToken(true));  // the next change is written
    {
      auto restarted = makeClient(setup);
      await(restarted->authStateReady());
      ASSERT_TRUE(restarted->currentUser());
      EXPECT_EQ(restarted->currentUser()->uid, uid) << "the session written after the refusal";
    }

    testing::keyring::lock();
    await(client->getIdToken(true));
    if (c.unlockedAtSignOut) testing::keyring::unlock();
    logs.clear();
    await(client->signOut());
    const QStringList removalFailures =
        logs.linesStartingWith(QStringLiteral("FirebaseAuth: the saved sign-in could not be removed from the keyring"));
    EXPECT_EQ(removalFailures.size(), c.unlockedAtSignOut ? 0 : 1);
    testing::keyring::unlock();
    auto next = makeClient(setup);
    await(next->authStateReady());
    if (c.unlockedAtSignOut) {
      EXPECT_FALSE(next->currentUser()) << "the next start is signed out";
    } else {
      EXPECT_TRUE(next->currentUser()) << "a removal the keyring refused leaves the session, as the log said";
      await(next->signOut());
    }
  }
}

TEST(RestAuthClientTest, TokensAreRefreshedBeforeTheyExpire) {
  testing::FakeClock clock(QDateTime::currentDateTimeUtc());
  ClientSetup setup;
  setup.clock = &clock;
  auto client = makeClient(setup);
  await(client->createUserWithEmailAndPassword(testing::uniqueEmail(), kPassword));
  Recorder tokens;
  AuthSubscription sub = client->idTokenChanges(tokens.listener());
  ASSERT_TRUE(spinUntil([&] { return tokens.events.size() == 1; }));

  // Well before the end of its hour the token is handed out as it is.
  clock.advance(30LL * 60 * 1000);
  await(client->getIdToken(false));
  EXPECT_EQ(tokens.events.size(), 1);

  // Within five minutes of its end it is refreshed first.
  clock.advance(26LL * 60 * 1000);
  await(client->getIdToken(false));
  EXPECT_EQ(tokens.events.size(), 2);

  // The refresh timer does the same without anyone asking: with a margin of almost the whole lifetime
  // the timer comes due at once.
  ClientSetup eager;
  eager.refreshMargin = std::chrono::seconds(3600) - std::chrono::milliseconds(50);
  auto timed = makeClient(eager);
  await(timed->createUserWithEmailAndPassword(testing::uniqueEmail(), kPassword));
  Recorder timedTokens;
  AuthSubscription timedSub = timed->idTokenChanges(timedTokens.listener());
  EXPECT_TRUE(spinUntil([&] { return timedTokens.events.size() >= 3; }, 10000));
}

TEST(RestAuthClientTest, LinksGoogleReauthenticatesAndChangesThePassword) {
  auto client = makeClient();
  const QString email = testing::uniqueEmail();
  const QString uid = await(client->createUserWithEmailAndPassword(email, kPassword)).user->uid;

  const QString googleSubject = QUuid::createUuid().toString(QUuid::Id128);
  const UserCredential linked = await(client->linkWithCredential(
      AuthCredential::google(testing::fakeGoogleIdToken(googleSubject, email), std::nullopt)));
  EXPECT_EQ(linked.user->uid, uid);
  EXPECT_TRUE(linked.user->hasProvider(kGoogleProviderId));
  EXPECT_TRUE(client->currentUser()->hasProvider(kGoogleProviderId));
  EXPECT_TRUE(client->currentUser()->hasProvider(kPasswordProviderId));

  const UserCredential again =
      await(client->reauthenticateWithCredential(AuthCredential::emailPassword(email, kPassword)));
  EXPECT_EQ(again.user->uid, uid);

  await(client->updatePassword(QStringLiteral("a new passphrase")));
  await(client->signOut());
  EXPECT_EQ(failureCode([&]() -> QCoro::Task<> { co_await client->signInWithEmailAndPassword(email, kPassword); }),
            QStringLiteral("wrong-password"));
  EXPECT_EQ(await(client->signInWithEmailAndPassword(email, QStringLiteral("a new passphrase"))).user->uid, uid);
}

// The service's refusals, each produced by the emulator.
TEST(RestAuthClientTest, RefusalsArriveWithTheirCodes) {
  auto client = makeClient();
  const QString taken = testing::uniqueEmail(QStringLiteral("taken"));
  await(client->createUserWithEmailAndPassword(taken, kPassword));
  const QString other = testing::uniqueEmail(QStringLiteral("other"));
  const QString otherUid = await(client->createUserWithEmailAndPassword(other, kPassword)).user->uid;
  const QString linkedSubject = QUuid::createUuid().toString(QUuid::Id128);
  await(client->linkWithCredential(
      AuthCredential::google(testing::fakeGoogleIdToken(linkedSubject, other), std::nullopt)));
  await(client->signOut());

  struct Case {
    const char* name;
    const char* code;
    std::function<QCoro::Task<>(RestAuthClient&)> run;
  };
  const QString fresh = testing::uniqueEmail(QStringLiteral("fresh"));
  const std::vector<Case> cases = {
      {"existing e-mail", "email-already-in-use",
       [=](RestAuthClient& c) -> QCoro::Task<> { co_await c.createUserWithEmailAndPassword(taken, kPassword); }},
      {"short password", "weak-password",
       [=](RestAuthClient& c) -> QCoro::Task<> {
         co_await c.createUserWithEmailAndPassword(fresh, QStringLiteral("123"));
       }},
      {"malformed e-mail", "invalid-email",
       [](RestAuthClient& c) -> QCoro::Task<> {
         co_await c.signInWithEmailAndPassword(QStringLiteral("not-an-email"), kPassword);
       }},
      {"wrong password", "wrong-password",
       [=](RestAuthClient& c) -> QCoro::Task<> {
         co_await c.signInWithEmailAndPassword(taken, QStringLiteral("nope nope"));
       }},
      {"unknown e-mail", "user-not-found",
       [=](RestAuthClient& c) -> QCoro::Task<> { co_await c.signInWithEmailAndPassword(fresh, kPassword); }},
      {"broken custom token", "invalid-custom-token",
       [](RestAuthClient& c) -> QCoro::Task<> { co_await c.signInWithCustomToken(QStringLiteral("not.a.token")); }},
      {"password change signed out", "no-current-user",
       [](RestAuthClient& c) -> QCoro::Task<> { co_await c.updatePassword(QStringLiteral("whatever1")); }},
      {"re-authentication as another account", "user-mismatch",
       [=](RestAuthClient& c) -> QCoro::Task<> {
         co_await c.signInWithEmailAndPassword(taken, kPassword);
         co_await c.reauthenticateWithCredential(AuthCredential::emailPassword(other, kPassword));
       }},
      {"malformed Google token", "invalid-credential",
       [=](RestAuthClient& c) -> QCoro::Task<> {
         co_await c.signInWithEmailAndPassword(taken, kPassword);
         co_await c.linkWithCredential(AuthCredential::google(QStringLiteral("{not json"), std::nullopt));
       }},
      {"Google account of another user", "credential-already-in-use",
       [=](RestAuthClient& c) -> QCoro::Task<> {
         co_await c.signInWithEmailAndPassword(taken, kPassword);
         co_await c.linkWithCredential(
             AuthCredential::google(testing::fakeGoogleIdToken(linkedSubject, other), std::nullopt));
       }},
      {"Google linked twice", "provider-already-linked",
       [=](RestAuthClient& c) -> QCoro::Task<> {
         co_await c.signInWithEmailAndPassword(other, kPassword);
         co_await c.linkWithCredential(
             AuthCredential::google(testing::fakeGoogleIdToken(linkedSubject, other), std::nullopt));
       }},
  };
  for (const Case& c : cases) {
    auto fresh_client = makeClient();
    RestAuthClient& ref = *fresh_client;
    EXPECT_EQ(failureCode([&]() { return c.run(ref); }), QString::fromLatin1(c.code)) << c.name;
  }
  Q_UNUSED(otherUid);
}

// The two refusals the emulator never gives, and a service that cannot be reached.
TEST(RestAuthClientTest, RateLimitRecentLoginAndNetworkFailuresHaveTheirCodes) {
  QHttpServer server;
  QString refusal;
  server.route(QStringLiteral("/identitytoolkit.googleapis.com/v1/<arg>"), [&](const QString&) {
    const Json body = {{"error", {{"code", 400}, {"message", toStd(refusal)}}}};
    return QHttpServerResponse(QByteArray("application/json"), QByteArray::fromStdString(body.dump()),
                               QHttpServerResponse::StatusCode::BadRequest);
  });
  const quint16 port = server.listen(QHostAddress::LocalHost, 0);
  ASSERT_NE(port, 0);

  ClientSetup setup;
  setup.host = QStringLiteral("127.0.0.1:%1").arg(port);
  auto client = makeClient(setup);
  const std::vector<std::pair<QString, QString>> cases = {
      {QStringLiteral("TOO_MANY_ATTEMPTS_TRY_LATER"), QStringLiteral("too-many-requests")},
      {QStringLiteral("CREDENTIAL_TOO_OLD_LOGIN_AGAIN"), QStringLiteral("requires-recent-login")},
      {QStringLiteral("WEAK_PASSWORD : Password should be at least 6 characters"), QStringLiteral("weak-password")},
      {QStringLiteral("SOMETHING_NEW"), QStringLiteral("something-new")},
  };
  for (const auto& [serverText, code] : cases) {
    refusal = serverText;
    EXPECT_EQ(failureCode([&]() -> QCoro::Task<> {
                co_await client->signInWithEmailAndPassword(QStringLiteral("a@b.co"), kPassword);
              }),
              code)
        << serverText.toStdString();
  }

  // A port where nobody listens.
  QTcpServer closed;
  ASSERT_TRUE(closed.listen(QHostAddress::LocalHost, 0));
  ClientSetup offline;
  offline.host = QStringLiteral("127.0.0.1:%1").arg(closed.serverPort());
  closed.close();
  auto unreachable = makeClient(offline);
  EXPECT_EQ(failureCode([&]() -> QCoro::Task<> {
              co_await unreachable->signInWithEmailAndPassword(QStringLiteral("a@b.co"), kPassword);
            }),
            QStringLiteral("network-request-failed"));
}

}  // namespace
}  // namespace tarvo
