// The account deletion on the real QML scene: the two dialogs driven by mouse and keys (the confirmation
// word, the password sent as typed, the backend's summary, cancel at each step, the failures shown on the
// page with nothing scheduled), and the pending-deletion screen (its dates whatever the zone, cancel with
// its failure and "not-found", sign-out, a request that disappears, a screen that never saw one).

#include "core/pages/app_routes.h"
#include "core/session/account_deletion_pending_provider.h"
#include "core/sync/migration_gate_ready_provider.h"
#include "core/widgets/message_bar.h"
#include "data/services/firebase_bootstrap_provider.h"
#include "deletion_doubles.h"
#include "features/account/application/deletion_request_provider.h"
#include "features/account/presentation/account_deletion_flow_state.h"
#include "platform/firebase/functions/callable_client.h"
#include "platform/router/app_router.h"
#include "support/fake_auth_client.h"
#include "support/qt_printers.h"
#include "support/ui_harness.h"

#include <gtest/gtest.h>

namespace tarvo {
namespace {

using testing::DeletionFunctions;
using testing::FakeAuthClient;
using testing::kDeletionSummary;
using testing::UiHarness;
using testing::UiHarnessOptions;

// The scene on which both groups of tests run: a signed-in account, a functions double that
// records calls and can fail on demand, and a request notifier fed by hand. Tests act through item
// names and then look at the router, the message bar, the pending flag and the stored mark.
struct Deletion {
  explicit Deletion(QString locale = QStringLiteral("en"), Json claims = Json::object())
      : requests(std::make_shared<DeletionRequestNotifier>()),
        ui(UiHarnessOptions{
            .locale = std::move(locale),
            .claims = std::move(claims),
            .overrides = {backendFunctionsProvider.overrideWithValue(static_cast<CallableClient*>(&functions)),
                          deletionRequestProvider.overrideWith([this](Ref&) { return requests; })}}) {
    testing::signInDeletionUser(ui.auth());
    // The spaces around the password are deliberate: if the dialog trimmed the input, the correct
    // password would be refused.
    ui.auth().password = QStringLiteral(" right horse ");
    functions.answers.insert(QStringLiteral("prepareAccountDeletion"), kDeletionSummary);
    ui.settle();
  }
  AppRouter& router() { return *ui.container().read(appRouterProvider); }
  QString message() { return ui.container().read(messageBarProvider)->text(); }
  QString pendingKey() { return deletionPendingKeyForUid(QStringLiteral("u1")); }
  bool pending() { return ui.container().read(accountDeletionPendingProvider); }
  // A missing item gives "<missing>", so a test that expects an empty text does not pass just
  // because the item is not there.
  QString text(const char* name) {
    QQuickItem* item = ui.find(QString::fromUtf8(name));
    return item ? item->property("text").toString() : QStringLiteral("<missing>");
  }
  // A missing item counts as disabled, so expecting true also proves that the item exists.
  bool enabled(const char* name) {
    QQuickItem* item = ui.find(QString::fromUtf8(name));
    return item && item->isEnabled();
  }
  // The text is typed into whatever the field already holds, so a test that types into the same
  // field again clears it first.
  void type(const char* field, const QString& value) {
    QQuickItem* item = ui.find(QString::fromUtf8(field));
    ASSERT_TRUE(item) << field;
    ui.click(item);
    ui.typeText(value);
  }
  void click(const char* name) {
    QQuickItem* item = ui.find(QString::fromUtf8(name));
    ASSERT_TRUE(item) << name;
    ui.click(item);
    // Settling here lets the effects of the click be handled before the caller looks at the scene.
    ui.settle();
  }

