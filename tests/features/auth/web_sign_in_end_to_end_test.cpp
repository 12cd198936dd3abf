// The browser sign-in end to end: AuthService through the stand-in's sign-in page and the Authentication
// emulator, with a test HTTP client as the browser (fetching the page, submitting its form, following the
// redirect to the application's listener).

#include "core/composition/planner_repository_provider.h"
#include "core/session/auth_providers.h"
#include "core/theme/theme_mode_provider.h"
#include "features/auth/services/auth_service.h"
#include "platform/backend_config.h"
#include "platform/backend_config_provider.h"
#include "platform/firebase/auth/auth_exception.h"
#include "support/async.h"
#include "support/backend_fixtures.h"
#include "support/consent_browser.h"
#include "support/fake_url_opener.h"
#include "support/log_capture.h"
#include "support/qt_printers.h"
#include "support/sync_stack.h"

#include <gtest/gtest.h>

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QUrlQuery>

#include <variant>

namespace tarvo {
namespace {

using testing::await;
using testing::spinUntil;

// The sign-in and the browser take turns on one event loop: start launches the service call,
// browse plays the user until the listener has answered, and the test then spins until the outcome
// is filled. Calling browse before start would time out, since no page has been opened yet.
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
    // browsed counts the pages already handled, so a later call waits for a new page instead of
    // reusing an old one: with one page handled, launched() must reach two entries, and index 1 is
    // taken.
    EXPECT_TRUE(spinUntil([&] { return opener->launched().size() > browsed; }, 10000));
    const QUrl page = opener->launched().value(browsed++);
    QNetworkRequest pageRequest(page);
    QNetworkReply* shown = network.get(pageRequest);
    EXPECT_TRUE(spinUntil([&] { return shown->isFinished(); }, 10000));
    EXPECT_EQ(shown->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
    EXPECT_TRUE(shown->readAll().contains("action=\"/auth_callback/complete\""));
    shown->deleteLater();
    QNetworkRequest submit(testing::hostedSignInAction(page));
    submit.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/x-www-form-urlencoded"));
    // Were the redirect followed automatically, the reply would already be the listener's. The
    // manual policy leaves the Location header to be checked for the loopback host and then
    // fetched as a separate step.
    submit.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    QNetworkReply* posted = network.post(submit, testing::hostedSignInForm(page, email));
    EXPECT_TRUE(spinUntil([&] { return posted->isFinished(); }, 20000));
    const QUrl location = posted->header(QNetworkRequest::LocationHeader).toUrl();
    posted->deleteLater();
    EXPECT_EQ(location.host(), QStringLiteral("127.0.0.1"));
    QNetworkReply* back = network.get(QNetworkRequest(location));
    EXPECT_TRUE(spinUntil([&] { return back->isFinished(); }, 10000));
    // deleteLater takes effect only once control is back in the event loop, so the attribute can
    // still be read on the next line.
    back->deleteLater();
    return back->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
  }

  // The result arrives through a slot shared by the caller and the coroutine: empty while the task
  // runs, then either the value or a Firebase error code as a QString. The collecting task is kept
  // in running for the life of the fixture.
  template <typename T>
  std::shared_ptr<std::optional<std::variant<T, QString>>> start(QCoro::Task<T> task) {
    auto outcome = std::make_shared<std::optional<std::variant<T, QString>>>();
    running.push_back(collect(std::move(task), outcome));
    return outcome;
  }
  template <typename T>
  static QCoro::Task<> collect(QCoro::Task<T> task, std::shared_ptr<std::optional<std::variant<T, QString>>> out) {
    // Only a FirebaseException becomes an outcome. Another exception leaves the slot empty, so the
    // waiting test ends at its timeout.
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
  // Gives a task without a result the value true, since std::variant cannot hold void.
  static QCoro::Task<bool> done(QCoro::Task<> task) {
    co_await task;
    co_return true;
  }

  // Must stay declared before stack, whose initialiser passes it to overrides: members are
  // initialised in declaration order.
  std::shared_ptr<testing::FakeUrlOpener> opener = std::make_shared<testing::FakeUrlOpener>();
  testing::SyncStack stack{testing::kLocalProjectId, QString(), QString(), overrides(opener)};
  QNetworkAccessManager network;
  std::vector<QCoro::Task<>> running;
  int browsed = 0;
};

TEST_F(WebSignInEndToEndTest, GoogleAndAppleSignInNewAndExistingAccountsThenReauthenticate) {
  // Capture starts ahead of the first sign-in because the seed lines are counted at the end: two
  // Google sign-ins give 4, two Apple ones 2, together 6.
  testing::LogCapture log;
  for (const QString& provider : {kGoogleProviderId, kAppleProviderId}) {
    SCOPED_TRACE(provider.toStdString());
    const QString email = testing::uniqueEmail(QStringLiteral("web"));
    const bool google = provider == kGoogleProviderId;
    QString uid;
    // The second pass uses the same e-mail and must return the uid remembered from the first.
    for (const bool firstTime : {true, false}) {
      SCOPED_TRACE(firstTime ? "new account" : "existing account");
      auto signIn = start(google ? service().signInWithGoogle() : service().signInWithApple());
      EXPECT_EQ(browse(email), 200);
      // The listener can answer the browser before the service call has finished, so a 200 from
      // browse does not yet mean the outcome is there.
      ASSERT_TRUE(spinUntil([&] { return signIn->has_value(); }, 20000));
      // The streamed text is evaluated only on failure. On success, reading the error string would
      // throw, because the variant then holds the credential.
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
  // A line containing customToken fails outright; one containing state= passes only if the
  // redacted form is in it.
  for (const QString& line : log.lines()) {
    EXPECT_FALSE(line.contains(QStringLiteral("customToken")) ||
                 line.contains(QStringLiteral("state=")) && !line.contains(QStringLiteral("state=<redacted>")))
        << line.toStdString();
  }
}

}  // namespace
}  // namespace tarvo
