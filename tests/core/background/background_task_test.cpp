// `TarvoPlanner --background-task <name>` as the user's systemd timer starts it: a process of its own, with
// no window, over the user's files, the Authentication emulator, the Google stand-in process and the
// sessions a window kept in the (private) keyring. The calendar task flushes the queue even with the
// export switched off in the window, and leaves it to a running application that holds the writer lock;
// the widget task writes today's blocks, or clears the snapshot with nobody signed in. Every run ends
// with status 0 and logs no secret.

#include "core/auth/desktop_google_sign_in.h"
#include "core/external_sync/external_sync_queue_store.h"
#include "core/external_sync/google_calendar_adapter.h"
#include "data/local/connection/app_database.h"
#include "data/repositories/local_planner_repository.h"
#include "platform/backend_config.h"
#include "platform/firebase/auth/rest_auth_client.h"
#include "platform/firebase/http_json.h"
#include "platform/preferences.h"
#include "platform/secrets/secret_store.h"
#include "support/async.h"
#include "support/backend_fixtures.h"
#include "support/consent_browser.h"
#include "support/qt_printers.h"
#include "support/sqlite_file.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QLockFile>
#include <QNetworkAccessManager>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

namespace tarvo {
namespace {

using testing::await;

const QString kCalendarTask = BackendConfig().calendarSyncTaskName;

struct TaskRun {
  int exitCode = -1;
  QStringList lines;
};

// A user's home for the host: settings naming the local backend, the planner's files, and the keyring
// entries that a window of the application would have left.
class BackgroundTaskTest : public ::testing::Test {
 protected:
  void SetUp() override {
    QDir().mkpath(appConfig());
    QDir().mkpath(appData());
    QFile file(home.filePath("backend.json"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QStringLiteral(R"({"firebase": {"projectId": "%1", "apiKey": "demo-api-key",)"
                              R"( "appId": "1:000000000000:ios:0000000000000000"}})")
                   .arg(testing::kLocalProjectId)
                   .toUtf8());
    file.close();
    forgetSessions();
  }
  void TearDown() override {
    if (db) await(db->close());
    forgetSessions();
  }

  QString appConfig() const { return home.filePath("config/Tarvo/Tarvo Planner"); }
  QString appData() const { return home.filePath("data/Tarvo/Tarvo Planner"); }
  QString databaseFile() const { return appData() + "/tarvo_planner.sqlite"; }
  QString snapshotFile() const { return appData() + "/group.tarvoplanner.widget/widget_snapshot.json"; }

  RestAuthClient::Options firebaseOptions() const {
    RestAuthClient::Options o;
    o.apiKey = QStringLiteral("demo-api-key");
    o.projectId = testing::kLocalProjectId;
    o.emulatorHost = testing::authEmulatorHost();
    o.secretStore = makeKeychainSecretStore();
    return o;
  }
  void forgetSessions() {
    RestAuthClient client(firebaseOptions());
    await(client.authStateReady());
    // Signed out through the client: a restored session's token refresh may still be running, and if it
    // ended after a plain removal its result would be stored again, for the next test to find.
    await(client.signOut());
    await(makeKeychainSecretStore()->remove(client.sessionKey()));
    await(makeKeychainSecretStore()->remove(DesktopGoogleSignIn::kSecretKey));
    if (!signedInUid.isEmpty()) {
      await(makeKeychainSecretStore()->remove(DesktopGoogleSignIn::kSecretKey + ":" + signedInUid));
    }
  }

  // Signed in as the window does: the Firebase session and the Google account (calendar access granted
  // on the stand-in's consent page) kept in the keyring; the user local-first, the export switched off.
  QString signedInUid;
  QString signIn() {
    RestAuthClient firebase(firebaseOptions());
    await(firebase.authStateReady());
    const QString uid =
        await(firebase.createUserWithEmailAndPassword(testing::uniqueEmail("background"), "secret-pass")).user->uid;
    QSettingsPreferencesStore preferences(appConfig() + "/preferences.json");
    preferences.setBool("is_local_first_user_" + uid, true);
    preferences.setBool("google_calendar_connected_" + uid, false);

    BackendConfig config;
    config.googleStandinHost = testing::googleStandinHost();
    auto browser = std::make_shared<testing::ConsentBrowser>();
    browser->email = googleEmail;
    // The Google account is connected by the user signed in.
    DesktopGoogleSignIn::Options options = DesktopGoogleSignIn::optionsFor(config, makeKeychainSecretStore(), browser);
    options.firebaseAuth = std::shared_ptr<AuthClient>(std::shared_ptr<void>(), &firebase);
    DesktopGoogleSignIn google(std::move(options));
    EXPECT_TRUE(await(google.signIn()));
    EXPECT_TRUE(await(google.requestScopes({kGoogleCalendarEventsScope})));
    signedInUid = uid;
    return uid;
  }

  // A block of `day` at noon, queued for the calendar.
  QString queueBlock(const QString& title, QDate day) {
    if (!db) {
      db = std::make_unique<AppDatabase>(databaseFile());
      local = std::make_unique<LocalPlannerRepository>(*db);
      queue = std::make_unique<ExternalSyncQueueStore>(*db);
    }
    const QDateTime start(day, QTime(12, 0));
    const QString id = await(local->insertTimeBlock(title, "growth", start, start.addSecs(3600), 2));
    await(queue->enqueue(id, QDateTime::currentDateTime(), "upsert"));
    return id;
  }
  int queued() {
    return int(testing::SqliteFile(databaseFile()).integer("SELECT COUNT(*) FROM local_external_sync_queue"));
  }

  TaskRun run(const QString& task) {
    QProcess host;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", home.path());
    env.insert("XDG_CONFIG_HOME", home.filePath("config"));
    env.insert("XDG_DATA_HOME", home.filePath("data"));
    env.insert("TARVO_BACKEND_CONFIG", home.filePath("backend.json"));
    env.insert("FIREBASE_AUTH_EMULATOR_HOST", testing::authEmulatorHost());
    env.insert("TARVO_GOOGLE_STANDIN_HOST", testing::googleStandinHost());
    for (const char* var : {"TARVO_FIREBASE_API_KEY", "TARVO_FIREBASE_APP_ID", "TARVO_FIREBASE_PROJECT_ID",
                            "QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
      env.remove(var);
    host.setProcessEnvironment(env);
    host.setProcessChannelMode(QProcess::MergedChannels);
    host.start(TARVO_HOST_PATH, {"--background-task", task});
    TaskRun out;
    if (!host.waitForFinished(60000)) {
      host.kill();
      host.waitForFinished();
      ADD_FAILURE() << "the background run did not end: " << host.readAll().toStdString();
      return out;
    }
    out.exitCode = host.exitStatus() == QProcess::NormalExit ? host.exitCode() : -1;
    out.lines = QString::fromUtf8(host.readAll()).split('\n', Qt::SkipEmptyParts);
    static const QRegularExpression longWord(QStringLiteral("[0-9a-fA-F]{32}"));
    for (const QString& line : out.lines) {
      EXPECT_FALSE(line.contains(longWord) || line.contains("Bearer") || line.contains("Authorization"))
          << line.toStdString();
    }
    return out;
  }

  QStringList eventSummaries() {
    QNetworkAccessManager network;
    QNetworkRequest request(
        QUrl(QStringLiteral("http://%1/google-admin/events?email=%2").arg(testing::googleStandinHost(), googleEmail)));
    const HttpReply reply = await(httpSend(network, "GET", request, {}, std::chrono::seconds(10)));
    QStringList out;
    if (reply.json) {
      for (const Json& e : *reply.json) out << toQ(e.value("summary", std::string()));
    }
    out.sort();
    return out;
  }
  Json snapshot() {
    QFile file(snapshotFile());
    if (!file.open(QIODevice::ReadOnly)) return Json();
    return Json::parse(file.readAll().toStdString(), nullptr, false);
  }

  QTemporaryDir home;
  const QString googleEmail = testing::uniqueEmail("calendar");
  std::unique_ptr<AppDatabase> db;
  std::unique_ptr<LocalPlannerRepository> local;
  std::unique_ptr<ExternalSyncQueueStore> queue;
};

TEST_F(BackgroundTaskTest, NobodySignedInClearsTheSnapshotAndSendsNothing) {
  queueBlock("Today", QDate::currentDate());
  const TaskRun widget = run("tarvoWidgetRefresh");
  EXPECT_EQ(widget.exitCode, 0) << widget.lines.join('\n').toStdString();
  const Json cleared = snapshot();
  EXPECT_EQ(cleared.value("is_signed_in", ""), "false") << cleared.dump();
  EXPECT_FALSE(cleared.contains("today_blocks")) << cleared.dump();

  const TaskRun calendar = run(kCalendarTask);
  EXPECT_EQ(calendar.exitCode, 0) << calendar.lines.join('\n').toStdString();
  EXPECT_EQ(queued(), 1);
}

TEST_F(BackgroundTaskTest, SignedInTheCalendarTaskFlushesWithTheExportOffAndTheWidgetTaskWritesToday) {
  signIn();
  const QString today = queueBlock("Today", QDate::currentDate());
  queueBlock("Tomorrow", QDate::currentDate().addDays(1));

  const TaskRun calendar = run(kCalendarTask);
  EXPECT_EQ(calendar.exitCode, 0) << calendar.lines.join('\n').toStdString();
  EXPECT_EQ(queued(), 0);
  EXPECT_EQ(eventSummaries(), (QStringList{"Today", "Tomorrow"}));
  const std::optional<PlannerTimeBlock> linked = await(readStoredTimeBlock(*db, today));
  ASSERT_TRUE(linked);
  EXPECT_TRUE(linked->externalEventId && !linked->externalEventId->isEmpty());

  const TaskRun widget = run("tarvoWidgetRefresh");
  EXPECT_EQ(widget.exitCode, 0) << widget.lines.join('\n').toStdString();
  const Json written = snapshot();
  EXPECT_EQ(written.value("is_signed_in", ""), "true") << written.dump();
  const Json blocks = Json::parse(written.value("today_blocks", std::string("null")), nullptr, false);
  ASSERT_TRUE(blocks.is_array()) << written.dump();
  ASSERT_EQ(blocks.size(), 1u);
  EXPECT_EQ(blocks.at(0).value("t", ""), "Today");
}

// The application holds the database's calendar writer lock while it runs: the background run leaves the
// queue to it, says so once and ends.
TEST_F(BackgroundTaskTest, WhileTheApplicationRunsTheCalendarTaskLeavesTheQueueToIt) {
  signIn();
  queueBlock("Kept", QDate::currentDate());
  QLockFile application(databaseFile() + ".calendar.lock");
  ASSERT_TRUE(application.tryLock(0));

  const TaskRun calendar = run(kCalendarTask);
  EXPECT_EQ(calendar.exitCode, 0);
  EXPECT_EQ(calendar.lines.filter("Calendar export: ").size(), 1) << calendar.lines.join('\n').toStdString();
  EXPECT_EQ(queued(), 1);
  EXPECT_TRUE(eventSummaries().isEmpty());
}

}  // namespace
}  // namespace tarvo
