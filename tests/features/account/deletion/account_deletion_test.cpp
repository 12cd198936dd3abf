// The account deletion as the application's services meet the backend: the three functions through the
// stand-in, the request document followed by deletionRequestProvider, this device's pending mark, the
// failures that must leave nothing scheduled, and the stand-in's final deletion ending the session (also in
// the secret store) while the local planner data stays.

#include "core/pages/app_routes.h"
#include "core/session/account_deletion_pending_provider.h"
#include "core/session/auth_providers.h"
#include "core/sync/migration_gate_ready_provider.h"
#include "data/local/connection/app_database.h"
#include "data/services/firebase_bootstrap_provider.h"
#include "data/services/sync_service.h"
#include "data/utils/iso8601.h"
#include "features/account/application/account_deletion_service.h"
#include "features/account/application/deletion_request_provider.h"
#include "features/account/application/session_end_handler.h"
#include "features/account/presentation/account_deletion_flow_state.h"
#include "features/auth/services/auth_service.h"
#include "platform/backend_config_provider.h"
#include "platform/firebase/auth/auth_exception.h"
#include "platform/firebase/auth/rest_auth_client.h"
#include "platform/firebase/functions/http_callable_client.h"
#include "platform/http/http_server.h"
#include "platform/router/app_router.h"
#include "platform/secrets/secret_store.h"
#include "platform/url_opener/url_opener.h"
#include "support/async.h"
#include "support/backend_fixtures.h"
#include "support/consent_browser.h"
#include "support/fake_auth_client.h"
#include "support/fake_url_opener.h"
#include "support/log_capture.h"
#include "support/qt_printers.h"
#include "support/sync_stack.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTimer>
#include <QUrlQuery>

namespace tarvo {
namespace {

using testing::await;
using testing::spinUntil;

const QString kPassword = QStringLiteral("open sesame 42");

// One signed-up device whose callable functions go to `functionsHost` (the stand-in unless told).
struct Device {
  // The callable client is replaced by one aimed at the given host, while sign-up and sync still
  // use the stack's own project. That lets a test break only the functions and keep a working
  // account.
  explicit Device(const QString& functionsHost = testing::backendStandinHost(), bool signUp = true,
                  std::vector<ProviderOverride> extra = {})
      : backend(std::make_shared<testing::FakeFirebasePlatform>(true)),
        stack(testing::kLocalProjectId, QString(), QString(),
              withExtra({backendFunctionsProvider.overrideWith([this, functionsHost](Ref& ref) -> CallableClient* {
                           // The client is built on the first read because its token source needs
                           // the auth client from the same container. Later reads return the same
                           // object, which the Device owns.
                           if (!functions) {
                             functions = std::make_unique<HttpCallableClient>(
                                 testing::callableFunctionsAt(functionsHost),
                                 idTokenSourceFor(*ref.read(firebaseAuthProvider)));
                           }
                           return functions.get();
                         }),
                         firebaseBootstrapProvider.overrideWithValue(&backend)},
                        std::move(extra))) {
    // The backend is initialised before the sign-up, so the account is created with the bootstrap
    // already finished.
    await(backend.ensureInitialized());
    email = testing::uniqueEmail(QStringLiteral("deletion"));
    // A test that creates its account through the browser passes false and starts signed out. The
    // email is made either way but then belongs to no account.
    if (signUp) stack.signUp(email, kPassword);
  }
  // Both lists are taken by value and moved from, and the extra overrides come after the Device's
  // own.
  static std::vector<ProviderOverride> withExtra(std::vector<ProviderOverride> own,
                                                 std::vector<ProviderOverride> extra) {
    for (ProviderOverride& o : extra) own.push_back(std::move(o));
    return own;
  }
  AccountDeletionService& service() { return *stack.container().read(accountDeletionServiceProvider); }
  // The key is built from the account's uid, so the mark belongs to one account on this device and
  // not to the device as a whole.
  QString pendingKey() { return deletionPendingKeyForUid(stack.uid()); }
  DeletionRequestSnapshot request() { return stack.container().read(deletionRequestProvider); }

