// The login page on the real QML scene: the texts in both languages, the checks made before any call,
// the mode switch clearing the confirmation, a real sign-up and a refused sign-in against the
// Authentication emulator with every button disabled while busy, the back arrow, and the message shown
// while the backend is not ready.

#include "core/composition/planner_repository_provider.h"
#include "core/pages/app_routes.h"
#include "core/session/auth_providers.h"
#include "core/widgets/message_bar.h"
#include "data/local/connection/app_database.h"
#include "data/services/firebase_bootstrap_provider.h"
#include "features/auth/presentation/login_page_state.h"
#include "features/auth/services/auth_service.h"
#include "platform/backend_config_provider.h"
#include "platform/firebase/auth/rest_auth_client.h"
#include "platform/preferences.h"
#include "platform/secrets/secret_store.h"
#include "support/async.h"
#include "support/backend_fixtures.h"
#include "support/fake_auth_client.h"
#include "support/fake_url_opener.h"
#include "support/field_caption.h"
#include "support/log_capture.h"
#include "support/qt_printers.h"
#include "support/ui_harness.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QUrlQuery>

namespace tarvo {
namespace {

using testing::UiHarness;
using testing::UiHarnessOptions;

// Puts the login page on a test harness with the router already at "/login", and drives it through
// items looked up by name. The helpers read the router and the message bar from the harness's own
// container, so two Login objects alive in one test share only what was passed to both as
// overrides, such as the auth client.
struct Login {
  explicit Login(UiHarnessOptions options) : ui(std::move(options)) {
    // The tests compare the location with "/login" after a refused action, so the router has to
    // stand there before anything is clicked.
    router().go(QStringLiteral("/login"));
    page = ui.loadPage(QStringLiteral("LoginPage"));
    ui.runFor(50);
  }
  // An empty uid starts the harness without a signed-in user. Tests put their own client, database
  // or configuration in the place of the real one through extra, which is handed over before the
  // page is loaded.
  static UiHarnessOptions signedOut(QString locale = QStringLiteral("en"), std::vector<ProviderOverride> extra = {}) {
    UiHarnessOptions options;
    options.uid = std::nullopt;
    options.locale = std::move(locale);
    options.overrides = std::move(extra);
    return options;
  }
  AppRouter& router() { return *ui.container().read(appRouterProvider); }
  MessageBarState& bar() { return *ui.container().read(messageBarProvider); }
  QString message() { return bar().text(); }
  // A missing item yields a marker instead of an empty string, so a comparison with "" cannot pass
  // just because the field is not in the scene.
  QString text(const char* name) {
    QQuickItem* item = ui.find(QString::fromUtf8(name));
    return item ? item->property("text").toString() : QStringLiteral("<missing>");
  }
  // Empties the field through its property, then clicks it for focus and sends the value as key
  // input. Typing an empty value therefore leaves the field empty, whatever an earlier case put
  // there. The ASSERT leaves only this helper: the calling test records the failure and goes on.
  void type(const char* field, const QString& value) {
    QQuickItem* item = ui.find(QString::fromUtf8(field));
    ASSERT_TRUE(item);
    item->setProperty("text", QString());
    ui.click(item);
    ui.typeText(value);
  }
  void submit() { ui.click(ui.find(QStringLiteral("loginSubmit"))); }

