// The account settings page on the real QML scene, signed in on the Authentication emulator with the user
// document in the Firestore emulator, and Google reached through the in-process Google stand-in with a
// test HTTP client as the browser: what it shows, the nickname, the password change, Google linking, the
// demo account's read-only notice from every change button, the navigation and sign-out.

#include "core/auth/desktop_google_sign_in.h"
#include "core/external_sync/calendar_test_env.h"
#include "core/external_sync/google_calendar_providers.h"
#include "core/pages/app_routes.h"
#include "core/session/auth_providers.h"
#include "core/session/demo_mode_provider.h"
#include "core/sync/migration_gate_ready_provider.h"
#include "core/widgets/message_bar.h"
#include "data/services/cloud_document_layout.h"
#include "data/services/firestore_clients_provider.h"
#include "features/account/application/account_profile_providers.h"
#include "features/account/presentation/account_settings_page_state.h"
#include "platform/backend_config_provider.h"
#include "platform/firebase/auth/rest_auth_client.h"
#include "platform/secrets/secret_store.h"
#include "support/async.h"
#include "support/backend_fixtures.h"
#include "support/consent_browser.h"
#include "support/emulator_clients.h"
#include "support/field_caption.h"
#include "support/qt_printers.h"
#include "support/sync_harness.h"
#include "support/ui_harness.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QUuid>

namespace tarvo {
namespace {

using testing::await;
using testing::ConsentBrowser;
using testing::UiHarness;
using testing::UiHarnessOptions;

// Eight characters, so it passes the page's six-character minimum and a refusal in the password
// tests can't come from its length. Account creation and the tests that type the current password
// share it, so changing it changes both sides together.
const QString kPassword = QStringLiteral("secret-1");

// A signed-in account of the emulator (with a user document holding `document`): an e-mail and password
// account, or one that signs in with Google only.
struct EmulatorAccount {
  // Password accounts can reach the password form. GoogleOnly accounts have no password, which is
  // what makes the page replace that form with a notice.
  enum Kind { Password, GoogleOnly };
  // The constructor does all its work against the emulators and blocks on each step through
  // await(), so the account is ready and `auth` is signed in to it when the constructor returns.
  // `auth` and `owner` are initialised before the body uses them, and `uid` is only known once the
  // sign-in has answered.
  explicit EmulatorAccount(const Json& document = Json::object(), const QString& tag = QStringLiteral("account"),
                           Kind kind = Password)
      : auth(testing::emulatorAuthClient()), email(testing::uniqueEmail(tag)) {
    if (kind == Password) {
      uid = await(auth->createUserWithEmailAndPassword(email, kPassword)).user->uid;
    } else {
      // The custom token creates a user with no sign-in method of its own, and a random uid keeps
      // every run on a new account. Google is then linked as the only method, so the account never
      // holds a password.
      uid = await(auth->signInWithCustomToken(testing::unsignedCustomToken(QUuid::createUuid().toString(QUuid::Id128))))
                .user->uid;
      const QString idToken = testing::fakeGoogleIdToken(standin::GoogleStandin::subjectFor(email), email);
      (void)await(auth->linkWithCredential(AuthCredential::google(idToken, std::nullopt)));
    }
    // An empty document is not written at all, so the default account starts without a user
    // document and a first save has to create it.
    if (!document.empty()) await(owner->set(cloudlayout::userDocument(uid), document));
  }
  // Reads the stored document with the owner client instead of the page's providers, so an
  // assertion sees what reached Firestore and not a value the page still holds in memory. Each
  // call is a new request, which is why it can be polled inside waitFor().
  Json stored() { return await(owner->getDocument(cloudlayout::userDocument(uid))).data(); }

