// scripts/run started as a user starts it (offscreen instead of a desktop), with a configuration folder of
// its own and the backend's state in a folder of its own.

#include "support/async.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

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
    for (const char* var : {"TARVO_BACKEND_CONFIG", "TARVO_FIREBASE_API_KEY", "TARVO_FIREBASE_APP_ID",
                            "TARVO_FIREBASE_PROJECT_ID", "TARVO_USE_CONFIGURED_BACKEND", "FIREBASE_AUTH_EMULATOR_HOST",
                            "FIRESTORE_EMULATOR_HOST", "TARVO_BACKEND_STANDIN_HOST", "TARVO_EXIT_AFTER_FIRST_FRAME"})
      env.remove(var);
    return env;
  }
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

}  // namespace
