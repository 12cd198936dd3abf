/*
 * These tests pin down how a signed-in account becomes a demo state and what the rest of the app
 * does with that state. The first ones call the evaluation and the notice text directly, with no
 * event loop. The others put a fake auth client under a provider container, change the claims or
 * the user, and spin the event loop until the provider has caught up, because the token is read
 * asynchronously. Claims are set before the sign-in, so the token read it causes finds them. The
 * last group wraps the fake to make that read slow or failing, or to refuse the token stream.
 */
#include "core/locale/locale_provider.h"
#include "core/session/auth_providers.h"
#include "core/session/demo_mode_provider.h"
#include "core/session/demo_personas.h"
#include "core/theme/theme_mode_provider.h"
#include "core/widgets/message_bar.h"
#include "features/demo/application/demo_read_only_guard.h"
#include "support/async.h"
#include "support/fake_auth_client.h"

#include "platform/runtime/error_hook.h"
#include "support/qt_printers.h"

#include <qcoro/qcorotimer.h>

#include <QTimer>

#include <QProcessEnvironment>

#include <gtest/gtest.h>

namespace tarvo {
namespace {

using testing::FakeAuthClient;

// The default deployment's persona table, its ids and e-mails.
const DemoPersonaTable& defaultTable() {
  // Built once from an empty config and an empty environment, so variables of the machine running
  // the tests cannot change the table.
  static const DemoPersonaTable table =
      DemoPersonaTable::fromConfig(BackendConfig::fromJson(Json(), QProcessEnvironment()));
  return table;
}
// The reference points into the static table and so stays valid for the whole run. Row order
// matters: the cases below expect row 0 to be "developer", row 2 "academic" and row 4
// "professional".
const DemoPersonaInfo& persona(int row) { return defaultTable().personas()[row]; }

TEST(DemoModeTest, TheStateComesFromTheTableAndTheTokensClaims) {
  struct Case {
    const char* name;
    std::optional<AuthUser> user;
    Json claims;
    bool readOnly;
    const char* personaSlug;  // nullptr: none
  };
  // Table and claims add up: either can switch read-only on, and a claim of false takes nothing
  // back. For the persona a known claim beats the row. Row 0 with the claim " KR-Academic " gives
  // "kr-academic" after trimming and lower-casing, still read-only through the table, while row 2
  // with "astronaut" falls back to its own "academic". Only a JSON boolean counts as a read-only
  // claim.
  const std::vector<Case> cases = {
      {"nobody", std::nullopt, Json::object(), false, nullptr},
      {"ordinary account", FakeAuthClient::user("u1", "me@example.org"), Json::object(), false, nullptr},
      {"table account without claims", FakeAuthClient::user(persona(0).uid), Json::object(), true, "developer"},
      {"table account by e-mail", FakeAuthClient::user("other", persona(4).email.toUpper()), Json::object(), true,
       "professional"},
      {"claim only", FakeAuthClient::user("u1"), Json{{"demoReadOnly", true}, {"demoPersona", "academic"}}, true,
       "academic"},
      {"claim false does not undo the table", FakeAuthClient::user(persona(0).uid), Json{{"demoReadOnly", false}}, true,
       "developer"},
      {"claim persona wins over the table row", FakeAuthClient::user(persona(0).uid),
       Json{{"demoPersona", " KR-Academic "}}, true, "kr-academic"},
      {"text true is no claim", FakeAuthClient::user("u1"), Json{{"demoReadOnly", "true"}}, false, nullptr},
      {"number is no claim", FakeAuthClient::user("u1"), Json{{"demoReadOnly", 1}}, false, nullptr},
      {"persona without read-only", FakeAuthClient::user("u1"), Json{{"demoPersona", "freelancer"}}, false,
       "freelancer"},
      {"unknown persona claim", FakeAuthClient::user(persona(2).uid), Json{{"demoPersona", "astronaut"}}, true,
       "academic"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const DemoModeState s = DemoModeState::evaluate(c.user, c.claims, defaultTable());
    EXPECT_EQ(s.demoReadOnly, c.readOnly);
    // Both sides turn a missing persona into an empty string, so one comparison covers the cases
    // with and without one.
    EXPECT_EQ(s.persona ? s.persona->slug : QString(), c.personaSlug ? QString(c.personaSlug) : QString());
  }
}

TEST(DemoModeTest, TheNoticeNamesThePersonaOrTheSample) {
  DemoModeState none;
  // With no persona the bracketed label falls back to a generic word. The argument picks the
  // language of the sentence: false for English, true for Korean.
  EXPECT_EQ(none.readOnlyMessage(false),
            "You are viewing the [Demo] sample. You can explore, but edits are not saved.");
  EXPECT_EQ(none.readOnlyMessage(true),
            QString::fromUtf8("현재 [샘플] 샘플 모드입니다. 둘러보기만 가능하며 수정은 저장되지 않습니다."));
  DemoModeState korean{true, persona(1)};
  // An English reader of a Korean persona sees the stored name.
  EXPECT_EQ(korean.readOnlyMessage(false),
            QString::fromUtf8("You are viewing the [개발자] sample. You can explore, but edits are not saved."));
}

// The container is declared last, so it is destroyed first, while the fixture still holds the
// preferences and the auth client it was given. The member initialisers run before the constructor
// body, which is why the body can already use both.
class DemoProviderTest : public ::testing::Test {
 protected:
  DemoProviderTest() {
    container = std::make_shared<ProviderContainer>(std::vector<ProviderOverride>{
        sharedPrefsProvider.overrideWithValue(std::shared_ptr<PreferencesStore>(preferences)),
        firebaseAuthProvider.overrideWithValue(std::shared_ptr<AuthClient>(auth))});
    // The notice texts are compared in English, so the locale is stored before a test reads any
    // provider.
    preferences->setString("app_locale", "en");
  }
  DemoModeValue value() { return container->read(demoModeProvider); }

  std::shared_ptr<InMemoryPreferencesStore> preferences = std::make_shared<InMemoryPreferencesStore>();
  std::shared_ptr<FakeAuthClient> auth = std::make_shared<FakeAuthClient>();
  std::shared_ptr<ProviderContainer> container;
};

TEST_F(DemoProviderTest, HasNoValueUntilTheFirstTokenEventThenFollowsSignInAndOut) {
  // The first read starts the provider, but a value needs a token event, which arrives only once
  // the event loop runs.
  EXPECT_FALSE(value().hasValue);
  EXPECT_FALSE(testing::await(showDemoReadOnlyDialog(*container))) << "no value yet counts as no demo";
  ASSERT_TRUE(testing::spinUntil([&] { return value().hasValue; }));
  EXPECT_FALSE(value().state.demoReadOnly);

  auth->setClaims({{"demoReadOnly", true}});
  auth->signIn(FakeAuthClient::user("u1"));
  ASSERT_TRUE(testing::spinUntil([&] { return value().state.demoReadOnly; }));
  auth->signOutNow();
  ASSERT_TRUE(testing::spinUntil([&] { return !value().state.demoReadOnly; }));
  // Signed out is a value of its own, a state without demo. It does not go back to the "no value
  // yet" of the start.
  EXPECT_TRUE(value().hasValue);
}

TEST_F(DemoProviderTest, TheGuardPostsOnePersistentNoticePerBlockedWrite) {
  auth->setClaims({{"demoReadOnly", true}, {"demoPersona", "entrepreneur"}});
  auth->signIn(FakeAuthClient::user("u1"));
  // The guard blocks only once the claims have reached the provider, so the test has to wait here
  // before it calls the guard.
  ASSERT_TRUE(testing::spinUntil([&] { return value().isDemoReadOnly(); }));
  auto bar = container->read(messageBarProvider);
  // True means the write was blocked. The first call fills the bar and the second waits behind it,
  // so the queue count is 1 and leaves out the notice on screen.
  EXPECT_TRUE(testing::await(showDemoReadOnlyDialog(*container)));
  EXPECT_TRUE(testing::await(showDemoReadOnlyDialog(*container)));
  ASSERT_TRUE(bar->current());
  // The user "u1" is not in the table, so this name is found through the persona claim alone.
  EXPECT_EQ(bar->text(), "You are viewing the [The Entrepreneur] sample. You can explore, but edits are not saved.");
  EXPECT_EQ(bar->actionLabel(), "Sign Up");
  EXPECT_TRUE(bar->persistent());
  EXPECT_EQ(bar->queuedCount(), 1) << "a further blocked write queues another notice";

  // The action asks to confirm; nothing happens until the answer.
  auto view = container->read(demoModeViewProvider);
  bar->triggerAction();
  EXPECT_TRUE(view->confirmOpen());
  // Declining closes the question and leaves the user signed in.
  view->answerLeave(false);
  EXPECT_FALSE(view->confirmOpen());
  EXPECT_TRUE(auth->currentUser().has_value());

  // The demo ends: its notices go, and a late press of one that was on screen leaves nothing.
  EXPECT_TRUE(testing::await(showDemoReadOnlyDialog(*container)));
  ASSERT_TRUE(bar->current());
  // The action is copied out because the sign-out below removes the notice that owns it. The copy
  // stands for a press that arrives too late.
  const std::function<void()> latePress = bar->current()->action;
  // This message waits behind the demo notices. It must survive their removal and move up to be
  // the current one.
  bar->show({.text = "Saved."});
  auth->signOutNow();
  ASSERT_TRUE(testing::spinUntil([&] { return !value().isDemoReadOnly(); }));
  ASSERT_TRUE(bar->current());
  EXPECT_EQ(bar->text(), "Saved.") << "other messages stay";
  EXPECT_EQ(bar->queuedCount(), 0);
  latePress();
  EXPECT_FALSE(view->confirmOpen());
}

// The fake client with token reads that fail, token reads that take their time (a timer of the event loop;
// the result is the one of the moment asked), or a token stream that cannot be opened.
class TokenTroubleAuth final : public AuthClient {
 public:
  std::shared_ptr<FakeAuthClient> fake = std::make_shared<FakeAuthClient>();
  // While these settings are unset or zero, the class behaves exactly like the fake it wraps.
  std::optional<QString> tokenReadError;
  int tokenReadDelayMs = 0;
  std::optional<QString> streamError;

  std::optional<AuthUser> currentUser() const override { return fake->currentUser(); }
  QCoro::Task<> authStateReady() override { return fake->authStateReady(); }
  AuthSubscription authStateChanges(UserListener l) override { return fake->authStateChanges(std::move(l)); }
  AuthSubscription idTokenChanges(UserListener listener) override {
    // Thrown before the fake sees the listener, so a refused stream leaves no subscription behind.
    if (streamError) throw std::runtime_error(streamError->toStdString());
    return fake->idTokenChanges(std::move(listener));
  }
  QCoro::Task<UserCredential> signInWithEmailAndPassword(const QString& e, const QString& p) override {
    return fake->signInWithEmailAndPassword(e, p);
  }
  QCoro::Task<UserCredential> createUserWithEmailAndPassword(const QString& e, const QString& p) override {
    return fake->createUserWithEmailAndPassword(e, p);
  }
  QCoro::Task<UserCredential> signInWithCustomToken(const QString& t) override {
    return fake->signInWithCustomToken(t);
  }
  QCoro::Task<UserCredential> linkWithCredential(const AuthCredential& c) override {
    return fake->linkWithCredential(c);
  }
  QCoro::Task<UserCredential> reauthenticateWithCredential(const AuthCredential& c) override {
    return fake->reauthenticateWithCredential(c);
  }
  QCoro::Task<> updatePassword(const QString& p) override { return fake->updatePassword(p); }
  QCoro::Task<> reload() override { return fake->reload(); }
  QCoro::Task<> signOut() override { return fake->signOut(); }
  QCoro::Task<std::optional<QString>> getIdToken(bool force) override { return fake->getIdToken(force); }
  QCoro::Task<IdTokenResult> getIdTokenResult(bool force) override {
    // The settings are copied before the first suspension, so a test that changes them during a
    // wait affects later reads only.
    const std::optional<QString> error = tokenReadError;
    const int delayMs = tokenReadDelayMs;
    // The fake is asked before the delay, so a sign-out during the wait cannot change this result.
    // It also means that a read which then fails still shows up in the fake's list of operations.
    IdTokenResult result = co_await fake->getIdTokenResult(force);
    if (delayMs > 0) {
      QCoro::Task<> wait = QCoro::sleepFor(std::chrono::milliseconds(delayMs));
      co_await wait;
    }
    // Thrown after the wait, so a slow read can fail as well.
    if (error) throw std::runtime_error(error->toStdString());
    co_return result;
  }
};

// A container over a fresh client whose user is already signed in, as at a restored session.
struct SignedInDemoProviders {
  SignedInDemoProviders(const AuthUser& user, Json claims) {
    auth->fake->setClaims(std::move(claims));
    auth->fake->signIn(user);
  }
  // The first call starts the provider. Tests set their token or stream trouble after construction
  // but before this call, so that the very first read meets it.
  DemoModeValue value() { return container.read(demoModeProvider); }

  // Must stay above the container, whose initialiser uses it.
  std::shared_ptr<TokenTroubleAuth> auth = std::make_shared<TokenTroubleAuth>();
  ProviderContainer container{{sharedPrefsProvider.overrideWithValue(
                                   std::shared_ptr<PreferencesStore>(std::make_shared<InMemoryPreferencesStore>())),
                               firebaseAuthProvider.overrideWithValue(std::shared_ptr<AuthClient>(auth))}};
};

TEST(DemoProviderTokenTest, AnUnreadableTokenLeavesTheTableToDecide) {
  struct Case {
    const char* name;
    AuthUser user;
    bool readOnly;
    const char* personaSlug;  // nullptr: none
  };
  const Case cases[] = {
      {"table account", FakeAuthClient::user(persona(2).uid), true, "academic"},
      {"claim-only account", FakeAuthClient::user("u1"), false, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The claims name "freelancer" for both accounts, so that slug would show up if an unreadable
    // token were still used.
    SignedInDemoProviders providers(c.user, {{"demoReadOnly", true}, {"demoPersona", "freelancer"}});
    providers.auth->tokenReadError = QStringLiteral("token revoked");
    ASSERT_TRUE(testing::spinUntil([&] { return providers.value().hasValue; }));
    EXPECT_EQ(providers.auth->fake->operations, QStringList{"getIdTokenResult"}) << "read once, never forced";
    EXPECT_EQ(providers.value().state.demoReadOnly, c.readOnly);
    EXPECT_EQ(providers.value().state.persona ? providers.value().state.persona->slug : QString(),
              c.personaSlug ? QString(c.personaSlug) : QString());
    // A failed token read still yields a state. Only a stream that cannot be opened puts the
    // provider in its failed phase.
    EXPECT_FALSE(providers.value().failed);
  }
}

TEST(DemoProviderTokenTest, StatesFollowTheOrderOfTheEventsBehindASlowTokenRead) {
  SignedInDemoProviders providers(FakeAuthClient::user("u1"),
                                  {{"demoReadOnly", true}, {"demoPersona", "kr-entrepreneur"}});
  providers.auth->tokenReadDelayMs = 150;
  std::vector<std::optional<QString>> seen;  // the persona of each state, or none for no demo
  ProviderSubscription watch = providers.container.listen(demoModeProvider, [&] {
    const DemoModeState s = providers.value().state;
    // An empty string stands for a demo without a persona and an empty optional for no demo, so
    // the two cannot be confused.
    seen.push_back(s.demoReadOnly ? std::optional<QString>(s.persona ? s.persona->slug : QString()) : std::nullopt);
  });
  // The sign-out arrives while the first token is still being read.
  QTimer::singleShot(20, [&] { providers.auth->fake->signOutNow(); });
  // The sign-out comes at about 20 ms and the first token at about 150 ms. The demo state must
  // still appear first and the signed-out state second. If the sign-out overtook the slow read,
  // the late token would leave a signed-out user in demo mode.
  ASSERT_TRUE(testing::spinUntil([&] { return seen.size() >= 2; }));
  // Here the timeout is the expected outcome: for 300 ms no third state may follow.
  EXPECT_FALSE(testing::spinUntil([&] { return seen.size() > 2; }, 300));
  EXPECT_EQ(seen, (std::vector<std::optional<QString>>{QStringLiteral("kr-entrepreneur"), std::nullopt}));
  EXPECT_FALSE(providers.value().state.demoReadOnly);
}

TEST(DemoProviderTokenTest, AStreamThatCannotBeOpenedIsTheErrorPhaseAndCountsAsNoDemo) {
  QStringList reported;
  // The hook is global and writes into a local list, so it must be gone before that list is.
  runtime::setUncaughtErrorHook([&](std::exception_ptr error, const QString& context) {
    reported << context + QStringLiteral(": ") + runtime::describeError(error);
  });
  // Clears the hook however the test ends. Locals are destroyed in reverse order, so the providers
  // go first, then the hook, then the list it fills.
  struct RestoreHook {
    ~RestoreHook() { runtime::setUncaughtErrorHook(nullptr); }
  } restore;
  SignedInDemoProviders providers(FakeAuthClient::user(persona(0).uid), {{"demoReadOnly", true}});
  providers.auth->streamError = QStringLiteral("token stream closed");
  // The exception does not reach the reader. This read returns the failed phase, and the error
  // goes to the hook under the provider's name.
  EXPECT_TRUE(providers.value().failed);
  EXPECT_FALSE(providers.value().hasValue);
  EXPECT_EQ(reported, QStringList{"demoModeProvider: token stream closed"});

  // Every reader counts it as no demo, and it stays so.
  providers.auth->streamError.reset();
  // The stream would open now, and this account is in the table, but the provider does not try
  // again, so the sign-in changes nothing.
  providers.auth->fake->signIn(FakeAuthClient::user(persona(1).uid));
  EXPECT_FALSE(testing::spinUntil([&] { return !providers.value().failed; }, 200));
  EXPECT_FALSE(providers.value().isDemoReadOnly());
  // False lets the write go ahead, and no notice is posted.
  EXPECT_FALSE(testing::await(showDemoReadOnlyDialog(providers.container)));
  EXPECT_FALSE(providers.container.read(messageBarProvider)->current());
  EXPECT_FALSE(providers.container.read(demoModeViewProvider)->demoReadOnly());
}

}  // namespace
}  // namespace tarvo
