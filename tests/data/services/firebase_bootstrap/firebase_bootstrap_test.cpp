// Backend start-up: the ready flag, the last error, the duplicate-app cases and their exact log lines.

#include "data/services/firebase_bootstrap.h"
#include "platform/firebase/firebase_app.h"
#include "platform/firebase/firebase_exception.h"
#include "platform/firebase/functions/callable_client.h"
#include "support/async.h"
#include "support/log_capture.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <deque>
#include <functional>
#include <stdexcept>

namespace tarvo {
namespace {

using testing::await;

// The expected log texts are written out in full, so a changed word in the message fails the
// tests. This one belongs to a duplicate-app reported as a FirebaseException, the next to a
// duplicate reported by another exception type.
const QString kNativeFirebaseLine =
    QStringLiteral("Firebase already initialized natively (FirebaseException). Continuing.");
const QString kNativeGenericLine =
    QStringLiteral("Firebase already initialized natively (generic duplicate-app). Continuing.");
// Ends just before the error text, which the cases append: "[core/invalid-options] refused" for a
// FirebaseException, the bare message such as "no network" for another exception.
const QString kSkippedPrefix = QStringLiteral(
    "Firebase initialization skipped. Configure native/Web Firebase settings to enable backend features. Error: ");

// A platform whose answers the test chooses: each initialisation attempt takes the next outcome.
class ScriptedPlatform final : public FirebasePlatform {
 public:
  // Stays as the test sets it, even after a successful initializeDefaultApp. A second
  // ensureInitialized that leaves initCalls at 1 is therefore stopped by the bootstrap's own ready
  // flag, not by hasApps.
  bool apps = false;
  std::deque<std::function<void()>> outcomes;  // empty = success
  std::function<void()> persistence;           // empty = success
  int initCalls = 0;
  int persistenceCalls = 0;

