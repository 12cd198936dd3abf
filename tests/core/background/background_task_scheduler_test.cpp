// The background task scheduler's unit files: what the service runs (the program and the task's name
// quoted, whatever they hold), the timer's interval, the file names kept to safe characters, systemd asked
// to load and drop them only when told to, and cancel removing both.

#include "platform/background/background_task_scheduler.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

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
       R"(ExecStart="/opt/tarvo/bin/TarvoPlanner" --background-task "tarvoCalendarSyncTask")"},
      // A name or path with characters systemd or a file name would read otherwise.
      {"../a b;$x", "/home/kim/My Apps/100% \"planner\"/TarvoPlanner", "tarvoplanner-.._a_b__x",
       R"(ExecStart="/home/kim/My Apps/100%% \"planner\"/TarvoPlanner" --background-task "../a b;$$x")"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.task.toStdString());
    QTemporaryDir dir;
    QStringList systemctl;
    BackgroundTaskScheduler scheduler({.unitFolder = dir.filePath("systemd/user"),
                                       .program = c.program,
                                       .systemctl = [&](QStringList a) { systemctl << a.join(' '); }});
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

}  // namespace
}  // namespace tarvo
