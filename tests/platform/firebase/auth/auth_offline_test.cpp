// The parts of the authentication client that need no network: answers of the Authentication emulator
// recorded in replies/ (how the client reads them and maps refusals), and the session kept in the secret
// store.

#include "platform/firebase/auth/auth_errors.h"
#include "platform/firebase/auth/auth_replies.h"
#include "platform/firebase/auth/auth_session_store.h"
#include "platform/firebase/auth/auth_transport.h"
#include "platform/firebase/auth/id_token.h"
#include "platform/firebase/auth/rest_auth_client.h"
#include "platform/firebase/http_json.h"
#include "platform/preferences.h"
#include "platform/secrets/secret_store.h"
#include "support/async.h"
#include "support/log_capture.h"
#include "support/qt_printers.h"
#include "tarvo_test_paths.h"

#include <gtest/gtest.h>

#include <QFile>

#include <functional>
#include <stdexcept>

namespace tarvo {
namespace {

using testing::await;

Json recorded(const QString& name) {
  QFile file(QStringLiteral(TARVO_SOURCE_DIR "/tests/platform/firebase/auth/replies/") + name);
  EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
  const QByteArray bytes = file.readAll();
  return Json::parse(bytes.constBegin(), bytes.constEnd());
}

TEST(RecordedRepliesTest, SignInAndRefreshAnswersGiveTokensOfTheirAccount) {
  struct Case {
    const char* file;
    TokenReplyForm form;
    QString localId;  // "" when the answer does not name the account
    std::optional<bool> isNewUser;
  };
  const QString ada = "MnzXefceU1Bfe61wIQeAjKy5OCaE";
  const std::vector<Case> cases = {
      {"sign_up.json", TokenReplyForm::identityToolkit, ada, std::nullopt},
      {"sign_in_with_password.json", TokenReplyForm::identityToolkit, ada, std::nullopt},
      {"refresh_token.json", TokenReplyForm::secureToken, ada, std::nullopt},
      {"sign_in_with_custom_token.json", TokenReplyForm::identityToolkit, "", true},
      {"sign_in_with_idp.json", TokenReplyForm::identityToolkit, "09KcIBKI28azxff28BkaIzQTi3M4", true},
      {"sign_in_with_idp_existing_email.json", TokenReplyForm::identityToolkit, ada, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const Json answer = recorded(c.file);
    const AuthTokens tokens = tokensFromReply(answer, c.form);
    EXPECT_EQ(tokens.localId, c.localId);
    EXPECT_EQ(tokens.expiresInSeconds, 3600);
    EXPECT_FALSE(tokens.refreshToken.isEmpty());
    EXPECT_EQ(isNewUserIn(answer), c.isNewUser);
    // The ID token belongs to the account (custom tokens: the uid the token was minted for).
    const IdTokenResult id = decodeIdToken(tokens.idToken);
    EXPECT_EQ(toQ(id.claims.value("user_id", std::string())), c.localId.isEmpty() ? "persona-1" : c.localId);
    EXPECT_EQ(id.expirationTime.toSecsSinceEpoch() - id.issuedAtTime.toSecsSinceEpoch(), 3600);
  }
  // The two forms name their members differently: read in the wrong form, an answer has no tokens.
  EXPECT_THROW(tokensFromReply(recorded("refresh_token.json"), TokenReplyForm::identityToolkit), FirebaseAuthException);
  EXPECT_THROW(tokensFromReply(recorded("sign_up.json"), TokenReplyForm::secureToken), FirebaseAuthException);
  EXPECT_EQ(decodeIdToken(
                tokensFromReply(recorded("sign_in_with_custom_token.json"), TokenReplyForm::identityToolkit).idToken)
                .claims.value("demoReadOnly", false),
            true)
      << "custom claims arrive in the ID token";
}

TEST(RecordedRepliesTest, TheLookupGivesTheAccountAndItKeepsThroughTheSavedForm) {
  const AuthUser user = userFromLookupReply(recorded("lookup.json"));
  EXPECT_EQ(user.uid, "MnzXefceU1Bfe61wIQeAjKy5OCaE");
  EXPECT_EQ(user.email, "ada@example.com");
  EXPECT_EQ(user.displayName, "Ada");
  EXPECT_FALSE(user.emailVerified);
  ASSERT_EQ(user.providerData.size(), 1);
  EXPECT_EQ(user.providerData[0].providerId, "password");
  EXPECT_EQ(user.providerData[0].uid, "ada@example.com");
  EXPECT_EQ(user.metadata.creationTime, QDateTime::fromMSecsSinceEpoch(1797425302540, Qt::UTC));
  EXPECT_EQ(user.metadata.lastSignInTime, QDateTime::fromMSecsSinceEpoch(1797425309737, Qt::UTC));
  EXPECT_EQ(userFromAccount(accountFromUser(user)), user);

  EXPECT_THROW(userFromLookupReply(Json{{"users", Json::array()}}), FirebaseAuthException);
  try {
    userFromLookupReply(Json::object());
  } catch (const FirebaseAuthException& e) {
    EXPECT_EQ(e.code(), "user-not-found");
  }
}

TEST(RecordedRepliesTest, RefusalsBecomeTheCodesScreensDecideBy) {
  struct Case {
    const char* file;
    QString code;
    QString message;
  };
  const std::vector<Case> cases = {
      {"error_email_exists.json", "email-already-in-use", "The email address is already in use by another account."},
      {"error_wrong_password.json", "wrong-password", "The password is invalid or the user does not have a password."},
      {"error_email_not_found.json", "user-not-found",
       "There is no user record corresponding to this identifier. The user may have been deleted."},
      {"error_weak_password.json", "weak-password", "Password should be at least 6 characters"},
      {"error_invalid_email.json", "invalid-email", "The email address is badly formatted."},
      {"error_invalid_id_token.json", "invalid-user-token",
       "This user's credential isn't valid for this project. The user must sign in again."},
      {"error_invalid_refresh_token.json", "invalid-user-token",
       "This user's credential isn't valid for this project. The user must sign in again."},
      {"error_invalid_custom_token.json", "invalid-custom-token", "The custom token format is incorrect."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    HttpReply reply;
    reply.status = 400;
    reply.json = recorded(c.file);
    const FirebaseAuthException error = authErrorFromReply(reply);
    EXPECT_EQ(error.code(), c.code);
    EXPECT_EQ(error.message(), c.message);
  }
  HttpReply offline;
  offline.networkFailed = true;
  EXPECT_EQ(authErrorFromReply(offline).code(), "network-request-failed");
  HttpReply gateway;
  gateway.status = 502;
  gateway.body = "<html>Bad Gateway</html>";
  EXPECT_EQ(authErrorFromReply(gateway).code(), "internal-error");
  EXPECT_EQ(authErrorFromReply(gateway).message(), "The service answered with HTTP status 502.");
}

// The session kept in the secret store across runs, over a store that can lack a keyring or refuse calls.
class AuthSessionStoreTest : public ::testing::Test {
 protected:
  SavedSession session(const QString& refreshToken) {
    SavedSession s;
    s.user.uid = "u1";
    s.user.email = "ada@example.com";
    s.idToken = "id-" + refreshToken;
    s.refreshToken = refreshToken;
    s.expiresAt = QDateTime::fromMSecsSinceEpoch(1797428909000, Qt::UTC);
    return s;
  }
  std::optional<SavedSession> reload() { return await(AuthSessionStore(secrets, "key").load()); }

  std::shared_ptr<InMemorySecretStore> secrets = std::make_shared<InMemorySecretStore>();
  AuthSessionStore store{secrets, "key"};
  testing::LogCapture log;
};

TEST_F(AuthSessionStoreTest, ARefusedSaveIsTriedAgainAndRemovalIsAlwaysTried) {
  await(store.save(session("r1")));
  EXPECT_EQ(reload(), session("r1"));

  // The keyring refuses one save (locked, prompt dismissed): logged, the saved sign-in stays as it was.
  secrets->failNextCalls(1);
  await(store.save(session("r2")));
  EXPECT_EQ(log.lines(), QStringList{"FirebaseAuth: the sign-in could not be saved in the keyring; the next change "
                                     "tries again: the keyring is locked"});
  EXPECT_EQ(reload(), session("r1"));
  // The next change is saved.
  await(store.save(session("r3")));
  EXPECT_EQ(reload(), session("r3"));

  // Signing out after a refused save still removes the saved sign-in.
  secrets->failNextCalls(1);
  await(store.save(session("r4")));
  await(store.save(std::nullopt));
  EXPECT_FALSE(secrets->contains("key"));
  EXPECT_EQ(reload(), std::nullopt);

  // A removal the keyring refuses is said in the log.
  await(store.save(session("r5")));
  log.clear();
  secrets->failNextCalls(1);
  await(store.save(std::nullopt));
  EXPECT_EQ(
      log.lines(),
      QStringList{"FirebaseAuth: the saved sign-in could not be removed from the keyring: the keyring is locked"});
  EXPECT_FALSE(store.keyringAbsent());
}

TEST_F(AuthSessionStoreTest, WithoutAKeyringServiceItIsSaidOnceAndRemovalIsStillTried) {
  secrets->setUnavailable(true);
  EXPECT_EQ(await(store.load()), std::nullopt);
  await(store.save(session("r1")));
  await(store.save(session("r2")));
  EXPECT_TRUE(store.keyringAbsent());
  EXPECT_EQ(log.lines(), QStringList{"FirebaseAuth: no desktop keyring (Secret Service) is running; the sign-in "
                                     "lasts until the application quits"});
  await(store.save(std::nullopt));
  EXPECT_EQ(log.lines().last(),
            "FirebaseAuth: the saved sign-in could not be removed from the keyring: no keyring "
            "service runs on the desktop bus");
}

TEST_F(AuthSessionStoreTest, AnEntryThatDoesNotReadBackIsNoSession) {
  for (const QByteArray& bytes : {QByteArray("not json"), QByteArray(R"({"user": {"localId": "u1"}})"),
                                  QByteArray(R"({"user": {}, "refreshToken": "r"})")}) {
    await(secrets->write("key", bytes));
    EXPECT_EQ(reload(), std::nullopt) << bytes.toStdString();
  }
  secrets->failNextCalls(1);
  EXPECT_EQ(reload(), std::nullopt);
  EXPECT_EQ(log.lines(),
            QStringList{"FirebaseAuth: the saved sign-in could not be read from the keyring: the keyring is locked"});
}

// Exchanges without a network: a sign-in gives the tokens of "u1"; each refresh runs the next step of a
// script, which gives tokens or throws.
class ScriptedTransport final : public AuthTransport {
 public:
  std::vector<std::function<AuthTokens()>> refreshes;
  int refreshCalls = 0;

  QCoro::Task<Json> identityCall(QString, Json, std::chrono::milliseconds) override {
    co_return Json{{"idToken", "id-0"}, {"refreshToken", "r-0"}, {"expiresIn", "3600"}, {"localId", "u1"}};
  }
  QCoro::Task<AuthTokens> refreshTokens(QString, std::chrono::milliseconds) override {
    const int step = refreshCalls++;
    co_return refreshes.at(std::size_t(step))();
  }
  QCoro::Task<AuthUser> lookupUser(QString idToken, std::chrono::milliseconds) override {
    lookedUp << idToken;
    if (lookupFailure) lookupFailure();
    AuthUser user;
    user.uid = "u1";
    co_return user;
  }
  // When set, every lookup runs it first (it throws the refusal).
  std::function<void()> lookupFailure;
  QStringList lookedUp;  // the ID tokens looked up
};

AuthTokens tokensNumbered(int n) {
  AuthTokens t;
  t.idToken = QStringLiteral("id-%1").arg(n);
  t.refreshToken = QStringLiteral("r-%1").arg(n);
  t.expiresInSeconds = 3600;
  t.localId = "u1";
  return t;
}

// Whether a task ends (value or error) before a generous deadline, without waiting forever when it never does.
struct Outcome {
  bool ended = false;
  std::optional<QString> token;
  std::exception_ptr error;
};

Outcome runWithDeadline(QCoro::Task<std::optional<QString>> task) {
  auto outcome = std::make_shared<Outcome>();
  [](QCoro::Task<std::optional<QString>> t, std::shared_ptr<Outcome> o) -> QCoro::Task<> {
    try {
      o->token = co_await std::move(t);
    } catch (...) {
      o->error = std::current_exception();
    }
    o->ended = true;
  }(std::move(task), outcome);
  testing::spinUntil([&] { return outcome->ended; }, 20000);
  return *outcome;
}

// A refresh that fails with something other than an authentication error (a bug below, a reply that cannot
// be read) still ends: the next refresh runs and brings new tokens.
TEST(RestAuthRefreshTest, ARefreshThatThrowsAnythingLeavesTheNextOneFree) {
  struct Case {
    const char* name;
    std::function<AuthTokens()> failure;
  };
  const std::vector<Case> cases = {
      {"a standard exception", []() -> AuthTokens { throw std::runtime_error("transport broke"); }},
      {"a JSON error", []() -> AuthTokens { return tokensNumbered(Json("text").get<int>()); }},
      {"something that is no exception class", []() -> AuthTokens { throw 7; }},
      {"the network", []() -> AuthTokens { throw authError(QStringLiteral("network-request-failed")); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto transport = std::make_shared<ScriptedTransport>();
    transport->refreshes = {c.failure, [] { return tokensNumbered(2); }};
    RestAuthClient::Options options;
    options.apiKey = "k";
    options.projectId = "p";
    options.transport = transport;
    RestAuthClient client(std::move(options));
    await(client.signInWithEmailAndPassword("ada@example.com", "correct horse 1"));

    const Outcome failed = runWithDeadline(client.getIdToken(true));
    ASSERT_TRUE(failed.ended) << "the failing refresh never ended";
    EXPECT_TRUE(failed.error);
    const Outcome next = runWithDeadline(client.getIdToken(true));
    ASSERT_TRUE(next.ended) << "the next refresh waited for the failed one forever";
    EXPECT_FALSE(next.error);
    EXPECT_EQ(next.token, QStringLiteral("id-2"));
    EXPECT_EQ(transport->refreshCalls, 2);
    ASSERT_TRUE(client.currentUser());
    EXPECT_EQ(client.currentUser()->uid, "u1");
  }
}

// A refused refresh token reads the same for a deleted account and a revoked token; the session's end names
// the account gone ("user-not-found") only when the lookup of the last ID token says so. Codes that say
// enough by themselves are passed on without a lookup.
TEST(RestAuthRefreshTest, ARefusedSessionIsNamedGoneOnlyWhenTheLookupSaysSo) {
  struct Case {
    const char* name;
    QString refusal;
    std::optional<QString> lookup;  // the lookup's refusal; none: it finds the account
    QString announced;
    bool asked;
  };
  const std::vector<Case> cases = {
      {"refresh token refused, the account is gone", "invalid-user-token", "user-not-found", "user-not-found", true},
      {"refresh token refused, the account lives", "invalid-user-token", std::nullopt, "invalid-user-token", true},
      {"token revoked, the ID token too", "user-token-expired", "user-token-expired", "user-token-expired", true},
      {"refresh token refused, the lookup unanswered", "invalid-user-token", "network-request-failed",
       "invalid-user-token", true},
      {"account disabled", "user-disabled", std::nullopt, "user-disabled", false},
      {"the refresh says the account is gone", "user-not-found", std::nullopt, "user-not-found", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto transport = std::make_shared<ScriptedTransport>();
    const QString refusal = c.refusal;
    transport->refreshes = {[refusal]() -> AuthTokens { throw authError(refusal); }};
    RestAuthClient::Options options;
    options.apiKey = "k";
    options.projectId = "p";
    options.transport = transport;
    RestAuthClient client(std::move(options));
    await(client.signInWithEmailAndPassword("ada@example.com", "correct horse 1"));
    transport->lookedUp.clear();
    if (c.lookup) {
      const QString code = *c.lookup;
      transport->lookupFailure = [code] { throw authError(code); };
    }
    std::vector<SessionEndedByService> ended;
    AuthSubscription heard = client.sessionEndedByService([&](const SessionEndedByService& n) { ended.push_back(n); });

    const Outcome refused = runWithDeadline(client.getIdToken(true));
    ASSERT_TRUE(refused.ended);
    EXPECT_TRUE(refused.error);
    ASSERT_TRUE(testing::spinUntil([&] { return !ended.empty(); }));
    EXPECT_EQ(ended, (std::vector<SessionEndedByService>{{"u1", c.announced}}));
    EXPECT_EQ(transport->lookedUp, c.asked ? QStringList{"id-0"} : QStringList());
    EXPECT_FALSE(client.currentUser());
  }
}

// A user who signed out stays signed out: sign-out marks the user in the preferences before it touches the
// keyring, so neither a keyring that refuses the removal nor a background run's refresh writing the session
// back signs that user in at the next start; signing in again lifts the mark.
TEST(RestAuthSignOutTest, ASignedOutUserIsNotSignedInAgainByTheNextStart) {
  struct Case {
    const char* name;
    bool removalRefused;     // the keyring refuses the removal at sign-out
    bool backgroundRefresh;  // a background run restored the session before the sign-out and refreshes after it
    bool signsInAgain;       // the user signs in again before the next start
    bool nextStartSignedIn;
  };
  const std::vector<Case> cases = {
      {"plain sign-out", false, false, false, false},
      {"the keyring refuses the removal", true, false, false, false},
      {"a background run refreshes after the sign-out", false, true, false, false},
      {"both", true, true, false, false},
      {"signed in again afterwards", true, false, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto secrets = std::make_shared<InMemorySecretStore>();
    auto preferences = std::make_shared<InMemoryPreferencesStore>();
    const auto makeClient = [&](bool background) {
      auto transport = std::make_shared<ScriptedTransport>();
      transport->refreshes = {[] { return tokensNumbered(2); }, [] { return tokensNumbered(3); }};
      RestAuthClient::Options options;
      options.apiKey = "k";
      options.projectId = "p";
      options.transport = transport;
      options.secretStore = secrets;
      options.preferences = preferences;
      options.keepsSessionUnwritten = background;
      options.refreshMargin = std::chrono::milliseconds(0);
      return std::make_unique<RestAuthClient>(std::move(options));
    };
    auto app = makeClient(false);
    await(app->signInWithEmailAndPassword("ada@example.com", "correct horse 1"));
    ASSERT_TRUE(secrets->contains(app->sessionKey()));

    std::unique_ptr<RestAuthClient> background;
    if (c.backgroundRefresh) {
      background = makeClient(true);
      await(background->authStateReady());
      ASSERT_TRUE(background->currentUser()) << "the background run starts signed in";
    }
    if (c.removalRefused) secrets->failNextCalls(1);
    await(app->signOut());
    EXPECT_FALSE(app->currentUser());
    if (background) {
      const Outcome refreshed = runWithDeadline(background->getIdToken(true));
      ASSERT_TRUE(refreshed.ended);
      EXPECT_TRUE(refreshed.token) << "the background run refreshed its tokens";
    }
    if (c.signsInAgain) await(app->signInWithEmailAndPassword("ada@example.com", "correct horse 1"));

    auto next = makeClient(false);
    await(next->authStateReady());
    EXPECT_EQ(next->currentUser().has_value(), c.nextStartSignedIn);
    if (!c.nextStartSignedIn) {
      EXPECT_FALSE(secrets->contains(next->sessionKey())) << "the next start removes what the keyring kept";
    }
  }
}

}  // namespace
}  // namespace tarvo
