// A returning user's cold start: the time from starting the program to the first frame drawn with "/home"
// on top, next to an empty Qt Quick window started alike (alternately, in the same run), and both programs'
// peak memory. Two baselines, each in its own alternation: a plain empty window and an empty window of the
// Material style. The user is a local-first account of the Authentication emulator past the
// migration gate; its session is restored from a Secret Service (gnome-keyring-daemon) on a private bus;
// the Firestore and Authentication emulators answer. Every start has a temporary HOME holding the backend
// settings, the user's preferences (the store's owner, local-first, copy done) and a copy of a local store
// that the user's earlier runs left (the first cycle and the starter block), as the gate found them.
//
// Run it with a display: xvfb-run -a build/bench/cold_start_bench. It uses the emulators named by
// FIREBASE_AUTH_EMULATOR_HOST and FIRESTORE_EMULATOR_HOST, else starts its own (tools/emulators), and always
// starts its own keyring (tests/support/secret_service). What it starts is stopped once it has ended, however
// it ends (tests/support/end_of_run.h). TARVO_FIRST_FRAME_ROUNDS sets the starts of each
// (default 10).
#include "core/composition/planner_repository_provider.h"
#include "core/sync/local_reset.h"
#include "data/local/connection/app_database.h"
#include "data/repositories/local_planner_seed_repository.h"
#include "platform/firebase/auth/auth_session_store.h"
#include "platform/firebase/auth/rest_auth_client.h"
#include "platform/log.h"
#include "platform/preferences.h"
#include "platform/secrets/secret_store.h"
#include "program_start.h"
#include "support/async.h"
#include "support/emulator_hosts.h"
#include "support/end_of_run.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QUuid>

#include <memory>