  UiHarness ui;
  QQuickItem* page = nullptr;
};

TEST(LoginPageUiTest, TextsFollowTheLanguageAndTheMode) {
  // The texts are UTF-8 literals, so each comparison goes through QString::fromUtf8 to keep the
  // Korean ones intact.
  const struct {
    const char* locale;
    const char* signIn;
    const char* signUp;
    const char* toSignUp;
    const char* toSignIn;
    const char* google;
  } cases[] = {
      {"en", "Sign in", "Create account", "No account yet? Create one", "Already have an account? Sign in",
       "Sign in with Google"},
      {"ko", "로그인", "계정 만들기", "계정이 없으신가요? 생성하기", "이미 계정이 있으신가요? 로그인",
       "Google로 로그인"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.locale);
    // A new harness for each language, so each round starts in sign-in mode with empty fields.
    Login login(Login::signedOut(QString::fromUtf8(c.locale)));
    ASSERT_TRUE(login.page);
    EXPECT_EQ(login.text("loginTitle"), QString::fromUtf8(c.signIn));
    EXPECT_EQ(login.text("loginSubmit"), QString::fromUtf8(c.signIn));
    EXPECT_EQ(login.text("loginModeSwitch"), QString::fromUtf8(c.toSignUp));
    // Signing in has no confirmation field in the scene at all, so the lookup gives null rather
    // than a hidden item.
    EXPECT_FALSE(login.ui.find("loginConfirm"));
    for (const char* mark : {"loginGoogleMark", "loginAppleMark"}) {
      EXPECT_EQ(login.ui.find(QString::fromUtf8(mark))->property("status").toInt(), 1) << mark << " is drawn";
    }

    // Typed before the first switch, so that the last check can tell whether the password survived
    // all three switches.
    login.type("loginPassword", "secret");
    login.ui.click(login.ui.find("loginModeSwitch"));
    EXPECT_EQ(login.text("loginTitle"), QString::fromUtf8(c.signUp));
    EXPECT_EQ(login.text("loginModeSwitch"), QString::fromUtf8(c.toSignIn));
    login.type("loginConfirm", "secret");
    // Two clicks are needed: the first goes back to signing in, where the confirmation does not
    // exist, and the second brings it back so that its text can be read. After one click text()
    // would return "<missing>".
    login.ui.click(login.ui.find("loginModeSwitch"));
    login.ui.click(login.ui.find("loginModeSwitch"));
    EXPECT_EQ(login.text("loginConfirm"), "") << "switching clears the confirmation";
    EXPECT_EQ(login.text("loginPassword"), "secret") << "the other fields stay";
  }
}

// Each field is named by a caption above it that stays once the field holds text, in both languages and
// both modes.
TEST(LoginPageUiTest, FieldsKeepTheirNamesWhileTheyHoldText) {
  const struct {
    const char* locale;
    const char* email;
    const char* password;
    const char* confirm;
  } cases[] = {{"en", "Email", "Password", "Confirm password"}, {"ko", "이메일", "비밀번호", "비밀번호 확인"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.locale);
    Login login(Login::signedOut(QString::fromUtf8(c.locale)));
    ASSERT_TRUE(login.page);
    // The e-mail field passes its own sample text, while the two password fields use the helper's
    // default.
    EXPECT_TRUE(
        testing::captionStays(login.ui, "loginEmail", "loginEmailCaption", QString::fromUtf8(c.email), "a@b.example"));
    EXPECT_TRUE(
        testing::captionStays(login.ui, "loginPassword", "loginPasswordCaption", QString::fromUtf8(c.password)));
    EXPECT_FALSE(login.ui.find("loginConfirmCaption")) << "no confirmation when signing in";
    // The confirmation and its caption exist only in sign-up mode, so they are checked after the
    // switch.
    login.ui.click(login.ui.find("loginModeSwitch"));
    EXPECT_TRUE(testing::captionStays(login.ui, "loginConfirm", "loginConfirmCaption", QString::fromUtf8(c.confirm)));
  }
}

// Refused before any call: the fake client would fail every account call with an unexpected error.
TEST(LoginPageUiTest, FieldsAreCheckedBeforeAnyCall) {
  // Each row breaks one rule and meets the ones before it. Six spaces are long enough for the
  // six-character minimum, yet must count as no password; "12345" comes with a valid address, so
  // only its length is wrong; "secreT" differs from "secret" in case alone. The sign-up rows come
  // last, so the mode changes once.
  const struct {
    const char* name;
    bool signUp;
    QString email;
    QString password;
    QString confirmation;
    const char* message;
  } cases[] = {
      {"empty e-mail", false, "", "secret", "", "Email and password are required."},
      {"password of spaces", false, "a@b.co", "      ", "", "Email and password are required."},
      {"no dot after @", false, "a@b", "secret", "", "Please enter a valid email address."},
      {"space inside", false, "a b@c.de", "secret", "", "Please enter a valid email address."},
      {"five characters", false, "a@b.co", "12345", "", "Password must be at least 6 characters."},
      {"empty confirmation", true, "a@b.co", "secret", "", "Please confirm your password."},
      {"different confirmation", true, "a@b.co", "secret", "secreT", "Passwords do not match."},
  };
  // One page serves all the rows, so text, mode and messages carry over from row to row and are
  // reset or replaced at the start of each.
  Login login(Login::signedOut());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Neighbouring rows expect the same text, such as the first two. Without clearing, a message
    // left from the row before would let the next one pass.
    login.bar().clear();
    // The button toggles, so it is clicked only when the mode differs. The first sign-up row
    // clicks it; the second finds the mode already set.
    if (login.page->findChild<LoginPageState*>()->signUpMode() != c.signUp) {
      login.ui.click(login.ui.find("loginModeSwitch"));
    }
    login.type("loginEmail", c.email);
    login.type("loginPassword", c.password);
    if (c.signUp) login.type("loginConfirm", c.confirmation);
    login.submit();
    EXPECT_EQ(login.message(), QString::fromUtf8(c.message));
    EXPECT_EQ(login.router().location(), "/login");
  }
  login.bar().clear();
  login.ui.click(login.ui.find("loginBack"));
  EXPECT_EQ(login.router().location(), "/");
}

// Follows one account through sign-up, sign-out and a refused sign-in. Both pages get the same
// client, so the second one meets an account that really exists in the emulator.
TEST(LoginPageUiTest, SignUpAgainstTheEmulatorDisablesEveryButtonWhileBusyThenOpensHome) {
  std::shared_ptr<AuthClient> auth(testing::emulatorAuthClient());
  Login login(Login::signedOut(QStringLiteral("en"), {firebaseAuthProvider.overrideWithValue(auth)}));
  const QString email = testing::uniqueEmail(QStringLiteral("login"));
  login.ui.click(login.ui.find("loginModeSwitch"));
  // The spaces around the address and the password are deliberate. The confirmation has none, so
  // sign-up passes only if the surrounding spaces are ignored when the two are compared, and the
  // address is later compared with its trimmed form.
  login.type("loginEmail", QStringLiteral("  ") + email + QStringLiteral(" "));
  login.type("loginPassword", QStringLiteral(" secret-1 "));
  login.type("loginConfirm", QStringLiteral("secret-1"));
  login.submit();
  // Read straight after the click, without waiting: the busy state has to be set by the click
  // itself. Running the event loop first could let the call finish and enable the buttons again.
  for (const char* name : {"loginSubmit", "loginModeSwitch", "loginGoogle", "loginApple"}) {
    EXPECT_FALSE(login.ui.find(QString::fromUtf8(name))->isEnabled()) << name;
  }
  EXPECT_EQ(login.text("loginSubmit"), "Please wait...");
  // "/home" sends a user who has not passed the migration gate to the gate on "/".
  ASSERT_TRUE(login.ui.waitFor([&] { return login.router().location() == "/"; }, 30000));
  ASSERT_TRUE(auth->currentUser());
  EXPECT_EQ(auth->currentUser()->email, email) << "sent trimmed";
  // The preference checked next is stored under a key made from the uid, which is known only once
  // the account exists.
  const QString uid = auth->currentUser()->uid;
  EXPECT_EQ(login.ui.preferences().getBool(localFirstKeyForUid(uid)), true);

  // Signed out again, a wrong password is refused with its text.
  testing::await(auth->signOut());
  Login again(Login::signedOut(QStringLiteral("ko"), {firebaseAuthProvider.overrideWithValue(auth)}));
  again.type("loginEmail", email);
  // Long enough to pass the page's own length check, so the refusal comes from the emulator and
  // not from the form.
  again.type("loginPassword", QStringLiteral("wrong-password"));
  again.submit();
  ASSERT_TRUE(again.ui.waitFor([&] { return !again.message().isEmpty(); }, 30000));
  EXPECT_EQ(again.message(), "비밀번호가 올바르지 않습니다.");
  EXPECT_TRUE(again.ui.find("loginSubmit")->isEnabled());
  EXPECT_EQ(again.text("loginPassword"), "wrong-password") << "nothing typed is lost";
}

// When the keyring refuses to forget the session at sign-out, the login page says so once and offers to
// remove it again: a refusal keeps the notice, a removal that works takes it away, and the next visit of
// the page says nothing more.
TEST(LoginPageUiTest, AKeyringThatKeptTheSessionAtSignOutIsSaidOnceWithARetry) {
  // The test keeps its own pointer to the secret store, so that it can make calls fail and look at
  // what is stored while the client uses the same object.
  auto secrets = std::make_shared<InMemorySecretStore>();
  RestAuthClient::Options options;
  options.apiKey = QStringLiteral("fake-api-key");
  options.projectId = testing::kLocalProjectId;
  options.emulatorHost = testing::authEmulatorHost();
  options.secretStore = secrets;
  options.preferences = std::make_shared<InMemoryPreferencesStore>();
  auto client = std::make_shared<RestAuthClient>(std::move(options));
  // Two pointers to one object: the provider override takes the AuthClient interface, while
  // sessionKey() is called through the concrete type.
  std::shared_ptr<AuthClient> auth = client;
  testing::await(auth->createUserWithEmailAndPassword(testing::uniqueEmail(QStringLiteral("keyring")), "secret-1"));
  // Shows that there is a stored session to remove; without it the refusal below would prove
  // nothing.
  ASSERT_TRUE(secrets->contains(client->sessionKey()));
  // Set after the account is created and right before sign-out, so the one failure falls on the
  // removal of the session and not on its saving.
  secrets->failNextCalls(1);
  testing::await(auth->signOut());
  // Together with the next check this fixes the starting point: the user is gone from the client,
  // but the session key is still in the store.
  ASSERT_FALSE(auth->currentUser());
  ASSERT_TRUE(secrets->contains(client->sessionKey())) << "the keyring refused the removal";

  Login login(Login::signedOut(QStringLiteral("en"), {firebaseAuthProvider.overrideWithValue(auth)}));
  ASSERT_TRUE(login.ui.waitFor([&] { return login.ui.find("loginKeyringNotice") != nullptr; }));
  EXPECT_EQ(login.text("loginKeyringNoticeText"),
            "You are signed out, but the keyring refused to remove your saved sign-in (it may be locked). It will "
            "not sign you in again.");

  // One more failure for the first retry. It is used up there, so the second retry reaches a store
  // that works again.
  secrets->failNextCalls(1);
  login.ui.click(login.ui.find("loginRetryRemoval"));
  ASSERT_TRUE(login.ui.waitFor([&] { return !login.message().isEmpty(); }));
  EXPECT_EQ(login.message(), "The keyring refused again. Unlock it and try once more.");
  EXPECT_TRUE(login.ui.find("loginKeyringNotice")) << "still said";
  EXPECT_TRUE(secrets->contains(client->sessionKey()));

  // The refusal has to leave the bar first: after the second retry the test waits for the notice
  // to go, not for a new message, and then reads the bar at once.
  login.bar().dismiss();
  login.ui.click(login.ui.find("loginRetryRemoval"));
  ASSERT_TRUE(login.ui.waitFor([&] { return login.ui.find("loginKeyringNotice") == nullptr; }));
  EXPECT_EQ(login.message(), "The saved sign-in was removed from the keyring.");
  EXPECT_FALSE(secrets->contains(client->sessionKey()));

  // A new page and harness with the same client. The notice was shown to the first page, so it
  // must not come back here.
  Login again(Login::signedOut(QStringLiteral("ko"), {firebaseAuthProvider.overrideWithValue(auth)}));
  EXPECT_FALSE(again.ui.find("loginKeyringNotice")) << "said once";
}

// A data folder that cannot be made (its parent is a file: as a read-only home, also for root): sign-up
// says so in the user's language, names the folder and creates no account, so that the same address signs
// up once the folder can be written.
TEST(LoginPageUiTest, SignUpWithAnUnwritableDataFolderCreatesNoAccountAndNamesTheFolder) {
  std::shared_ptr<AuthClient> auth(testing::emulatorAuthClient());
  QTemporaryDir home;
  // A plain file named "data" stands where the folder path needs a directory, so nothing below it
  // can be created. Opening it for writing is what makes the file exist.
  QFile blocker(home.filePath("data"));
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  const QString folder = home.filePath("data/Tarvo/Tarvo Planner");
  const QString email = testing::uniqueEmail(QStringLiteral("readonly"));
  // The messages are put together at run time because they end with the folder, which lies in a
  // temporary directory with a new name on each run.
  const struct {
    const char* locale;
    QString message;
  } cases[] = {
      {"en", "The data folder cannot be written, so no account was created: " + folder},
      {"ko", QString::fromUtf8("데이터 폴더에 쓸 수 없어 계정을 만들지 않았습니다: ") + folder},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.locale);
    // Each round has its own database object on the blocked path. It is declared before the page
    // and so outlives it, and it is closed at the end of the round.
    auto unwritable = std::make_shared<AppDatabase>(folder + "/tarvo_planner.sqlite");
    Login login(Login::signedOut(QString::fromUtf8(c.locale), {firebaseAuthProvider.overrideWithValue(auth),
                                                               appDatabaseProvider.overrideWithValue(unwritable)}));
    login.ui.click(login.ui.find("loginModeSwitch"));
    // The same address is used in both rounds and again at the end. An account created by mistake
    // in any round would make the last sign-up fail, since the address would be taken.
    login.type("loginEmail", email);
    login.type("loginPassword", QStringLiteral("secret-1"));
    login.type("loginConfirm", QStringLiteral("secret-1"));
    login.submit();
    ASSERT_TRUE(login.ui.waitFor([&] { return !login.message().isEmpty(); }, 30000));
    EXPECT_EQ(login.message(), c.message);
    EXPECT_TRUE(login.ui.find("loginSubmit")->isEnabled());
    EXPECT_EQ(login.router().location(), "/login");
    EXPECT_FALSE(auth->currentUser());
    testing::await(unwritable->close());
  }
  // No account was made: the same address signs up on a store that can be written.
  Login writable(Login::signedOut(QStringLiteral("en"), {firebaseAuthProvider.overrideWithValue(auth)}));
  writable.ui.click(writable.ui.find("loginModeSwitch"));
  writable.type("loginEmail", email);
  writable.type("loginPassword", QStringLiteral("secret-1"));
  writable.type("loginConfirm", QStringLiteral("secret-1"));
  writable.submit();
  ASSERT_TRUE(writable.ui.waitFor([&] { return writable.router().location() == "/"; }, 30000))
      << writable.message().toStdString();
  ASSERT_TRUE(auth->currentUser());
  EXPECT_EQ(auth->currentUser()->email, email);
  testing::await(auth->signOut());
}

