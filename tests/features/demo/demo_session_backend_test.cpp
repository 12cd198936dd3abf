// The demo session service against the local backend (Authentication emulator, Firestore emulator and the
// stand-in's "startDemoSession"): every persona of the table, asked for as a visitor might type it, signs in
// to its own read-only account, and the demo state follows from the refreshed token.

#include "core/session/auth_providers.h"
#include "core/session/demo_mode_provider.h"
#include "core/theme/theme_mode_provider.h"
#include "features/demo/services/demo_session_service.h"
#include "platform/backend_config_provider.h"
#include "platform/firebase/auth/rest_auth_client.h"
#include "platform/firebase/functions/http_callable_client.h"
#include "platform/preferences.h"
#include "support/async.h"
#include "support/backend_fixtures.h"

#include <gtest/gtest.h>

#include <QProcessEnvironment>

namespace tarvo {
namespace {

TEST(DemoSessionBackendTest, EveryPersonaSignsInToItsAccountAndTheDemoStateFollows) {
  const auto config = std::make_shared<const BackendConfig>(BackendConfig::fromJson(Json(), QProcessEnvironment()));
  ASSERT_EQ(config->demoAccounts.size(), 10);
  std::shared_ptr<RestAuthClient> auth = testing::emulatorAuthClient();
  HttpCallableClient functions(testing::callableFunctionsAt(testing::backendStandinHost()), idTokenSourceFor(*auth));
  ProviderContainer container({sharedPrefsProvider.overrideWithValue(
                                   std::shared_ptr<PreferencesStore>(std::make_shared<InMemoryPreferencesStore>())),
                               firebaseAuthProvider.overrideWithValue(std::shared_ptr<AuthClient>(auth)),
                               backendConfigProvider.overrideWithValue(config)});
  ProviderSubscription demo = container.listen(demoModeProvider, [] {});
  DemoSessionService service(&functions, auth, DemoPersonaTable::fromConfig(*config));

  for (const DemoAccountSetting& account : config->demoAccounts) {
    SCOPED_TRACE(account.slug.toStdString());
    testing::await(service.start(QStringLiteral("  ") + account.slug.toUpper()));
    ASSERT_TRUE(auth->currentUser());
    EXPECT_EQ(auth->currentUser()->uid, account.uid);
    ASSERT_TRUE(testing::spinUntil([&] {
      const DemoModeValue value = container.read(demoModeProvider);
      return value.isDemoReadOnly() && value.state.persona && value.state.persona->slug == account.slug;
    }));
  }
}

}  // namespace
}  // namespace tarvo
