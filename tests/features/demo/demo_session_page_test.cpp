// The demo start screen on the real QML scene over a real SQLite file, with a fake functions client and
// the fake authentication client: unknown personas, the switch question for a real account (sign-out
// before the call), the welcome before "/home", a demo account replaced without asking, and the error view.

#include "core/pages/app_routes.h"
#include "core/sync/migration_gate_ready_provider.h"
#include "core/widgets/message_bar.h"
#include "data/services/firebase_bootstrap_provider.h"
#include "platform/backend_config_provider.h"
#include "platform/firebase/functions/callable_client.h"
#include "support/ui_harness.h"

#include <gtest/gtest.h>

#include <tuple>

namespace tarvo {
namespace {

using testing::FakeAuthClient;
using testing::UiHarness;
using testing::UiHarnessOptions;

// Answers "startDemoSession" with a token for the persona asked (or with `answer`), noting each call in a
// list shared with the test (so the order of sign-out and call shows).
class DemoFunctions final : public CallableClient {
 public:
  QCoro::Task<Json> call(const QString& name, Json data, CallableOptions) override {
    if (log) *log << QStringLiteral("call ") + name;
    personas << QString::fromStdString(data.value("persona", std::string()));
    if (!answer.is_null()) co_return Json(answer);
    co_return Json{{"token", "token-" + data.value("persona", std::string())}};
  }
  QStringList personas;
  Json answer;
  QStringList* log = nullptr;
};

BackendConfig demoConfig() {
  BackendConfig config;
  for (const char* slug : {"developer", "kr-developer", "academic", "kr-academic"})
    config.demoAccounts << DemoAccountSetting{QString::fromLatin1(slug), QString::fromLatin1(slug) + "@demo.example",
                                              QStringLiteral("uid-") + QString::fromLatin1(slug)};
  return config;
}

UiHarnessOptions demoOptions(DemoFunctions* functions, QString locale, std::optional<QString> uid) {
  return {.locale = std::move(locale),
          .uid = std::move(uid),
          .overrides = {backendConfigProvider.overrideWithValue(std::make_shared<const BackendConfig>(demoConfig())),
                        backendFunctionsProvider.overrideWithValue(functions)}};
}

struct DemoStart {
  explicit DemoStart(QString locale = QStringLiteral("en"), std::optional<QString> uid = std::nullopt)
      : ui(demoOptions(&functions, std::move(locale), std::move(uid))) {
    functions.log = &ui.auth().operations;
    ui.auth().customTokenAccount = [](const QString& token) -> std::optional<AuthUser> {
      const QString slug = token.mid(6);
      return FakeAuthClient::user(QStringLiteral("uid-") + slug, slug + QStringLiteral("@demo.example"));
    };
  }
  AppRouter& router() { return *ui.container().read(appRouterProvider); }
  QQuickItem* open(const QVariantMap& params) {
    router().go(QStringLiteral("/demo"));
    QQuickItem* page = ui.loadPage(QStringLiteral("DemoSessionPage"), params);
    ui.runFor(100);  // the first frame starts the session
    return page;
  }
  QString text(const char* name) {
    QQuickItem* item = ui.find(QString::fromLatin1(name));
    return item ? item->property("text").toString() : QStringLiteral("<missing>");
  }

  DemoFunctions functions;
  UiHarness ui;
};

TEST(DemoSessionPageTest, AnUnknownOrMissingPersonaSaysSoAndGoesToTheLandingPage) {
  struct Case {
    const char* locale;
    std::optional<QString> persona;
    const char* notice;
  };
  const Case cases[] = {{"en", std::nullopt, "Unknown demo."},
                        {"ko", QStringLiteral("nobody"), "존재하지 않는 샘플입니다."}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.notice);
    DemoStart demo(QString::fromLatin1(c.locale));
    QVariantMap params;
    if (c.persona) params.insert(QStringLiteral("persona"), *c.persona);
    ASSERT_TRUE(demo.open(params));
    const std::optional<BarMessage>& shown = demo.ui.container().read(messageBarProvider)->current();
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->text, QString::fromUtf8(c.notice));
    EXPECT_EQ(shown->durationMs, 4000);
    EXPECT_EQ(demo.router().location(), "/");
    EXPECT_TRUE(demo.functions.personas.isEmpty());
  }
}

TEST(DemoSessionPageTest, TheNormalisedPersonaIsStartedAndTheWelcomeClosesBeforeHome) {
  DemoStart demo;
  ASSERT_TRUE(demo.open({{"persona", " AcAdemic"}}));
  ASSERT_TRUE(demo.ui.waitFor([&] { return demo.ui.find("demoWelcomeTitle") != nullptr; }));
  EXPECT_EQ(demo.functions.personas, QStringList{"academic"});
  EXPECT_EQ(demo.text("demoWelcomeTitle"), "The Academic Demo");
  EXPECT_EQ(demo.router().location(), "/demo") << "home waits for the welcome";
  ASSERT_TRUE(demo.ui.auth().currentUser());
  EXPECT_EQ(demo.ui.auth().currentUser()->uid, "uid-academic");
  demo.ui.click(demo.ui.find("demoWelcomeExplore"));
  // Home follows once the dialog has finished closing, so no modal dim is left over it.
  EXPECT_TRUE(demo.ui.waitFor([&] { return demo.router().location() == "/home"; }));
}

