// The authentication service against the Authentication and Firestore emulators: the seed step of sign-up
// and sign-in (local-first mark, both seeds, one starter block on both sides once the gate and the first
// sync have run, the store kept for its owner and emptied for another user),
// the password operations; and, over a fake client, the order of sign-out and the refusals made before
// anything reaches the backend.

#include "features/auth/services/auth_service.h"

#include "core/composition/planner_repository_provider.h"
#include "core/external_sync/google_calendar_providers.h"
#include "core/session/account_deletion_pending_provider.h"
#include "core/session/auth_providers.h"
#include "core/sync/migration_gate_ready_provider.h"
#include "core/theme/theme_mode_provider.h"
#include "data/services/cloud_document_layout.h"
#include "features/account/application/account_profile_providers.h"
#include "features/account/application/deletion_request_provider.h"
#include "features/auth/presentation/migration_gate_page_state.h"
#include "features/integrations/application/integrations_controller.h"
#include "platform/backend_config_provider.h"
#include "platform/background/background_task_scheduler.h"
#include "platform/firebase/auth/auth_exception.h"
#include "platform/firebase/auth/rest_auth_client.h"
#include "support/backend_fixtures.h"
#include "support/log_capture.h"
#include "support/qt_printers.h"
#include "support/screen_harness.h"
#include "support/sync_harness.h"
#include "support/sync_stack.h"

#include <gtest/gtest.h>

namespace tarvo {
namespace {

using testing::await;

const QString kProject = testing::kLocalProjectId;
const QString kOwnerKey = QStringLiteral("current_db_owner_uid");

// The code of the backend error that `task` ends with ("<none>" when it succeeds, "<other>" for an error
// without a code).
template <typename T>
QString failureCode(QCoro::Task<T> task) {
  try {
    if constexpr (std::is_void_v<T>) {
      await(std::move(task));
    } else {
      (void)await(std::move(task));
    }
    return QStringLiteral("<none>");
  } catch (const FirebaseException& e) {
    return e.code();
  } catch (const std::exception&) {
    return QStringLiteral("<other>");
  }
}

class AuthServiceEmulatorTest : public ::testing::Test {
 protected:
  AuthService& service() { return *stack.container().read(authServiceProvider); }
  PreferencesStore& preferences() { return *stack.container().read(sharedPrefsProvider); }
  int localRows() { return int(testing::localPlannerData(stack.database()).size()); }

