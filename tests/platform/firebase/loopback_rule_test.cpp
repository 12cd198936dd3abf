// Passwords, tokens and user data go unencrypted only to this machine: the authentication client and the
// callable-functions client refuse an emulator or stand-in elsewhere before anything is sent.

#include "platform/firebase/auth/auth_exception.h"
#include "platform/firebase/auth/rest_auth_client.h"
#include "platform/firebase/functions/http_callable_client.h"
#include "platform/firebase/loopback_host.h"
#include "support/async.h"
#include "support/qt_printers.h"

#include <gtest/gtest.h>

#include <QTcpServer>

namespace tarvo {
namespace {

using testing::await;

TEST(LoopbackHostTest, OnlyThisMachinesAddressesAreLoopback) {
  struct Case {
    const char* address;
    const char* host;
    bool loopback;
  };
  const std::vector<Case> cases = {
      {"127.0.0.1:9099", "127.0.0.1", true},
      {"127.9.8.7:1", "127.9.8.7", true},
      {"localhost:8080", "localhost", true},
      {"LOCALHOST", "LOCALHOST", true},
      {"[::1]:9099", "::1", true},
      {"::1", "::1", true},
      {"192.0.2.10:9099", "192.0.2.10", false},
      {"emulator.example.com:9099", "emulator.example.com", false},
      {"[2001:db8::1]:9099", "2001:db8::1", false},
      {"localhost.example.com:1", "localhost.example.com", false},
      {"0.0.0.0:9099", "0.0.0.0", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(hostOfAddress(c.address), c.host) << c.address;
    EXPECT_EQ(isLoopbackHost(hostOfAddress(c.address)), c.loopback) << c.address;
  }
}

// A loopback port with nothing listening.
quint16 closedPort() {
  QTcpServer server;
  EXPECT_TRUE(server.listen(QHostAddress::LocalHost, 0));
  return server.serverPort();
}

TEST(LoopbackRuleTest, TheAuthenticationClientSendsToAnEmulatorOnlyAtALoopbackAddress) {
  const quint16 port = closedPort();
  struct Case {
    QString host;
    QString code;
  };
  const std::vector<Case> cases = {
      {"192.0.2.10:9099", "insecure-emulator-host"},
      {"emulator.example.com:9099", "insecure-emulator-host"},
      {"[2001:db8::1]:9099", "insecure-emulator-host"},
      // Loopback hosts are used; nothing listens there, so the call fails as unreachable.
      {QStringLiteral("127.0.0.1:%1").arg(port), "network-request-failed"},
      {QStringLiteral("localhost:%1").arg(port), "network-request-failed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.host.toStdString());
    RestAuthClient::Options options;
    options.apiKey = "fake-api-key";
    options.projectId = "demo-tarvo-planner";
    options.emulatorHost = c.host;
    options.requestTimeout = std::chrono::seconds(5);
    RestAuthClient client(std::move(options));
    try {
      await(client.signInWithEmailAndPassword("ada@example.com", "correct horse 1"));
      ADD_FAILURE() << "signed in";
    } catch (const FirebaseAuthException& e) {
      EXPECT_EQ(e.code(), c.code);
      if (c.code == "insecure-emulator-host") {
        EXPECT_EQ(e.message(),
                  "The Authentication emulator is reached over plain HTTP, so its host must be a "
                  "loopback address (127.0.0.1, ::1 or localhost); refusing " +
                      c.host);
      }
    }
  }
}

TEST(LoopbackRuleTest, TheFunctionsClientCallsOverPlainHttpOnlyALoopbackAddress) {
  const quint16 port = closedPort();
  struct Case {
    QString url;
    QString code;
    QString message;  // "" when not checked
  };
  const std::vector<Case> cases = {
      {"http://192.0.2.10:5001/demo-tarvo-planner/asia-northeast3/generateCycleNarrative", "failed-precondition",
       "Functions are called over plain HTTP only at a loopback address (127.0.0.1, ::1 or localhost); refusing "
       "http://192.0.2.10:5001"},
      {"http://functions.example.com/demo-tarvo-planner/asia-northeast3/generateCycleNarrative?x=1",
       "failed-precondition",
       "Functions are called over plain HTTP only at a loopback address (127.0.0.1, ::1 or localhost); refusing "
       "http://functions.example.com"},
      {QStringLiteral("http://127.0.0.1:%1/demo-tarvo-planner/asia-northeast3/generateCycleNarrative").arg(port),
       "unavailable", ""},
      {QStringLiteral("http://[::1]:%1/demo-tarvo-planner/asia-northeast3/generateCycleNarrative").arg(port),
       "unavailable", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url.toStdString());
    int tokensAsked = 0;
    HttpCallableClient client([&](const QString&) { return QUrl(c.url); },
                              [&]() -> QCoro::Task<std::optional<QString>> {
                                ++tokensAsked;
                                co_return std::optional<QString>(QStringLiteral("id-token"));
                              });
    try {
      await(client.call("generateCycleNarrative", Json::object()));
      ADD_FAILURE() << "called";
    } catch (const FirebaseFunctionsException& e) {
      EXPECT_EQ(e.code(), c.code);
      if (!c.message.isEmpty()) {
        EXPECT_EQ(e.message(), c.message);
        EXPECT_EQ(tokensAsked, 0) << "the token is not even fetched";
      }
    }
  }
}

}  // namespace
}  // namespace tarvo
