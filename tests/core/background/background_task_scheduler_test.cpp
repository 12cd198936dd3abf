// The background task scheduler's unit files: what the service runs (the program and the task's name
// quoted, whatever they hold), the timer's interval, the file names kept to safe characters, systemd asked
// to load and drop them only when told to, and cancel removing both.

#include "platform/background/background_task_scheduler.h"
#include "support/async.h"
#include "support/fake_systemctl.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <sys/stat.h>

namespace tarvo {
namespace {

QString contents(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QStringLiteral("<missing>");
}

TEST(BackgroundTaskScheduler, WritesQuotedUnitsAndRemovesThem) {
  struct Case {
    QString task;
    QString program;
    QString unitBase;  // the files' name without the suffix
    QString execStart;
  };
  const std::vector<Case> cases = {
      {"tarvoCalendarSyncTask", "/opt/tarvo/bin/TarvoPlanner", "tarvoplanner-tarvoCalendarSyncTask",
       R"(ExecStart=/usr/bin/env "/opt/tarvo/bin/TarvoPlanner" --background-task "tarvoCalendarSyncTask")"},
      // A name or path with characters systemd or a file name would read otherwise.
      {"../a b;$x", "/home/kim/My Apps/100% \"planner\"/TarvoPlanner", "tarvoplanner-.._a_b__x",
       R"(ExecStart=/usr/bin/env "/home/kim/My Apps/100%% \"planner\"/TarvoPlanner" --background-task "../a b;$$x")"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.task.toStdString());
    QTemporaryDir dir;
    QStringList systemctl;
    BackgroundTaskScheduler scheduler({.unitFolder = dir.filePath("systemd/user"),
                                       .program = c.program,
                                       .systemctl = [&](QStringList a) -> QCoro::Task<QString> {
                                         systemctl << a.join(' ');
                                         co_return QString();
                                       }});
    scheduler.schedule(c.task, std::chrono::minutes(15));
    EXPECT_EQ(QDir(dir.filePath("systemd/user")).entryList(QDir::Files),
              (QStringList{c.unitBase + ".service", c.unitBase + ".timer"}));
    EXPECT_TRUE(contents(scheduler.serviceFile(c.task)).contains(c.execStart + "\n"))
        << contents(scheduler.serviceFile(c.task)).toStdString();
    const QString timer = contents(scheduler.timerFile(c.task));
    for (const char* line : {"OnUnitActiveSec=15min\n", "Persistent=true\n", "WantedBy=timers.target\n"})
      EXPECT_TRUE(timer.contains(QLatin1String(line))) << line;
    EXPECT_EQ(systemctl, (QStringList{"daemon-reload", "enable --now " + c.unitBase + ".timer"}));

    systemctl.clear();
    scheduler.cancel(c.task);
    EXPECT_TRUE(QDir(dir.filePath("systemd/user")).entryList(QDir::Files).isEmpty());
    EXPECT_EQ(systemctl, (QStringList{"disable --now " + c.unitBase + ".timer", "daemon-reload"}));
    systemctl.clear();
    scheduler.cancel(c.task);  // nothing left: nothing asked
    EXPECT_TRUE(systemctl.isEmpty());
  }
}

// Program paths that systemd would read otherwise (quotes, escapes, specifiers, variables, line breaks):
// the service runs them through /usr/bin/env as one quoted argument, the unit stays one line per setting,
// and systemd's own check accepts every unit.
TEST(BackgroundTaskScheduler, AnyProgramPathGivesAUnitSystemdAccepts) {
  struct Case {
    QString program;
    QString quoted;  // how the path stands in the ExecStart line
  };
  const std::vector<Case> cases = {
      {"/opt/it's/TarvoPlanner", R"("/opt/it's/TarvoPlanner")"},
      {R"(/home/kim/"q"/TarvoPlanner)", R"("/home/kim/\"q\"/TarvoPlanner")"},
      {R"(/home/kim/back\slash\/TarvoPlanner)", R"("/home/kim/back\\slash\\/TarvoPlanner")"},
      {"/home/kim/$HOME/${USER}/TarvoPlanner", R"("/home/kim/$$HOME/$${USER}/TarvoPlanner")"},
      {"/home/kim/100%n %h/TarvoPlanner", R"("/home/kim/100%%n %%h/TarvoPlanner")"},
      {"/home/kim/line\nExecStartPre=/bin/false/TarvoPlanner", R"("/home/kim/line\nExecStartPre=/bin/false/TarvoPlanner")"},
      {"/home/kim/tab\there\r/TarvoPlanner", R"("/home/kim/tab\x09here\x0d/TarvoPlanner")"},
      {"/home/kim/;rm -rf ~ #/TarvoPlanner", R"("/home/kim/;rm -rf ~ #/TarvoPlanner")"},
      {"/home/kim/'single' \"double\" \\ $ %/TarvoPlanner", R"("/home/kim/'single' \"double\" \\ $$ %%/TarvoPlanner")"},
      {QString::fromUtf8("/home/김민지/플래너 앱/TarvoPlanner"), QString::fromUtf8(R"("/home/김민지/플래너 앱/TarvoPlanner")")},
  };
  QTemporaryDir dir;
  QStringList services;
  QStringList timers;
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program.toStdString());
    const QString task = QStringLiteral("task%1").arg(++n);
    BackgroundTaskScheduler scheduler({.unitFolder = dir.filePath("systemd/user"), .program = c.program});
    scheduler.schedule(task, std::chrono::minutes(15));
    const QString service = contents(scheduler.serviceFile(task));
    EXPECT_TRUE(service.contains("\nExecStart=/usr/bin/env " + c.quoted + " --background-task \"" + task + "\"\n"))
        << service.toStdString();
    EXPECT_EQ(service.count('\n'), 6) << "one line per setting";
    services << scheduler.serviceFile(task);
    timers << scheduler.timerFile(task);
  }

  const QString analyze = QStandardPaths::findExecutable("systemd-analyze");
  if (analyze.isEmpty()) GTEST_SKIP() << "systemd-analyze is not installed: the written units were not verified by systemd";
  // systemd's check needs a runtime folder of the user's own.
  QTemporaryDir runtime;
  ASSERT_EQ(::chmod(QFile::encodeName(runtime.path()).constData(), 0700), 0);
  for (qsizetype i = 0; i < services.size(); ++i) {
    SCOPED_TRACE(cases.at(std::size_t(i)).program.toStdString());
    QProcess verify;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_RUNTIME_DIR", runtime.path());
    verify.setProcessEnvironment(env);
    verify.setProcessChannelMode(QProcess::MergedChannels);
    verify.start(analyze, {"verify", "--user", services.at(i), timers.at(i)});
    ASSERT_TRUE(verify.waitForFinished(60000));
    const QString said = QString::fromUtf8(verify.readAll());
    EXPECT_EQ(verify.exitCode(), 0) << said.toStdString();
    EXPECT_FALSE(said.contains(QFileInfo(services.at(i)).fileName())) << said.toStdString();
  }
}

TEST(BackgroundTaskScheduler, AFolderThatCannotBeMadeIsAnError) {
  QTemporaryDir dir;
  QFile blocker(dir.filePath("file"));
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  BackgroundTaskScheduler scheduler({.unitFolder = dir.filePath("file/systemd"), .program = "/bin/true"});
  EXPECT_THROW(scheduler.schedule("task", std::chrono::minutes(60)), std::runtime_error);
}

TEST(BackgroundTaskScheduler, ASetFolderIsOnlyWritten) {
  QTemporaryDir dir;
  qputenv("TARVO_SYSTEMD_USER_DIR", dir.path().toUtf8());
  const BackgroundTaskScheduler::Options o = BackgroundTaskScheduler::defaults();
  EXPECT_EQ(o.unitFolder, dir.path());
  EXPECT_FALSE(o.systemctl);
}

// systemctl as the user's desktop runs it, here a script of the test's own first on PATH: each failure is the
// scheduler's problem, named by the command and what systemctl said, and stops the commands after it; a
// schedule or cancel whose commands all succeed clears it.
TEST(BackgroundTaskScheduler, WhatSystemctlRefusesIsTheProblemUntilItAcceptsAgain) {
  testing::FakeSystemctl systemctl;
  QTemporaryDir dir;
  BackgroundTaskScheduler scheduler({.unitFolder = dir.filePath("systemd/user"),
                                     .program = "/opt/tarvo/bin/TarvoPlanner",
                                     .systemctl = &BackgroundTaskScheduler::runSystemctl});
  const auto run = [&](const std::function<void()>& action) {
    QSignalSpy ended(&scheduler, &BackgroundTaskScheduler::commandsEnded);
    action();
    return testing::spinUntil([&] { return ended.count() == 1; });
  };
  const QString timer = "tarvoplanner-task.timer";

  struct Case {
    const char* name;
    QByteArray failure;       // the script's "fail" file
    bool schedule;            // schedule, else cancel (after a schedule that succeeded)
    QString problem;
    QStringList calls;
  };
  const std::vector<Case> cases = {
      {"refused with a message", "1 Failed to connect to bus: No medium found", true,
       "systemctl --user daemon-reload: Failed to connect to bus: No medium found", {"--user daemon-reload"}},
      {"a silent refusal", "3", true, "systemctl --user daemon-reload: exit status 3", {"--user daemon-reload"}},
      {"killed", "signal", true, "systemctl --user daemon-reload: ended by a signal", {"--user daemon-reload"}},
      {"accepted again", "", true, "", {"--user daemon-reload", "--user enable --now " + timer}},
      {"disable refused", "1 Unit file " + timer.toUtf8() + " does not exist.", false,
       "systemctl --user disable --now " + timer + ": Unit file " + timer + " does not exist.",
       {"--user disable --now " + timer}},
      {"disable accepted", "", false, "", {"--user disable --now " + timer, "--user daemon-reload"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (!c.schedule) {
      systemctl.failWith("");
      ASSERT_TRUE(run([&] { scheduler.schedule("task", std::chrono::minutes(15)); }));
      systemctl.takeCalls();
    }
    systemctl.failWith(c.failure);
    ASSERT_TRUE(run([&] {
      if (c.schedule) {
        scheduler.schedule("task", std::chrono::minutes(15));
      } else {
        scheduler.cancel("task");
      }
    }));
    EXPECT_EQ(scheduler.problem(), c.problem);
    EXPECT_EQ(systemctl.takeCalls(), c.calls);
    EXPECT_EQ(scheduler.isScheduled("task"), c.schedule) << "the files follow the request whatever systemd says";
  }

  // No systemctl at all.
  systemctl.hide();
  ASSERT_TRUE(run([&] { scheduler.schedule("task", std::chrono::minutes(15)); }));
  EXPECT_EQ(scheduler.problem(), "systemctl --user daemon-reload: systemctl is not installed");
}

}  // namespace
}  // namespace tarvo
