// The demo screens in the looks of a visitor (support/screenshots.h): the start screen loading, failed, asking
// to switch from a real account and welcoming; home of a demo account with its banner, the read-only notice
// and the leave question.

#include "core/locale/locale_provider.h"
#include "core/pages/app_routes.h"
#include "core/session/auth_providers.h"
#include "core/sync/migration_gate_ready_provider.h"
#include "data/services/firebase_bootstrap_provider.h"
#include "data/services/firestore_clients_provider.h"
#include "features/demo/application/demo_read_only_guard.h"
#include "platform/backend_config_provider.h"
#include "platform/firebase/functions/callable_client.h"
#include "support/async.h"
#include "support/emulator_clients.h"
#include "support/gate.h"
#include "support/screenshots.h"

#include <gtest/gtest.h>

#include <qcoro/qcorosignal.h>

namespace tarvo {
namespace {

using testing::FakeAuthClient;
using testing::UiHarness;
using testing::UiHarnessOptions;

// Given both to the Firestore clients and to the fake account's tokens in shootHome, so the two
// name the same project.
const QString kProject = QStringLiteral("demo-tarvo-demo-shots");

// How the start call ends: with a token, with an error, or never (the loading card stays).
enum class Answer { Token, Failure, Never };

// Stands in for the backend's functions and ends each call in the way fixed at construction, which
// holds the start screen in the state to be shot.
class StartFunctions final : public CallableClient {
 public:
  explicit StartFunctions(Answer answer) : answer_(answer) {}
  QCoro::Task<Json> call(const QString&, Json data, CallableOptions) override {
    // call() is a coroutine, so this error is stored in the Task and thrown where the caller
    // awaits it, not where it makes the call.
    if (answer_ == Answer::Failure) throw std::runtime_error("The demo service is not reachable.");
    if (answer_ == Answer::Never) {
      // One gate serves all the calls and is not deleted, so the object they wait on outlives
      // them. Destroying it could wake a suspended call and end the loading card.
      static testing::Gate* const never = new testing::Gate;  // never opened: the call stays open
      co_await qCoro(never, &testing::Gate::opened);
    }
    // The persona is carried inside the token, "developer" becoming "token-developer", so that the
    // fake sign-in in shootStart can tell whose account to return.
    co_return Json{{"token", "token-" + data.value("persona", std::string())}};
  }

 private:
  Answer answer_;
};

// One account for each language the start screen is shot in. The uids follow the pattern "uid-"
// plus slug, which the fake sign-in has to repeat for the account to count as a demo account.
std::shared_ptr<const BackendConfig> demoAccounts() {
  auto config = std::make_shared<BackendConfig>();
  for (const char* slug : {"developer", "kr-developer"}) {
    const QString s = QString::fromLatin1(slug);
    config->demoAccounts << DemoAccountSetting{s, s + "@demo.example", "uid-" + s};
  }
  return config;
}

void shootStart(const QString& name, Answer answer, std::optional<QString> uid, const QString& waitFor) {
  // The override holds only a pointer to this local, so it has to live until shootLooks has
  // returned.
  StartFunctions functions(answer);
  UiHarnessOptions options{.uid = std::move(uid),
                           .overrides = {backendConfigProvider.overrideWithValue(demoAccounts()),
                                         backendFunctionsProvider.overrideWithValue(&functions)}};
  testing::shootLooks(QStringLiteral("demo-") + name, options, testing::visitorLooks(), [&](UiHarness& ui) {
    ui.auth().customTokenAccount = [](const QString& token) -> std::optional<AuthUser> {
      // Drops the six characters of "token-": "token-kr-developer" gives "kr-developer", and so
      // the uid "uid-kr-developer".
      const QString slug = token.mid(6);
      return FakeAuthClient::user("uid-" + slug, slug + "@demo.example");
    };
    ui.container().read(appRouterProvider)->go(QStringLiteral("/demo"));
    // The persona follows the language of the look, so a Korean picture shows a Korean account.
    // Both slugs have to be in demoAccounts().
    const QString persona = ui.container().read(localeProvider) == QStringLiteral("ko") ? "kr-developer" : "developer";
    ASSERT_TRUE(ui.loadPage(QStringLiteral("DemoSessionPage"), {{"persona", persona}}));
    // An item can exist before it is shown, so visibility is awaited as well. Otherwise the
    // picture could be taken too early.
    ASSERT_TRUE(ui.waitFor([&] { return ui.find(waitFor) && ui.find(waitFor)->isVisible(); }));
    ui.runFor(300);  // the dialog's entry
  });
}

TEST(DemoScreenshots, StartScreen) {
  shootStart(QStringLiteral("loading"), Answer::Never, std::nullopt, QStringLiteral("demoLoadingCard"));
  shootStart(QStringLiteral("error"), Answer::Failure, std::nullopt, QStringLiteral("demoErrorView"));
  // "real-user" matches no uid in demoAccounts(), which makes it a real account and brings up the
  // question. The other three start signed out and are not asked.
  shootStart(QStringLiteral("switch-dialog"), Answer::Token, QStringLiteral("real-user"),
             QStringLiteral("demoSwitchConfirm"));
  shootStart(QStringLiteral("welcome-dialog"), Answer::Token, std::nullopt, QStringLiteral("demoWelcomeExplore"));
}

void shootHome(const QString& name, const std::function<void(UiHarness&)>& then) {
  // Here the account is a demo account through its token claims, with no start call and no custom
  // token involved.
  UiHarnessOptions options{
      .claims = Json{{"demoReadOnly", true}, {"demoPersona", "developer"}},
      .overrides = {firestoreClientsProvider.overrideWith([](Ref& ref) -> std::shared_ptr<FirestoreClients> {
        return testing::emulatorClients(ref.read(firebaseAuthProvider), kProject);
      })}};
  testing::shootLooks(QStringLiteral("demo-home-") + name, options, testing::visitorLooks(), [&](UiHarness& ui) {
    ui.auth().setTokenProject(kProject);
    // Set before the route changes and the page loads, so home finds the gate ready from its first
    // frame.
    ui.container().setState(migrationGateReadyProvider, true);
    ui.container().read(appRouterProvider)->go(QStringLiteral("/home"));
    ASSERT_TRUE(ui.loadPage(QStringLiteral("HomePage")));
    // The banner can be present with no height yet. Waiting for a height above zero makes sure it
    // takes up room in the picture.
    ASSERT_TRUE(ui.waitFor([&] { return ui.find("demoModeBanner") && ui.find("demoModeBanner")->height() > 0; }));
    // Runs last, so a notice or question is opened over a home page that already shows its banner.
    then(ui);
  });
}

TEST(DemoScreenshots, HomeOfADemoAccount) {
  shootHome(QStringLiteral("banner"), [](UiHarness&) {});
  shootHome(QStringLiteral("notice"), [](UiHarness& ui) {
    // Nothing here closes the notice, so it is still open when the picture is taken.
    EXPECT_TRUE(testing::await(showDemoReadOnlyDialog(ui.container())));
    ui.runFor(300);
  });
  shootHome(QStringLiteral("exit-dialog"), [](UiHarness& ui) {
    ui.container().read(demoModeViewProvider)->requestLeave(false);
    ASSERT_TRUE(ui.waitFor([&] { return ui.find("demoExitLeave") && ui.find("demoExitLeave")->isVisible(); }));
  });
}

}  // namespace
}  // namespace tarvo
