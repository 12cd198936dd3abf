// Passwords, tokens and user data go unencrypted only to this machine: the authentication client and the
// callable-functions client refuse an emulator or stand-in elsewhere before anything is sent.

#include "platform/backend_config.h"
#include "platform/firebase/auth/auth_exception.h"
#include "platform/firebase/firestore/firestore_client.h"
#include "platform/firebase/auth/rest_auth_client.h"
#include "platform/firebase/functions/http_callable_client.h"
#include "platform/firebase/loopback_host.h"
#include "support/async.h"
#include "support/qt_printers.h"

#include <gtest/gtest.h>

#include <QProcessEnvironment>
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
  // The destructor closes the server on return, after the port number has been read, which leaves
  // the port unused. EXPECT_TRUE is needed because ASSERT_TRUE does not compile in a function that
  // returns a value.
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
    // The constructor accepts these hosts and the refusal comes from the sign-in call, unlike
    // FirestoreClient, which throws while it is being built.
    RestAuthClient client(std::move(options));
    try {
      await(client.signInWithEmailAndPassword("ada@example.com", "correct horse 1"));
      ADD_FAILURE() << "signed in";
    } catch (const FirebaseAuthException& e) {
      EXPECT_EQ(e.code(), c.code);
      // Only a refusal has its message compared; it ends with the setting as given, port and
      // brackets included.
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
  // The refusal names only scheme, host and port: the second URL loses its path and "?x=1", and no
  // port is added where the URL has none. The loopback rows pass the check and fail as
  // "unavailable" because nothing answers.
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
    // The resolver ignores the function name and returns the row's whole URL. Both lambdas capture
    // by reference; c and tokensAsked are declared before the client and outlive it.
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
      // Rows with a message are the refused ones. Their count stays 0 only if the URL is checked
      // before the token source runs.
      if (!c.message.isEmpty()) {
        EXPECT_EQ(e.message(), c.message);
        EXPECT_EQ(tokensAsked, 0) << "the token is not even fetched";
      }
    }
  }
}


// Settings that name a loopback host at first sight but whose address reaches another host (or none): the
// part before "@" is taken for a user name, "/", "?" and "#" end the host. Every client refuses them, and
// the settings name the variable.
TEST(LoopbackRuleTest, HostSettingsThatReachAnotherHostAreRefusedEverywhere) {
  struct Case {
    QString value;
    // The words that name the offending character at the end of the configuration's message.
    QString holds;
  };
  const std::vector<Case> cases = {
      {"127.0.0.1:9099@192.0.2.10", "\"@\""},
      {"localhost:9099@emulator.example.com:80", "\"@\""},
      {"[::1]:9099@192.0.2.10", "\"@\""},
      {"127.0.0.1@192.0.2.10:9099", "\"@\""},
      {"192.0.2.10:9099/127.0.0.1:9099", "\"/\""},
      {"192.0.2.10:9099?127.0.0.1:9099", "\"?\""},
      {"192.0.2.10:9099#127.0.0.1:9099", "\"#\""},
      {"127.0.0.1 :9099", "a space"},
      {"127.0.0.1:9099\\@192.0.2.10", "\"\\\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value.toStdString());
    // This takes the whole setting, port included, where isLoopbackHost takes a host already cut
    // out by hostOfAddress.
    EXPECT_FALSE(isLoopbackAddress(c.value));

    RestAuthClient::Options options;
    options.apiKey = "fake-api-key";
    options.projectId = "demo-tarvo-planner";
    options.emulatorHost = c.value;
    options.requestTimeout = std::chrono::seconds(5);
    RestAuthClient auth(std::move(options));
    try {
      await(auth.signInWithEmailAndPassword("ada@example.com", "correct horse 1"));
      ADD_FAILURE() << "signed in";
    } catch (const FirebaseAuthException& e) {
      EXPECT_EQ(e.code(), "insecure-emulator-host");
    }

    // The host is put into the settings directly, so the client's own check is tested apart from
    // the reading of environment variables.
    firestore::ClientSettings settings = firestore::ClientSettings::forProject("demo-tarvo-planner", QProcessEnvironment());
    settings.emulatorHost = c.value;
    try {
      firestore::FirestoreClient firestore(settings, nullptr);
      ADD_FAILURE() << "the document client accepted it";
    } catch (const firestore::FirestoreError& e) {
      EXPECT_EQ(e.code(), firestore::ErrorCode::InvalidArgument);
    }

    // Each variable is set without the other three, so the message must name the right one.
    for (const char* variable : {"FIREBASE_AUTH_EMULATOR_HOST", "FIRESTORE_EMULATOR_HOST",
                                 "TARVO_BACKEND_STANDIN_HOST", "TARVO_GOOGLE_STANDIN_HOST"}) {
      QProcessEnvironment env;
      // These three values are enough for a usable configuration, as the end of the test shows, so
      // the host variable is the only thing left to make this one unusable.
      env.insert("TARVO_FIREBASE_API_KEY", "k");
      env.insert("TARVO_FIREBASE_APP_ID", "a");
      env.insert("TARVO_FIREBASE_PROJECT_ID", "demo-tarvo-planner");
      env.insert(variable, c.value);
      // A bad host does not make fromJson throw: it returns a configuration that reports itself
      // unusable and gives the reason. The JSON is null, so the values come from env.
      const BackendConfig config = BackendConfig::fromJson(Json(), env);
      EXPECT_FALSE(config.isUsable()) << variable;
      EXPECT_EQ(config.unusableReason(),
                QStringLiteral("%1 must be only a host and a port, such as 127.0.0.1:9099; \"%2\" holds %3.")
                    .arg(QString::fromLatin1(variable), c.value, c.holds));
    }
  }
  // Plain host and port settings stay usable.
  QProcessEnvironment env;
  env.insert("TARVO_FIREBASE_API_KEY", "k");
  env.insert("TARVO_FIREBASE_APP_ID", "a");
  env.insert("TARVO_FIREBASE_PROJECT_ID", "demo-tarvo-planner");
  // A scheme in front and a single slash at the end are accepted, though a slash with more text
  // behind it is refused above.
  env.insert("FIREBASE_AUTH_EMULATOR_HOST", "http://127.0.0.1:9099/");
  env.insert("FIRESTORE_EMULATOR_HOST", "[::1]:8080");
  EXPECT_TRUE(BackendConfig::fromJson(Json(), env).isUsable());
  // "LOCALHOST" covers both a missing port and capital letters.
  for (const char* address : {"127.0.0.1:9099", "localhost:1", "[::1]:8080", "LOCALHOST"}) {
    EXPECT_TRUE(isLoopbackAddress(address)) << address;
  }
}

}  // namespace
}  // namespace tarvo