  // The member order matters: the stack's overrides point at functions and backend, so both are
  // constructed before the stack and destroyed after it.
  std::unique_ptr<HttpCallableClient> functions;
  FirebaseBootstrap backend;
  testing::SyncStack stack;
  QString email;
};

QString functionsCode(const std::function<void()>& call) {
  try {
    call();
  } catch (const FirebaseFunctionsException& e) {
    return e.code();
  }
  return QStringLiteral("<none>");
}

// POST /admin/run-due-deletions on the stand-in; the answer's JSON.
Json runDueDeletions(const Json& body) {
  // The manager is local to the call, so the event loop has to run here until the reply has
  // finished; the wait gives up after 60 seconds.
  QNetworkAccessManager network;
  QNetworkRequest request(QUrl(QStringLiteral("http://%1/admin/run-due-deletions").arg(testing::backendStandinHost())));
  request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/json"));
  QNetworkReply* reply = network.post(request, QByteArray::fromStdString(body.dump()));
  spinUntil([&] { return reply->isFinished(); }, 60000);
  const QByteArray answer = reply->readAll();
  reply->deleteLater();
  // With exceptions turned off, an answer that is not JSON becomes a discarded value, so the
  // caller's comparison fails and no parse error is thrown from here.
  return Json::parse(answer.toStdString(), nullptr, false);
}

TEST(AccountDeletionServiceTest, ScheduleAndCancelAreFollowedByTheRequestAndThisDevicesMark) {
  Device device;
  // The subscription is held for the whole test, so the document is being followed while request()
  // reads its snapshots.
  ProviderSubscription following = device.stack.container().listen(deletionRequestProvider, [] {});
  // A snapshot that is still loading has no request either. Only after the first load does an
  // empty one mean that the document does not exist.
  ASSERT_TRUE(spinUntil([&] { return !device.request().loading; }, 30000));
  EXPECT_FALSE(device.request().request) << device.request().error.toStdString();

  const Json summary = await(device.service().prepareAccountDeletion());
  EXPECT_EQ(toQ(summary.value("uid", std::string())), device.stack.uid());
  EXPECT_EQ(toQ(summary.value("email", std::string())), device.email);
  // Only the number of collections is checked, since their counts depend on what the account
  // holds.
  EXPECT_EQ(summary.at("collectionCounts").size(), 5u);
  EXPECT_FALSE(device.stack.preferences().contains(device.pendingKey())) << "preparing marks nothing";

  QElapsedTimer timer;
  timer.start();
  const Json scheduled = await(device.service().scheduleAccountDeletion());
  const qint64 scheduleMs = timer.elapsed();
  // The mark is checked at once because the service has written it by the time the call completes.
  // The document comes back separately through the subscription, so the next line has to wait for
  // it.
  EXPECT_EQ(device.stack.preferences().getBool(device.pendingKey()), std::optional<bool>(true));
  ASSERT_TRUE(spinUntil([&] { return device.request().request.has_value(); }, 30000));
  const DeletionRequestState request = *device.request().request;
  EXPECT_EQ(request.status, QStringLiteral("pending"));
  EXPECT_EQ(request.uid, std::optional<QString>(device.stack.uid()));
  // The answer carries the time as text and the snapshot as a parsed value, so the text is parsed
  // before the two are compared.
  EXPECT_EQ(request.scheduledDeleteAt, parseIso8601(toQ(scheduled.value("scheduledDeleteAt", std::string()))));

  timer.restart();
  await(device.service().cancelAccountDeletion());
  const qint64 cancelMs = timer.elapsed();
  EXPECT_FALSE(device.stack.preferences().contains(device.pendingKey()));
  // Cancelling is seen from both sides: the mark is gone when the call returns, and the followed
  // document disappears once the change arrives.
  ASSERT_TRUE(spinUntil([&] { return !device.request().request.has_value(); }, 30000));

  // Nothing left to cancel: the backend's "not-found" counts as cancelled and the mark goes.
  device.stack.preferences().setBool(device.pendingKey(), true);
  // The first cancellation already removed the mark, so it was put back by hand. Otherwise its
  // absence after this call would prove nothing.
  await(device.service().cancelAccountDeletion());
  EXPECT_FALSE(device.stack.preferences().contains(device.pendingKey()));

  // The durations are printed and recorded but not compared with a limit, so a slow machine does
  // not fail the test.
  std::printf("schedule %lld ms, cancel %lld ms against the local backend\n", scheduleMs, cancelMs);
  ::testing::Test::RecordProperty("scheduleMs", int(scheduleMs));
  ::testing::Test::RecordProperty("cancelMs", int(cancelMs));
}

TEST(AccountDeletionServiceTest, AFailedCallSchedulesNothingAndLeavesTheMarkAsItWas) {
  // A backend that cannot be reached (nothing listens on port 1).
  Device unreachable(QStringLiteral("127.0.0.1:1"));
  AccountDeletionService& service = unreachable.service();
  EXPECT_NE(functionsCode([&] { await(service.prepareAccountDeletion()); }), QStringLiteral("<none>"));
  EXPECT_NE(functionsCode([&] { await(service.scheduleAccountDeletion()); }), QStringLiteral("<none>"));
  EXPECT_FALSE(unreachable.stack.preferences().contains(unreachable.pendingKey())) << "nothing scheduled";
  // The failed schedule must not add a mark and the failed cancellation must not remove one, so
  // the mark is set by hand between the two.
  unreachable.stack.preferences().setBool(unreachable.pendingKey(), true);
  EXPECT_NE(functionsCode([&] { await(service.cancelAccountDeletion()); }), QStringLiteral("<none>"));
  EXPECT_EQ(unreachable.stack.preferences().getBool(unreachable.pendingKey()), std::optional<bool>(true))
      << "a failed cancellation keeps the mark";

  // A backend whose answers are not maps.
  HttpServer odd([](HttpRequest) -> QCoro::Task<HttpResponse> {
    // The HTTP answer succeeds and is valid JSON, but its result is a string where the service
    // expects a map. The service has to turn that into an "internal" error.
    co_return HttpResponse::json(200, R"({"result": "scheduled, more or less"})");
  });
  // Port 0 lets the system choose a free port, which is read back below to build the host for the
  // device.
  ASSERT_TRUE(odd.listen(QHostAddress::LocalHost, 0));
  Device answersText(QStringLiteral("127.0.0.1:%1").arg(odd.port()));
  EXPECT_EQ(functionsCode([&] { await(answersText.service().prepareAccountDeletion()); }), QStringLiteral("internal"));
  EXPECT_EQ(functionsCode([&] { await(answersText.service().scheduleAccountDeletion()); }), QStringLiteral("internal"));
  EXPECT_FALSE(answersText.stack.preferences().contains(answersText.pendingKey()));
}

// The stand-in carries the deletion out; the next time the application asks the service about the
// account the session ends: the handler stops sync, drops the flags and goes to "/", the secret store
// forgets the session, and the local planner tables keep every row.
TEST(AccountDeletionServiceTest, TheFinalDeletionEndsTheSessionEverywhereAndKeepsTheLocalData) {
  Device device;
  // The handler is subscribed before anything ends the session, and the subscription is kept,
  // because the later checks on route, flags and sync depend on it having run.
  ProviderSubscription handler = device.stack.container().listen(sessionEndHandlerProvider, [] {});
  device.stack.enterPlanner();
  // The uid is copied while the account is signed in, because the checks after the deletion need
  // it when there is no current user left.
  const QString uid = device.stack.uid();
  const QDate monday(2026, 3, 30);
  await(device.stack.repository().createTimeBlock("kept", "growth", QDateTime(monday, QTime(9, 0)),
                                                  QDateTime(monday, QTime(10, 0)), 2));
  // Sync is allowed to finish before the tables are copied, so a row still being updated cannot
  // make the later comparison differ.
  device.stack.settle();
  const auto localBefore = testing::localPlannerData(device.stack.database());
  // Two empty copies would also compare equal, so the test insists on at least one row first.
  ASSERT_FALSE(localBefore.empty());
  const QString sessionKey = device.stack.auth().sessionKey();
  ASSERT_TRUE(device.stack.secretStore().contains(sessionKey));

  ProviderSubscription following = device.stack.container().listen(deletionRequestProvider, [] {});
  const Json scheduled = await(device.service().scheduleAccountDeletion());
  // The state in which the pending screen is entered is set up by hand, since no dialog runs here:
  // the flag is on, realtime sync is stopped, and then the route changes.
  device.stack.container().setState(accountDeletionPendingProvider, true);
  device.stack.service().stopRealtimeSync();
  std::shared_ptr<AppRouter> router = device.stack.container().read(appRouterProvider);
  router->go(QStringLiteral("/pending-deletion"));
  ASSERT_EQ(router->location(), QStringLiteral("/pending-deletion"));

  // The capture starts only now, so the count below covers just the lines written from the
  // deletion onwards.
  testing::LogCapture log;
  const Json ran = runDueDeletions(Json{{"uid", toStd(uid)}, {"now", scheduled.at("scheduledDeleteAt")}});
  EXPECT_EQ(ran, (Json{{"deleted", {toStd(uid)}}})) << ran.dump();
  // Both conditions are needed, because a reloading snapshot without a request would otherwise
  // pass for a removed document.
  ASSERT_TRUE(spinUntil([&] { return !device.request().loading && !device.request().request; }, 30000));

  // What the pending screen does when the request disappears: ask whether the account still exists.
  try {
    // The reload is what reveals the deletion to the client. Returning normally would mean the
    // account still exists, so that path is recorded as a failure.
    await(device.stack.auth().reload());
    ADD_FAILURE() << "a deleted account reloads";
  } catch (const FirebaseAuthException& e) {
    EXPECT_EQ(e.code(), QStringLiteral("user-not-found"));
  }
  // The exception reaches this test and the handler moves the route on its own, so the move is
  // waited for. It also marks the point from which the handler's other effects are checked.
  ASSERT_TRUE(spinUntil([&] { return router->location() == QStringLiteral("/"); }, 10000))
      << router->location().toStdString();
  EXPECT_FALSE(device.stack.auth().currentUser());
  EXPECT_FALSE(device.stack.secretStore().contains(sessionKey));
  EXPECT_FALSE(device.stack.container().read(accountDeletionPendingProvider));
  EXPECT_FALSE(device.stack.container().read(migrationGateReadyProvider));
  EXPECT_FALSE(device.stack.service().activeUid().has_value());
  // Exactly one line is expected: none would mean the handler never heard of the end, and two that
  // it handled the same end twice.
  EXPECT_EQ(
      log.linesStartingWith(QStringLiteral("Session ended by the service [user-not-found] for uid=") + uid).size(), 1)
      << log.lines().join('\n').toStdString();
  EXPECT_EQ(testing::localPlannerData(device.stack.database()), localBefore) << "local data untouched";
  // The database still names the deleted account as its owner, so the rows that were kept are not
  // left without one.
  EXPECT_EQ(device.stack.preferences().getString(QStringLiteral("current_db_owner_uid")), uid);
}

// A saved session of an account deleted while the application was closed: the check behind the restore
// ends it, and the handler, which subscribes only later, still hears why: the service refuses the refresh
// token of a deleted account as an invalid token, and the lookup of its last ID token says the user is gone.
TEST(AccountDeletionServiceTest, ARestoredSessionOfADeletedAccountEndsAndALateListenerHearsWhy) {
  // Both clients share this store. It stands for what survives a restart: the first client saves
  // the session into it and the second one restores from it.
  auto secrets = std::make_shared<InMemorySecretStore>();
  // Each client is built from the same options, so the second looks for the saved session under
  // the key the first one used.
  const auto client = [&] {
    RestAuthClient::Options options;
    options.apiKey = QStringLiteral("fake-api-key");
    options.projectId = testing::kLocalProjectId;
    options.emulatorHost = testing::authEmulatorHost();
    options.secretStore = secrets;
    return std::make_unique<RestAuthClient>(std::move(options));
  };
  QString uid;
  {
    // The first client lives only in this block, like an application that is then closed. The
    // functions client takes its tokens from it, so it is declared later and destroyed earlier.
    auto first = client();
    uid = await(first->createUserWithEmailAndPassword(testing::uniqueEmail(QStringLiteral("restored")), kPassword))
              .user->uid;
    HttpCallableClient functions(testing::callableFunctionsAt(testing::backendStandinHost()), idTokenSourceFor(*first));
    const Json scheduled = await(functions.call(QStringLiteral("scheduleAccountDeletion"), Json::object()));
    // The deletion has to be carried out before the second client exists, so that the saved
    // session already belongs to a deleted account when it is restored.
    ASSERT_EQ(runDueDeletions(Json{{"uid", toStd(uid)}, {"now", scheduled.at("scheduledDeleteAt")}}),
              (Json{{"deleted", {toStd(uid)}}}));
  }
  auto second = client();
  ASSERT_TRUE(secrets->contains(second->sessionKey()));
  // The saved user is announced first; the service's refusal then ends the session.
  await(second->authStateReady());
  // The restore does not wait for the service, so the saved user is present for a moment even
  // though the account is gone.
  ASSERT_TRUE(second->currentUser());
  EXPECT_EQ(second->currentUser()->uid, uid);
  // Both halves are waited for together: the user in memory and the saved session in the store.
  ASSERT_TRUE(spinUntil([&] { return !second->currentUser() && !secrets->contains(second->sessionKey()); }));

  std::vector<SessionEndedByService> heard;
  // Nobody was listening when the session ended, so the notice must have been kept for this first
  // listener.
  AuthSubscription late = second->sessionEndedByService([&](const SessionEndedByService& n) { heard.push_back(n); });
  ASSERT_TRUE(spinUntil([&] { return !heard.empty(); }));
  // The whole list is compared, which checks the uid and the code and also that there is no second
  // notice.
  EXPECT_EQ(heard, (std::vector<SessionEndedByService>{{uid, QStringLiteral("user-not-found")}}));
  std::vector<SessionEndedByService> later;
  AuthSubscription another = second->sessionEndedByService([&](const SessionEndedByService& n) { later.push_back(n); });
  // That something does not arrive can only be seen by giving it time, so the event loop runs for
  // 100 ms before the second listener is checked.
  QTimer settle;
  settle.setSingleShot(true);
  settle.start(100);
  spinUntil([&] { return !settle.isActive(); });
  EXPECT_TRUE(later.empty()) << "a notice is handed on once";
}

// Step 1 for an account without a password: the browser re-authentication with Google (when linked) or
// Apple through the stand-in's sign-in page. The same account verifies and "Next" then closes without
// another request; another account is refused with its code and nothing is verified.
TEST(AccountDeletionServiceTest, StepOneVerifiesTheSameAccountThroughTheBrowserAndRefusesAnother) {
  // The opener records the addresses instead of starting a browser, so the test can read each one
  // and play the user's part itself.
  auto opener = std::make_shared<testing::FakeUrlOpener>();
  auto config = std::make_shared<BackendConfig>();
  config->backendStandinHost = testing::backendStandinHost();
  Device device(testing::backendStandinHost(), false,
                {urlOpenerProvider.overrideWithValue(std::shared_ptr<UrlOpener>(opener)),
                 backendConfigProvider.overrideWithValue(std::shared_ptr<const BackendConfig>(config))});
  QNetworkAccessManager network;
  // Counts the pages already used and is also the index of the next one. With 0 used, browse waits
  // until one page was launched, takes page 0 and leaves the count at 1.
  int browsed = 0;
  // The browser: the page the application opened, the account typed into its form, the redirect followed.
  const auto browse = [&](const QString& email) {
    ASSERT_TRUE(spinUntil([&] { return opener->launched().size() > browsed; }, 10000));
    const QUrl page = opener->launched().value(browsed++);
    // Posting the form answers with a redirect to the loopback address. It is fetched in a step of
    // its own, because that request is what brings the result back to the waiting application.
    const testing::Fetched posted =
        await(testing::fetch(network, testing::hostedSignInAction(page), testing::hostedSignInForm(page, email)));
    ASSERT_EQ(posted.location.host(), QStringLiteral("127.0.0.1"));
    (void)await(testing::fetch(network, posted.location));
  };
  AuthService& auth = *device.stack.container().read(authServiceProvider);
  for (const QString& provider : {kGoogleProviderId, kAppleProviderId}) {
    SCOPED_TRACE(provider.toStdString());
    const bool google = provider == kGoogleProviderId;
    const QString email = testing::uniqueEmail(QStringLiteral("social"));
    std::optional<bool> signedIn;
    // The lambda is a temporary that is gone before the coroutine resumes, so everything it needs
    // is passed as a parameter and nothing is captured. It runs alongside the test because the
    // sign-in cannot finish until browse has answered its page.
    QCoro::Task<> signIn = [](AuthService& a, bool g, std::optional<bool>* done) -> QCoro::Task<> {
      co_await (g ? a.signInWithGoogle() : a.signInWithApple());
      *done = true;
    }(auth, google, &signedIn);
    browse(email);
    ASSERT_TRUE(spinUntil([&] { return signedIn.has_value(); }, 30000));

    // The third argument chooses the provider: true offers Google and false offers Apple, as the
    // button text below confirms.
    DeleteStep1Model same(false, false, google, device.stack.container().read(authServiceProvider));
    std::vector<bool> answers;
    QObject::connect(&same, &DeleteStep1Model::finished, [&](bool proceed) { answers.push_back(proceed); });
    same.setConfirmation(QStringLiteral("DELETE"));
    EXPECT_EQ(same.verifyText(), google ? "Verify with Google" : "Verify with Apple");
    // The confirmation word alone is not enough; the account must also be verified before "Next"
    // is allowed.
    EXPECT_FALSE(same.canProceed());
    same.verify();
    browse(email);
    ASSERT_TRUE(spinUntil([&] { return same.verified(); }, 30000)) << same.error().toStdString();
    EXPECT_EQ(same.identityText(), "✓ Identity verified");
    EXPECT_TRUE(same.canProceed());
    same.submit();
    EXPECT_EQ(answers, std::vector<bool>{true});
    // The launched pages still equal the used ones, so submitting opened nothing new. In the first
    // round both are 2, one for the sign-in and one for the verification.
    EXPECT_EQ(opener->launched().size(), browsed) << "no second request";

    DeleteStep1Model other(false, false, google, device.stack.container().read(authServiceProvider));
    other.setConfirmation(QStringLiteral("삭제"));
    other.verify();
    browse(testing::uniqueEmail(QStringLiteral("someone-else")));
    // The wait is for the end of the attempt and not for success, because a refused account never
    // becomes verified.
    ASSERT_TRUE(spinUntil([&] { return !other.busy(); }, 30000));
    EXPECT_FALSE(other.verified());
    EXPECT_EQ(other.error(), "Auth failed: user-mismatch");
    // The refused attempt must not swap the session: the signed-in user is still the first one,
    // compared in lower case.
    EXPECT_EQ(device.stack.auth().currentUser()->email, std::optional<QString>(email.toLower()));
    // The next round begins with a sign-in of its own, so the device is signed out first.
    await(auth.signOut());
  }
}

}  // namespace
}  // namespace tarvo