  std::shared_ptr<RestAuthClient> auth;
  std::unique_ptr<firestore::FirestoreClient> owner = testing::ownerClient(testing::kLocalProjectId);
  QString email;
  QString uid;
};

// One loaded account page with everything it talks to. The account's auth client is handed to the
// page's providers, so a click in the scene runs the real state object, changes the emulator
// account, and comes back as a message in the bar or a changed item. Tests then compare the scene
// with account.stored() or account.auth. The page keeps only a reference, so the EmulatorAccount
// must be declared before it and outlive it.
struct AccountPage {
  // ASSERT macros can't be used in a constructor, so a failed load is recorded by EXPECT and
  // construction goes on with a null `state`. The wait covers the end of loading, not its success,
  // so tests that depend on the profile check hasProfile() themselves.
  explicit AccountPage(EmulatorAccount& account, QString locale = QStringLiteral("en"), QSize size = {1000, 1000})
      : account(account), ui(options(account, std::move(locale), size)) {
    page = ui.loadPage(QStringLiteral("AccountSettingsPage"));
    state = page ? page->findChild<AccountSettingsPageState*>() : nullptr;
    EXPECT_TRUE(state);
    EXPECT_TRUE(ui.waitFor([&] { return state && !state->profileLoading(); }, 20000));
  }
  // Runs while `ui` is being initialised, so it may use only members declared above `ui`: google,
  // browser and secrets.
  UiHarnessOptions options(EmulatorAccount& a, QString locale, QSize size) {
    auto config = std::make_shared<BackendConfig>();
    config->googleStandinHost = google.host();
    // The legal page test expects its two addresses to start with this base.
    config->websiteBase = QStringLiteral("https://tarvo.example/site/");
    auto signIn = std::make_shared<DesktopGoogleSignIn>(DesktopGoogleSignIn::optionsFor(*config, secrets, browser));
    UiHarnessOptions o;
    // The harness gets no user of its own, because the signed-in user comes from the account's
    // auth client in the overrides below.
    o.uid = std::nullopt;
    o.locale = std::move(locale);
    o.windowSize = size;
    // The auth provider and the Firestore clients get the same auth client, so the page's reads
    // and writes are made as the user it shows. A sign-out or a link made by the page is therefore
    // visible to the test through account.auth.
    o.overrides = {
        firebaseAuthProvider.overrideWithValue(std::shared_ptr<AuthClient>(a.auth)),
        firestoreClientsProvider.overrideWithValue(testing::emulatorClients(a.auth, testing::kLocalProjectId)),
        backendConfigProvider.overrideWithValue(std::shared_ptr<const BackendConfig>(config)),
        sharedGoogleSignInProvider.overrideWithValue(std::shared_ptr<GoogleSignInClient>(signIn)),
    };
    return o;
  }

  QQuickItem* item(const char* name) { return ui.find(QString::fromUtf8(name)); }
  // A missing item gives "<missing>" and not an empty string, so a check that a field is empty
  // can't pass because the field is gone.
  QString text(const char* name) {
    QQuickItem* i = item(name);
    return i ? i->property("text").toString() : QStringLiteral("<missing>");
  }
  // False both for a disabled item and for one that doesn't exist. isEnabled() also takes the
  // parents into account, so a button inside a disabled container counts as disabled.
  bool enabled(const char* name) { return item(name) && item(name)->isEnabled(); }
  AppRouter& router() { return *ui.container().read(appRouterProvider); }
  MessageBarState& bar() { return *ui.container().read(messageBarProvider); }
  QString message() { return bar().text(); }
  // Clicks `button` and waits until the bar says something.
  QString clickForMessage(const char* button, int timeoutMs = 20000) {
    bar().clear();
    ui.click(item(button));
    ui.waitFor([&] { return !message().isEmpty(); }, timeoutMs);
    return message();
  }
  // Scrolls the page to its end (sign-out and the danger zone), with the message bar gone.
  void scrollToEnd() {
    bar().clear();
    QObject* flickable = item("accountScroll")->property("contentItem").value<QObject*>();
    // The end position is the content height minus the visible height: 1400 in a view of 1000
    // gives 400. Content shorter than the view would give a negative offset, so it is held at 0.
    flickable->setProperty("contentY", std::max(0.0, flickable->property("contentHeight").toReal() -
                                                         flickable->property("height").toReal()));
    // The scene has to take up the new scroll position before a click can be aimed at an item's
    // place in the window.
    ui.settle();
  }
  // Empties the field with Ctrl+A and Backspace instead of setting its text property, so the page
  // sees an edit by the user and treats the field as changed. An empty `value` just leaves the
  // field cleared.
  void clearAndType(const char* field, const QString& value) {
    ui.click(item(field));
    ui.key(Qt::Key_A, Qt::ControlModifier);
    ui.key(Qt::Key_Backspace);
    ui.typeText(value);
  }

