// The browser sign-in: the state and the token's user id; the loopback listener's answers and refusals
// over raw sockets (none of the refusals decides the run, the port refused after every outcome, nothing
// but 127.0.0.1 listening, no state, token or query in the log). End to end through the stand-in's page:
// web_sign_in_end_to_end_test.cpp.

#include "features/auth/services/web_sign_in.h"

#include "platform/firebase/auth/auth_exception.h"
#include "support/async.h"
#include "support/fake_url_opener.h"
#include "support/log_capture.h"
#include "support/qt_printers.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QNetworkInterface>
#include <QTcpSocket>
#include <QUrlQuery>

#include <optional>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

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
  explicit SignInRun(std::chrono::milliseconds timeout = std::chrono::seconds(60), QString origin = {},
                     std::chrono::milliseconds requestTimeout = std::chrono::seconds(10)) {
    WebSignInOptions options;
    options.pageOrigin = origin.isEmpty() ? QStringLiteral("https://sign-in.example.org") : origin;
    options.providerId = kGoogleProviderId;
    options.urlOpener = opener;
    options.timeout = timeout;
    options.requestTimeout = requestTimeout;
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

// What the peer sends until it closes the connection (15 s at most; `closed` tells whether it did).
QByteArray readUntilClosed(QTcpSocket& socket, bool* closed = nullptr) {
  QByteArray answer;
  const bool ended = spinUntil(
      [&] {
        answer += socket.readAll();
        return socket.state() == QAbstractSocket::UnconnectedState;
      },
      15000);
  if (closed) *closed = ended;
  return answer + socket.readAll();
}

// The raw answer of the listener to `request` ("<refused>" when nothing listens there).
QByteArray exchange(quint16 port, const QByteArray& request, const QHostAddress& host = QHostAddress::LocalHost) {
  QTcpSocket socket;
  socket.connectToHost(host, port);
  spinUntil([&] {
    return socket.state() == QAbstractSocket::ConnectedState || socket.state() == QAbstractSocket::UnconnectedState;
  });
  if (socket.state() != QAbstractSocket::ConnectedState) return "<refused>";
  socket.write(request);
  return readUntilClosed(socket);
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

// The first callback carrying the run's state decides it; requests without that state are answered 400
// and leave the run waiting (so no other process or page can end it or choose its message); later requests
// change nothing; the port is refused afterwards; nothing in the log holds the state, the token or the query.
TEST(WebSignInTest, OnlyACallbackWithTheRunsStateDecidesItAndThePortIsClosedAfterIt) {
  struct Case {
    const char* name;
    // Requests sent in order; %S stands for the right state. All but the last are expected to be refused 400
    // with the run still waiting.
    QStringList requests;
    int lastStatus;
    QString code;  // empty: signed in
    bool isNewUser;
    QByteArray bodyHolds;
  };
  const std::vector<Case> cases{
      {"token and new user", {"/done?state=%S&customToken=a.b.c&isNewUser=true"}, 200, {}, true, "로그인 완료"},
      {"token without isNewUser", {"/?state=%S&customToken=a.b.c"}, 200, {}, false, "window.close"},
      {"a page error with the state",
       {"/?state=%S&error=%3Cb%3Eno%3C%2Fb%3E%0Aaccess"},
       400,
       QStringLiteral("web-oauth-failed"),
       false,
       "<p>&lt;b&gt;no&lt;/b&gt; access</p>"},
      {"an error with a wrong state, then the right callback",
       {"/?state=wrong&error=%3Cb%3Eno%3C%2Fb%3E", "/?state=%S&customToken=a.b.c"},
       200, {}, false, "window.close"},
      {"an error without a state, then the right callback",
       {"/?error=Sign-in%20was%20cancelled.", "/?state=%S&customToken=a.b.c"},
       200, {}, false, "window.close"},
      {"a wrong state with a token, then the right one",
       {"/?state=wrong&customToken=x.y.z", "/?state=%S&customToken=a.b.c"},
       200, {}, false, "window.close"},
      {"the state after a wrong one, cut short, one character changed, doubled, empty, then the right one",
       {"/?state=wrong&state=%S&customToken=x.y.z", "/?state=%-&customToken=x.y.z", "/?state=%X&customToken=x.y.z",
        "/?state=%S%S&customToken=x.y.z", "/?state=&customToken=x.y.z", "/?state=%S&customToken=a.b.c"},
       200, {}, false, "window.close"},
      {"an empty token", {"/?state=%S&customToken="}, 400, QStringLiteral("invalid-credential"), false,
       "Missing customToken"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::LogCapture log;
    SignInRun run;
    const quint16 port = run.port();
    const QString state = run.pageState();
    QString changed = state;
    changed[5] = changed[5] == QLatin1Char('a') ? QLatin1Char('b') : QLatin1Char('a');
    QList<QByteArray> answers;
    for (qsizetype i = 0; i < c.requests.size(); ++i) {
      QString request = c.requests.at(i);
      request.replace(QStringLiteral("%-"), state.left(31))
          .replace(QStringLiteral("%X"), changed)
          .replace(QStringLiteral("%S"), state);
      answers << exchange(port, get(request));
      if (i + 1 < c.requests.size()) {
        SCOPED_TRACE(request.toStdString());
        EXPECT_TRUE(answers.last().startsWith("HTTP/1.1 400")) << answers.last().left(200).toStdString();
        EXPECT_TRUE(answers.last().endsWith("Invalid state")) << answers.last().toStdString();
        EXPECT_FALSE(answers.last().contains("no</b>"));
        EXPECT_FALSE(run.state->done) << "a request without the state ended the run";
      }
    }
    ASSERT_TRUE(run.finish());
    EXPECT_TRUE(answers.last().startsWith(QStringLiteral("HTTP/1.1 %1").arg(c.lastStatus).toLatin1()))
        << answers.last().left(200).toStdString();
    EXPECT_TRUE(answers.last().contains(c.bodyHolds)) << answers.last().toStdString();
    for (const QByteArray& answer : answers) {
      EXPECT_TRUE(answer.contains("Access-Control-Allow-Origin: https://sign-in.example.org\r\n"));
      EXPECT_FALSE(answer.contains("Access-Control-Allow-Origin: *"));
    }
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
  for (const char* header : {"Access-Control-Allow-Origin: https://sign-in.example.org\r\n",
                             "Access-Control-Allow-Methods: GET, OPTIONS\r\n"}) {
    EXPECT_TRUE(preflight.contains(header)) << header;
  }
  EXPECT_FALSE(preflight.contains("Access-Control-Allow-Origin: *"));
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

// A connection that has not delivered a whole request when the request time is up (10 s in the
// application) is closed without an answer, even when what it sent so far is the right callback; the run
// keeps waiting and a later callback still decides it.
TEST(WebSignInTest, AConnectionWithoutAWholeRequestInTimeIsClosedUnansweredAndDecidesNothing) {
  EXPECT_EQ(WebSignInOptions{}.requestTimeout, std::chrono::seconds(10));
  constexpr std::chrono::milliseconds kRequestTime(300);
  SignInRun run(std::chrono::seconds(60), {}, kRequestTime);
  const quint16 port = run.port();
  const QByteArray rightCallback = callback(run, QStringLiteral("customToken=a.b.c"));
  struct Case {
    const char* name;
    QByteArray sent;
  };
  const std::vector<Case> cases{
      {"nothing sent", QByteArray()},
      {"half a request line", rightCallback.left(12)},
      {"the right callback without the head's end", rightCallback.chopped(2)},
      {"a body shorter than announced", "POST /?state=x HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 10\r\n\r\nabc"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The listener's clock starts when it takes the connection, which is after this one's.
    QElapsedTimer open;
    open.start();
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    socket.write(c.sent);
    bool closed = false;
    const QByteArray answer = readUntilClosed(socket, &closed);
    ASSERT_TRUE(closed);
    // A coarse timer may fire up to 5 % early.
    EXPECT_GE(open.elapsed(), kRequestTime.count() * 95 / 100 - 5);
    EXPECT_EQ(answer, QByteArray());
    EXPECT_FALSE(run.state->done);
  }
  EXPECT_TRUE(exchange(port, rightCallback).startsWith("HTTP/1.1 200"));
  ASSERT_TRUE(run.finish());
  EXPECT_TRUE(run.state->result);
}

// Lowers the process's limit of open descriptors to those open now, so that the next socket or accepted
// connection fails as on a system out of descriptors; the old limit is back when it goes.
class DescriptorLimit {
 public:
  DescriptorLimit() {
    getrlimit(RLIMIT_NOFILE, &saved_);
    const int lowestFree = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    ::close(lowestFree);
    rlimit lowered = saved_;
    lowered.rlim_cur = rlim_t(lowestFree);
    setrlimit(RLIMIT_NOFILE, &lowered);
  }
  ~DescriptorLimit() { setrlimit(RLIMIT_NOFILE, &saved_); }
  DescriptorLimit(const DescriptorLimit&) = delete;
  DescriptorLimit& operator=(const DescriptorLimit&) = delete;

 private:
  rlimit saved_{};
};

const QString kListenerError = QStringLiteral("Loopback server listener error: ");

TEST(WebSignInTest, AListenerThatCannotOpenIsLoggedAndFailsTheRunBeforeTheBrowserOpens) {
#ifdef TARVO_SANITIZED
  GTEST_SKIP() << "the sanitizer runtime needs descriptors of its own, which a lowered limit takes away";
#endif
  testing::LogCapture log;
  std::optional<DescriptorLimit> limit(std::in_place);
  SignInRun run;
  limit.reset();
  ASSERT_TRUE(run.finish());
  EXPECT_EQ(run.state->code, QStringLiteral("web-oauth-failed"));
  EXPECT_TRUE(run.opener->calls.isEmpty());
  const QStringList errors = log.linesStartingWith(kListenerError);
  ASSERT_EQ(errors.size(), 1) << log.lines().join(QLatin1Char('\n')).toStdString();
  EXPECT_GT(errors.first().size(), kListenerError.size()) << "the error is named";
}

// A connection the listener cannot accept is logged and changes nothing else: the run keeps waiting, the
// listener accepts again after a pause, and the waiting callback is then answered and decides the run.
TEST(WebSignInTest, AConnectionTheListenerCannotAcceptIsLoggedAndTakenLater) {
#ifdef TARVO_SANITIZED
  GTEST_SKIP() << "the sanitizer runtime needs descriptors of its own, which a lowered limit takes away";
#endif
  testing::LogCapture log;
  SignInRun run;
  const quint16 port = run.port();
  // Connected before the limit and before the listener runs again (the system completes the connection
  // without it), so the listener's accept is the one call that needs a new descriptor.
  const int connected = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(port);
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::connect(connected, reinterpret_cast<const sockaddr*>(&to), sizeof to), 0);
  qsizetype errors = 0;
  {
    DescriptorLimit limit;
    ASSERT_TRUE(spinUntil([&] { return !log.linesStartingWith(kListenerError).isEmpty(); }, 10000));
    errors = log.linesStartingWith(kListenerError).size();
  }
  EXPECT_FALSE(run.state->done);
  QTcpSocket browser;
  ASSERT_TRUE(browser.setSocketDescriptor(connected));
  browser.write(callback(run, QStringLiteral("customToken=a.b.c")));
  const QByteArray answer = readUntilClosed(browser);
  EXPECT_TRUE(answer.startsWith("HTTP/1.1 200")) << answer.left(120).toStdString();
  ASSERT_TRUE(run.finish());
  ASSERT_TRUE(run.state->result);
  EXPECT_EQ(run.state->result->customToken, QStringLiteral("a.b.c"));
  // Nothing more once descriptors are available again.
  EXPECT_EQ(log.linesStartingWith(kListenerError).size(), errors) << log.lines().join(QLatin1Char('\n')).toStdString();
  EXPECT_EQ(exchange(port, get(QStringLiteral("/"))), "<refused>");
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
    WebSignInOptions options{c.origin, kAppleProviderId, opener, {}, std::chrono::seconds(30)};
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

}  // namespace
}  // namespace tarvo