namespace {

using namespace tarvo;
using namespace tarvo::bench;

const QString kProjectId = QStringLiteral("demo-tarvo-planner");
const QString kApiKey = QStringLiteral("demo-api-key");
const char kAppId[] = "1:000000000000:ios:0000000000000000";

QString gAuthHost;
QString gFirestoreHost;
QString gUid;
// The local store of the user's earlier runs, copied into every start's data folder.
QString gStoreTemplate;

// Runs one of the repository's start/stop scripts; false when it fails.
bool runScript(const QString& script, const QStringList& arguments) {
  QProcess process;
  process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  process.start(QStringLiteral(TARVO_SOURCE_DIR "/") + script, arguments);
  return process.waitForFinished(180000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

// The Authentication emulator named by the environment, else one of its own for the run.
class AuthEmulatorForRun {
 public:
  AuthEmulatorForRun() {
    host_ = qEnvironmentVariable("FIREBASE_AUTH_EMULATOR_HOST");
    if (!host_.isEmpty()) return;
    own_ = std::make_unique<QTemporaryDir>();
    testing::stopWhenThisProcessEnds(QStringLiteral(TARVO_SOURCE_DIR "/tools/emulators/auth-emulator"), own_->path());
    if (!runScript(QStringLiteral("tools/emulators/auth-emulator"),
                   {QStringLiteral("start"), own_->path(), kProjectId}))
      return;
    QFile env(own_->filePath(QStringLiteral("auth.env")));
    if (!env.open(QIODevice::ReadOnly)) return;
    for (const QByteArray& line : env.readAll().split('\n')) {
      if (line.startsWith("FIREBASE_AUTH_EMULATOR_HOST=")) host_ = QString::fromUtf8(line.mid(28)).trimmed();
    }
  }
  ~AuthEmulatorForRun() {
    if (own_) runScript(QStringLiteral("tools/emulators/auth-emulator"), {QStringLiteral("stop"), own_->path()});
  }
  const QString& host() const { return host_; }

 private:
  std::unique_ptr<QTemporaryDir> own_;
  QString host_;
};

// A Secret Service on a private bus of its own, which this process and the started programs use. It is
// stopped once this process has ended (end_of_run.h), not before: the keyring client's bus connection ends
// the process with SIGTERM when that bus goes away, which would leave the emulators running.
class KeyringForRun {
 public:
  KeyringForRun() {
    dir_.setAutoRemove(false);
    testing::stopWhenThisProcessEnds(QStringLiteral(TARVO_SOURCE_DIR "/tests/support/secret_service/secret-service"),
                                     dir_.path());
    if (!runScript(QStringLiteral("tests/support/secret_service/secret-service"),
                   {QStringLiteral("start"), dir_.path()}))
      return;
    address_ = QStringLiteral("unix:path=") + dir_.filePath(QStringLiteral("keyring.bus"));
    qputenv("DBUS_SESSION_BUS_ADDRESS", address_.toUtf8());
  }
  bool ok() const { return !address_.isEmpty(); }

 private:
  QTemporaryDir dir_;
  QString address_;
};

RestAuthClient::Options authOptions() {
  RestAuthClient::Options options;
  options.apiKey = kApiKey;
  options.projectId = kProjectId;
  options.emulatorHost = gAuthHost;
  options.secretStore = makeKeychainSecretStore();
  return options;
}

// Signs a new account up with the application's own client, which keeps the session in the keyring; the
// user id once the keyring holds it.
QString signUpIntoTheKeyring() {
  RestAuthClient client(authOptions());
  const QString email = QStringLiteral("cold-%1@example.com").arg(QUuid::createUuid().toString(QUuid::Id128));
  const UserCredential credential =
      testing::await(client.createUserWithEmailAndPassword(email, QStringLiteral("password-123")));
  if (!credential.user) return {};
  AuthSessionStore saved(makeKeychainSecretStore(), client.sessionKey());
  for (int i = 0; i < 100; ++i) {
    const std::optional<SavedSession> session = testing::await(saved.load());
    if (session && session->user.uid == credential.user->uid) return credential.user->uid;
    testing::spinUntil([] { return false; }, 100);
  }
  return {};
}

// The local store that the user's earlier runs left: the first cycle and the starter block, closed (its
// log folded into the file). Its preference of the seed goes into every start's preferences.
bool prepareStoreTemplate(const QString& path) {
  AppDatabase database(path);
  InMemoryPreferencesStore seedMarker;
  LocalPlannerSeedRepository seed(database, seedMarker);
  testing::await(seed.ensureInitialData());
  testing::await(database.close());
  return QFile::exists(path);
}

// The start's HOME: the backend settings, the user's preferences (the store's owner, local-first, copy done)
// and the user's local store.
std::vector<std::string> returningUser(const QString& home) {
  const QString backend = home + QStringLiteral("/backend.json");
  QFile file(backend);
  if (!file.open(QIODevice::WriteOnly)) throw std::runtime_error("cannot write the backend settings");
  file.write(QStringLiteral(R"({"firebase": {"projectId": "%1", "apiKey": "%2", "appId": "%3"}})")
                 .arg(kProjectId, kApiKey, QLatin1String(kAppId))
                 .toUtf8());
  file.close();
  QSettingsPreferencesStore preferences(home + QStringLiteral("/config/Tarvo/Tarvo Planner/preferences.json"));
  preferences.setString(QStringLiteral("current_db_owner_uid"), gUid);
  preferences.setBool(localFirstKeyForUid(gUid), true);
  preferences.setBool(migrationCompleteKeyForUid(gUid), true);
  preferences.setInt(QLatin1String(LocalPlannerSeedRepository::kSeedVersionKey), 1);
  const QString dataFolder = home + QStringLiteral("/data/Tarvo/Tarvo Planner");
  if (!QDir().mkpath(dataFolder) || !QFile::copy(gStoreTemplate, dataFolder + QStringLiteral("/tarvo_planner.sqlite")))
    throw std::runtime_error("cannot copy the local store");
  return {"TARVO_BACKEND_CONFIG=" + backend.toStdString(), "FIREBASE_AUTH_EMULATOR_HOST=" + gAuthHost.toStdString(),
          "FIRESTORE_EMULATOR_HOST=" + gFirestoreHost.toStdString()};
}

const StartOptions kReturningUserAtHome{
    .mark = "first frame at /home", .environment = {"TARVO_EXIT_AT_LOCATION=/home"}, .prepareHome = returningUser};

void BM_ColdStartAtHomeAgainstAnEmptyWindow(benchmark::State& state) {
  measureStarts(state, TARVO_HOST_PATH, kReturningUserAtHome, TARVO_EMPTY_WINDOW_PATH, "home_first_frame");
}
BENCHMARK(BM_ColdStartAtHomeAgainstAnEmptyWindow)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// The same next to an empty window of the Material style, whose controls and style every screen loads too.
void BM_ColdStartAtHomeAgainstAnEmptyMaterialWindow(benchmark::State& state) {
  measureStarts(state, TARVO_HOST_PATH, kReturningUserAtHome, TARVO_MATERIAL_WINDOW_PATH, "home_first_frame");
}
BENCHMARK(BM_ColdStartAtHomeAgainstAnEmptyMaterialWindow)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  tarvo::setLogSink([](const QString&) {});
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  const tarvo::testing::FirestoreEmulatorForRun firestore;
  const AuthEmulatorForRun auth;
  const KeyringForRun keyring;
  if (firestore.host().isEmpty() || auth.host().isEmpty() || !keyring.ok()) {
    std::fputs("cold_start_bench: the emulators or the keyring did not start\n", stderr);
    return 1;
  }
  gFirestoreHost = firestore.host();
  gAuthHost = auth.host();
  gUid = signUpIntoTheKeyring();
  if (gUid.isEmpty()) {
    std::fputs("cold_start_bench: the session did not reach the keyring\n", stderr);
    return 1;
  }
  const QTemporaryDir storeFolder;
  gStoreTemplate = storeFolder.filePath(QStringLiteral("tarvo_planner.sqlite"));
  if (!prepareStoreTemplate(gStoreTemplate)) {
    std::fputs("cold_start_bench: the local store could not be prepared\n", stderr);
    return 1;
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
