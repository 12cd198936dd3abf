// Step 1 (password and Apple), step 2 with the backend's summary, and the pending-deletion screen, in
// every look (support/screenshots.h) without a QML warning.

#include "data/services/firebase_bootstrap_provider.h"
#include "features/account/application/deletion_request_provider.h"
#include "support/screenshots.h"

#include "deletion_doubles.h"

#include <gtest/gtest.h>

namespace tarvo {
namespace {

using testing::UiHarness;
using testing::UiHarnessOptions;

// The flow component shows nothing until begin() is called, so the scene adds a button to call it.
// The object names are the handles that ui.find looks up; renaming one here breaks the lookups in
// openStep1.
const QByteArray kFlow = R"(
  import QtQuick
  import QtQuick.Controls
  import TarvoApp
  Item {
      anchors.fill: parent
      AccountDeletionFlow { id: deletion; objectName: "deletionFlow" }
      Button { objectName: "deleteAccountButton"; text: "Delete"; onClicked: deletion.begin() }
  })";

void openStep1(UiHarness& ui) {
  ASSERT_TRUE(ui.loadQml(kFlow));
  ui.runFor(50);
  ui.click(ui.find(QStringLiteral("deleteAccountButton")));
  // The click only asks for the dialog, so the step waits until its item can be found before
  // looking up the confirmation field inside it.
  ASSERT_TRUE(ui.waitFor([&] { return ui.find(QStringLiteral("deleteStep1Dialog")) != nullptr; }));
  ui.click(ui.find(QStringLiteral("deleteConfirmationField")));
  ui.typeText(QStringLiteral("DELETE"));
}

TEST(AccountDeletionScreenshots, BothDialogsAndThePendingScreen) {
  // The overrides below hold a plain pointer to this double, so it is declared before them and
  // lives through all four shoots.
  testing::DeletionFunctions functions;
  functions.answers.insert(QStringLiteral("prepareAccountDeletion"), testing::kDeletionSummary);
  UiHarnessOptions options;
  // The cast makes the override carry the interface type that the provider hands out, not the type
  // of the double.
  options.overrides = {backendFunctionsProvider.overrideWithValue(static_cast<CallableClient*>(&functions)),
                       deletionRequestProvider.overrideWith([](Ref&) {
                         auto requests = std::make_shared<DeletionRequestNotifier>();
                         // The notifier gets its document before it is handed out, so the pending
                         // screen has dates from its first read and is not pictured while loading.
                         requests->documentChanged(Json{{"status", "pending"},
                                                        {"scheduledDeleteAt", "2026-04-13T09:00:00.000Z"},
                                                        {"canCancelUntil", "2026-04-12T23:59:59.000Z"}});
                         return requests;
                       })};

  testing::shootEveryLook(QStringLiteral("delete-step1-password"), options, [](UiHarness& ui) {
    testing::signInDeletionUser(ui.auth());
    // The account accepts "horse" while "battery" is typed below, so this picture shows step 1
    // with its error text.
    ui.auth().password = QStringLiteral("horse");
    openStep1(ui);
    ui.click(ui.find(QStringLiteral("deletePasswordField")));
    ui.typeText(QStringLiteral("battery"));
    ui.click(ui.find(QStringLiteral("deleteStep1Next")));
    // The password check answers later. Without this wait the picture could be taken before the
    // error is there.
    ASSERT_TRUE(ui.waitFor([&] {
      QQuickItem* e = ui.find(QStringLiteral("deleteStep1Error"));
      return e && !e->property("text").toString().isEmpty();
    }));
    ui.runFor(300);
  });
  testing::shootEveryLook(QStringLiteral("delete-step1-apple"), options, [](UiHarness& ui) {
    // The account signs in with the apple.com provider and no password is typed, so step 1 is
    // pictured as this account first meets it.
    testing::signInDeletionUser(ui.auth(), QStringLiteral("apple.com"));
    openStep1(ui);
    ui.runFor(300);
  });
  testing::shootEveryLook(QStringLiteral("delete-step2"), options, [](UiHarness& ui) {
    testing::signInDeletionUser(ui.auth());
    ui.auth().password = QStringLiteral("horse");
    openStep1(ui);
    ui.click(ui.find(QStringLiteral("deletePasswordField")));
    // This time the typed password matches, so "Next" leads on to step 2, which is filled from the
    // summary registered for prepareAccountDeletion.
    ui.typeText(QStringLiteral("horse"));
    ui.click(ui.find(QStringLiteral("deleteStep1Next")));
    ASSERT_TRUE(ui.waitFor([&] { return ui.find(QStringLiteral("deleteStep2Dialog")) != nullptr; }));
    ui.runFor(300);
  });
  testing::shootEveryLook(QStringLiteral("pending-deletion"), options, [](UiHarness& ui) {
    testing::signInDeletionUser(ui.auth());
    // The page is loaded directly, without the flow or the router, because its content comes from
    // the overridden request provider.
    ASSERT_TRUE(ui.loadPage(QStringLiteral("PendingDeletionScreen")));
    ui.runFor(100);
  });
}

}  // namespace
}  // namespace tarvo
