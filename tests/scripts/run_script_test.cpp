// scripts/run started as a user starts it (offscreen instead of a desktop), with a configuration folder of
// its own and the backend's state in a folder of its own.

#include "tarvo_test_paths.h"
#include "support/async.h"
#include "support/qt_printers.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QTemporaryDir>
#include <QUrlQuery>

#include <csignal>

namespace {

using tarvo::testing::spinUntil;

QString fileText(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// True while a process of the group runs (zombies waiting for their parent to reap them do not count).
bool groupAlive(qint64 pgid) {
  if (pgid <= 0) return false;
  for (const QString& entry : QDir("/proc").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
    bool isPid = false;
    entry.toLongLong(&isPid);
    if (!isPid) continue;
    // /proc/<pid>/stat: "pid (command) state ppid pgrp ..."; the command may hold spaces and parentheses.
    const QString stat = fileText("/proc/" + entry + "/stat");
    const QStringList fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
    if (fields.size() > 2 && fields[2].toLongLong() == pgid && fields[0] != "Z") return true;
  }
  return false;
}

// scripts/run installs what is missing; a test must find it installed (no download while it runs).
QString missingSetup() {
  const QString stamp = TARVO_SOURCE_DIR "/tools/emulators/node_modules/.tarvo-installed";
  const QString lock = TARVO_SOURCE_DIR "/tools/emulators/package-lock.json";
  if (!QFileInfo::exists(stamp) || QFileInfo(lock).lastModified() > QFileInfo(stamp).lastModified())
    return "the local backend's npm packages are not installed (or older than package-lock.json); run scripts/setup "
           "first";
  return {};
}

// A value of an env file the backend's start scripts wrote ("NAME=value" lines).
QString envValue(const QString& file, const QString& name) {
  for (const QString& line : fileText(file).split('\n')) {
    if (line.startsWith(name + '=')) return line.mid(name.size() + 1).trimmed();
  }
  return {};
}

struct Answer {
  int status = 0;
  QJsonObject body;
};

// One request, its answer awaited on the event loop.
Answer request(const QByteArray& verb, const QUrl& url, const QByteArray& body = {},
               const QByteArray& contentType = "application/json", const QByteArray& bearer = {}) {
  static QNetworkAccessManager network;
  QNetworkRequest r(url);
  if (!body.isEmpty()) r.setHeader(QNetworkRequest::ContentTypeHeader, contentType);
  if (!bearer.isEmpty()) r.setRawHeader("Authorization", "Bearer " + bearer);
  QNetworkReply* reply = network.sendCustomRequest(r, verb, body);
  Answer answer;
  if (!spinUntil([&] { return reply->isFinished(); }, 60000)) {
    reply->abort();
  }
  answer.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
  answer.body = QJsonDocument::fromJson(reply->readAll()).object();
  reply->deleteLater();
  return answer;
}

class RunScriptTest : public ::testing::Test {
 protected:
  RunScriptTest() {
    // The user's own settings file, which cannot be read.
    const QString userConfig = home.filePath("config/Tarvo/Tarvo Planner");
    QDir().mkpath(userConfig);
    QFile settings(userConfig + "/backend.json");
    EXPECT_TRUE(settings.open(QIODevice::WriteOnly));
    settings.write("{\"firebase\": {\"projectId\": ");
  }

  QProcessEnvironment environment() const {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("XDG_CONFIG_HOME", home.filePath("config"));
    env.insert("XDG_DATA_HOME", home.filePath("data"));
    env.insert("TARVO_BUILD_DIR", TARVO_BINARY_DIR);
    env.insert("TARVO_LOCAL_BACKEND_DIR", backendDir());
    // Nothing is installed inside a test: what scripts/setup would fetch must be there already.
    env.insert("TARVO_SETUP_CHECK_ONLY", "1");
    for (const char* var : {"TARVO_BACKEND_CONFIG", "TARVO_FIREBASE_API_KEY", "TARVO_FIREBASE_APP_ID",
                            "TARVO_FIREBASE_PROJECT_ID", "TARVO_USE_CONFIGURED_BACKEND", "FIREBASE_AUTH_EMULATOR_HOST",
                            "FIRESTORE_EMULATOR_HOST", "TARVO_BACKEND_STANDIN_HOST", "TARVO_EXIT_AFTER_FIRST_FRAME",
                            "TARVO_GOOGLE_STANDIN_HOST", "TARVO_WEBSITE_BASE", "TARVO_LOCAL_BACKEND_SAVE_INTERVAL"})
      env.remove(var);
    env.insert(extraEnvironment);
    return env;
  }
  QProcessEnvironment extraEnvironment;
  QString backendDir() const { return home.filePath("backend"); }

  // The process groups of the three backend processes, as their start scripts recorded them.
  QList<qint64> backendGroups() const {
    const QString dir = backendDir();
    QList<qint64> groups;
    groups << fileText(dir + "/firestore.pid").trimmed().toLongLong();
    for (const auto& [file, key] : {std::pair{"/auth.env", "AUTH_EMULATOR_PID="}, {"/standin.env", "STANDIN_PID="}}) {
      for (const QString& line : fileText(dir + file).split('\n')) {
        if (line.startsWith(key)) groups << line.mid(int(qstrlen(key))).toLongLong();
      }
    }
    return groups;
  }

  // A run that a failed assertion leaves behind is stopped as a user stops it, so that its cleanup stops the
  // backend too (a killed script would leave it running).
  struct StoppedAtEnd {
    QProcess& run;
    ~StoppedAtEnd() {
      if (run.state() == QProcess::NotRunning) return;
      run.terminate();
      run.waitForFinished(120000);
    }
  };

  // Starts scripts/run with `arguments` and waits until the application reports its backend ready; the
  // output so far is in `output`.
  bool startRun(QProcess& run, const QStringList& arguments, QString& output) {
    run.setProcessEnvironment(environment());
    run.setProcessChannelMode(QProcess::MergedChannels);
    run.setWorkingDirectory(home.path());
    run.start(TARVO_SOURCE_DIR "/scripts/run", arguments);
    return spinUntil(
        [&] {
          output += QString::fromUtf8(run.readAll());
          return output.contains("App bootstrap: Firebase ready=true") || run.state() == QProcess::NotRunning;
        },
        400000) &&
           output.contains("App bootstrap: Firebase ready=true");
  }
  // Stops it as a closed terminal or Ctrl-C does (its cleanup runs) and waits for its end.
  static bool stopRun(QProcess& run, QString& output) {
    run.terminate();
    const bool ended = spinUntil([&] { return run.state() == QProcess::NotRunning; }, 120000);
    output += QString::fromUtf8(run.readAll());
    return ended;
  }
  QString authHost() const { return envValue(backendDir() + "/auth.env", "FIREBASE_AUTH_EMULATOR_HOST"); }
  QString standinHost() const { return envValue(backendDir() + "/standin.env", "TARVO_BACKEND_STANDIN_HOST"); }
  QString firestoreHost() const { return envValue(backendDir() + "/firestore.env", "FIRESTORE_EMULATOR_HOST"); }
  QUrl authUrl(const QString& path) const {
    return QUrl("http://" + authHost() + "/identitytoolkit.googleapis.com/v1/" + path + "?key=demo-api-key");
  }
  QUrl documentUrl(const QString& path) const {
    return QUrl("http://" + firestoreHost() + "/v1/projects/demo-tarvo-planner/databases/(default)/documents/" + path);
  }
  Answer signIn(const QString& email) const {
    return request("POST", authUrl("accounts:signInWithPassword"),
                   QJsonDocument(QJsonObject{{"email", email}, {"password", "secret-1"}, {"returnSecureToken", true}})
                       .toJson());
  }
  // A session kept by the application: its refresh token traded for a new ID token.
  Answer refresh(const QString& refreshToken) const {
    QUrlQuery form;
    form.addQueryItem("grant_type", "refresh_token");
    form.addQueryItem("refresh_token", refreshToken);
    return request("POST", QUrl("http://" + authHost() + "/securetoken.googleapis.com/v1/token?key=demo-api-key"),
                   form.toString(QUrl::FullyEncoded).toUtf8(), "application/x-www-form-urlencoded");
  }

  // The account's writes of a first run: its session, its document and a Google calendar event (through a
  // token the stand-in grants, as the calendar export holds one).
  struct Written {
    QString uid;
    QString refreshToken;
    QString googleRefreshToken;
    QString eventId;
  };
  Written signUpAndWrite(const QString& email) const {
    Written written;
    const Answer signUp = request(
        "POST", authUrl("accounts:signUp"),
        QJsonDocument(QJsonObject{{"email", email}, {"password", "secret-1"}, {"returnSecureToken", true}}).toJson());
    EXPECT_EQ(signUp.status, 200) << QJsonDocument(signUp.body).toJson().toStdString();
    written.uid = signUp.body["localId"].toString();
    written.refreshToken = signUp.body["refreshToken"].toString();
    const QByteArray idToken = signUp.body["idToken"].toString().toUtf8();
    const Answer write =
        request("PATCH", documentUrl("users/" + written.uid),
                R"({"fields": {"nickname": {"stringValue": "Mina"}, "blockCount": {"integerValue": "10"}}})",
                "application/json", idToken);
    EXPECT_EQ(write.status, 200) << QJsonDocument(write.body).toJson().toStdString();
    const Answer grant = request("POST", QUrl("http://" + standinHost() + "/google-admin/grant"),
                                 QJsonDocument(QJsonObject{{"email", email}}).toJson());
    EXPECT_EQ(grant.status, 200);
    written.googleRefreshToken = grant.body["refresh_token"].toString();
    const Answer event = request(
        "POST", QUrl("http://" + standinHost() + "/calendar/v3/calendars/primary/events"),
        R"({"summary": "Deep Work", "start": {"dateTime": "2026-03-30T09:00:00Z"}, "end": {"dateTime": "2026-03-30T10:00:00Z"}})",
        "application/json", grant.body["access_token"].toString().toUtf8());
    EXPECT_EQ(event.status, 200) << QJsonDocument(event.body).toJson().toStdString();
    written.eventId = event.body["id"].toString();
    return written;
  }
  // Everything signUpAndWrite wrote is there: the session, the document, the event and the Google session.
  void expectKept(const QString& email, const Written& written) const {
    const Answer session = refresh(written.refreshToken);
    ASSERT_EQ(session.status, 200) << QJsonDocument(session.body).toJson().toStdString();
    EXPECT_EQ(session.body["user_id"].toString(), written.uid);
    const Answer read =
        request("GET", documentUrl("users/" + written.uid), {}, {}, session.body["id_token"].toString().toUtf8());
    ASSERT_EQ(read.status, 200) << QJsonDocument(read.body).toJson().toStdString();
    EXPECT_EQ(read.body["fields"].toObject()["nickname"].toObject()["stringValue"].toString(), "Mina");
    EXPECT_EQ(read.body["fields"].toObject()["blockCount"].toObject()["integerValue"].toString(), "10");
    const Answer again = signIn(email);
    EXPECT_EQ(again.status, 200);
    EXPECT_EQ(again.body["localId"].toString(), written.uid) << "the same account, not a new one";
    EXPECT_EQ(googleEvents(email), QStringList{written.eventId});
    EXPECT_EQ(googleRefresh(written.googleRefreshToken), 200) << "the calendar export's Google session";
  }
  // The ids of the live events of a Google account at the stand-in.
  QStringList googleEvents(const QString& email) const {
    static QNetworkAccessManager network;
    QNetworkReply* reply =
        network.get(QNetworkRequest(QUrl("http://" + standinHost() + "/google-admin/events?email=" + email)));
    spinUntil([&] { return reply->isFinished(); });
    QStringList ids;
    for (const QJsonValue& e : QJsonDocument::fromJson(reply->readAll()).array()) ids << e["id"].toString();
    reply->deleteLater();
    return ids;
  }
  int googleRefresh(const QString& refreshToken) const {
    QUrlQuery form;
    form.addQueryItem("grant_type", "refresh_token");
    form.addQueryItem("refresh_token", refreshToken);
    form.addQueryItem("client_id", "tarvo-desktop");
    return request("POST", QUrl("http://" + standinHost() + "/token"), form.toString(QUrl::FullyEncoded).toUtf8(),
                   "application/x-www-form-urlencoded")
        .status;
  }

  QTemporaryDir home;
};

// Both runs in one test: each run installs what is missing and builds, which must not happen twice at once.
TEST_F(RunScriptTest, ReachesTheAppDespiteAnUnreadableUserFileAndLeavesNoProcessOnAnyWayOut) {
  {
    SCOPED_TRACE("the application ends (a screenshot)");
    QProcess run;
    run.setProcessEnvironment(environment());
    run.setProcessChannelMode(QProcess::MergedChannels);
    run.setWorkingDirectory(home.path());
    const QString shot = home.filePath("window.png");
    QList<qint64> groups;
    run.start(TARVO_SOURCE_DIR "/scripts/run", {"--screenshot", shot});
    // The backend's processes, once all three have started.
    ASSERT_TRUE(spinUntil(
        [&] {
          if (run.state() == QProcess::NotRunning) return true;
          const QList<qint64> found = backendGroups();
          if (found.size() == 3 && !found.contains(0)) groups = found;
          return !groups.isEmpty();
        },
        400000));
    ASSERT_TRUE(spinUntil([&] { return run.state() == QProcess::NotRunning; }, 120000));
    const QString output = QString::fromUtf8(run.readAll());
    EXPECT_EQ(run.exitCode(), 0) << output.toStdString();
    EXPECT_TRUE(output.contains("App bootstrap: Firebase ready=true")) << output.toStdString();
    EXPECT_TRUE(output.contains("Screenshot saved to " + shot)) << output.toStdString();
    ASSERT_EQ(groups.size(), 3) << output.toStdString();
    for (qint64 group : groups) EXPECT_FALSE(groupAlive(group)) << "backend process group " << group << " left";
  }
  {
    // A terminal that hangs up sends SIGHUP to the job in its foreground: here `scripts/run | cat` in a
    // session of its own. Nothing of it, and nothing it started, is left running.
    SCOPED_TRACE("the terminal of a piped run hangs up");
    QProcess session;
    session.setProcessEnvironment(environment());
    session.setProcessChannelMode(QProcess::MergedChannels);
    session.setWorkingDirectory(home.path());
    session.start("setsid", {"bash", "-c", "\"$0\" 2>&1 | cat", TARVO_SOURCE_DIR "/scripts/run"});
    ASSERT_TRUE(session.waitForStarted());
    QString output;
    ASSERT_TRUE(spinUntil(
        [&] {
          output += QString::fromUtf8(session.readAll());
          return output.contains("App bootstrap: Firebase ready=true") || session.state() == QProcess::NotRunning;
        },
        400000))
        << output.toStdString();
    ASSERT_TRUE(output.contains("App bootstrap: Firebase ready=true")) << output.toStdString();
    const QList<qint64> groups = backendGroups();
    ASSERT_EQ(groups.size(), 3);
    // setsid made bash the leader of a new session: its process group is the job a terminal would hang up.
    const qint64 job = ::getpgid(pid_t(session.processId()));
    ASSERT_GT(job, 0);
    ASSERT_EQ(::kill(-pid_t(job), SIGHUP), 0);
    ASSERT_TRUE(spinUntil(
        [&] {
          if (groupAlive(job)) return false;
          for (qint64 group : groups) {
            if (groupAlive(group)) return false;
          }
          return true;
        },
        60000))
        << "left running: the job " << groupAlive(job) << ", the backend " << groupAlive(groups[0])
        << groupAlive(groups[1]) << groupAlive(groups[2]);
    session.waitForFinished();
  }
}

// The backend keeps what was written between two runs (the account, its session and its documents) and a
// run with --fresh-backend starts empty; each run says which it did.
TEST_F(RunScriptTest, TheLocalBackendKeepsItsDataBetweenRunsAndStartsEmptyWhenAsked) {
  const QString missing = missingSetup();
  ASSERT_TRUE(missing.isEmpty()) << missing.toStdString();
  const QString email = "keeper@example.com";
  Written written;
  {
    SCOPED_TRACE("the first run: sign up and write");
    QProcess run;
    QString output;
    const StoppedAtEnd stopped{run};
    ASSERT_TRUE(startRun(run, {}, output)) << output.toStdString();
    EXPECT_TRUE(output.contains("the local backend starts empty: no run has saved data in " + backendDir() +
                                "/saved yet"))
        << output.toStdString();
    written = signUpAndWrite(email);
    ASSERT_FALSE(HasFailure());
    ASSERT_TRUE(stopRun(run, output)) << output.toStdString();
    for (qint64 group : backendGroups()) EXPECT_FALSE(groupAlive(group));
  }
  {
    SCOPED_TRACE("the second run: the session and the data are there");
    QProcess run;
    QString output;
    const StoppedAtEnd stopped{run};
    ASSERT_TRUE(startRun(run, {}, output)) << output.toStdString();
    EXPECT_TRUE(output.contains("the local backend starts with the data saved by the last run (" + backendDir() +
                                "/saved)"))
        << output.toStdString();
    expectKept(email, written);
    ASSERT_TRUE(stopRun(run, output)) << output.toStdString();
  }
  {
    SCOPED_TRACE("--fresh-backend: empty");
    QProcess run;
    QString output;
    const StoppedAtEnd stopped{run};
    ASSERT_TRUE(startRun(run, {"--fresh-backend"}, output)) << output.toStdString();
    EXPECT_TRUE(output.contains("the local backend starts empty (--fresh-backend); the data of earlier runs was dropped"))
        << output.toStdString();
    EXPECT_FALSE(output.contains("unknown option")) << "the option is not handed to the application";
    EXPECT_EQ(signIn(email).status, 400);
    EXPECT_EQ(refresh(written.refreshToken).status, 400);
    // The emulator's own administrator token reads past the rules.
    EXPECT_EQ(request("GET", documentUrl("users/" + written.uid), {}, {}, "owner").status, 404);
    EXPECT_TRUE(googleEvents(email).isEmpty());
    EXPECT_NE(googleRefresh(written.googleRefreshToken), 200);
    ASSERT_TRUE(stopRun(run, output)) << output.toStdString();
  }
}



// The children of a process (from /proc: "pid (command) state ppid ...").
QList<qint64> childrenOf(qint64 pid) {
  QList<qint64> children;
  for (const QString& entry : QDir("/proc").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
    bool isPid = false;
    const qint64 child = entry.toLongLong(&isPid);
    if (!isPid) continue;
    const QString stat = fileText("/proc/" + entry + "/stat");
    const QStringList fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
    if (fields.size() > 1 && fields[1].toLongLong() == pid) children << child;
  }
  return children;
}

// A run that ends without its cleanup (a crash, a power cut: here every process of it killed at once) still
// leaves what the last periodic save held, and the next run starts with it.
TEST_F(RunScriptTest, AKilledRunLeavesWhatItsLastPeriodicSaveHeld) {
  const QString missing = missingSetup();
  ASSERT_TRUE(missing.isEmpty()) << missing.toStdString();
  extraEnvironment.insert("TARVO_LOCAL_BACKEND_SAVE_INTERVAL", "1");
  const QString email = "keeper@example.com";
  Written written;
  {
    SCOPED_TRACE("the first run: write, wait for a save that followed the writes, kill everything");
    QProcess run;
    QString output;
    const StoppedAtEnd stopped{run};
    ASSERT_TRUE(startRun(run, {}, output)) << output.toStdString();
    written = signUpAndWrite(email);
    ASSERT_FALSE(HasFailure());
    // A save that started after the writes: the second one completed from here on.
    const auto saves = [&] { return fileText(backendDir() + "/saver.log").count("saved "); };
    const qsizetype before = saves();
    ASSERT_TRUE(spinUntil([&] {
      return saves() >= before + 2 && fileText(backendDir() + "/saved/google-standin.json").contains(written.eventId);
    })) << fileText(backendDir() + "/saver.log").toStdString();

    QList<qint64> groups = backendGroups();
    groups << fileText(backendDir() + "/saver.pid").trimmed().toLongLong();
    ASSERT_EQ(groups.size(), 4);
    const QList<qint64> children = childrenOf(run.processId());
    run.kill();
    for (qint64 child : children) ::kill(pid_t(child), SIGKILL);
    for (qint64 group : groups) ::kill(-pid_t(group), SIGKILL);
    ASSERT_TRUE(spinUntil([&] {
      if (run.state() != QProcess::NotRunning) return false;
      for (qint64 group : groups) {
        if (groupAlive(group)) return false;
      }
      return true;
    }));
  }
  {
    SCOPED_TRACE("the next run starts with what was saved");
    QProcess run;
    QString output;
    const StoppedAtEnd stopped{run};
    ASSERT_TRUE(startRun(run, {}, output)) << output.toStdString();
    EXPECT_TRUE(output.contains("the local backend starts with the data saved by the last run (" + backendDir() +
                                "/saved)"))
        << output.toStdString();
    expectKept(email, written);
    ASSERT_TRUE(stopRun(run, output)) << output.toStdString();
  }
}

// tools/emulators/auth-emulator, which scripts/run starts with --keep: the accounts it keeps are its own.
class AuthEmulatorScriptTest : public ::testing::Test {
 protected:
  ~AuthEmulatorScriptTest() override {
    for (const QString& dir : started_) script({"stop", dir});
  }
  // Runs the script to its end; true when it succeeded (its output goes to the test's log otherwise).
  bool script(const QStringList& arguments) {
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(TARVO_SOURCE_DIR "/tools/emulators/auth-emulator", arguments);
    spinUntil([&] { return process.state() == QProcess::NotRunning; });
    const bool ok = process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    if (!ok) ADD_FAILURE() << arguments.join(' ').toStdString() << ":\n" << process.readAll().toStdString();
    return ok;
  }
  bool start(const QString& name, const QStringList& options = {}) {
    const QString dir = home.filePath(name);
    started_ << dir;
    return script(QStringList{"start", dir, "demo-tarvo-planner"} + options);
  }
  bool stop(const QString& name) { return script({"stop", home.filePath(name)}); }
  QString host(const QString& name) const {
    return envValue(home.filePath(name) + "/auth.env", "FIREBASE_AUTH_EMULATOR_HOST");
  }
  QStringList keep() const { return {"--keep", home.filePath("saved")}; }
  // A new account on the emulator of `name`: its id and refresh token.
  std::pair<QString, QString> signUp(const QString& name, const QString& email) const {
    const Answer answer = request(
        "POST",
        QUrl("http://" + host(name) + "/identitytoolkit.googleapis.com/v1/accounts:signUp?key=demo-api-key"),
        QJsonDocument(QJsonObject{{"email", email}, {"password", "secret-1"}, {"returnSecureToken", true}}).toJson());
    EXPECT_EQ(answer.status, 200) << QJsonDocument(answer.body).toJson().toStdString();
    return {answer.body["localId"].toString(), answer.body["refreshToken"].toString()};
  }
  Answer refresh(const QString& name, const QString& refreshToken) const {
    QUrlQuery form;
    form.addQueryItem("grant_type", "refresh_token");
    form.addQueryItem("refresh_token", refreshToken);
    return request("POST", QUrl("http://" + host(name) + "/securetoken.googleapis.com/v1/token?key=demo-api-key"),
                   form.toString(QUrl::FullyEncoded).toUtf8(), "application/x-www-form-urlencoded");
  }

  QTemporaryDir home;

 private:
  QStringList started_;
};

// Every emulator of the project registers with the same name in the temporary folder; the export as it stops
// must still be its own, not that of another emulator running beside it (another run, a test fixture).
TEST_F(AuthEmulatorScriptTest, AKeptSessionSurvivesARestartWhileAnotherEmulatorOfTheProjectRuns) {
  ASSERT_TRUE(start("other"));
  signUp("other", "someone-else@example.com");
  ASSERT_TRUE(start("kept", keep()));
  const auto [uid, refreshToken] = signUp("kept", "keeper@example.com");
  ASSERT_TRUE(stop("kept"));
  ASSERT_TRUE(start("kept", keep()));
  const Answer session = refresh("kept", refreshToken);
  EXPECT_EQ(session.status, 200) << QJsonDocument(session.body).toJson().toStdString();
  EXPECT_EQ(session.body["user_id"].toString(), uid);
}

}  // namespace
