// The callable-functions client: the protocol's envelope, the ID token, error codes and the deadline,
// against the backend stand-in and against loopback servers that answer in the ways it never does.

#include "platform/firebase/functions/http_callable_client.h"
#include "platform/firebase/auth/rest_auth_client.h"
#include "support/async.h"
#include "support/backend_fixtures.h"

#include <gtest/gtest.h>

#include <QHttpServer>
#include <QHttpServerRequest>
#include <QHttpServerResponse>
#include <QTcpServer>

namespace tarvo {
namespace {

using testing::await;

// Returns the error code of a failed call, or an empty string when the call succeeds, so comparing
// with an expected code also catches an unexpected success. Exceptions of other types pass through
// to the test.
QString failureCode(CallableClient& client, const QString& name, const Json& data, CallableOptions options = {}) {
  try {
    await(client.call(name, data, options));
  } catch (const FirebaseFunctionsException& e) {
    return e.code();
  }
  return {};
}

TEST(HttpCallableClientTest, CallsTheStandInWithAndWithoutAUser) {
  auto auth = testing::emulatorAuthClient();
  // One client serves both halves of the test. Its token source is tied to auth, so creating the
  // user later changes the answers without a new client.
  HttpCallableClient client(testing::callableFunctionsAt(testing::backendStandinHost()), idTokenSourceFor(*auth));

  // Signed out: a function that needs no user answers; one that needs a user refuses.
  const Json demo = await(client.call(QStringLiteral("startDemoSession"), Json{{"persona", "developer"}}));
  // ASSERT ends the test here on another kind of answer, since value() throws on JSON that is not
  // an object.
  ASSERT_TRUE(demo.is_object());
  // Two dots separate the three parts of a JWT.
  EXPECT_EQ(toQ(demo.value("token", std::string())).count(QLatin1Char('.')), 2);
  EXPECT_EQ(failureCode(client, QStringLiteral("cancelAccountDeletion"), Json::object()),
            QStringLiteral("unauthenticated"));

  await(auth->createUserWithEmailAndPassword(testing::uniqueEmail(), QStringLiteral("pass word 1")));
  // The same call with the same data was refused as unauthenticated above, so the new code shows
  // that the user's token arrived.
  EXPECT_EQ(failureCode(client, QStringLiteral("cancelAccountDeletion"), Json::object()), QStringLiteral("not-found"));
  EXPECT_EQ(failureCode(client, QStringLiteral("prepareAccountDeletion"), Json{{"dryRun", false}}),
            QStringLiteral("invalid-argument"));
  EXPECT_EQ(failureCode(client, QStringLiteral("noSuchFunction"), Json::object()), QStringLiteral("not-found"));
}

// A loopback server that answers every call the way the test says and remembers what it was sent.
class ScriptedFunctions {
 public:
  // The handler reads body, contentType and status when a request arrives, so a test can change
  // them between calls. It matches any path of three segments and ignores their values. Because it
  // captures this, the object must stay where it was built.
  ScriptedFunctions() {
    server_.route(QStringLiteral("/<arg>/<arg>/<arg>"),
                  [this](const QString&, const QString&, const QString&, const QHttpServerRequest& request) {
                    lastAuthorization = request.value("Authorization");
                    lastBody = request.body();
                    return QHttpServerResponse(contentType, body, status);
                  });
    // Port 0 lets the system pick a free port, which host() then reports.
    port_ = server_.listen(QHostAddress::LocalHost, 0);
  }
  QString host() const { return QStringLiteral("127.0.0.1:%1").arg(port_); }

  QByteArray contentType = "application/json";
  QByteArray body;
  QHttpServerResponse::StatusCode status = QHttpServerResponse::StatusCode::Ok;
  QByteArray lastAuthorization;
  QByteArray lastBody;

