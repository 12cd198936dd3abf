// The login page and the migration gate rendered in every look (support/screenshots.h) without a QML
// warning: the login page in both modes with a message, the gate's repair screen, and the copy's progress
// held after the third collection (Firestore emulator behind a proxy that stops answering).

#include "core/composition/planner_repository_provider.h"
#include "core/session/auth_providers.h"
#include "core/sync/migration_service.h"
#include "core/theme/theme_mode_provider.h"
#include "core/widgets/message_bar.h"
#include "data/services/cloud_document_layout.h"
#include "data/services/firestore_clients_provider.h"
#include "features/auth/presentation/migration_gate_page_state.h"
#include "support/emulator_clients.h"
#include "support/emulator_hosts.h"
#include "support/screenshots.h"
#include "support/sync_harness.h"
#include "support/tcp_proxy.h"

#include <gtest/gtest.h>

namespace tarvo {
namespace {

using testing::UiHarness;
using testing::UiHarnessOptions;

const QString kProject = QStringLiteral("demo-tarvo-gate-pictures");

TEST(AuthScreenshots, LoginInBothModesWithAMessage) {
  UiHarnessOptions options;
  options.uid = std::nullopt;
  testing::shootEveryLook(QStringLiteral("login"), options, [](UiHarness& ui) {
    ASSERT_TRUE(ui.loadPage(QStringLiteral("LoginPage")));
    ui.runFor(50);
  });
  testing::shootEveryLook(QStringLiteral("login-signup-message"), options, [](UiHarness& ui) {
    ASSERT_TRUE(ui.loadPage(QStringLiteral("LoginPage")));
    ui.click(ui.find(QStringLiteral("loginModeSwitch")));
    ui.click(ui.find(QStringLiteral("loginEmail")));
    ui.typeText(QStringLiteral("me@example"));
    ui.click(ui.find(QStringLiteral("loginPassword")));
    ui.typeText(QStringLiteral("secret"));
    ui.click(ui.find(QStringLiteral("loginSubmit")));
    ui.runFor(400);  // the message bar slides in
  });
}

// Without a cloud store the copy fails: the repair screen with the download-failed message.
TEST(AuthScreenshots, MigrationGateRepairScreen) {
  testing::shootEveryLook(QStringLiteral("gate-repair"), {}, [](UiHarness& ui) {
    QQuickItem* page = ui.loadPage(QStringLiteral("MigrationGatePage"));
    ASSERT_TRUE(page);
    auto* state = page->findChild<MigrationGatePageState*>();
    ASSERT_TRUE(ui.waitFor([&] { return state->view() == "repair"; }));
    ui.runFor(100);
  });
}

// The copy stops answering after the third collection: the bar at 0.6, "Time Blocks (3/5)".
TEST(AuthScreenshots, MigrationGateProgressAfterTheThirdCollection) {
  auto auth = std::make_shared<testing::FakeAuthClient>();
  auth->setTokenProject(kProject);
  const QString uid = QStringLiteral("p") + firestore::generateDocumentId();
  auto owner = testing::ownerClient(kProject);
  testing::await(owner->set(cloudlayout::userDocument(uid), Json{{"uid", toStd(uid)}}));
  testing::await(owner->set(cloudlayout::timeBlockDocument(uid, "b1"),
                            testing::fullBlockDocument("b1", "Deep work", 1774861200000LL)));
  auth->signIn(testing::FakeAuthClient::user(uid, uid + QStringLiteral("@example.org")));
  // Each look reaches the emulator through a proxy of its own. Channels to the same address share their
  // connection in gRPC, so clients of the look's own on one proxy still found the connection the last look
  // stalled, and failed every read at once ("failed to connect to all addresses") while it backed off.
  std::vector<std::shared_ptr<testing::TcpProxy>> proxies;
  UiHarnessOptions options;
  options.uid = std::nullopt;
  options.overrides = {
      firebaseAuthProvider.overrideWithValue(std::shared_ptr<AuthClient>(auth)),
      firestoreClientsProvider.overrideWith([auth, &proxies](Ref&) {
        proxies.push_back(std::make_shared<testing::TcpProxy>(testing::firestoreEmulatorHost()));
        return testing::emulatorClients(auth, kProject, QString(), proxies.back()->address());
      }),
  };
  testing::shootEveryLook(QStringLiteral("gate-progress"), options, [&](UiHarness& ui) {
    QQuickItem* page = ui.loadPage(QStringLiteral("MigrationGatePage"));
    ASSERT_TRUE(page);
    auto* state = page->findChild<MigrationGatePageState*>();
    QObject::connect(state, &MigrationGatePageState::changed, page, [state, &proxies] {
      if (state->progressCaption().endsWith(QStringLiteral("(3/5)"))) proxies.back()->stall();
    });
    ASSERT_TRUE(ui.waitFor([&] { return state->progressCaption() == QStringLiteral("Time Blocks (3/5)"); }));
    ui.runFor(100);
  });
}

}  // namespace
}  // namespace tarvo