  bool hasApps() const override { return apps; }
  // An exception thrown in this coroutine is held in the task and comes out where the task is
  // awaited, while enableFirestorePersistence throws straight out of the call. The bootstrap has
  // to handle both.
  QCoro::Task<> initializeDefaultApp() override {
    // Counted before the outcome runs, so a failing attempt counts too.
    ++initCalls;
    if (!outcomes.empty()) {
      // Copied and popped before it is called, because the call may throw. Popping afterwards
      // would leave the failure at the front and make each retry fail again.
      auto outcome = outcomes.front();
      outcomes.pop_front();
      outcome();
    }
    // Makes the function a coroutine although it awaits nothing.
    co_return;
  }
  void enableFirestorePersistence() override {
    ++persistenceCalls;
    if (persistence) persistence();
  }
};

// The lambda keeps the pointer, not the text, so the argument must outlive the returned function.
// The string literals passed here do.
std::function<void()> throwsFirebase(const char* code) {
  return
      [code] { throw FirebaseException(QStringLiteral("core"), QString::fromLatin1(code), QStringLiteral("refused")); };
}
std::function<void()> throwsGeneric(const char* text) {
  return [text] { throw std::runtime_error(text); };
}

TEST(FirebaseBootstrapTest, FirstCallStartsTheBackendAndLaterCallsDoNothing) {
  auto platform = std::make_shared<ScriptedPlatform>();
  FirebaseBootstrap bootstrap(platform);
  testing::LogCapture logs;
  EXPECT_FALSE(bootstrap.isInitialized());

  await(bootstrap.ensureInitialized());
  EXPECT_TRUE(bootstrap.isInitialized());
  EXPECT_FALSE(bootstrap.initializationError());
  EXPECT_EQ(platform->initCalls, 1);
  EXPECT_EQ(platform->persistenceCalls, 1);

  await(bootstrap.ensureInitialized());
  EXPECT_EQ(platform->initCalls, 1);
  EXPECT_EQ(platform->persistenceCalls, 1);
  // The capture was opened before the first call, so this covers both: a normal start writes no
  // line.
  EXPECT_TRUE(logs.lines().isEmpty());
}

TEST(FirebaseBootstrapTest, AnAppCreatedBeforehandIsUsedAsItIs) {
  auto platform = std::make_shared<ScriptedPlatform>();
  platform->apps = true;
  FirebaseBootstrap bootstrap(platform);
  testing::LogCapture logs;
  await(bootstrap.ensureInitialized());
  EXPECT_TRUE(bootstrap.isInitialized());
  // Zero initialisations but one persistence call: an existing app skips creation, yet its
  // settings still have to be switched on.
  EXPECT_EQ(platform->initCalls, 0);
  EXPECT_EQ(platform->persistenceCalls, 1);
  EXPECT_TRUE(logs.lines().isEmpty());
}

// A FirebaseException is judged by its code, another exception by whether its text holds
// "[DEFAULT]" or "duplicate-app". A duplicate means that the app exists, so the start goes on;
// other failures end it.
TEST(FirebaseBootstrapTest, InitialisationFailuresAreSortedByCodeAndText) {
  struct Case {
    const char* name;
    std::function<void()> failure;
    bool ready;
    QString line;  // the one log line, or a prefix of it when not ready
  };
  const std::vector<Case> cases = {
      {"duplicate-app code", throwsFirebase("duplicate-app"), true, kNativeFirebaseLine},
      {"other Firebase code", throwsFirebase("invalid-options"), false,
       kSkippedPrefix + QStringLiteral("[core/invalid-options] refused")},
      {"text names [DEFAULT]", throwsGeneric("A Firebase App named \"[DEFAULT]\" already exists"), true,
       kNativeGenericLine},
      {"text names duplicate-app", throwsGeneric("platform said duplicate-app"), true, kNativeGenericLine},
      {"other error", throwsGeneric("no network"), false, kSkippedPrefix + QStringLiteral("no network")},
  };
  for (const Case& c : cases) {
    // A fresh platform and bootstrap for each case, since a ready bootstrap would do nothing on
    // the next call.
    auto platform = std::make_shared<ScriptedPlatform>();
    platform->outcomes.push_back(c.failure);
    FirebaseBootstrap bootstrap(platform);
    testing::LogCapture logs;
    await(bootstrap.ensureInitialized());
    EXPECT_EQ(bootstrap.isInitialized(), c.ready) << c.name;
    // Compares the whole list, so a second line or extra text after the expected one fails the
    // case.
    EXPECT_EQ(logs.lines(), QStringList{c.line}) << c.name;
    // A duplicate still goes on to switch persistence on; a real failure stops before that step.
    EXPECT_EQ(platform->persistenceCalls, c.ready ? 1 : 0) << c.name;
    EXPECT_EQ(bootstrap.initializationErrorText().has_value(), !c.ready) << c.name;
  }
}

TEST(FirebaseBootstrapTest, AFailedAttemptIsRetriedAndASuccessClearsTheError) {
  auto platform = std::make_shared<ScriptedPlatform>();
  // One queued failure: the first call takes it, and the second finds the queue empty and
  // succeeds.
  platform->outcomes.push_back(throwsGeneric("offline"));
  FirebaseBootstrap bootstrap(platform);

  await(bootstrap.ensureInitialized());
  EXPECT_FALSE(bootstrap.isInitialized());
  EXPECT_EQ(bootstrap.initializationErrorText(), QStringLiteral("offline"));
  EXPECT_TRUE(bootstrap.initializationError());

  await(bootstrap.ensureInitialized());
  EXPECT_EQ(platform->initCalls, 2);
  EXPECT_TRUE(bootstrap.isInitialized());
  EXPECT_FALSE(bootstrap.initializationError());
  EXPECT_FALSE(bootstrap.initializationErrorText());
}

TEST(FirebaseBootstrapTest, AFailureToSwitchOnPersistenceLeavesTheBackendNotReady) {
  auto platform = std::make_shared<ScriptedPlatform>();
  // Initialisation itself succeeds here. The ready flag may be set only after persistence is on,
  // or this test would see a ready backend.
  platform->persistence = throwsGeneric("settings locked");
  FirebaseBootstrap bootstrap(platform);
  testing::LogCapture logs;
  await(bootstrap.ensureInitialized());
  EXPECT_FALSE(bootstrap.isInitialized());
  EXPECT_EQ(logs.lines(), QStringList{kSkippedPrefix + QStringLiteral("settings locked")});
}

// The real platform: deployment settings from a file named by TARVO_BACKEND_CONFIG.
class RealPlatformTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Apps live for the whole process. One left by an earlier test would send the start-up down
    // the path for an existing app and its settings would not be read.
    FirebaseApp::deleteAllAppsForTesting();
    saved_ = qgetenv("TARVO_BACKEND_CONFIG");
    // These variables can supply complete settings without a file, so values from the shell or an
    // earlier test would hide the missing fields that the tests expect.
    for (const char* name : {"TARVO_FIREBASE_API_KEY", "TARVO_FIREBASE_APP_ID", "TARVO_FIREBASE_PROJECT_ID"}) {
      qunsetenv(name);
    }
  }
  void TearDown() override {
    FirebaseApp::deleteAllAppsForTesting();
    // A null array means that the variable was not set, which differs from set but empty, so it is
    // removed again rather than put back as empty text.
    if (saved_.isNull()) {
      qunsetenv("TARVO_BACKEND_CONFIG");
    } else {
      qputenv("TARVO_BACKEND_CONFIG", saved_);
    }
  }
  // Must return void, because ASSERT_TRUE leaves the function with a plain return.
  void useSettings(const QByteArray& json) {
    const QString path = dir_.filePath(QStringLiteral("backend.json"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(json);
    // Closing writes out the buffered bytes before the start-up reads the path.
    file.close();
    qputenv("TARVO_BACKEND_CONFIG", path.toUtf8());
  }

  QTemporaryDir dir_;
  QByteArray saved_;
};

TEST_F(RealPlatformTest, UnusableSettingsLeaveTheBackendNotReadyWithTheReason) {
  // Only projectId is given, so the reason lists the two others, apiKey and then appId.
  useSettings(R"({"firebase": {"projectId": "demo-tarvo-planner"}})");
  FirebaseBootstrap bootstrap(defaultFirebasePlatform());
  testing::LogCapture logs;
  await(bootstrap.ensureInitialized());
  EXPECT_FALSE(bootstrap.isInitialized());
  const QString reason = bootstrap.initializationErrorText().value_or(QString());
  EXPECT_TRUE(
      reason.startsWith(QStringLiteral("[core/invalid-options] Backend settings are incomplete: firebase.apiKey, "
                                       "firebase.appId missing.")))
      << reason.toStdString();
  ASSERT_EQ(logs.lines().size(), 1);
  EXPECT_EQ(logs.lines().at(0), kSkippedPrefix + reason);
  EXPECT_TRUE(FirebaseApp::apps().isEmpty());
  EXPECT_THROW(functionsForBackendRegion(), FirebaseException);

  // Overwrites the same file and reuses the same bootstrap, which shows that a retry reads the
  // settings afresh.
  useSettings("{ not json");
  await(bootstrap.ensureInitialized());
  EXPECT_FALSE(bootstrap.isInitialized());
  EXPECT_TRUE(bootstrap.initializationErrorText()->contains(QStringLiteral("is not valid JSON")));
}

TEST_F(RealPlatformTest, UsableSettingsStartTheDefaultAppWithPersistenceAndOneFunctionsClient) {
  useSettings(R"({"firebase": {"apiKey": "key-1", "appId": "1:2:ios:3", "projectId": "demo-tarvo-planner"},
                  "functionsRegion": "asia-northeast3"})");
  FirebaseBootstrap bootstrap(defaultFirebasePlatform());
  await(bootstrap.ensureInitialized());
  ASSERT_TRUE(bootstrap.isInitialized());
  FirebaseApp& app = FirebaseApp::defaultApp();
  EXPECT_EQ(app.name(), QStringLiteral("[DEFAULT]"));
  EXPECT_EQ(app.options().apiKey, QStringLiteral("key-1"));
  EXPECT_TRUE(app.firestoreSettings().persistenceEnabled);
  // Compares addresses: repeated calls must give one client object, and the next line shows that
  // it is the one the app holds for the configured region.
  EXPECT_EQ(&functionsForBackendRegion(), &functionsForBackendRegion());
  EXPECT_EQ(&functionsForBackendRegion(), &app.functions(QStringLiteral("asia-northeast3")));

  // A second start-up in the same process finds the app and only switches persistence on.
  FirebaseBootstrap again(defaultFirebasePlatform());
  testing::LogCapture logs;
  await(again.ensureInitialized());
  EXPECT_TRUE(again.isInitialized());
  EXPECT_TRUE(logs.lines().isEmpty());
  EXPECT_EQ(FirebaseApp::apps().size(), 1);
  EXPECT_THROW(FirebaseApp::initializeApp(app.config()), FirebaseException);
}

// The environment's settings are complete (as scripts/run gives them): a user's settings file that cannot
// be read is named in the log and does not stop the start-up.
TEST_F(RealPlatformTest, AFileThatCannotBeReadDoesNotStopSettingsCompleteWithoutIt) {
  useSettings("{\"firebase\": {\"apiKey\": ");
  qputenv("TARVO_FIREBASE_API_KEY", "demo-api-key");
  qputenv("TARVO_FIREBASE_APP_ID", "1:000000000000:ios:0000000000000000");
  qputenv("TARVO_FIREBASE_PROJECT_ID", "demo-tarvo-planner");
  FirebaseBootstrap bootstrap(defaultFirebasePlatform());
  testing::LogCapture logs;
  await(bootstrap.ensureInitialized());
  EXPECT_TRUE(bootstrap.isInitialized());
  EXPECT_EQ(FirebaseApp::defaultApp().options().projectId, "demo-tarvo-planner");
  ASSERT_EQ(logs.lines().size(), 1);
  // The parser's own words stand between the fixed start and end, so those two parts are checked
  // separately.
  EXPECT_TRUE(logs.lines()[0].startsWith("Backend settings file " + qEnvironmentVariable("TARVO_BACKEND_CONFIG") +
                                         " is not valid JSON: "));
  EXPECT_TRUE(logs.lines()[0].endsWith("; the settings of the environment are used"));
}

}  // namespace
}  // namespace tarvo