  EmulatorAccount& account;
  testing::LoopbackGoogle google;
  std::shared_ptr<ConsentBrowser> browser = std::make_shared<ConsentBrowser>();
  std::shared_ptr<InMemorySecretStore> secrets = std::make_shared<InMemorySecretStore>();
  UiHarness ui;
  QQuickItem* page = nullptr;
  AccountSettingsPageState* state = nullptr;
};

TEST(AccountSettingsPageUiTest, ShowsTheAccountInBothLanguages) {
  EmulatorAccount account(Json{{"displayName", " Mina "}});
  // The emulator sets the creation time when the account is made, so the expected date is worked
  // out from the account and can't be a fixed string.
  const QString joined = formatDateYmd(account.auth->currentUser()->metadata.creationTime.value());
  const struct {
    const char* locale;
    const char* title;
    const char* methods;
    const char* linkGoogle;
    const char* signOut;
  } cases[] = {
      {"en", "Account Settings", "Email/Password", "Link Google Account", "Sign out"},
      {"ko", "계정 설정", "이메일/비밀번호", "Google 계정 연결하기", "로그아웃"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.locale);
    // Each language gets a new page over the same account, so nothing from the first pass can show
    // in the second.
    AccountPage p(account, QString::fromUtf8(c.locale));
    ASSERT_TRUE(p.state && p.state->hasProfile());
    EXPECT_EQ(p.text("accountTitle"), QString::fromUtf8(c.title));
    EXPECT_EQ(p.text("nicknameField"), "Mina") << "the stored nickname, trimmed";
    EXPECT_EQ(p.text("accountEmail"), account.email);
    EXPECT_EQ(p.text("accountSignInMethods"), QString::fromUtf8(c.methods));
    EXPECT_EQ(p.text("accountJoined"), joined);
    EXPECT_EQ(p.item("linkGoogleButton")->property("label").toString(), QString::fromUtf8(c.linkGoogle));
    EXPECT_EQ(p.text("signOutButton"), QString::fromUtf8(c.signOut));
    EXPECT_TRUE(p.item("currentPasswordField")) << "a password account can change its password";
    EXPECT_FALSE(p.item("socialLoginText"));
    EXPECT_FALSE(p.item("googleConnectedRow"));
    EXPECT_FALSE(p.item("integrationsReconnectBadge"));
    EXPECT_TRUE(p.item("accountBack"));
  }
}

// The three password fields are named by captions above them that stay once they hold text.
TEST(AccountSettingsPageUiTest, PasswordFieldsKeepTheirNamesWhileTheyHoldText) {
  EmulatorAccount account(Json{{"displayName", "Mina"}});
  const struct {
    const char* locale;
    const char* current;
    const char* next;
    const char* confirm;
  } cases[] = {{"en", "Current password", "New password", "Confirm new password"},
               {"ko", "현재 비밀번호", "새 비밀번호", "새 비밀번호 확인"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.locale);
    // The page is built again for each language, so the three fields start empty both times.
    AccountPage p(account, QString::fromUtf8(c.locale));
    ASSERT_TRUE(p.state && p.state->hasProfile());
    EXPECT_TRUE(
        testing::captionStays(p.ui, "currentPasswordField", "currentPasswordCaption", QString::fromUtf8(c.current)));
    EXPECT_TRUE(testing::captionStays(p.ui, "newPasswordField", "newPasswordCaption", QString::fromUtf8(c.next)));
    EXPECT_TRUE(
        testing::captionStays(p.ui, "confirmPasswordField", "confirmPasswordCaption", QString::fromUtf8(c.confirm)));
  }
}

TEST(AccountSettingsPageUiTest, NicknameSaveUnchangedRemovalAndTheTwoLimits) {
  EmulatorAccount account(Json{{"displayName", "Mina"}, {"seedVersion", 1}});
  AccountPage p(account);
  // Serves as the write detector of this test. It is an empty string while the document has no
  // such field, as in the seeded one, and an unchanged value after a click means that no save
  // reached the store.
  const auto updatedAt = [&] { return account.stored().value("updatedAt", std::string()); };

  EXPECT_EQ(p.clickForMessage("saveNicknameButton"), "No nickname changes to save.");
  EXPECT_EQ(updatedAt(), "") << "nothing written";

  // Only the outer spaces go: "  Jo Kim " becomes "Jo Kim" with the inner space kept.
  p.clearAndType("nicknameField", QStringLiteral("  Jo Kim "));
  EXPECT_EQ(p.clickForMessage("saveNicknameButton"), "Nickname saved.");
  EXPECT_EQ(account.stored().value("displayName", ""), "Jo Kim");
  // The save must touch its own fields only. A write that replaced the whole document would lose
  // this one and give the default 0.
  EXPECT_EQ(account.stored().value("seedVersion", 0), 1);
  EXPECT_EQ(p.text("nicknameField"), "Jo Kim") << "the field shows what was stored";
  EXPECT_TRUE(p.enabled("saveNicknameButton"));
  const std::string savedAt = updatedAt();
  EXPECT_NE(savedAt, "");

  // Typed text stays when a new profile value arrives.
  p.clearAndType("nicknameField", QStringLiteral("Draft"));
  // Makes the profile load again while the stored name is still "Jo Kim". If the page copied each
  // arriving profile into the field, "Draft" would be overwritten by it.
  p.ui.container().invalidate(accountProfileProvider);
  ASSERT_TRUE(p.ui.waitFor([&] { return p.state->hasProfile(); }, 20000));
  p.ui.settle();
  EXPECT_EQ(p.text("nicknameField"), "Draft");

  // A blank field saved removes the stored name.
  p.clearAndType("nicknameField", QStringLiteral("   "));
  EXPECT_EQ(p.clickForMessage("saveNicknameButton"), "Nickname removed.");
  EXPECT_FALSE(account.stored().contains("displayName"));
  EXPECT_EQ(p.text("nicknameField"), "");

  // Remove with nothing stored and a blank field only empties the field.
  const std::string removedAt = updatedAt();
  p.clearAndType("nicknameField", QStringLiteral("  "));
  p.bar().clear();
  p.ui.click(p.item("removeNicknameButton"));
  // No message is expected, so there is nothing to wait for. A fixed 300 ms gives a wrong message
  // or a stray write time to appear before the checks.
  p.ui.runFor(300);
  EXPECT_EQ(p.text("nicknameField"), "");
  EXPECT_EQ(p.message(), "");
  EXPECT_EQ(updatedAt(), removedAt) << "nothing written";

  // The field stops at 24 characters as seen; thirteen emoji fit it but are 26 UTF-16 units at saving.
  p.clearAndType("nicknameField", QString(30, QLatin1Char('x')));
  EXPECT_EQ(p.text("nicknameField"), QString(24, QLatin1Char('x')));
  p.clearAndType("nicknameField", QString());
  const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80");  // one character, two UTF-16 units
  // Fourteen emoji are 14 characters to the field, well under 24, although they are 28 UTF-16
  // units. All of them staying shows that the field doesn't count units.
  for (int i = 0; i < 14; ++i) p.ui.commit(emoji);
  p.ui.settle();
  EXPECT_EQ(p.text("nicknameField"), emoji.repeated(14));
  p.clearAndType("nicknameField", QString());
  // Thirteen is the smallest number that the save refuses: 12 emoji are 24 units and would just
  // fit, 13 are 26.
  for (int i = 0; i < 13; ++i) p.ui.commit(emoji);
  p.ui.settle();
  EXPECT_EQ(p.clickForMessage("saveNicknameButton"), "Nickname must be 24 characters or fewer.");
  EXPECT_EQ(updatedAt(), removedAt) << "nothing written";
  EXPECT_EQ(p.text("nicknameField"), emoji.repeated(13)) << "what was typed stays";

  // Removing a stored name.
  p.clearAndType("nicknameField", QStringLiteral("Mina"));
  ASSERT_EQ(p.clickForMessage("saveNicknameButton"), "Nickname saved.");
  EXPECT_EQ(p.clickForMessage("removeNicknameButton"), "Nickname removed.");
  EXPECT_FALSE(account.stored().contains("displayName"));
}

// A nickname typed through a Korean input method: each composition's commit reaches the field and the save.
TEST(AccountSettingsPageUiTest, AKoreanNicknameComposedThroughTheInputMethodIsSaved) {
  // This account has no user document, so the save at the end also has to create one.
  EmulatorAccount account;
  AccountPage p(account, QStringLiteral("ko"));
  p.ui.click(p.item("nicknameField"));
  // Each call goes through the intermediate forms and then commits one syllable. Two in a row show
  // that the second is appended: if it replaced the first, the field would hold only the last
  // syllable.
  p.ui.composeKorean({QStringLiteral("ㅁ"), QStringLiteral("미")}, QStringLiteral("미"));
  p.ui.composeKorean({QStringLiteral("ㄴ"), QStringLiteral("나")}, QStringLiteral("나"));
  p.ui.settle();
  EXPECT_EQ(p.text("nicknameField"), "미나");
  EXPECT_EQ(p.clickForMessage("saveNicknameButton"), "닉네임을 저장했습니다.");
  EXPECT_EQ(account.stored().value("displayName", ""), "미나");
}

// A save still running when the page goes: the name is stored and the profile read again (the home
// screen greets with it), and nothing is said for a page that is no longer there.
TEST(AccountSettingsPageUiTest, ASaveThatEndsAfterThePageClosedIsStoredAndSaysNothing) {
  EmulatorAccount account(Json{{"displayName", "Mina"}});
  AccountPage p(account);
  // Keeps a listener on the profile after the page and its own listeners are gone, so the test can
  // still watch the value being read again. The subscription has to stay in scope until the end of
  // the test.
  ProviderSubscription profile = p.ui.container().listen(accountProfileProvider, [] {});
  p.clearAndType("nicknameField", QStringLiteral("Later"));
  p.bar().clear();
  // Pressed and released without turning the event loop: the save has started and cannot have ended yet
  // (a loopback emulator can answer within the few milliseconds a click's settling takes).
  const QPointF save = p.ui.toWindow(p.item("saveNicknameButton"));
  p.ui.press(save);
  p.ui.release(save);
  // Guards the premise of the test: if the save were not running here, unloading the page would
  // prove nothing about one that ends later.
  ASSERT_TRUE(p.state->nicknameSaving());
  // The page and its state object go away with this call, so p.state must not be used below it.
  p.ui.unloadPage();
  ASSERT_TRUE(p.ui.waitFor([&] { return account.stored().value("displayName", "") == "Later"; }, 20000));
  ASSERT_TRUE(p.ui.waitFor(
      [&] {
        // hasValue() is checked before value(), because the provider may still be loading while it
        // reads the profile again.
        const AsyncValue<AccountProfileData> v = p.ui.container().read(accountProfileProvider);
        return v.hasValue() && v.value().displayName == QStringLiteral("Later");
      },
      20000));
  // Leaves time for a late message, since silence can't be waited for.
  p.ui.runFor(200);
  EXPECT_EQ(p.message(), "");
}

TEST(AccountSettingsPageUiTest, PasswordChangeRefusalsWrongCurrentPasswordAndSuccess) {
  EmulatorAccount account;
  // The taller window makes room for the password card and its button, which the test clicks
  // without scrolling.
  AccountPage p(account, QStringLiteral("en"), {1000, 1400});
  // All three fields are typed again for each case, because a refusal leaves the earlier text in
  // them.
  const auto fill = [&](const QString& current, const QString& next, const QString& confirmation) {
    p.clearAndType("currentPasswordField", current);
    p.clearAndType("newPasswordField", next);
    p.clearAndType("confirmPasswordField", confirmation);
  };
  const struct {
    const char* name;
    QString current, next, confirmation;
    const char* message;
  } refused[] = {
      {"empty current", "", "secret-2", "secret-2", "Please enter current and new passwords."},
      {"confirmation of spaces", kPassword, "secret-2", "   ", "Please enter current and new passwords."},
      {"five characters", kPassword, "12345", "12345", "New password must be at least 6 characters."},
      {"different confirmation", kPassword, "secret-2", "secret-3", "New passwords do not match."},
      {"wrong current password", "not-my-password", "secret-2", "secret-2", "Current password is incorrect."},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.name);
    fill(c.current, c.next, c.confirmation);
    EXPECT_EQ(p.clickForMessage("changePasswordButton"), QString::fromUtf8(c.message));
    EXPECT_EQ(p.text("newPasswordField"), c.next) << "nothing typed is lost";
    EXPECT_TRUE(p.enabled("changePasswordButton"));
  }

