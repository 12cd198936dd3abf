// The authentication gate on the real QML scene: the client's current user taken after a silent period,
// the migration gate kept for a repeated value of the same user and built anew for another user, the
// landing page after sign-out.

#include "features/auth/presentation/auth_gate_page_state.h"
#include "support/qt_printers.h"
#include "support/ui_harness.h"

#include <gtest/gtest.h>

#include <QPointer>
#include <QQuickItem>

namespace tarvo {
namespace {

using testing::FakeAuthClient;
using testing::UiHarness;

TEST(AuthGateUiTest, ARepeatedValueKeepsTheGateAndAnotherUserGetsANewOne) {
  UiHarness ui({.overrides = {authGateSilencePeriodProvider.overrideWithValue(std::chrono::milliseconds(150))}});
  QQuickItem* page = ui.loadPage(QStringLiteral("AuthGatePage"));
  ASSERT_TRUE(page);
  auto* state = page->findChild<AuthGatePageState*>();
  ASSERT_TRUE(state);
  QQuickItem* content = ui.find(QStringLiteral("authGateContent"));
  ASSERT_TRUE(content);
  const auto shown = [&] { return content->property("item").value<QQuickItem*>(); };

  ASSERT_TRUE(ui.waitFor([&] { return state->view() == "migrationGate"; }));
  EXPECT_EQ(state->gateUser(), "u1");
  QPointer<QQuickItem> first = shown();
  ASSERT_TRUE(first);
  int changes = 0;
  QObject::connect(state, &AuthGatePageState::viewChanged, page, [&] { ++changes; });
  ui.runFor(600);  // the silent period passes (once: it starts again only with an event)
  EXPECT_EQ(shown(), first.data()) << "the same user keeps the gate";
  EXPECT_EQ(changes, 0);

  ui.auth().signIn(FakeAuthClient::user(QStringLiteral("u2"), QStringLiteral("u2@example.org")));
  ASSERT_TRUE(ui.waitFor([&] { return state->gateUser() == "u2"; }));
  ui.settle();
  EXPECT_TRUE(first.isNull()) << "the first user's gate is gone";
  EXPECT_TRUE(shown());
  EXPECT_TRUE(shown()->findChild<QObject*>(QString(), Qt::FindChildrenRecursively));

  ui.auth().signOutNow();
  ASSERT_TRUE(ui.waitFor([&] { return state->view() == "landing"; }));
  EXPECT_EQ(state->gateUser(), "");
  EXPECT_TRUE(content->property("source").toString().endsWith("LandingPage.qml"));
}

}  // namespace
}  // namespace tarvo