  testing::SyncStack stack{kProject};
  std::unique_ptr<firestore::FirestoreClient> owner = testing::ownerClient(kProject);
};

TEST_F(AuthServiceEmulatorTest, SignUpMarksTheUserLocalFirstAndSeedsBothStores) {
  const QString email = testing::uniqueEmail(QStringLiteral("signup"));
  const UserCredential credential = await(service().signUpWithEmail(email, QStringLiteral("secret-123")));
  ASSERT_TRUE(credential.user);
  const QString uid = credential.user->uid;
  EXPECT_EQ(preferences().getString(kOwnerKey), uid);
  EXPECT_EQ(preferences().getBool(localFirstKeyForUid(uid)), true);
  const auto local = testing::localPlannerData(stack.database());
  EXPECT_TRUE(local.count(QStringLiteral("cycles/cycle_1")));
  const firestore::DocumentSnapshot user = await(owner->getDocument(cloudlayout::userDocument(uid)));
  ASSERT_TRUE(user.exists());
  EXPECT_EQ(user.data().value("seedVersion", 0), 1);
  EXPECT_TRUE(await(owner->getDocument(cloudlayout::cycleDocument(uid, QStringLiteral("cycle_1")))).exists());
}

// A new account taken in as the application does it: the sign-up (both seeds), the migration gate (the cloud
// documents copied in), then the first sync. The seeds' starter block is one block, under one id, on the
// device and in the cloud.
TEST_F(AuthServiceEmulatorTest, ANewAccountKeepsOneStarterBlockOnBothSidesThroughTheGateAndTheFirstSync) {
  const QString email = testing::uniqueEmail(QStringLiteral("starter"));
  const QString uid = await(service().signUpWithEmail(email, QStringLiteral("secret-123"))).user->uid;

  MigrationGatePageState gate;
  gate.start(stack.containerPointer());
  ASSERT_TRUE(testing::spinUntil([&] { return gate.view() == QStringLiteral("home") && !gate.running(); }, 60000))
      << gate.view().toStdString() << ": " << gate.repairMessage().toStdString();
  gate.frameShown();
  testing::spinUntil([&] { return stack.syncState().status == SyncStatus::syncing || stack.syncState().errorMessage; },
                     60000);
  ASSERT_EQ(stack.syncState().status, SyncStatus::syncing)
      << stack.syncState().errorMessage.value_or(QString()).toStdString();
  stack.settle();

  const auto blockIds = [](const std::map<QString, Json>& data) {
    QStringList ids;
    for (const auto& [key, value] : data) {
      if (key.startsWith(QStringLiteral("timeBlocks/"))) ids << key.mid(int(qstrlen("timeBlocks/")));
    }
    return ids;
  };
  const std::map<QString, Json> cloud = testing::cloudPlannerData(*owner, uid);
  const QStringList cloudIds = blockIds(cloud);
  ASSERT_EQ(cloudIds.size(), 1) << cloudIds.join(' ').toStdString();
  const Json& starter = cloud.at(QStringLiteral("timeBlocks/") + cloudIds[0]);
  EXPECT_EQ(cloudIds[0], QStringLiteral("starter_") + QString::fromStdString(starter.value("startAt", "")))
      << "the id keeps the form other clients of the account know";
  EXPECT_EQ(blockIds(testing::localPlannerData(stack.database())), cloudIds);
}

// The owner signing in again keeps the local store; another user finds it emptied and handed over, and,
// being an existing account, is not marked local-first.
TEST_F(AuthServiceEmulatorTest, TheOwnerKeepsTheStoreAndAnotherUserFindsItEmptied) {
  const QString emailA = testing::uniqueEmail(QStringLiteral("owner"));
  const QString emailB = testing::uniqueEmail(QStringLiteral("other"));
  const QString a = await(service().signUpWithEmail(emailA, QStringLiteral("secret-a"))).user->uid;
  await(stack.database().upsert(LocalSleepCompanion::insert("2026-01-01", "2026-01-01", "2026-01-01T00:00:00.000Z")));
  const int rows = localRows();
  await(service().signOut());
  const QString b = await(stack.container()
                              .read(firebaseAuthProvider)
                              ->createUserWithEmailAndPassword(emailB, QStringLiteral("secret-b")))
                        .user->uid;
  await(stack.container().read(firebaseAuthProvider)->signOut());

  (void)await(service().signInWithEmail(emailA, QStringLiteral("secret-a")));
  EXPECT_EQ(localRows(), rows) << "the owner's rows stay";
  await(service().signOut());

  (void)await(service().signInWithEmail(emailB, QStringLiteral("secret-b")));
  EXPECT_EQ(localRows(), 0) << "the previous owner's rows are gone";
  EXPECT_EQ(preferences().getString(kOwnerKey), b);
  EXPECT_FALSE(preferences().getBool(localFirstKeyForUid(b)).value_or(false));
  EXPECT_EQ(preferences().getBool(localFirstKeyForUid(a)), true) << "another user's flags stay";
  EXPECT_TRUE(await(owner->getDocument(cloudlayout::userDocument(b))).exists()) << "the cloud seed ran";
}

TEST_F(AuthServiceEmulatorTest, PasswordsAreCheckedAndChangedAsGiven) {
  const QString email = testing::uniqueEmail(QStringLiteral("password"));
  (void)await(service().signUpWithEmail(email, QStringLiteral(" spaced pw ")));
  EXPECT_NE(failureCode(service().reauthenticateWithEmail(QStringLiteral("spaced pw"))), "<none>")
      << "the password is used untouched";
  EXPECT_EQ(failureCode(service().reauthenticateWithEmail(QStringLiteral(" spaced pw "))), "<none>");
  EXPECT_NE(failureCode(service().changePassword(QStringLiteral("wrong"), QStringLiteral("new-secret"))), "<none>");
  EXPECT_EQ(failureCode(service().changePassword(QStringLiteral(" spaced pw "), QStringLiteral("new-secret"))),
            "<none>");
  await(service().signOut());
  EXPECT_EQ(failureCode(service().signInWithEmail(email, QStringLiteral("new-secret"))), "<none>");

  testing::LogCapture log;
  EXPECT_NE(failureCode(service().signInWithEmail(email, QStringLiteral("old"))), "<none>");
  const QStringList failed = log.linesStartingWith(QStringLiteral("Email Sign-In failed: ["));
  ASSERT_EQ(failed.size(), 1);
  EXPECT_FALSE(failed[0].contains(QStringLiteral("old"))) << "no password in the log";
}

// A Google client whose sign-out fails, with its calls recorded.
class RecordingGoogleSignIn final : public GoogleSignInClient {
 public:
  explicit RecordingGoogleSignIn(QStringList& calls, bool failSignOut) : calls_(calls), fail_(failSignOut) {}
  std::optional<GoogleAccount> currentUser() const override { return std::nullopt; }
  QCoro::Task<std::optional<GoogleAccount>> signInSilently() override { co_return std::nullopt; }
  QCoro::Task<std::optional<GoogleAccount>> signIn() override {
    calls_ << QStringLiteral("google.signIn");
    co_return std::nullopt;
  }
  QCoro::Task<bool> requestScopes(QStringList) override { co_return false; }
  QCoro::Task<std::optional<HttpHeaders>> authHeaders() override { co_return std::nullopt; }
  QCoro::Task<> signOut() override {
    calls_ << QStringLiteral("google.signOut");
    if (fail_) throw std::runtime_error("keychain locked");
    co_return;
  }