  // All three values have to be trimmed for this to pass: the current password matches "secret-1"
  // only without its spaces, and " secret-2 " equals its confirmation only once both are trimmed.
  fill(QStringLiteral(" ") + kPassword + QStringLiteral(" "), QStringLiteral(" secret-2 "), QStringLiteral("secret-2"));
  // The steps of clickForMessage() are written out here, because the busy label and the disabled
  // button have to be seen between the click and the message.
  p.bar().clear();
  p.ui.click(p.item("changePasswordButton"));
  EXPECT_EQ(p.item("changePasswordButton")->property("text").toString(), "Updating...");
  EXPECT_FALSE(p.enabled("changePasswordButton"));
  ASSERT_TRUE(p.ui.waitFor([&] { return !p.message().isEmpty(); }, 20000));
  EXPECT_EQ(p.message(), "Password has been updated.");
  for (const char* field : {"currentPasswordField", "newPasswordField", "confirmPasswordField"}) {
    EXPECT_EQ(p.text(field), "") << field;
  }
  // A second client signs in from scratch, which proves that the backend holds the new password
  // and leaves the page's own session alone.
  auto other = testing::emulatorAuthClient();
  EXPECT_NO_THROW((void)await(other->signInWithEmailAndPassword(account.email, QStringLiteral("secret-2"))))
      << "the new password, trimmed";
}

TEST(AccountSettingsPageUiTest, LinkingGoogleThroughTheConsentPageAndItsRefusals) {
  EmulatorAccount account;
  AccountPage p(account);
  // Deny on the consent page: nothing is said, the button is usable again.
  p.browser->answer = ConsentBrowser::Answer::Deny;
  p.bar().clear();
  p.ui.click(p.item("linkGoogleButton"));
  // A refusal by the user brings no message, so the end of the attempt is taken from
  // googleLinking() and not from the bar.
  ASSERT_TRUE(p.ui.waitFor([&] { return !p.state->googleLinking(); }, 20000));
  EXPECT_EQ(p.message(), "");
  EXPECT_TRUE(p.enabled("linkGoogleButton"));

  // Allow: the account is linked and the page shows it.
  p.browser->answer = ConsentBrowser::Answer::Allow;
  // The Google address differs from the account's own, so what is tested is linking a second
  // identity and not matching by e-mail.
  p.browser->email = testing::uniqueEmail(QStringLiteral("google"));
  p.bar().clear();
  p.ui.click(p.item("linkGoogleButton"));
  EXPECT_EQ(p.item("linkGoogleButton")->property("label").toString(), "Linking...");
  ASSERT_TRUE(p.ui.waitFor([&] { return !p.message().isEmpty(); }, 30000));
  EXPECT_EQ(p.message(), "Google account linked successfully.");
  // The message and the new row don't have to come at the same moment, so the row gets a wait of
  // its own.
  ASSERT_TRUE(p.ui.waitFor([&] { return p.item("googleConnectedRow") != nullptr; }, 20000));
  EXPECT_FALSE(p.item("linkGoogleButton"));
  // Google comes first although the password was the account's first method, so the order shown is
  // not the order of linking.
  EXPECT_EQ(p.text("accountSignInMethods"), "Google, Email/Password");
  EXPECT_TRUE(account.auth->currentUser()->hasProvider(kGoogleProviderId));

  // Asked again (the button is gone, the state still answers): already linked.
  p.bar().clear();
  p.state->linkGoogle();
  ASSERT_TRUE(p.ui.waitFor([&] { return !p.message().isEmpty(); }, 30000));
  EXPECT_EQ(p.message(), "Google account is already linked.");

  // Another account choosing the same Google account: in use.
  EmulatorAccount second({}, QStringLiteral("second"));
  AccountPage q(second, QStringLiteral("ko"));
  q.browser->email = p.browser->email;
  q.bar().clear();
  q.ui.click(q.item("linkGoogleButton"));
  ASSERT_TRUE(q.ui.waitFor([&] { return !q.message().isEmpty(); }, 30000));
  EXPECT_EQ(q.message(), "이 Google 계정은 다른 사용자에게 연결되어 있습니다.");
  EXPECT_FALSE(second.auth->currentUser()->hasProvider(kGoogleProviderId));
  EXPECT_TRUE(q.enabled("linkGoogleButton"));
}

TEST(AccountSettingsPageUiTest, ASocialLoginAccountHasNoPasswordChange) {
  // The custom token used to create this account must not show up as a sign-in method: the page
  // lists "Google" alone.
  EmulatorAccount account({}, QStringLiteral("social"), EmulatorAccount::GoogleOnly);
  AccountPage p(account);
  ASSERT_TRUE(p.state->hasProfile());
  EXPECT_EQ(p.text("socialLoginText"), "This is a social-login account. Password change is unavailable.");
  EXPECT_FALSE(p.item("currentPasswordField"));
  EXPECT_TRUE(p.item("googleConnectedRow"));
  EXPECT_EQ(p.text("accountSignInMethods"), "Google");
}

TEST(AccountSettingsPageUiTest, ADemoAccountGetsTheNoticeFromEveryChangeButtonAndNothingIsWritten) {
  EmulatorAccount account(Json{{"displayName", "Sample"}});
  // Custom claims travel inside the ID token, and the one issued at sign-up doesn't have them. The
  // forced refresh on the next line fetches a token that does, before the page is built on this
  // client.
  testing::authadmin::setCustomClaims(testing::authEmulatorHost(), account.uid, Json{{"demoReadOnly", true}});
  (void)await(account.auth->getIdToken(true));
  AccountPage p(account, QStringLiteral("en"), {1000, 1400});
  ASSERT_TRUE(p.ui.waitFor([&] { return p.state->isDemo(); }, 20000));
  // The expected text is read from the demo mode state, with `false` choosing English to match the
  // page's locale.
  const QString notice = p.ui.container().read(demoModeProvider).state.readOnlyMessage(false);
  EXPECT_TRUE(p.item("demoExitButton")) << "the exit control leads the app bar";
  EXPECT_FALSE(p.item("accountBack"));

  // The fields hold a new nickname and a valid password change, so on an ordinary account these
  // buttons would go through. The notice can then only come from the demo check, not from "no
  // changes" or an empty field.
  p.clearAndType("nicknameField", QStringLiteral("Changed"));
  p.clearAndType("currentPasswordField", kPassword);
  p.clearAndType("newPasswordField", QStringLiteral("secret-2"));
  p.clearAndType("confirmPasswordField", QStringLiteral("secret-2"));
  for (const char* button :
       {"saveNicknameButton", "removeNicknameButton", "changePasswordButton", "linkGoogleButton"}) {
    SCOPED_TRACE(button);
    EXPECT_EQ(p.clickForMessage(button), notice);
    // Unlike a passing message, the notice stays until it is cleared, and clickForMessage() does
    // that before each next button.
    EXPECT_TRUE(p.bar().persistent());
  }
  // Half a second for a write or a browser opening that started in spite of the notice to take
  // effect before the checks that nothing happened.
  p.ui.runFor(500);
  EXPECT_EQ(account.stored().value("displayName", ""), "Sample");
  EXPECT_TRUE(p.browser->opened.isEmpty()) << "no Google page was opened";
  auto other = testing::emulatorAuthClient();
  EXPECT_NO_THROW((void)await(other->signInWithEmailAndPassword(account.email, kPassword))) << "password unchanged";

  // Sign-out works for a demo account.
  p.scrollToEnd();
  p.ui.click(p.item("signOutButton"));
  ASSERT_TRUE(p.ui.waitFor([&] { return !account.auth->currentUser(); }, 20000));
  EXPECT_EQ(p.router().location(), "/");
}

TEST(AccountSettingsPageUiTest, NavigationBadgeLegalPagesDeletionRequestAndSignOut) {
  EmulatorAccount account;
  AccountPage p(account, QStringLiteral("ko"), {1000, 1400});
  // Past the migration gate: the planner's routes are open.
  p.ui.container().setState(migrationGateReadyProvider, true);
  EXPECT_FALSE(p.item("integrationsReconnectBadge"));
  // The flag is set directly, so the badge is tested without a calendar connection that has really
  // failed.
  p.ui.container().setState(googleCalendarNeedsReconnectProvider, true);
  p.ui.settle();
  EXPECT_TRUE(p.item("integrationsReconnectBadge"));

  const struct {
    const char* button;
    const char* url;
    const char* title;
  } legal[] = {
      {"termsButton", "https://tarvo.example/site/terms_ko.html", "이용약관"},
      {"privacyButton", "https://tarvo.example/site/privacy_ko.html", "개인정보처리방침"},
  };
  for (const auto& c : legal) {
    SCOPED_TRACE(c.button);
    p.ui.click(p.item(c.button));
    ASSERT_TRUE(p.router().top() && p.router().top()->component == "LegalPage");
    EXPECT_EQ(p.router().top()->params.value("url").toString(), c.url);
    EXPECT_EQ(p.router().top()->params.value("title").toString(), QString::fromUtf8(c.title));
    // Popping returns the router to where it was, so the next button's page is again the one on
    // top.
    p.router().pop();
  }

  // The harness shows the loaded page whatever the router says. The location changes to the
  // integrations page, yet this page's other buttons can still be found and clicked below.
  p.ui.click(p.item("openIntegrationsButton"));
  EXPECT_EQ(p.router().location(), "/integrations");

  // The deletion button opens the deletion flow's first step on this page; cancelling it leaves the page
  // as it was. While the flow asks the backend the button waits.
  QSignalSpy deletion(p.state, &AccountSettingsPageState::accountDeletionRequested);
  p.ui.click(p.item("requestDeletionButton"));
  EXPECT_EQ(deletion.count(), 1);
  QObject* step1 = nullptr;
  // A QML popup is not an item in the scene, so it is looked up as a child object of the flow. The
  // `opened` property turns true only after the opening transition, and a click on Cancel before
  // that could miss.
  ASSERT_TRUE(p.ui.waitFor([&] {
    QQuickItem* flow = p.item("accountDeletionFlow");
    step1 = flow ? flow->findChild<QObject*>(QStringLiteral("deleteStep1Popup")) : nullptr;
    return step1 && step1->property("opened").toBool();
  }));
  p.ui.click(p.item("deleteStep1Cancel"));
  ASSERT_TRUE(p.ui.waitFor([&] { return !step1->property("visible").toBool(); }));
  // The busy state is switched on by hand, so no deletion request is sent. The click below must be
  // swallowed by the disabled button, which leaves the signal count at 1.
  p.state->setDeletionRunning(true);
  EXPECT_EQ(p.item("requestDeletionButton")->property("label").toString(), "처리 중...");
  EXPECT_FALSE(p.enabled("requestDeletionButton"));
  p.ui.click(p.item("requestDeletionButton"));
  EXPECT_EQ(deletion.count(), 1);
  p.state->setDeletionRunning(false);

  // Back: the previous page when there is one, else home.
  p.router().go(QStringLiteral("/home"));
  p.router().push(QStringLiteral("/account"));
  p.ui.click(p.item("accountBack"));
  EXPECT_EQ(p.router().location(), "/home");
  p.router().go(QStringLiteral("/account"));
  p.ui.click(p.item("accountBack"));
  EXPECT_EQ(p.router().location(), "/home");

  p.scrollToEnd();
  p.ui.click(p.item("signOutButton"));
  EXPECT_EQ(p.item("signOutButton")->property("text").toString(), "로그아웃 중...");
  ASSERT_TRUE(p.ui.waitFor([&] { return !account.auth->currentUser(); }, 20000));
  ASSERT_TRUE(p.ui.waitFor([&] { return p.router().location() == "/"; }));
  // Signing out closes the gate again, so the next session doesn't inherit the open planner routes
  // set at the start of this test.
  EXPECT_FALSE(p.ui.container().read(migrationGateReadyProvider));
}

QCoro::Task<AccountProfileData> failedRead() {
  throw std::runtime_error("unavailable");
  // Never reached, but the co_return is what makes this function a coroutine. The exception is
  // then held in the task and surfaces when the task is awaited, as a failed read does, instead of
  // being thrown at the call.
  co_return AccountProfileData{};
}

// Without the emulators: a profile that cannot be read shows each card's own text, and a sign-out the
// service refuses says so and can be tried again.
TEST(AccountSettingsPageUiTest, AProfileThatFailsAndASignOutThatFails) {
  const struct {
    const char* locale;
    const char* account;
    const char* security;
    const char* connection;
    const char* signOut;
  } cases[] = {
      {"en", "Failed to load account details.", "Failed to load security settings.",
       "Unable to check connection status.", "Sign out failed: offline"},
      {"ko", "계정 정보를 불러오지 못했습니다.", "보안 설정을 불러오지 못했습니다.", "연결 상태를 확인할 수 없습니다.",
       "로그아웃 실패: offline"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.locale);
    // AccountPage is not used, because it needs an emulator account. The harness's own auth takes
    // its place, and only the profile provider is overridden.
    UiHarnessOptions options;
    options.locale = QString::fromUtf8(c.locale);
    options.windowSize = {1000, 1400};
    options.overrides = {accountProfileProvider.overrideWith(
        [](Ref&) { return AccountProfileNotifier::start(failedRead(), QStringLiteral("accountProfileProvider")); })};
    UiHarness ui(options);
    ASSERT_TRUE(ui.loadPage(QStringLiteral("AccountSettingsPage")));
    ui.settle();
    QStringList shown;
    // The cards give their error labels one shared object name, so all of them are collected and
    // the hidden ones left out. The check is by content, not by order.
    for (QQuickItem* label : ui.findAll(QStringLiteral("profileFailedText"))) {
      if (label->isVisible()) shown << label->property("text").toString();
    }
    for (const char* text : {c.account, c.security, c.connection}) {
      EXPECT_TRUE(shown.contains(QString::fromUtf8(text))) << text;
    }
    EXPECT_FALSE(ui.find(QStringLiteral("nicknameField")));
    EXPECT_FALSE(ui.find(QStringLiteral("linkGoogleButton")));

    // Makes the sign-out fail with this text, which has to come back at the end of the page's own
    // message in both languages.
    ui.auth().failSignOutWith(QStringLiteral("offline"));
    auto& bar = *ui.container().read(messageBarProvider);
    QObject* flickable = ui.find(QStringLiteral("accountScroll"))->property("contentItem").value<QObject*>();
    flickable->setProperty("contentY",
                           flickable->property("contentHeight").toReal() - flickable->property("height").toReal());
    ui.settle();
    ui.click(ui.find(QStringLiteral("signOutButton")));
    ASSERT_TRUE(ui.waitFor([&] { return !bar.text().isEmpty(); }));
    EXPECT_EQ(bar.text(), QString::fromUtf8(c.signOut));
    EXPECT_TRUE(ui.find(QStringLiteral("signOutButton"))->isEnabled());
    EXPECT_TRUE(ui.auth().currentUser()) << "still signed in";
  }
}

// How long the page's two backend actions take against the local backend: run by hand with
// --gtest_also_run_disabled_tests; the figures are printed, never asserted.
TEST(AccountSettingsPageUiTest, DISABLED_ActionTimesAgainstTheLocalBackend) {
  EmulatorAccount account;
  AccountPage p(account, QStringLiteral("en"), {1000, 1400});
  QElapsedTimer timer;
  QStringList nickname;
  QStringList password;
  for (int i = 0; i < 10; ++i) {
    // The name changes in every round, as an unchanged one would be answered with "No nickname
    // changes to save." and measure no write.
    p.clearAndType("nicknameField", QStringLiteral("Name %1").arg(i));
    // Started after the typing, so the figure covers the click, the backend call and the wait for
    // the message, but not the filling of the field.
    timer.start();
    EXPECT_EQ(p.clickForMessage("saveNicknameButton"), "Nickname saved.");
    nickname << QString::number(timer.elapsed());
    // Follows the password from round to round: round 0 goes from kPassword to "secret-1", which
    // is the same text, round 1 from "secret-1" to "secret-2", and the last one ends at
    // "secret-10". A failed round makes the following ones fail too, since their current password
    // is then wrong.
    const QString from = i == 0 ? kPassword : QStringLiteral("secret-%1").arg(i);
    const QString to = QStringLiteral("secret-%1").arg(i + 1);
    p.clearAndType("currentPasswordField", from);
    p.clearAndType("newPasswordField", to);
    p.clearAndType("confirmPasswordField", to);
    timer.start();
    EXPECT_EQ(p.clickForMessage("changePasswordButton"), "Password has been updated.");
    password << QString::number(timer.elapsed());
  }
  std::printf("nickname save ms: %s\npassword change ms: %s\n", qPrintable(nickname.join(' ')),
              qPrintable(password.join(' ')));
}

}  // namespace
}  // namespace tarvo
