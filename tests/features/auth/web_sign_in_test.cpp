// The browser sign-in: the state and the token's user id; the loopback listener's answers and refusals
// over raw sockets (none of the refusals decides the run, the port refused after every outcome, nothing
// but 127.0.0.1 listening, no state, token or query in the log); and end to end, AuthService through the
// stand-in's sign-in page and the Authentication emulator with a test HTTP client as the browser.

#include "features/auth/services/web_sign_in.h"

#include "core/theme/theme_mode_provider.h"
#include "data/repositories/planner_repository_provider.h"
#include "features/auth/application/auth_providers.h"
#include "features/auth/services/auth_service.h"
#include "platform/backend_config.h"
#include "platform/backend_config_provider.h"
#include "platform/firebase/auth/auth_exception.h"
#include "support/async.h"
#include "support/backend_fixtures.h"
#include "support/fake_url_opener.h"
#include "support/log_capture.h"
#include "support/qt_printers.h"
#include "support/sync_stack.h"

#include <gtest/gtest.h>

#include <QNetworkAccessManager>
#include <QNetworkInterface>
#include <QNetworkReply>
#include <QTcpSocket>
#include <QUrlQuery>

#include <variant>

namespace tarvo {
namespace {

using testing::await;
using testing::spinUntil;

QString tokenWithPayload(const QByteArray& payload, int segments = 3) {
  QStringList parts{
      QStringLiteral("eyJhbGciOiJub25lIn0"),
      QString::fromLatin1(payload.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals))};
  while (parts.size() < segments) parts << QString();
  while (parts.size() > segments) parts.removeLast();
  return parts.join(QLatin1Char('.'));
}

TEST(WebSignInTest, TheStateIsThirtyTwoCharactersOfItsAlphabetAndNewEachTime) {
  const QString alphabet = QStringLiteral("0123456789ABCDEFGHIJKLMNOPQRSTUVXYZabcdefghijklmnopqrstuvwxyz-._");
  QSet<QString> seen;
  for (int i = 0; i < 200; ++i) {
    const QString nonce = generateNonce();
    ASSERT_EQ(nonce.size(), 32);
    for (QChar c : nonce) ASSERT_TRUE(alphabet.contains(c)) << nonce.toStdString();
    seen.insert(nonce);
  }
  EXPECT_EQ(seen.size(), 200);
}

TEST(WebSignInTest, TheUserIdIsReadFromTheTokensPayload) {
  struct Case {
    const char* name;
    QString token;
    std::optional<QString> uid;
    bool logged;
  };
  const std::vector<Case> cases{
      {"three segments", tokenWithPayload(R"({"uid":"u-1","claims":{}})"), QStringLiteral("u-1"), false},
      {"padding missing (length 4n+2)", tokenWithPayload(R"({"uid":"ab"})"), QStringLiteral("ab"), false},
      {"two segments", tokenWithPayload(R"({"uid":"u-1"})", 2), std::nullopt, false},
      {"four segments", tokenWithPayload(R"({"uid":"u-1"})", 4), std::nullopt, false},
      {"no uid", tokenWithPayload(R"({"sub":"u-1"})"), std::nullopt, false},
      {"uid not text", tokenWithPayload(R"({"uid":7})"), std::nullopt, true},
      {"not an object", tokenWithPayload(R"(["u-1"])"), std::nullopt, true},
      {"not JSON", tokenWithPayload("uid=u-1"), std::nullopt, true},
      {"not base64url", QStringLiteral("a.%%%.c"), std::nullopt, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::LogCapture log;
    EXPECT_EQ(getUidFromCustomToken(c.token), c.uid);
    EXPECT_EQ(log.linesStartingWith(QStringLiteral("Error decoding custom token payload: ")).size(), c.logged ? 1 : 0);
  }
}

// One run of the flow with a fake browser that only records the address.
struct SignInRun {
  explicit SignInRun(std::chrono::milliseconds timeout = std::chrono::seconds(60), QString origin = {}) {
    WebSignInOptions options;
    options.pageOrigin = origin.isEmpty() ? QStringLiteral("https://sign-in.example.org") : origin;
    options.providerId = kGoogleProviderId;
    options.urlOpener = opener;
    options.timeout = timeout;
    task.emplace(drive(runWebSignIn(std::move(options)), state));
  }

  struct State {
    bool done = false;
    std::optional<WebSignInResult> result;
    QString code;
    QString message;
  };
  static QCoro::Task<> drive(QCoro::Task<WebSignInResult> run, std::shared_ptr<State> state) {
    try {
      state->result = co_await run;
    } catch (const FirebaseAuthException& e) {
      state->code = e.code();
      state->message = e.message();
    }
    state->done = true;
  }

  QUrl page() {
    EXPECT_TRUE(spinUntil([&] { return !opener->launched().isEmpty() || state->done; }));
    return opener->launched().value(0);
  }
  quint16 port() { return quint16(QUrlQuery(page()).queryItemValue(QStringLiteral("port")).toUInt()); }
  QString pageState() { return QUrlQuery(page()).queryItemValue(QStringLiteral("state")); }
  bool finish() {
    return spinUntil([&] { return state->done; }, 20000);
  }

  std::shared_ptr<testing::FakeUrlOpener> opener = std::make_shared<testing::FakeUrlOpener>();
  std::shared_ptr<State> state = std::make_shared<State>();
  std::optional<QCoro::Task<>> task;
};

// The raw answer of the listener to `request` ("<refused>" when nothing listens there).
QByteArray exchange(quint16 port, const QByteArray& request, const QHostAddress& host = QHostAddress::LocalHost) {
  QTcpSocket socket;
  socket.connectToHost(host, port);
  spinUntil([&] {
    return socket.state() == QAbstractSocket::ConnectedState || socket.state() == QAbstractSocket::UnconnectedState;
  });
  if (socket.state() != QAbstractSocket::ConnectedState) return "<refused>";
  socket.write(request);
  QByteArray answer;
  spinUntil(
      [&] {
        answer += socket.readAll();
        return socket.state() == QAbstractSocket::UnconnectedState;
      },
      15000);
  return answer + socket.readAll();
}

QByteArray get(const QString& pathAndQuery) {
  return "GET " + pathAndQuery.toUtf8() + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
}

QByteArray callback(SignInRun& run, const QString& extra) {
  return get(QStringLiteral("/?state=%1&%2").arg(run.pageState(), extra));
}

TEST(WebSignInTest, ThePageAddressCarriesPortStateAndProviderAndTheLogHidesTheState) {
  testing::LogCapture log;
  SignInRun run;
  const QUrl page = run.page();
  EXPECT_EQ(page.toString(QUrl::RemoveQuery), QStringLiteral("https://sign-in.example.org/auth_callback.html"));
  EXPECT_EQ(page.query(), QStringLiteral("port=%1&state=%2&provider=google.com").arg(run.port()).arg(run.pageState()));
  EXPECT_EQ(log.lines(), QStringList{QStringLiteral("Opening browser for google.com Web OAuth: "
                                                    "https://sign-in.example.org/auth_callback.html?port=%1"
                                                    "&state=<redacted>&provider=google.com")
                                         .arg(run.port())});
  EXPECT_TRUE(exchange(run.port(), callback(run, QStringLiteral("customToken=t.o.k"))).startsWith("HTTP/1.1 200"));
  ASSERT_TRUE(run.finish());
}

// Each callback decides the run as the first outcome; later requests change nothing; the port is refused
// afterwards; nothing in the log holds the state, the token or the query.
TEST(WebSignInTest, TheFirstCallbackDecidesTheRunAndThePortIsClosedAfterIt) {
  struct Case {
    const char* name;
    // Requests sent in order; %S stands for the right state.
    QStringList requests;
    int firstStatus;
    QString code;  // empty: signed in
    bool isNewUser;
    QByteArray bodyHolds;
  };
  const std::vector<Case> cases{
      {"token and new user", {"/done?state=%S&customToken=a.b.c&isNewUser=true"}, 200, {}, true, "로그인 완료"},
      {"token without isNewUser", {"/?state=%S&customToken=a.b.c"}, 200, {}, false, "window.close"},
      {"a page error checked before the state",
       {"/?state=wrong&error=%3Cb%3Eno%3C%2Fb%3E%0Aaccess", "/?state=%S&customToken=a.b.c"},
       400,
       QStringLiteral("web-oauth-failed"),
       false,
       "<p>&lt;b&gt;no&lt;/b&gt; access</p>"},
      {"a wrong state, then the right one",
       {"/?state=wrong&customToken=a.b.c", "/?state=%S&customToken=a.b.c"},
       400,
       QStringLiteral("invalid-state"),
       false,
       "Invalid state"},
      {"no state", {"/?customToken=a.b.c"}, 400, QStringLiteral("invalid-state"), false, "Invalid state"},
      {"an empty token",
       {"/?state=%S&customToken="},
       400,
       QStringLiteral("invalid-credential"),
       false,
       "Missing customToken"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::LogCapture log;
    SignInRun run;
    const quint16 port = run.port();
    const QString state = run.pageState();
    QList<QByteArray> answers;
    for (QString request : c.requests) answers << exchange(port, get(request.replace(QStringLiteral("%S"), state)));
    ASSERT_TRUE(run.finish());
    EXPECT_TRUE(answers.first().startsWith(QStringLiteral("HTTP/1.1 %1").arg(c.firstStatus).toLatin1()))
        << answers.first().left(200).toStdString();
    EXPECT_TRUE(answers.first().contains(c.bodyHolds)) << answers.first().toStdString();
    EXPECT_TRUE(answers.first().contains("Access-Control-Allow-Origin: *"));
    EXPECT_EQ(run.state->code, c.code) << run.state->message.toStdString();
    if (c.code.isEmpty()) {
      ASSERT_TRUE(run.state->result);
      EXPECT_EQ(run.state->result->customToken, QStringLiteral("a.b.c"));
      EXPECT_EQ(run.state->result->isNewUser, c.isNewUser);
    }
    if (c.code == QStringLiteral("web-oauth-failed")) {
      EXPECT_EQ(run.state->message, QStringLiteral("<b>no</b> access")) << "control characters become spaces";
    }
    EXPECT_EQ(exchange(port, get(QStringLiteral("/?state=") + state)), "<refused>");
    for (const QString& line : log.lines()) {
      EXPECT_FALSE(line.contains(state) || line.contains(QStringLiteral("a.b.c")) ||
                   line.contains(QStringLiteral("customToken")))
          << line.toStdString();
    }
  }
}

TEST(WebSignInTest, APreflightAndEveryRefusedRequestLeaveTheRunWaiting) {
  SignInRun run;
  const quint16 port = run.port();
  struct Case {
    const char* name;
    QByteArray request;
    QByteArray status;
  };
  const std::vector<Case> cases{
      {"preflight", "OPTIONS /?state=x HTTP/1.1\r\nHost: 127.0.0.1\r\nOrigin: https://a.example\r\n\r\n",
       "HTTP/1.1 200"},
      {"a head over 16 KiB", "GET /?state=" + QByteArray(17 * 1024, 'a') + " HTTP/1.1\r\n\r\n", "HTTP/1.1 431"},
      {"a body over 64 KiB",
       "POST /?state=x&customToken=a.b.c HTTP/1.1\r\nContent-Length: 70000\r\n\r\n" + QByteArray(70000, 'b'),
       "HTTP/1.1 413"},
      {"not HTTP", "\x01\x02 hello\r\n\r\n", "HTTP/1.1 400"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QByteArray answer = exchange(port, c.request);
    EXPECT_TRUE(answer.startsWith(c.status)) << answer.left(120).toStdString();
    EXPECT_FALSE(run.state->done);
  }
  const QByteArray preflight = exchange(port, cases.front().request);
  for (const char* header : {"Access-Control-Allow-Origin: *", "Access-Control-Allow-Methods: GET, OPTIONS",
                             "Access-Control-Allow-Headers: *"}) {
    EXPECT_TRUE(preflight.contains(header)) << header;
  }
  // Only the loopback address listens.
  for (const QHostAddress& address : QNetworkInterface::allAddresses()) {
    if (address.isLoopback() || address.protocol() != QAbstractSocket::IPv4Protocol) continue;
    SCOPED_TRACE(address.toString().toStdString());
    EXPECT_EQ(exchange(port, get(QStringLiteral("/?state=x")), address), "<refused>");
  }
  EXPECT_FALSE(run.state->done);
  EXPECT_TRUE(exchange(port, callback(run, QStringLiteral("customToken=a.b.c"))).startsWith("HTTP/1.1 200"));
  ASSERT_TRUE(run.finish());
  EXPECT_TRUE(run.state->result);
}

TEST(WebSignInTest, NoCallbackInTimeCancelsAndReleasesThePort) {
  SignInRun run(std::chrono::milliseconds(300));
  const quint16 port = run.port();
  ASSERT_TRUE(run.finish());
  EXPECT_EQ(run.state->code, QStringLiteral("user-cancelled"));
  EXPECT_EQ(run.state->message, QStringLiteral("로그인 시간 초과 (3분). 다시 시도해 주세요."));
  EXPECT_EQ(exchange(port, get(QStringLiteral("/"))), "<refused>");
}

TEST(WebSignInTest, ABrowserThatCannotOpenThePageFailsWithTheAddressRedacted) {
  struct Case {
    const char* name;
    QString origin;
    bool canOpen;
    bool failLaunch;
  };
  const std::vector<Case> cases{
      {"the system cannot open it", QStringLiteral("https://sign-in.example.org"), false, false},
      {"the opener fails", QStringLiteral("https://sign-in.example.org"), true, true},
      {"plain http to another machine", QStringLiteral("http://sign-in.example.org"), true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto opener = std::make_shared<testing::FakeUrlOpener>();
    opener->canOpen = c.canOpen;
    opener->failLaunch = c.failLaunch;
    WebSignInOptions options{c.origin, kAppleProviderId, opener, std::chrono::seconds(30)};
    auto state = std::make_shared<SignInRun::State>();
    QCoro::Task<> task = SignInRun::drive(runWebSignIn(options), state);
    ASSERT_TRUE(spinUntil([&] { return state->done; }));
    EXPECT_EQ(state->code, QStringLiteral("browser-launch-failed"));
    EXPECT_TRUE(state->message.startsWith(QStringLiteral("브라우저를 열 수 없습니다: ") + c.origin +
                                          QStringLiteral("/auth_callback.html?port=")));
    EXPECT_TRUE(state->message.endsWith(QStringLiteral("&state=<redacted>&provider=apple.com")))
        << state->message.toStdString();
  }
}

// ---- end to end through the stand-in's sign-in page ------------------------------------------------------

class WebSignInEndToEndTest : public ::testing::Test {
 protected:
  static std::vector<ProviderOverride> overrides(std::shared_ptr<testing::FakeUrlOpener> opener) {
    auto config = std::make_shared<BackendConfig>();
    config->backendStandinHost = testing::backendStandinHost();
    return {urlOpenerProvider.overrideWithValue(std::shared_ptr<UrlOpener>(opener)),
            backendConfigProvider.overrideWithValue(std::shared_ptr<const BackendConfig>(config))};
  }

  AuthService& service() { return *stack.container().read(authServiceProvider); }

  // The browser: opens the page the application asked for, types the account into its form, and follows
  // the redirect to the application's listener. The status of the listener's answer.
  int browse(const QString& email) {
    EXPECT_TRUE(spinUntil([&] { return opener->launched().size() > browsed; }, 10000));
    const QUrl page = opener->launched().value(browsed++);
    QNetworkRequest pageRequest(page);
    QNetworkReply* shown = network.get(pageRequest);
    EXPECT_TRUE(spinUntil([&] { return shown->isFinished(); }, 10000));
    EXPECT_EQ(shown->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
    EXPECT_TRUE(shown->readAll().contains("action=\"/auth_callback/complete\""));
    shown->deleteLater();
    const QUrlQuery query(page);
    QUrlQuery form;
    for (const char* key : {"port", "state", "provider"}) {
      form.addQueryItem(QString::fromLatin1(key),
                        QString::fromLatin1(QUrl::toPercentEncoding(query.queryItemValue(QString::fromLatin1(key)))));
    }
    form.addQueryItem(QStringLiteral("email"), QString::fromLatin1(QUrl::toPercentEncoding(email)));
    form.addQueryItem(QStringLiteral("action"), QStringLiteral("signin"));
    QNetworkRequest submit(page.resolved(QUrl(QStringLiteral("/auth_callback/complete"))));
    submit.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/x-www-form-urlencoded"));
    submit.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    QNetworkReply* posted = network.post(submit, form.toString(QUrl::FullyEncoded).toUtf8());
    EXPECT_TRUE(spinUntil([&] { return posted->isFinished(); }, 20000));
    const QUrl location = posted->header(QNetworkRequest::LocationHeader).toUrl();
    posted->deleteLater();
    EXPECT_EQ(location.host(), QStringLiteral("127.0.0.1"));
    QNetworkReply* back = network.get(QNetworkRequest(location));
    EXPECT_TRUE(spinUntil([&] { return back->isFinished(); }, 10000));
    back->deleteLater();
    return back->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
  }

  template <typename T>
  std::shared_ptr<std::optional<std::variant<T, QString>>> start(QCoro::Task<T> task) {
    auto outcome = std::make_shared<std::optional<std::variant<T, QString>>>();
    running.push_back(collect(std::move(task), outcome));
    return outcome;
  }
  template <typename T>
  static QCoro::Task<> collect(QCoro::Task<T> task, std::shared_ptr<std::optional<std::variant<T, QString>>> out) {
    try {
      if constexpr (std::is_same_v<T, bool>) {
        co_await task;
        *out = true;
      } else {
        *out = co_await task;
      }
    } catch (const FirebaseException& e) {
      *out = e.code();
    }
  }
  static QCoro::Task<bool> done(QCoro::Task<> task) {
    co_await task;
    co_return true;
  }

  std::shared_ptr<testing::FakeUrlOpener> opener = std::make_shared<testing::FakeUrlOpener>();
  testing::SyncStack stack{testing::kLocalProjectId, QString(), QString(), overrides(opener)};
  QNetworkAccessManager network;
  std::vector<QCoro::Task<>> running;
  int browsed = 0;
};

TEST_F(WebSignInEndToEndTest, GoogleAndAppleSignInNewAndExistingAccountsThenReauthenticate) {
  testing::LogCapture log;
  for (const QString& provider : {kGoogleProviderId, kAppleProviderId}) {
    SCOPED_TRACE(provider.toStdString());
    const QString email = testing::uniqueEmail(QStringLiteral("web"));
    const bool google = provider == kGoogleProviderId;
    QString uid;
    for (const bool firstTime : {true, false}) {
      SCOPED_TRACE(firstTime ? "new account" : "existing account");
      auto signIn = start(google ? service().signInWithGoogle() : service().signInWithApple());
      EXPECT_EQ(browse(email), 200);
      ASSERT_TRUE(spinUntil([&] { return signIn->has_value(); }, 20000));
      ASSERT_TRUE(std::holds_alternative<UserCredential>(**signIn)) << std::get<QString>(**signIn).toStdString();
      const UserCredential credential = std::get<UserCredential>(**signIn);
      ASSERT_TRUE(credential.user);
      EXPECT_EQ(credential.user->email, email);
      if (firstTime) uid = credential.user->uid;
      EXPECT_EQ(credential.user->uid, uid);
      // Only a new account is marked local-first.
      EXPECT_EQ(stack.container().read(sharedPrefsProvider)->getBool(localFirstKeyForUid(uid)), true);
    }

    // Re-authentication as the same user signs in afresh; as another user it fails and keeps the session.
    auto same = start(done(google ? service().reauthenticateWithGoogle() : service().reauthenticateWithApple()));
    EXPECT_EQ(browse(email), 200);
    ASSERT_TRUE(spinUntil([&] { return same->has_value(); }, 20000));
    EXPECT_TRUE(std::holds_alternative<bool>(**same)) << std::get<QString>(**same).toStdString();
    auto other = start(done(google ? service().reauthenticateWithGoogle() : service().reauthenticateWithApple()));
    EXPECT_EQ(browse(testing::uniqueEmail(QStringLiteral("other"))), 200);
    ASSERT_TRUE(spinUntil([&] { return other->has_value(); }, 20000));
    ASSERT_TRUE(std::holds_alternative<QString>(**other));
    EXPECT_EQ(std::get<QString>(**other), QStringLiteral("user-mismatch"));
    ASSERT_TRUE(stack.container().read(firebaseAuthProvider)->currentUser());
    EXPECT_EQ(stack.container().read(firebaseAuthProvider)->currentUser()->uid, uid);
    await(service().signOut());
  }
  // The seed step's diagnostics run in the background over the container: let them end before it goes.
  // Google seeds twice per sign-in, Apple once.
  EXPECT_TRUE(spinUntil(
      [&] { return log.linesStartingWith(QStringLiteral("[SyncDiagnostics] reason=auth_post_seed")).size() == 6; },
      20000));
  for (const QString& line : log.lines()) {
    EXPECT_FALSE(line.contains(QStringLiteral("customToken")) ||
                 line.contains(QStringLiteral("state=")) && !line.contains(QStringLiteral("state=<redacted>")))
        << line.toStdString();
  }
}

}  // namespace
}  // namespace tarvo