 private:
  QStringList& calls_;
  bool fail_;
};

struct FakeBackend {
  explicit FakeBackend(bool googleFails = false)
      : screen(nullptr, {sharedGoogleSignInProvider.overrideWithValue(std::shared_ptr<GoogleSignInClient>(
                            std::make_shared<RecordingGoogleSignIn>(calls, googleFails)))}) {}
  AuthService& service() { return *screen.container().read(authServiceProvider); }
  QStringList calls;
  testing::ScreenHarness screen;
};

TEST(AuthServiceSignOutTest, FlagsAreResetBeforeTheBackendSignOutEvenWhenItFails) {
  struct Case {
    const char* name;
    bool googleFails;
    std::optional<QString> backendFailure;
    const char* logged;
  };
  const std::vector<Case> cases{
      {"all succeed", false, std::nullopt, nullptr},
      {"Google sign-out fails", true, std::nullopt, "Google Sign-Out failed (non-blocking): "},
      {"backend sign-out fails", false, QStringLiteral("offline"), "Sign-Out failed: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeBackend backend(c.googleFails);
    ProviderContainer& container = backend.screen.container();
    backend.screen.auth().signIn(testing::FakeAuthClient::user(QStringLiteral("u1"), QStringLiteral("u1@example.org")));
    backend.screen.auth().failSignOutWith(c.backendFailure);
    container.setState(migrationGateReadyProvider, true);
    container.setState(accountDeletionPendingProvider, true);
    (void)container.read(accountProfileProvider);
    (void)container.read(deletionRequestProvider);  // built, so that sign-out has something to drop

    testing::LogCapture log;
    EXPECT_EQ(failureCode(backend.service().signOut()) == "<none>", !c.backendFailure.has_value());
    EXPECT_FALSE(container.read(migrationGateReadyProvider));
    EXPECT_FALSE(container.read(accountDeletionPendingProvider));
    EXPECT_FALSE(container.isBuilt(accountProfileProvider)) << "dropped: the next reader reads it afresh";
    EXPECT_FALSE(container.isBuilt(deletionRequestProvider));
    EXPECT_EQ(backend.calls, QStringList{QStringLiteral("google.signOut")}) << "the Google client signed out first";
    EXPECT_EQ(backend.screen.auth().currentUser().has_value(), c.backendFailure.has_value());
    if (c.logged) {
      ASSERT_EQ(log.linesStartingWith(QString::fromUtf8(c.logged)).size(), 1) << log.lines().join('\n').toStdString();
    }
  }
}

// The calendar export's background units wait for the signed-in user only: signing out of the last user of
// this device who has the export on removes them; while another user of the device has it on, they stay.
TEST(AuthServiceSignOutTest, SigningOutOfTheLastUserWithTheExportOnRemovesItsBackgroundUnits) {
  struct Case {
    const char* name;
    bool otherUserConnected;
    bool unitsStay;
  };
  const std::vector<Case> cases{
      {"the last user with the export on", false, false},
      {"another user of this device has it on", true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeBackend backend;
    ProviderContainer& container = backend.screen.container();
    PreferencesStore& preferences = *container.read(sharedPrefsProvider);
    preferences.setBool(googleCalendarConnectedKeyForUid(QStringLiteral("u1")), true);
    preferences.setBool(googleCalendarConnectedKeyForUid(QStringLiteral("u2")), c.otherUserConnected);
    const std::shared_ptr<BackgroundTaskScheduler> scheduler = container.read(backgroundTaskSchedulerProvider);
    const QString task = container.read(backendConfigProvider)->calendarSyncTaskName;
    scheduler->schedule(task, IntegrationsController::kBackgroundFlushInterval);
    backend.screen.auth().signIn(testing::FakeAuthClient::user(QStringLiteral("u1"), QStringLiteral("u1@example.org")));

    await(backend.service().signOut());
    EXPECT_EQ(scheduler->isScheduled(task), c.unitsStay);
    EXPECT_EQ(preferences.getBool(googleCalendarConnectedKeyForUid(QStringLiteral("u1"))), true)
        << "the user's own choice stays for the next sign-in";
  }
}

// The refusals made before anything reaches the backend (a fake client that supports none of these calls).
TEST(AuthServiceRefusalTest, OperationsWithoutTheirPreconditionsAreRefusedWithTheirCodes) {
  AuthUser googleOnly = testing::FakeAuthClient::user(QStringLiteral("g1"), QStringLiteral("g1@example.org"));
  googleOnly.providerData = {{QStringLiteral("google.com"), QStringLiteral("g-sub"), googleOnly.email, std::nullopt}};
  AuthUser noEmail = testing::FakeAuthClient::user(QStringLiteral("p1"));
  noEmail.providerData = {{QStringLiteral("password"), QStringLiteral("p1"), std::nullopt, std::nullopt}};
  struct Case {
    const char* name;
    std::optional<AuthUser> user;
    std::function<QCoro::Task<>(AuthService&)> call;
    QString code;
  };
  const auto change = [](AuthService& s) { return s.changePassword(QStringLiteral("a"), QStringLiteral("b")); };
  const auto reauth = [](AuthService& s) { return s.reauthenticateWithEmail(QStringLiteral("a")); };
  const auto link = [](AuthService& s) -> QCoro::Task<> { (void)co_await s.linkGoogleAccount(); };
  const std::vector<Case> cases{
      {"change password, nobody signed in", std::nullopt, change, "no-current-user"},
      {"re-authenticate, nobody signed in", std::nullopt, reauth, "no-current-user"},
      {"link Google, nobody signed in", std::nullopt, link, "no-current-user"},
      {"change password, Google only", googleOnly, change, "password-provider-not-linked"},
      {"change password, no e-mail", noEmail, change, "missing-email"},
      {"re-authenticate, no e-mail", noEmail, reauth, "missing-email"},
      {"link Google, chooser closed", googleOnly, link, "user-cancelled"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeBackend backend;
    if (c.user) backend.screen.auth().signIn(*c.user);
    testing::LogCapture log;
    EXPECT_EQ(failureCode(c.call(backend.service())), c.code);
    EXPECT_FALSE(backend.screen.preferences().getString(kOwnerKey).has_value()) << "no seed step";
    const QStringList lines = log.linesStartingWith(QStringLiteral("Link Google account failed: "));
    EXPECT_EQ(lines.size(), c.code == "user-cancelled" ? 1 : 0) << "only the chooser's cancel is logged";
  }
}

}  // namespace
}  // namespace tarvo