 private:
  QHttpServer server_;
  quint16 port_ = 0;
};

TEST(HttpCallableClientTest, SendsTheEnvelopeAndTheTokenAndReadsTheResult) {
  ScriptedFunctions server;
  std::optional<QString> token = QStringLiteral("id-token-1");
  // The lambda reads token by reference, so the reset further down takes effect on the next call.
  // token is declared before the client and therefore outlives it.
  HttpCallableClient client(
      testing::callableFunctionsAt(server.host()),
      [&token]() -> QCoro::Task<std::optional<QString>> { co_return std::optional<QString>(token); });

  server.body = R"({"result": [1, "a"]})";
  const Json result = await(client.call(QStringLiteral("f"), Json{{"locale", "ko"}, {"digest", Json::object()}}));
  EXPECT_EQ(result, Json::parse(R"([1, "a"])")) << "the answer's data is passed on whatever its kind";
  EXPECT_EQ(server.lastAuthorization, QByteArray("Bearer id-token-1"));
  EXPECT_EQ(Json::parse(server.lastBody.toStdString()), Json::parse(R"({"data": {"locale": "ko", "digest": {}}})"));

  token.reset();
  // A null result is a valid answer, unlike an answer without the field, which the next test
  // expects to fail as "internal".
  server.body = R"({"result": null})";
  EXPECT_TRUE(await(client.call(QStringLiteral("f"), Json::object())).is_null());
  EXPECT_TRUE(server.lastAuthorization.isEmpty()) << "signed out, the call carries no token";
}

TEST(HttpCallableClientTest, ErrorAnswersBecomeTheirCodes) {
  ScriptedFunctions server;
  HttpCallableClient client(testing::callableFunctionsAt(server.host()), {});
  using Status = QHttpServerResponse::StatusCode;
  struct Case {
    Status status;
    QByteArray body;
    const char* code;
    const char* message;
  };
  // With a JSON error, the code is the status name in lower case with hyphens. An unknown name
  // such as SOMETHING_ELSE becomes "internal" but keeps its message, and a missing message is
  // replaced by the code. Without a JSON error the HTTP status decides: 503 with HTML gives
  // "unavailable". A 200 with an unusable body is an error too, and its text tells bad JSON from a
  // missing result.
  const std::vector<Case> cases = {
      {Status::NotFound, R"({"error": {"status": "NOT_FOUND", "message": "No request."}})", "not-found", "No request."},
      {Status::BadRequest, R"({"error": {"status": "INVALID_ARGUMENT", "message": "Bad slug"}})", "invalid-argument",
       "Bad slug"},
      {Status::Unauthorized, R"({"error": {"status": "UNAUTHENTICATED"}})", "unauthenticated", "unauthenticated"},
      {Status::Forbidden, R"({"error": {"status": "PERMISSION_DENIED", "message": "no"}})", "permission-denied", "no"},
      {Status::InternalServerError, R"({"error": {"status": "SOMETHING_ELSE", "message": "x"}})", "internal", "x"},
      {Status::ServiceUnavailable, "<html>down</html>", "unavailable", "unavailable"},
      {Status::InternalServerError, "", "internal", "internal"},
      {Status::Ok, "not json", "internal", "Response is not valid JSON object."},
      {Status::Ok, R"({"other": 1})", "internal", "Response is missing data field."},
  };
  for (const Case& c : cases) {
    server.status = c.status;
    server.body = c.body;
    try {
      await(client.call(QStringLiteral("f"), Json::object()));
      ADD_FAILURE() << c.body.toStdString();
    } catch (const FirebaseFunctionsException& e) {
      EXPECT_EQ(e.code(), QString::fromLatin1(c.code)) << c.body.toStdString();
      EXPECT_EQ(e.message(), QString::fromLatin1(c.message)) << c.body.toStdString();
    }
  }
}

TEST(HttpCallableClientTest, DeadlinesAndUnreachableServers) {
  // A server that accepts the connection and never answers.
  QTcpServer silent;
  // The system completes connections to a listening port by itself. Nothing here reads or replies,
  // so the deadline has to end the call.
  ASSERT_TRUE(silent.listen(QHostAddress::LocalHost, 0));
  HttpCallableClient slow(testing::callableFunctionsAt(QStringLiteral("127.0.0.1:%1").arg(silent.serverPort())), {});
  CallableOptions shortDeadline;
  shortDeadline.timeout = std::chrono::milliseconds(300);
  EXPECT_EQ(failureCode(slow, QStringLiteral("f"), Json::object(), shortDeadline), QStringLiteral("deadline-exceeded"));

  QTcpServer closed;
  ASSERT_TRUE(closed.listen(QHostAddress::LocalHost, 0));
  // The port is read before close(), because serverPort() returns 0 once the server no longer
  // listens.
  const QString host = QStringLiteral("127.0.0.1:%1").arg(closed.serverPort());
  closed.close();
  HttpCallableClient unreachable(testing::callableFunctionsAt(host), {});
  // A refused connection has a code of its own, so callers can tell it from a missed deadline.
  EXPECT_EQ(failureCode(unreachable, QStringLiteral("f"), Json::object()), QStringLiteral("unavailable"));
}

}  // namespace
}  // namespace tarvo
