// The demo session service on a fake functions client and a fake authentication client: what it sends,
// how it reads the answer, and that it signs in and fetches the demo token afresh.

#include "features/demo/services/demo_session_service.h"
#include "../cycle_report/callable_doubles.h"
#include "platform/firebase/auth/auth_exception.h"
#include "support/async.h"
#include "support/fake_auth_client.h"

#include <gtest/gtest.h>

namespace tarvo {
namespace {

using testing::CountingCallableClient;
using testing::FakeAuthClient;

BackendConfig configWithAccounts() {
  BackendConfig config;
  // Only these two personas have an account, so any slug outside the pair is unknown to the
  // service under test.
  config.demoAccounts = {
      {QStringLiteral("academic"), QStringLiteral("academic@demo.example"), QStringLiteral("uid-academic")},
      {QStringLiteral("kr-academic"), QStringLiteral("kr-academic@demo.example"), QStringLiteral("uid-kr-academic")}};
  return config;
}

// One service with its two fakes, set up so that a start succeeds; a test changes the answer or
// the failure before it calls start(). The members' order matters: service is built from the
// address of functions and from auth, so both must be declared before it, and it is destroyed
// before them.
struct Session {
  Session() : service(&functions, auth, DemoPersonaTable::fromConfig(configWithAccounts())) {
    functions.answer = Json{{"token", "custom-token-1"}};
    auth->customTokenAccount = [](const QString& token) -> std::optional<AuthUser> {
      // Only the token of the default answer is accepted. Any other one yields no account, and the
      // fake client then refuses the sign-in.
      if (token != QStringLiteral("custom-token-1")) return std::nullopt;
      return FakeAuthClient::user(QStringLiteral("uid-academic"), QStringLiteral("academic@demo.example"));
    };
  }
  // Runs start() to its end; the error it failed with, if any.
  std::exception_ptr start(const QString& slug) {
    try {
      testing::await(service.start(slug));
    } catch (...) {
      // Keeps the error with its own type, so each test can rethrow it and check which class
      // arrived.
      return std::current_exception();
    }
    return nullptr;
  }

  CountingCallableClient functions;
  std::shared_ptr<FakeAuthClient> auth = std::make_shared<FakeAuthClient>();
  DemoSessionService service;
};

TEST(DemoSessionServiceTest, SendsTheTablesSlugSignsInAndRefreshesTheToken) {
  Session session;
  EXPECT_FALSE(session.start(QStringLiteral("  AcAdemic")));
  ASSERT_EQ(session.functions.calls.size(), 1);
  EXPECT_EQ(session.functions.calls.at(0).name, "startDemoSession");
  // Spaces and capitals are gone: "  AcAdemic" was typed, and the table's "academic" is sent.
  EXPECT_EQ(session.functions.calls.at(0).data, (Json{{"persona", "academic"}}));
  ASSERT_TRUE(session.auth->currentUser());
  EXPECT_EQ(session.auth->currentUser()->uid, "uid-academic");
  // The order counts: the forced token fetch has to come after the sign-in, because it is the new
  // account's token that is wanted.
  EXPECT_EQ(session.auth->operations, (QStringList{"signInWithCustomToken", "getIdToken(forced)"}));
}

TEST(DemoSessionServiceTest, AnUnknownSlugIsRefusedAndNothingIsSent) {
  // Covers an empty slug, an unknown word, a bare "kr-" prefix and a word with a suffix, so
  // neither a prefix nor a partial match may be enough.
  for (const char* slug : {"", "nobody", "kr-", "developer-x"}) {
    SCOPED_TRACE(slug);
    Session session;
    const std::exception_ptr failure = session.start(QString::fromLatin1(slug));
    // Stops here if start() succeeded, since rethrowing a null exception_ptr is undefined
    // behaviour.
    ASSERT_TRUE(failure);
    try {
      std::rethrow_exception(failure);
    } catch (const DemoInvalidArgument& e) {
      EXPECT_EQ(e.name(), "slug");
      // The error carries the slug as it was passed in, even when that is the empty text.
      EXPECT_EQ(e.value(), QString::fromLatin1(slug));
      EXPECT_EQ(e.message(), "Invalid demo persona.");
    } catch (...) {
      ADD_FAILURE() << "another error";
    }
    EXPECT_TRUE(session.functions.calls.isEmpty());
    EXPECT_TRUE(session.auth->operations.isEmpty());
  }
}

TEST(DemoSessionServiceTest, AnAnswerWithoutATokenTextFails) {
  // The token is absent, empty, a number, null, or under another key. The number and the null must
  // end in the same error as the rest, not in a JSON type error.
  const Json answers[] = {Json::object(), Json{{"token", ""}}, Json{{"token", 42}}, Json{{"token", nullptr}},
                          Json{{"other", "x"}}};
  for (const Json& answer : answers) {
    SCOPED_TRACE(answer.dump());
    Session session;
    session.functions.answer = answer;
    const std::exception_ptr failure = session.start(QStringLiteral("academic"));
    ASSERT_TRUE(failure);
    try {
      std::rethrow_exception(failure);
    } catch (const DemoSessionStateError& e) {
      EXPECT_STREQ(e.what(), "Demo token was not returned.");
    } catch (...) {
      ADD_FAILURE() << "another error";
    }
    // The answer is checked before the authentication client is touched, so a bad answer leaves
    // the current sign-in as it was.
    EXPECT_TRUE(session.auth->operations.isEmpty()) << "no sign-in";
  }
}

TEST(DemoSessionServiceTest, ErrorsOfTheCallAndTheSignInPassUnchanged) {
  {
    Session session;
    // The fake throws this in place of an answer. Code and message must both arrive as given, not
    // wrapped in an error of the service's own.
    session.functions.failure = std::make_exception_ptr(
        FirebaseFunctionsException(QStringLiteral("permission-denied"), QStringLiteral("Demo sessions are off.")));
    const std::exception_ptr failure = session.start(QStringLiteral("academic"));
    try {
      std::rethrow_exception(failure);
    } catch (const FirebaseFunctionsException& e) {
      EXPECT_EQ(e.code(), "permission-denied");
      EXPECT_EQ(e.message(), "Demo sessions are off.");
    } catch (...) {
      ADD_FAILURE() << "another error";
    }
  }
  {
    Session session;
    // The call itself succeeds here, and "forged" is a non-empty text, so it passes the service's
    // check and fails only at the sign-in.
    session.functions.answer = Json{{"token", "forged"}};
    const std::exception_ptr failure = session.start(QStringLiteral("academic"));
    try {
      std::rethrow_exception(failure);
    } catch (const FirebaseAuthException& e) {
      EXPECT_EQ(e.code(), "invalid-custom-token");
    } catch (...) {
      ADD_FAILURE() << "another error";
    }
    // A refused token leaves nobody signed in.
    EXPECT_FALSE(session.auth->currentUser());
  }
  {
    // An answer that is not a map.
    Session session;
    // The array holds the very token that would be accepted, so only the shape of the answer can
    // be the reason for the failure.
    session.functions.answer = Json::array({"custom-token-1"});
    const std::exception_ptr failure = session.start(QStringLiteral("academic"));
    try {
      std::rethrow_exception(failure);
    } catch (const FirebaseFunctionsException& e) {
      // A wrong shape is reported as a functions error with the code "internal", unlike a map
      // without a usable token, which gives DemoSessionStateError.
      EXPECT_EQ(e.code(), "internal");
    } catch (...) {
      ADD_FAILURE() << "another error";
    }
    EXPECT_TRUE(session.auth->operations.isEmpty());
  }
}

}  // namespace
}  // namespace tarvo