// Explore is the welcome's only way on: Return and the keypad's Enter take it, with no click.
TEST(DemoSessionPageTest, TheWelcomeClosesWithEnterOrReturn) {
  for (const auto& [name, key, mods] :
       {std::tuple{"Return", Qt::Key_Return, Qt::KeyboardModifiers()},
        std::tuple{"Enter", Qt::Key_Enter, Qt::KeyboardModifiers(Qt::KeypadModifier)}}) {
    SCOPED_TRACE(name);
    DemoStart demo;
    ASSERT_TRUE(demo.open({{"persona", "academic"}}));
    ASSERT_TRUE(demo.ui.waitFor([&] { return demo.ui.find("demoWelcomeTitle") != nullptr; }));
    demo.ui.runFor(300);
    demo.ui.key(key, mods);
    EXPECT_TRUE(demo.ui.waitFor([&] { return demo.router().location() == "/home"; }));
  }
}

// What the start flow asked of the client, without the demo state's own token reads.
QStringList flowOperations(FakeAuthClient& auth) {
  QStringList out;
  for (const QString& op : auth.operations)
    if (!op.startsWith(QStringLiteral("getIdTokenResult"))) out << op;
  return out;
}

TEST(DemoSessionPageTest, ARealAccountIsAskedAndSignedOutBeforeTheCall) {
  {
    DemoStart demo(QStringLiteral("en"), QStringLiteral("u1"));
    ASSERT_TRUE(demo.open({{"persona", "developer"}}));
    ASSERT_TRUE(demo.ui.waitFor([&] { return demo.ui.find("demoSwitchTitle") != nullptr; }));
    EXPECT_TRUE(demo.functions.personas.isEmpty()) << "nothing before the answer";
    EXPECT_EQ(demo.ui.find("demoSwitchConfirm")->property("iconName").toString(), "logout");
    // "&" doubled: the button shows "Sign Out & View Demo", not a shortcut mark.
    EXPECT_EQ(demo.ui.find("demoSwitchConfirm")->property("text").toString(), "Sign Out && View Demo");
    demo.ui.click(demo.ui.find("demoSwitchConfirm"));
    ASSERT_TRUE(demo.ui.waitFor([&] { return demo.ui.find("demoWelcomeTitle") != nullptr; }));
    EXPECT_EQ(flowOperations(demo.ui.auth()),
              (QStringList{"signOut", "call startDemoSession", "signInWithCustomToken", "getIdToken(forced)"}));
  }
  {
    // A real account past the migration gate declines: home, still signed in.
    DemoStart demo(QStringLiteral("en"), QStringLiteral("u1"));
    demo.ui.container().setState(migrationGateReadyProvider, true);
    ASSERT_TRUE(demo.open({{"persona", "developer"}}));
    ASSERT_TRUE(demo.ui.waitFor([&] { return demo.ui.find("demoSwitchTitle") != nullptr; }));
    demo.ui.click(demo.ui.find("demoSwitchCancel"));
    EXPECT_TRUE(demo.ui.waitFor([&] { return demo.router().location() == "/home"; }));
    demo.ui.settle();
    EXPECT_TRUE(flowOperations(demo.ui.auth()).isEmpty()) << "no sign-out, no call";
    EXPECT_EQ(demo.ui.auth().currentUser()->uid, "u1");
  }
}

TEST(DemoSessionPageTest, ADemoAccountIsReplacedWithoutAsking) {
  DemoStart demo(QStringLiteral("ko"), QStringLiteral("uid-developer"));
  ASSERT_TRUE(demo.open({{"persona", "kr-academic"}}));
  ASSERT_TRUE(demo.ui.waitFor([&] { return demo.ui.find("demoWelcomeTitle") != nullptr; }));
  EXPECT_FALSE(demo.ui.find("demoSwitchTitle"));
  EXPECT_EQ(demo.text("demoWelcomeTitle"), QStringLiteral("대학생 샘플 모드"));
  EXPECT_EQ(demo.ui.auth().currentUser()->uid, "uid-kr-academic");
  EXPECT_FALSE(demo.ui.auth().operations.contains("signOut"));
}

TEST(DemoSessionPageTest, AFailedStartShowsTheErrorWithAWayBack) {
  DemoStart demo;
  demo.functions.answer = Json{{"token", ""}};
  ASSERT_TRUE(demo.open({{"persona", "academic"}}));
  ASSERT_TRUE(demo.ui.waitFor([&] { return demo.ui.find("demoErrorView") != nullptr; }));
  EXPECT_EQ(demo.text("demoErrorTitle"), "Could not start demo.");
  EXPECT_TRUE(demo.text("demoErrorText").contains("Demo token was not returned."));
  demo.ui.click(demo.ui.find("demoBackButton"));
  EXPECT_EQ(demo.router().location(), "/");
}

}  // namespace
}  // namespace tarvo