// Clicks each action with a backend that reports itself as not configured. The submit button is
// pressed with empty fields and must still give the backend message, so readiness comes before the
// field checks. The expected text is English although the page is in Korean.
TEST(LoginPageUiTest, WithoutABackendEveryActionOnlySaysSo) {
  // Passed to the provider as a raw pointer, so it must be declared before the page in order to
  // outlive it.
  FirebaseBootstrap backend(std::make_shared<testing::FakeFirebasePlatform>(false));
  // Awaited before the page is built, so the outcome is settled by the time the first button is
  // clicked.
  testing::await(backend.ensureInitialized());
  Login login(Login::signedOut(QStringLiteral("ko"), {firebaseBootstrapProvider.overrideWithValue(&backend)}));
  for (const char* button : {"loginSubmit", "loginGoogle", "loginApple"}) {
    SCOPED_TRACE(button);
    login.bar().clear();
    login.ui.click(login.ui.find(QString::fromUtf8(button)));
    EXPECT_EQ(login.message(), "Firebase is not configured yet.");
    // The click gives exactly one message: it is the one on show, and no second one waits behind
    // it.
    EXPECT_EQ(login.bar().queuedCount(), 0);
  }
}

// Google and Apple open the sign-in page in the browser and keep every button disabled until the page
// calls back (or the time runs out); what the page reported is said in the bar, an Apple time-out quietly.
TEST(LoginPageUiTest, GoogleAndAppleWaitForTheBrowserAndSayHowItEnded) {
  const struct {
    const char* name;
    const char* button;
    const char* error;  // the page's error, or none: no callback before the time limit
    const char* message;
  } cases[] = {
      {"Google, the page failed", "loginGoogle", "access_denied", "Auth error: web-oauth-failed"},
      {"Google, no answer in time", "loginGoogle", nullptr, "Sign-in was cancelled."},
      {"Apple, the page failed", "loginApple", "access_denied", "Auth error: web-oauth-failed"},
      {"Apple, no answer in time", "loginApple", nullptr, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Takes the place of the browser: it records the address it was asked to open, and the test
    // reads the provider, port and state from there.
    auto opener = std::make_shared<testing::FakeUrlOpener>();
    auto config = std::make_shared<BackendConfig>();
    config->backendStandinHost = QStringLiteral("127.0.0.1:9");
    // The 600 ms option keeps the rounds without an answer short. The rounds with an error must
    // call back within that time, or they would end as a time-out with another message.
    Login login(Login::signedOut(
        QStringLiteral("en"),
        {firebaseAuthProvider.overrideWithValue(
             std::shared_ptr<AuthClient>(std::make_shared<testing::FakeAuthClient>())),
         urlOpenerProvider.overrideWithValue(std::shared_ptr<UrlOpener>(opener)),
         backendConfigProvider.overrideWithValue(std::shared_ptr<const BackendConfig>(config)),
         authServiceOptionsProvider.overrideWithValue(AuthService::Options{std::chrono::milliseconds(600)})}));
    login.ui.click(login.ui.find(QString::fromUtf8(c.button)));
    // The address is not there as soon as the click returns, so the event loop runs until the
    // opener has been called.
    ASSERT_TRUE(login.ui.waitFor([&] { return !opener->launched().isEmpty(); }));
    const QUrlQuery page(opener->launched().first());
    EXPECT_EQ(page.queryItemValue(QStringLiteral("provider")),
              QString::fromLatin1(c.button) == QStringLiteral("loginGoogle") ? "google.com" : "apple.com");
    for (const char* name : {"loginSubmit", "loginModeSwitch", "loginGoogle", "loginApple"}) {
      EXPECT_FALSE(login.ui.find(QString::fromUtf8(name))->isEnabled()) << name;
    }
    if (c.error) {
      // Plays the browser coming back to the app's local listener. The port and the state are the
      // ones from the opened address; for state "abc" the request line is "GET
      // /?state=abc&error=access_denied HTTP/1.1". Qt buffers what is written before the
      // connection is up and sends it while waitFor runs the event loop, so the socket has to stay
      // alive until the wait is over.
      QTcpSocket browser;
      browser.connectToHost(QHostAddress::LocalHost, quint16(page.queryItemValue(QStringLiteral("port")).toUInt()));
      browser.write("GET /?state=" + page.queryItemValue(QStringLiteral("state")).toLatin1() + "&error=" + c.error +
                    " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
      ASSERT_TRUE(login.ui.waitFor([&] { return login.ui.find("loginSubmit")->isEnabled(); }));
    } else {
      // No callback is sent here, so the wait covers the sign-in's own time limit and gets a
      // longer bound than the default.
      ASSERT_TRUE(login.ui.waitFor([&] { return login.ui.find("loginSubmit")->isEnabled(); }, 10000));
    }
    // For the Apple time-out the expected text is empty, so this also checks that the bar stays
    // silent.
    EXPECT_EQ(login.message(), QString::fromUtf8(c.message));
    EXPECT_EQ(login.router().location(), "/login");
  }
}

// No browser could be opened: the address is shown with a copy button and a line that says so, every
// button stays disabled while the sign-in waits on, the log and the message never hold the address's state,
// and the panel goes when the sign-in ends.
TEST(LoginPageUiTest, WithoutABrowserTheAddressIsShownForCopyingAndTheSignInWaitsOn) {
  // Two rows cover both languages and both providers, pairing English with Google and Korean with
  // Apple.
  const struct {
    const char* locale;
    const char* button;
    const char* line;
    const char* copy;
    const char* copied;
  } cases[] = {
      {"en", "loginGoogle",
       "The browser could not be opened. Copy this address into a browser; the app keeps waiting meanwhile.",
       "Copy address", "Copied"},
      {"ko", "loginApple",
       "브라우저를 열 수 없습니다. 아래 주소를 복사해 브라우저에 붙여 넣으세요. 앱은 그동안 계속 기다립니다.",
       "주소 복사", "복사됨"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.locale);
    // Created before the page, so it also captures what is logged while the page is built and the
    // sign-in starts.
    testing::LogCapture log;
    auto opener = std::make_shared<testing::FakeUrlOpener>();
    // The opener still records the address when it has no browser, which lets the test compare the
    // panel with the address that was really tried.
    opener->noBrowser = true;
    auto config = std::make_shared<BackendConfig>();
    config->backendStandinHost = QStringLiteral("127.0.0.1:9");
    // No time limit is overridden here, unlike in the test before, so the sign-in is still waiting
    // while the panel and the clipboard are checked.
    Login login(
        Login::signedOut(QString::fromUtf8(c.locale),
                         {firebaseAuthProvider.overrideWithValue(
                              std::shared_ptr<AuthClient>(std::make_shared<testing::FakeAuthClient>())),
                          urlOpenerProvider.overrideWithValue(std::shared_ptr<UrlOpener>(opener)),
                          backendConfigProvider.overrideWithValue(std::shared_ptr<const BackendConfig>(config))}));
    EXPECT_FALSE(login.ui.find("browserAddressPanel"));
    login.ui.click(login.ui.find(QString::fromUtf8(c.button)));
    ASSERT_TRUE(login.ui.waitFor([&] { return login.ui.find("browserAddressPanel") != nullptr; }));
    ASSERT_EQ(opener->launched().size(), 1);
    const QUrl address = opener->launched().first();
    const QString state = QUrlQuery(address).queryItemValue(QStringLiteral("state"));
    // Every string contains the empty string, so an empty state would make the log check at the
    // end meaningless.
    ASSERT_FALSE(state.isEmpty());
    EXPECT_EQ(login.text("browserAddressLine"), QString::fromUtf8(c.line));
    // The panel shows the fully encoded form, the same one the copy button puts on the clipboard,
    // so the pasted address keeps its escaped characters.
    EXPECT_EQ(login.text("browserAddressText"), address.toString(QUrl::FullyEncoded));
    EXPECT_EQ(login.text("browserAddressCopy"), QString::fromUtf8(c.copy));
    // The clipboard belongs to the whole application and outlives each page, so it is emptied
    // first; what is read afterwards can only come from this click.
    QGuiApplication::clipboard()->clear();
    login.ui.click(login.ui.find("browserAddressCopy"));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), address.toString(QUrl::FullyEncoded));
    EXPECT_EQ(login.text("browserAddressCopy"), QString::fromUtf8(c.copied));
    for (const char* name : {"loginSubmit", "loginModeSwitch", "loginGoogle", "loginApple"}) {
      EXPECT_FALSE(login.ui.find(QString::fromUtf8(name))->isEnabled()) << name << ": the sign-in waits on";
    }
    // The panel alone reports the missing browser; the message bar stays empty while the sign-in
    // waits.
    EXPECT_TRUE(login.message().isEmpty()) << login.message().toStdString();

    // The address pasted into a browser: the page calls the listener back and the sign-in ends.
    QTcpSocket browser;
    // The port comes from the address the panel showed, so this follows the same way back as a
    // user who pasted it by hand.
    browser.connectToHost(QHostAddress::LocalHost, quint16(QUrlQuery(address).queryItemValue("port").toUInt()));
    browser.write("GET /?state=" + state.toLatin1() + "&error=access_denied HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    ASSERT_TRUE(login.ui.waitFor([&] { return login.ui.find("loginSubmit")->isEnabled(); }, 30000));
    EXPECT_FALSE(login.ui.find("browserAddressPanel")) << "the panel goes with the sign-in";
    // Read after the sign-in has ended, so the log covers the callback too. The second check shows
    // that the capture works: an empty log would pass the first one.
    const QString all = log.lines().join('\n');
    EXPECT_FALSE(all.contains(state)) << all.toStdString();
    EXPECT_TRUE(all.contains("The browser could not be opened")) << all.toStdString();
  }
}

}  // namespace
}  // namespace tarvo
