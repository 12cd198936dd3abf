// The small HTTP server over raw loopback sockets: what it answers, and every request it refuses before its
// handler sees anything (too large a head or body, an unparsable request, a peer that never finishes, one
// connection too many); a closed server stops listening while an answer under way still arrives.

#include "platform/http/http_server.h"
#include "support/async.h"
#include "support/log_capture.h"

#include <gtest/gtest.h>

#include <QTcpSocket>
#include <QTimer>
#include <QUrlQuery>

#include <qcoro/qcorotimer.h>

namespace tarvo {
namespace {

using testing::spinUntil;

// Each test declares its Served before the server, so the reference held by the handler outlives
// every call made through it.
struct Served {
  int calls = 0;
  HttpRequest last;
};

// The handler copies the request out before it answers, so a test can still inspect it after the
// connection has gone. A count of 0 shows that a request was refused ahead of the handler.
HttpServer::Handler recording(Served& served) {
  return [&served](HttpRequest request) -> QCoro::Task<HttpResponse> {
    ++served.calls;
    served.last = request;
    co_return HttpResponse::html(200, "<p>done</p>");
  };
}

// Sends `bytes` and collects whatever comes back until the server closes the connection.
struct Peer {
  // This only starts connecting; the connection completes while the event loop runs, which is why
  // send() spins before it writes.
  explicit Peer(quint16 port) { socket.connectToHost(QHostAddress::LocalHost, port); }
  // False means the connection was not up in time. The write merely queues the bytes, which leave
  // as the loop runs later, for instance inside answer(). With an empty array this amounts to
  // waiting for the connection.
  bool send(const QByteArray& bytes) {
    if (!spinUntil([&] { return socket.state() == QAbstractSocket::ConnectedState; })) return false;
    socket.write(bytes);
    return true;
  }
  // The whole answer, once the server has closed the connection.
  QByteArray answer(int timeoutMs = 5000) {
    // The bytes pile up in `received`, so a second call gives the same answer again. On a timeout
    // the part that did arrive is returned, and the caller's own comparison then fails.
    spinUntil(
        [&] {
          received += socket.readAll();
          return socket.state() == QAbstractSocket::UnconnectedState;
        },
        timeoutMs);
    received += socket.readAll();
    return received;
  }
  // Nothing is read here: bytes that came before the close stay in the socket for a later
  // answer().
  bool closedByServer(int timeoutMs = 5000) {
    return spinUntil([&] { return socket.state() == QAbstractSocket::UnconnectedState; }, timeoutMs);
  }
  QTcpSocket socket;
  QByteArray received;
};

// An empty answer gives an empty status line, so a peer closed without a word fails the comparison
// with an expected status.
QByteArray statusLine(const QByteArray& answer) { return answer.left(answer.indexOf("\r\n")); }

TEST(HttpServerTest, AnswersOneRequestPerConnectionWithItsPathQueryHeadersAndBody) {
  Served served;
  HttpServer server(recording(served));
  // Port 0 has the system pick a free port, so tests running side by side don't collide; port() is
  // meaningful only after this call.
  ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
  Peer peer(server.port());
  // The announced length of 5 is exactly "hello". The server has to go by it, since the peer keeps
  // its side open and no end of stream marks the end of the body.
  ASSERT_TRUE(peer.send("POST /callback?state=abc&code=x%20y HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Name: Value\r\n"
                        "Content-Length: 5\r\n\r\nhello"));
  const QByteArray answer = peer.answer();
  EXPECT_EQ(statusLine(answer), "HTTP/1.1 200 OK");
  EXPECT_TRUE(answer.contains("Connection: close\r\n"));
  EXPECT_TRUE(answer.endsWith("<p>done</p>"));
  ASSERT_EQ(served.calls, 1);
  EXPECT_EQ(served.last.method, "POST");
  EXPECT_EQ(served.last.url.path(), "/callback");
  EXPECT_EQ(QUrlQuery(served.last.url).queryItemValue("code", QUrl::FullyDecoded), "x y");
  // Sent as X-Name and asked for as x-name: header names are matched without regard to case.
  EXPECT_EQ(served.last.header("x-name"), "Value");
  EXPECT_EQ(served.last.body, "hello");
  // The peer may see the close before the server has dropped its own side, so the count is awaited
  // rather than read once.
  EXPECT_TRUE(spinUntil([&] { return server.openConnections() == 0; }));
}

TEST(HttpServerTest, RefusesOversizedAndUnparsableRequestsBeforeTheHandler) {
  // 17 * 1024 is 17408 bytes of padding, past the limit of 16384 even without the request line.
  const QByteArray bigHeader = "X-Pad: " + QByteArray(17 * 1024, 'a') + "\r\n";
  struct Case {
    const char* what;
    QByteArray request;
    // Only the start of the status line, up to the code; the reason phrase is left open.
    QByteArray status;
  };
  // The unfinished head has no blank line, so the size must be checked while bytes arrive, not
  // once the head is complete. 65537 is 64 * 1024 + 1, and a single body byte follows it: the
  // refusal comes from the announced length, without waiting for the body.
  const Case cases[] = {
      {"a head over 16 KiB, still unfinished", "GET / HTTP/1.1\r\n" + bigHeader, "HTTP/1.1 431"},
      {"a head over 16 KiB, complete", "GET / HTTP/1.1\r\n" + bigHeader + "\r\n", "HTTP/1.1 431"},
      {"a body over 64 KiB announced", "POST / HTTP/1.1\r\nContent-Length: 65537\r\n\r\nx", "HTTP/1.1 413"},
      {"a request line of two words", "GET /\r\n\r\n", "HTTP/1.1 400"},
      {"a length that is not a number", "POST / HTTP/1.1\r\nContent-Length: ten\r\n\r\n", "HTTP/1.1 400"},
      {"a negative length", "POST / HTTP/1.1\r\nContent-Length: -4\r\n\r\n", "HTTP/1.1 400"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Served served;
    HttpServer server(recording(served));
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    Peer peer(server.port());
    ASSERT_TRUE(peer.send(c.request));
    EXPECT_TRUE(statusLine(peer.answer()).startsWith(c.status)) << peer.received.left(80).toStdString();
    EXPECT_EQ(served.calls, 0);
  }
}

TEST(HttpServerTest, APeerThatNeverFinishesItsRequestIsClosedUnanswered) {
  Served served;
  HttpServer::Options options;
  // Short beside the 5 seconds a Peer waits, so the server's timeout ends the connection well
  // before the test gives up.
  options.requestTimeout = std::chrono::milliseconds(200);
  HttpServer server(recording(served), options);
  ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
  Peer silent(server.port());
  Peer halfway(server.port());
  ASSERT_TRUE(silent.send(""));
  // Three bytes of the ten announced: the head is complete, yet the request is not, and the
  // handler must not get a partial body.
  ASSERT_TRUE(halfway.send("POST /callback HTTP/1.1\r\nContent-Length: 10\r\n\r\nabc"));
  EXPECT_TRUE(silent.closedByServer());
  EXPECT_TRUE(halfway.closedByServer());
  // closedByServer() left any bytes unread, so an empty answer here proves that no status line was
  // sent before the close.
  EXPECT_TRUE(silent.answer().isEmpty());
  EXPECT_TRUE(halfway.answer().isEmpty());
  EXPECT_EQ(served.calls, 0);
  EXPECT_TRUE(spinUntil([&] { return server.openConnections() == 0; }));
}

TEST(HttpServerTest, ConnectionsBeyondTheLimitAreClosedAndTheOthersStillServed) {
  Served served;
  HttpServer::Options options;
  options.maxConnections = 2;
  HttpServer server(recording(served), options);
  ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
  Peer first(server.port());
  Peer second(server.port());
  ASSERT_TRUE(first.send(""));
  ASSERT_TRUE(second.send(""));
  // A client can count as connected before the server has taken the connection. Without this wait
  // the third peer might be handled while a place is still free.
  ASSERT_TRUE(spinUntil([&] { return server.openConnections() == 2; }));
  Peer third(server.port());
  EXPECT_TRUE(third.closedByServer());
  EXPECT_TRUE(third.answer().isEmpty());

  // Both sockets are known to be connected, so they write directly. The two idle connections kept
  // their places while the third was turned away.
  first.socket.write("GET /one HTTP/1.1\r\n\r\n");
  second.socket.write("GET /two HTTP/1.1\r\n\r\n");
  EXPECT_EQ(statusLine(first.answer()), "HTTP/1.1 200 OK");
  EXPECT_EQ(statusLine(second.answer()), "HTTP/1.1 200 OK");
  EXPECT_EQ(served.calls, 2);
  // Once those have gone, a new connection is served again.
  ASSERT_TRUE(spinUntil([&] { return server.openConnections() == 0; }));
  Peer later(server.port());
  ASSERT_TRUE(later.send("GET /three HTTP/1.1\r\n\r\n"));
  EXPECT_EQ(statusLine(later.answer()), "HTTP/1.1 200 OK");
}

TEST(HttpServerTest, ClosingStopsListeningButTheAnswerUnderWayStillArrives) {
  // The handler is built before the server it has to close, so it reaches it through this pointer,
  // which is set before listen() and therefore before any request can come in.
  HttpServer* serverRef = nullptr;
  bool handlerStarted = false;
  HttpServer server([&](HttpRequest) -> QCoro::Task<HttpResponse> {
    handlerStarted = true;
    serverRef->close();  // the outcome is known: no further connection is taken
    // Keeps the answer outstanding for about 50 ms after close(), the window in which the test
    // looks at the port.
    QTimer later;
    later.start(50);
    co_await later;
    co_return HttpResponse::html(200, "<p>signed in</p>");
  });
  serverRef = &server;
  ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
  const quint16 port = server.port();
  Peer peer(port);
  ASSERT_TRUE(peer.send("GET /callback HTTP/1.1\r\n\r\n"));
  ASSERT_TRUE(spinUntil([&] { return handlerStarted; }));
  // The flag is set and close() called in one run, before the handler first suspends, so whoever
  // sees the flag also sees the closed server.
  EXPECT_FALSE(server.isListening());
  QTcpSocket refused;
  refused.connectToHost(QHostAddress::LocalHost, port);
  EXPECT_FALSE(refused.waitForConnected(2000));
  const QByteArray answer = peer.answer();
  EXPECT_EQ(statusLine(answer), "HTTP/1.1 200 OK");
  EXPECT_TRUE(answer.endsWith("<p>signed in</p>"));
}

TEST(HttpServerTest, TheLogLineNamesMethodPathAndStatusButNeverTheQueryOrBody) {
  // Installed before the server starts, so whatever it logs from listen() onwards is captured.
  testing::LogCapture log;
  Served served;
  HttpServer::Options options;
  options.logPrefix = QStringLiteral("loopback");
  HttpServer server(recording(served), options);
  ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
  Peer peer(server.port());
  ASSERT_TRUE(peer.send("POST /callback?state=s3cr3t HTTP/1.1\r\nContent-Length: 12\r\n\r\ntoken=t0k3n1"));
  ASSERT_EQ(statusLine(peer.answer()), "HTTP/1.1 200 OK");
  // The line may be written after the answer has reached the peer, hence the wait before
  // comparing.
  ASSERT_TRUE(spinUntil([&] { return !log.linesStartingWith("loopback:").isEmpty(); }));
  EXPECT_EQ(log.linesStartingWith("loopback:"), QStringList({"loopback: POST /callback -> 200"}));
  // Every captured line is searched, not just those with the prefix, so a secret logged elsewhere
  // would show up too.
  const QString all = log.lines().join('\n');
  EXPECT_FALSE(all.contains("s3cr3t"));
  EXPECT_FALSE(all.contains("t0k3n1"));
}


// A path holding place markers of its own is logged as received: the status does not fill them in.
TEST(HttpServerTest, PlaceMarkersInThePathAreLoggedAsReceived) {
  struct Case {
    QByteArray requestPath;
    QString logged;
  };
  // %25 is an encoded percent sign, so "/%251" decodes to "/%1", which a later arg() call for the
  // status could mistake for its own marker and turn into "/404". "/a%254b" must become "/a%4b"
  // and stop there: decoding twice would give "/aK".
  const Case cases[] = {
      {"/%251", "loopback: GET /%1 -> 404"},
      {"/%252/%253", "loopback: GET /%2/%3 -> 404"},
      {"/a%254b", "loopback: GET /a%4b -> 404"},
      {"/%2599", "loopback: GET /%99 -> 404"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.requestPath.toStdString());
    // A fresh capture for each case, so that exactly one line is expected every time.
    testing::LogCapture log;
    HttpServer::Options options;
    options.logPrefix = QStringLiteral("loopback");
    HttpServer server([](HttpRequest) -> QCoro::Task<HttpResponse> { co_return HttpResponse::html(404, "<p>no</p>"); },
                      options);
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    Peer peer(server.port());
    ASSERT_TRUE(peer.send("GET " + c.requestPath + " HTTP/1.1\r\n\r\n"));
    ASSERT_EQ(statusLine(peer.answer()), "HTTP/1.1 404 Not Found");
    ASSERT_TRUE(spinUntil([&] { return !log.linesStartingWith("loopback:").isEmpty(); }));
    EXPECT_EQ(log.linesStartingWith("loopback:"), QStringList({c.logged}));
  }
}

}  // namespace
}  // namespace tarvo