  // The flow as the account page places it, with a button standing in for the page's deletion button.
  void loadFlow() {
    flow = ui.loadQml(R"(
      import QtQuick
      import QtQuick.Controls
      import TarvoApp
      Item {
          anchors.fill: parent
          AccountDeletionFlow { id: deletion; objectName: "deletionFlow" }
          Button { objectName: "deleteAccountButton"; text: "Delete"; enabled: !deletion.running
                   onClicked: deletion.begin() }
      })");
    ui.runFor(50);
  }
  // Gives null when no flow is loaded. Tests use the result directly, so loadFlow() has to come
  // first.
  AccountDeletionFlowState* flowState() {
    QQuickItem* item = ui.find(QStringLiteral("deletionFlow"));
    return item ? item->property("flowState").value<AccountDeletionFlowState*>() : nullptr;
  }
  // Waits until the dialog (by its popup's name) has finished opening, or closing.
  bool dialogOpened(const char* popup, bool opened = true) {
    return ui.waitFor([&] {
      QQuickItem* flowItem = ui.find(QStringLiteral("deletionFlow"));
      // The search is for plain QObjects because a Qt Quick popup is not an item of the scene, so
      // a search for items would miss it.
      const QList<QObject*> found =
          flowItem ? flowItem->findChildren<QObject*>(QString::fromUtf8(popup)) : QList<QObject*>();
      // A popup is visible from the start of its opening transition but reports opened only at its
      // end, so halfway through it counts as neither open nor gone.
      const bool open =
          !found.isEmpty() && found.first()->property("opened").toBool() && found.first()->property("visible").toBool();
      // A popup that was never created counts as closed too, so a test can ask this about a step
      // it did not reach.
      const bool gone = found.isEmpty() || !found.first()->property("visible").toBool();
      return opened ? open : gone;
    });
  }

  void setRequest(const char* scheduled, const char* deadline) {
    // Feeds the notifier as a changed document would. The status is fixed to "pending" and the two
    // times stay text, so parsing them is part of what is tested.
    requests->documentChanged(
        Json{{"status", "pending"}, {"scheduledDeleteAt", scheduled}, {"canCancelUntil", deadline}});
    ui.settle();
  }
  void removeRequest() {
    // No value means that the document does not exist, which is different from the state before
    // any document was reported.
    requests->documentChanged(std::nullopt);
    ui.settle();
  }

