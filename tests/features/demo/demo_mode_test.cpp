#include "core/locale/locale_provider.h"
#include "core/theme/theme_mode_provider.h"
#include "core/widgets/message_bar.h"
#include "features/auth/application/auth_providers.h"
#include "features/demo/application/demo_mode_provider.h"
#include "features/demo/application/demo_read_only_guard.h"
#include "features/demo/domain/demo_personas.h"
#include "support/async.h"
#include "support/fake_auth_client.h"

#include "support/qt_printers.h"

#include <QProcessEnvironment>

#include <gtest/gtest.h>

namespace tarvo {
namespace {

using testing::FakeAuthClient;

// The default deployment's persona table, its ids and e-mails.
const DemoPersonaTable& defaultTable() {
  static const DemoPersonaTable table =
      DemoPersonaTable::fromConfig(BackendConfig::fromJson(Json(), QProcessEnvironment()));
  return table;
}
const DemoPersonaInfo& persona(int row) { return defaultTable().personas()[row]; }

TEST(DemoModeTest, TheStateComesFromTheTableAndTheTokensClaims) {
  struct Case {
    const char* name;
    std::optional<AuthUser> user;
    Json claims;
    bool readOnly;
    const char* personaSlug;  // nullptr: none
  };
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
    EXPECT_EQ(s.persona ? s.persona->slug : QString(), c.personaSlug ? QString(c.personaSlug) : QString());
  }
}

TEST(DemoModeTest, TheNoticeNamesThePersonaOrTheSample) {
  DemoModeState none;
  EXPECT_EQ(none.readOnlyMessage(false),
            "You are viewing the [Demo] sample. You can explore, but edits are not saved.");
  EXPECT_EQ(none.readOnlyMessage(true),
            QString::fromUtf8("현재 [샘플] 샘플 모드입니다. 둘러보기만 가능하며 수정은 저장되지 않습니다."));
  DemoModeState korean{true, persona(1)};
  // An English reader of a Korean persona sees the stored name.
  EXPECT_EQ(korean.readOnlyMessage(false),
            QString::fromUtf8("You are viewing the [개발자] sample. You can explore, but edits are not saved."));
}

class DemoProviderTest : public ::testing::Test {
 protected:
  DemoProviderTest() {
    container = std::make_shared<ProviderContainer>(std::vector<ProviderOverride>{
        sharedPrefsProvider.overrideWithValue(std::shared_ptr<PreferencesStore>(preferences)),
        firebaseAuthProvider.overrideWithValue(std::shared_ptr<AuthClient>(auth))});
    preferences->setString("app_locale", "en");
  }
  DemoModeValue value() { return container->read(demoModeProvider); }

  std::shared_ptr<InMemoryPreferencesStore> preferences = std::make_shared<InMemoryPreferencesStore>();
  std::shared_ptr<FakeAuthClient> auth = std::make_shared<FakeAuthClient>();
  std::shared_ptr<ProviderContainer> container;
};

TEST_F(DemoProviderTest, HasNoValueUntilTheFirstTokenEventThenFollowsSignInAndOut) {
  EXPECT_FALSE(value().hasValue);
  EXPECT_FALSE(testing::await(showDemoReadOnlyDialog(*container))) << "no value yet counts as no demo";
  ASSERT_TRUE(testing::spinUntil([&] { return value().hasValue; }));
  EXPECT_FALSE(value().state.demoReadOnly);

  auth->setClaims({{"demoReadOnly", true}});
  auth->signIn(FakeAuthClient::user("u1"));
  ASSERT_TRUE(testing::spinUntil([&] { return value().state.demoReadOnly; }));
  auth->signOutNow();
  ASSERT_TRUE(testing::spinUntil([&] { return !value().state.demoReadOnly; }));
  EXPECT_TRUE(value().hasValue);
}

TEST_F(DemoProviderTest, TheGuardPostsOnePersistentNoticePerBlockedWrite) {
  auth->setClaims({{"demoReadOnly", true}, {"demoPersona", "entrepreneur"}});
  auth->signIn(FakeAuthClient::user("u1"));
  ASSERT_TRUE(testing::spinUntil([&] { return value().isDemoReadOnly(); }));
  auto bar = container->read(messageBarProvider);
  EXPECT_TRUE(testing::await(showDemoReadOnlyDialog(*container)));
  EXPECT_TRUE(testing::await(showDemoReadOnlyDialog(*container)));
  ASSERT_TRUE(bar->current());
  EXPECT_EQ(bar->text(), "You are viewing the [The Entrepreneur] sample. You can explore, but edits are not saved.");
  EXPECT_EQ(bar->actionLabel(), "Sign Up");
  EXPECT_TRUE(bar->persistent());
  EXPECT_EQ(bar->queuedCount(), 1) << "a further blocked write queues another notice";

  // The action asks to confirm; nothing happens until the answer.
  auto controller = container->read(demoModeControllerProvider);
  bar->triggerAction();
  EXPECT_TRUE(controller->confirmOpen());
  controller->answerLeave(false);
  EXPECT_FALSE(controller->confirmOpen());
  EXPECT_TRUE(auth->currentUser().has_value());
}

}  // namespace
}  // namespace tarvo