  // The harness keeps a pointer to functions and a callback that reads requests through this
  // object, so both are declared before ui and outlive it.
  DeletionFunctions functions;
  std::shared_ptr<DeletionRequestNotifier> requests;
  UiHarness ui;
  QQuickItem* flow = nullptr;
};

// ---- the two dialogs --------------------------------------------------------------------------------

TEST(AccountDeletionFlowUiTest, APasswordAccountConfirmsSeesTheSummaryAndSchedules) {
  Deletion d;
  d.loadFlow();
  d.click("deleteAccountButton");
  ASSERT_TRUE(d.dialogOpened("deleteStep1Popup"));
  EXPECT_EQ(d.text("deleteStep1Next"), "Next");
  EXPECT_FALSE(d.enabled("deleteStep1Next"));

  // The word decides, trimmed and case-sensitive; then a password is needed.
  for (const auto& [word, ok] : std::vector<std::pair<QString, bool>>{
           {"delete", false}, {"Delete", false}, {" DELETE ", true}, {"삭제", true}}) {
    // The field is emptied through its property, because typing would only add to the word before
    // it.
    d.ui.find("deleteConfirmationField")->setProperty("text", QString());
    d.type("deleteConfirmationField", word);
    // " DELETE " passes because the spaces are cut, while "delete" and "Delete" fail on case. The
    // accepted Korean word comes last and stays in the field for the steps below.
    EXPECT_EQ(d.flowState()->step1()->confirmOk(), ok) << word.toStdString();
  }
  EXPECT_FALSE(d.enabled("deleteStep1Next")) << "no password yet";

  // The password goes as typed: without its spaces it is wrong, and the dialog stays for another try.
  d.type("deletePasswordField", "right horse");
  ASSERT_TRUE(d.enabled("deleteStep1Next"));
  d.click("deleteStep1Next");
  ASSERT_TRUE(d.ui.waitFor([&] { return d.text("deleteStep1Error") == "Incorrect password."; }))
      << d.text("deleteStep1Error").toStdString();
  // The identity is checked before the backend is asked for anything, so a wrong password leads to
  // no function call.
  EXPECT_TRUE(d.functions.calls.isEmpty());
  d.ui.find("deletePasswordField")->setProperty("text", QString());
  d.type("deletePasswordField", " right horse ");
  d.click("deleteStep1Next");

  // Step 2: the backend's summary as it came.
  ASSERT_TRUE(d.dialogOpened("deleteStep2Popup"));
  // One call in total: the failed attempt before this one left no trace in the list.
  EXPECT_EQ(d.functions.calls, QStringList{"prepareAccountDeletion"});
  EXPECT_EQ(d.functions.sent.value(0), (Json{{"dryRun", true}}));
  EXPECT_EQ(d.text("deleteSummaryAccount"), "Account: u1@example.org");
  EXPECT_EQ(d.text("deleteSummaryUid"), "UID: u1");
  // The dialog shows the time text unchanged, unlike the pending screen, which shortens it to a
  // day.
  EXPECT_EQ(d.text("deleteSummaryScheduled"), "Scheduled deletion: 2026-04-13T09:00:00.000Z");
  EXPECT_EQ(d.text("deleteSummaryDeadline"), "Cancel deadline: 2026-04-13T09:00:00.000Z");
  EXPECT_EQ(d.flowState()->step2()->countLines(), (QStringList{"  cycles: 2", "  timeBlocks: 41", "  sleep: 0"}));
  EXPECT_EQ(d.text("deleteStep2Schedule"), "Schedule 14-Day Deletion");

  d.click("deleteStep2Schedule");
  // The route changes only after the schedule call has answered, so its arrival also tells when
  // the calls and marks below can be checked.
  ASSERT_TRUE(d.ui.waitFor([&] { return d.router().location() == "/pending-deletion"; }))
      << d.router().location().toStdString();
  EXPECT_EQ(d.functions.calls, (QStringList{"prepareAccountDeletion", "scheduleAccountDeletion"}));
  // Scheduling sends an empty object; only the preparation carried the dry-run field.
  EXPECT_EQ(d.functions.sent.value(1), Json::object());
  // The pending state is kept twice, as a flag for the running application and as a stored mark
  // for this account, and scheduling has to set both.
  EXPECT_TRUE(d.pending());
  EXPECT_EQ(d.ui.preferences().getBool(d.pendingKey()), std::optional<bool>(true));
}

// The dialog is cleared before it shows: a word typed while it is still opening stays.
TEST(AccountDeletionFlowUiTest, WhatIsTypedWhileTheDialogOpensIsKept) {
  Deletion d;
  d.loadFlow();
  d.click("deleteAccountButton");
  // The wait ends as soon as the field exists and does not ask whether the dialog is open, so the
  // typing falls into the opening phase.
  ASSERT_TRUE(d.ui.waitFor([&] { return d.ui.find("deleteConfirmationField") != nullptr; }));
  d.type("deleteConfirmationField", "DELETE");
  ASSERT_TRUE(d.dialogOpened("deleteStep1Popup"));
  EXPECT_EQ(d.text("deleteConfirmationField"), "DELETE");
  EXPECT_TRUE(d.flowState()->step1()->confirmOk());
}

TEST(AccountDeletionFlowUiTest, CancellingEitherStepOrAFailedCallSchedulesNothing) {
  struct Case {
    const char* what;
    const char* failing;  // the function that fails, or null
    bool cancelStep2;
    const char* message;
  };
  // Each row names the failing function or none, whether step 2 is cancelled, and the start of the
  // expected message. An empty message means that the bar must stay empty.
  const std::vector<Case> cases = {
      {"cancel at step 2", nullptr, true, ""},
      {"prepare refused", "prepareAccountDeletion", false, "Failed to prepare deletion: "},
      {"schedule unreachable", "scheduleAccountDeletion", false, "Failed to schedule deletion: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Deletion d;
    // The double then answers this one function with the code "unavailable", while the other
    // functions still work.
    if (c.failing) d.functions.failures.insert(QString::fromUtf8(c.failing), QStringLiteral("unavailable"));
    d.loadFlow();
    // The gate is opened and the route set to the account page first, so the check at the end
    // shows that the user never left it.
    d.ui.container().setState(migrationGateReadyProvider, true);
    d.router().go("/account");
    d.click("deleteAccountButton");
    ASSERT_TRUE(d.dialogOpened("deleteStep1Popup"));
    d.type("deleteConfirmationField", "DELETE");
    d.type("deletePasswordField", " right horse ");
    d.click("deleteStep1Next");
    // When the preparation fails, step 2 never opens. The other two cases get there: one cancels,
    // the other presses "Schedule" and meets the failure.
    if (!c.failing || QString::fromUtf8(c.failing) == "scheduleAccountDeletion") {
      ASSERT_TRUE(d.dialogOpened("deleteStep2Popup"));
      d.click(c.cancelStep2 ? "deleteStep2Cancel" : "deleteStep2Schedule");
    }
    // The cancelled case has no event to wait for, so each case gets the same short time in which
    // something unwanted could happen.
    d.ui.runFor(100);
    if (*c.message) {
      EXPECT_TRUE(d.message().startsWith(QString::fromUtf8(c.message))) << d.message().toStdString();
    } else {
      EXPECT_TRUE(d.message().isEmpty()) << d.message().toStdString();
    }
    EXPECT_FALSE(d.pending());
    EXPECT_FALSE(d.ui.preferences().contains(d.pendingKey()));
    EXPECT_EQ(d.router().location(), "/account");
    EXPECT_TRUE(d.enabled("deleteAccountButton")) << "the page's button is enabled again";
    EXPECT_TRUE(d.dialogOpened("deleteStep1Popup", false));
    // Both dialogs must be gone in each case, including step 2 in the case that never opened it.
    EXPECT_TRUE(d.dialogOpened("deleteStep2Popup", false));
  }

  // Cancel at step 1: no backend call at all.
  Deletion d;
  // The loop always gets past step 1, so leaving there has a run of its own with a fresh scene.
  d.loadFlow();
  d.click("deleteAccountButton");
  ASSERT_TRUE(d.dialogOpened("deleteStep1Popup"));
  d.click("deleteStep1Cancel");
  d.ui.runFor(100);
  EXPECT_TRUE(d.functions.calls.isEmpty());
  EXPECT_TRUE(d.dialogOpened("deleteStep1Popup", false));
}

TEST(AccountDeletionFlowUiTest, ADemoAccountGetsTheReadOnlyNoticeAndNoDialog) {
  // The restriction comes from a claim of the account, so it is given to the harness before the
  // user signs in.
  Deletion d(QStringLiteral("en"), Json{{"demoReadOnly", true}});
  d.loadFlow();
  d.click("deleteAccountButton");
  d.ui.runFor(100);
  // The dialog is not merely hidden: none was created, and the notice in the message bar is the
  // only answer to the click.
  EXPECT_EQ(d.ui.find("deleteStep1Dialog"), nullptr);
  EXPECT_TRUE(d.functions.calls.isEmpty());
  EXPECT_FALSE(d.message().isEmpty()) << "the read-only notice";
}

TEST(AccountDeletionFlowUiTest, TheSummaryWithoutOptionalPartsShowsOnlyWhatItHas) {
  // The model is tested without a scene. Without an account or uid those lines are empty, which
  // leaves nothing to show, but the deadline line keeps its label with nothing after it.
  DeleteStep2Model bare(false, Json{{"scheduledDeleteAt", "2026-04-13"}});
  EXPECT_EQ(bare.accountLine(), "");
  EXPECT_EQ(bare.uidLine(), "");
  EXPECT_TRUE(bare.countLines().isEmpty());
  EXPECT_EQ(bare.scheduledLine(), "Scheduled deletion: 2026-04-13");
  EXPECT_EQ(bare.deadlineLine(), "Cancel deadline: ");
  // The first argument chooses the language: true gives Korean, and the values from the summary
  // stay as they are.
  DeleteStep2Model korean(true, kDeletionSummary);
  EXPECT_EQ(korean.accountLine(), "계정: u1@example.org");
  EXPECT_EQ(korean.scheduleText(), "14일 보류 삭제 예약");

  struct Case {
    const char* code;
    const char* en;
    const char* ko;
  };
  // Two codes share the password text, so the user is not told which of them the service sent. The
  // last row stands for a code without a text of its own, which is appended to a general message.
  for (const Case& c : std::vector<Case>{
           {"wrong-password", "Incorrect password.", "비밀번호가 올바르지 않습니다."},
           {"invalid-credential", "Incorrect password.", "비밀번호가 올바르지 않습니다."},
           {"too-many-requests", "Too many attempts. Try again later.", "시도 횟수 초과. 잠시 후 다시 시도해주세요."},
           {"network-request-failed", "Check your network connection.", "네트워크 연결을 확인해주세요."},
           {"user-mismatch", "Auth failed: user-mismatch", "인증 실패: user-mismatch"}}) {
    EXPECT_EQ(reauthErrorText(c.code, false), QString::fromUtf8(c.en));
    EXPECT_EQ(reauthErrorText(c.code, true), QString::fromUtf8(c.ko));
  }
}

// ---- the pending-deletion screen --------------------------------------------------------------------

struct Pending : Deletion {
  // The base class builds the scene and signs the user in first. This part then adds what an
  // already scheduled deletion leaves behind, the flag and the stored mark, before it goes to the
  // route and loads the page.
  explicit Pending(QString locale = QStringLiteral("en")) : Deletion(std::move(locale)) {
    ui.container().setState(migrationGateReadyProvider, true);
    ui.container().setState(accountDeletionPendingProvider, true);
    ui.preferences().setBool(pendingKey(), true);
    router().go("/pending-deletion");
    ui.loadPage(QStringLiteral("PendingDeletionScreen"));
    ui.settle();
  }
};

TEST(PendingDeletionUiTest, ShowsTheRequestsOwnDatesInEitherLanguage) {
  // The expected days are those of UTC. Half past midnight on the 20th is still the 19th west of
  // Greenwich, and 23:59 on the 19th is already the 20th to the east, so a conversion to local
  // time would change one of the two dates.
  for (const auto& [locale, status, deadline] : std::vector<std::tuple<QString, QString, QString>>{
           {"en", "Your account and all data will be permanently deleted on 2026-03-20.",
            "You can cancel until: 2026-03-19"},
           {"ko", "이 계정과 모든 데이터는 2026-03-20에 영구 삭제됩니다.", "취소 가능 기한: 2026-03-19까지"}}) {
    Pending p(locale);
    // No document has been reported yet, and the screen has to show that as loading and not as a
    // missing request.
    EXPECT_TRUE(p.ui.find("pendingDeletionLoading") != nullptr) << "loading at first";
    p.setRequest("2026-03-20T00:30:00Z", "2026-03-19T23:59:00Z");
    EXPECT_EQ(p.text("pendingDeletionStatus"), status);
    EXPECT_EQ(p.text("pendingDeletionDeadline"), deadline);
    EXPECT_EQ(p.ui.find("pendingDeletionLoading"), nullptr);
  }
  Pending broken;
  // A failed load has a text of its own, so it cannot be mistaken for an account without a
  // request.
  broken.requests->failed("permission denied");
  broken.ui.settle();
  EXPECT_EQ(broken.text("pendingDeletionStatus"), "Failed to load deletion request info.");
}

TEST(PendingDeletionUiTest, AScreenThatNeverSawARequestStays) {
  Pending p;
  // The first thing reported is that there is no document, so the screen has never seen a request
  // and must not treat this as one that disappeared.
  p.removeRequest();
  p.ui.runFor(100);
  EXPECT_EQ(p.text("pendingDeletionStatus"), "No pending deletion request found.");
  EXPECT_EQ(p.router().location(), "/pending-deletion");
  EXPECT_TRUE(p.pending());
  // The question whether the account still exists is asked only after a request has vanished, so
  // no reload is expected here.
  EXPECT_FALSE(p.ui.auth().operations.contains("reload"));
}

TEST(PendingDeletionUiTest, ARequestThatDisappearsIsCheckedWithTheServiceBeforeLeaving) {
  {
    // The account is still there (the deletion was cancelled elsewhere): back to the account page.
    Pending p;
    // The request has to be shown first, since the screen reacts to the change from present to
    // absent.
    p.setRequest("2026-03-20T00:30:00Z", "2026-03-20T00:30:00Z");
    p.removeRequest();
    ASSERT_TRUE(p.ui.waitFor([&] { return p.router().location() == "/account"; }))
        << p.router().location().toStdString();
    // The reload must come before the mark is dropped: only an account that still exists may
    // return to the account page.
    EXPECT_TRUE(p.ui.auth().operations.contains("reload"));
    EXPECT_FALSE(p.pending());
    EXPECT_FALSE(p.ui.preferences().contains(p.pendingKey()));
  }
  {
    // The account is gone: the session ends and the page leaves the rest to the application's handler.
    Pending p;
    // The reload will now be refused with this code, as it would be for an account that was really
    // deleted.
    p.ui.auth().refuseAccountWith(QStringLiteral("user-not-found"));
    p.setRequest("2026-03-20T00:30:00Z", "2026-03-20T00:30:00Z");
    p.removeRequest();
    ASSERT_TRUE(p.ui.waitFor([&] { return !p.ui.auth().currentUser().has_value(); }));
    // The page gets a little more time after the session has ended, so a late and unwanted move to
    // the account page would be seen.
    p.ui.runFor(100);
    EXPECT_NE(p.router().location(), "/account");
  }
}

TEST(PendingDeletionUiTest, CancelLeavesForTheAccountPageAndAFailureKeepsEverything) {
  {
    Pending p;
    p.setRequest("2026-03-20T00:30:00Z", "2026-03-20T00:30:00Z");
    p.functions.failures.insert("cancelAccountDeletion", "unavailable");
    p.click("cancelDeletionButton");
    // The failure is shown on the page itself and not in the message bar, so the page's own text
    // is waited for.
    ASSERT_TRUE(p.ui.waitFor([&] { return !p.text("pendingDeletionMessage").isEmpty(); }));
    EXPECT_TRUE(p.text("pendingDeletionMessage").startsWith("Cancel failed: "))
        << p.text("pendingDeletionMessage").toStdString();
    EXPECT_TRUE(p.pending());
    EXPECT_EQ(p.ui.preferences().getBool(p.pendingKey()), std::optional<bool>(true));
    // The button is usable again and has its normal label back, so the user can try once more.
    EXPECT_TRUE(p.enabled("cancelDeletionButton"));
    EXPECT_EQ(p.text("cancelDeletionButton"), "Cancel Account Deletion");
    EXPECT_EQ(p.router().location(), "/pending-deletion");
  }
  // The first round lets the call succeed and the second answers "not-found". Both must end alike,
  // because having nothing to cancel is as good as a cancellation.
  for (const QString& failure : {QString(), QStringLiteral("not-found")}) {
    SCOPED_TRACE(failure.toStdString());
    Pending p;
    p.setRequest("2026-03-20T00:30:00Z", "2026-03-20T00:30:00Z");
    if (!failure.isEmpty()) p.functions.failures.insert("cancelAccountDeletion", failure);
    p.click("cancelDeletionButton");
    ASSERT_TRUE(p.ui.waitFor([&] { return p.router().location() == "/account"; }));
    // Exactly one call is expected, so "not-found" is accepted at once and not tried again.
    EXPECT_EQ(p.functions.calls, QStringList{"cancelAccountDeletion"});
    EXPECT_FALSE(p.pending());
    EXPECT_FALSE(p.ui.preferences().contains(p.pendingKey()));
  }
}

TEST(PendingDeletionUiTest, SignOutGoesToTheStart) {
  Pending p;
  p.setRequest("2026-03-20T00:30:00Z", "2026-03-20T00:30:00Z");
  p.click("pendingSignOutButton");
  // Signing out finishes later than the click, so the user's disappearance is waited for before
  // the flags are read.
  ASSERT_TRUE(p.ui.waitFor([&] { return !p.ui.auth().currentUser().has_value(); }));
  EXPECT_TRUE(p.ui.auth().operations.contains("signOut"));
  // The flag of the running application goes with the session, unlike the mark checked below,
  // which is stored for the account.
  EXPECT_FALSE(p.pending());
  EXPECT_EQ(p.ui.preferences().getBool(p.pendingKey()), std::optional<bool>(true)) << "the mark stays until the gate";
}

}  // namespace
}  // namespace tarvo
