// The stop commands a benchmark leaves for its end run once the program has ended, however it ends: its last
// line, SIGTERM (as the keyring client's bus connection sends when the keyring stops) or SIGKILL.

#include "support/async.h"
#include "support/end_of_run.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <csignal>
#include <cstdlib>

namespace {

using tarvo::testing::spinUntil;
using tarvo::testing::stopWhenThisProcessEnds;

// The folder the death tests' programs and the test share: made by the test, named to the program the death
// test starts in the environment (that program runs the test again from its start).
QString sharedRoot() {
  static QTemporaryDir* made = nullptr;
  if (!qEnvironmentVariableIsSet("TARVO_END_OF_RUN_TEST_ROOT")) {
    made = new QTemporaryDir;
    qputenv("TARVO_END_OF_RUN_TEST_ROOT", made->path().toLocal8Bit());
  }
  return qEnvironmentVariable("TARVO_END_OF_RUN_TEST_ROOT");
}

// A stop script that writes down each folder it is asked to stop.
QString stopScript(const QString& root) {
  const QString path = root + "/stop-service";
  QFile script(path);
  if (!script.exists() && script.open(QIODevice::WriteOnly)) {
    script.write("#!/bin/sh\n[ \"$1\" = stop ] && echo \"$(basename \"$2\")\" >> \"" + root.toLocal8Bit() +
                 "/stops.log\"\n");
    script.close();
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  }
  return path;
}

QString fileText(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

struct Ending {
  const char* name;
  int signal;  // 0: the program returns
};

void PrintTo(const Ending& ending, std::ostream* os) { *os << ending.name; }

class EndOfRunTest : public ::testing::TestWithParam<Ending> {};

TEST_P(EndOfRunTest, TheStopsRunOnceTheProgramHasEndedTheLastAddedFirstAndTheirFoldersGo) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const QString root = sharedRoot() + "/" + GetParam().name;
  const QString script = stopScript(sharedRoot());
  ASSERT_TRUE(QDir().mkpath(root + "/emulator") && QDir().mkpath(root + "/keyring") && QDir().mkpath(root + "/gone"));
  const auto run = [&] {
    stopWhenThisProcessEnds(script, root + "/emulator");
    stopWhenThisProcessEnds(script, root + "/gone");
    stopWhenThisProcessEnds(script, root + "/keyring");
    QDir(root + "/gone").removeRecursively();  // stopped and removed by the program itself
    if (GetParam().signal) raise(GetParam().signal);
    std::exit(0);
  };
  if (GetParam().signal)
    EXPECT_EXIT(run(), ::testing::KilledBySignal(GetParam().signal), "");
  else
    EXPECT_EXIT(run(), ::testing::ExitedWithCode(0), "");

  ASSERT_TRUE(spinUntil([&] { return !QDir(root + "/emulator").exists(); })) << "the stops did not run";
  EXPECT_FALSE(QDir(root + "/keyring").exists());
  const QStringList stopped = fileText(sharedRoot() + "/stops.log").split('\n', Qt::SkipEmptyParts);
  EXPECT_EQ(stopped.mid(stopped.size() - 2), (QStringList{"keyring", "emulator"}))
      << "the last added is stopped first, and a folder already gone is left alone";
}

INSTANTIATE_TEST_SUITE_P(Endings, EndOfRunTest,
                         ::testing::Values(Ending{"returns", 0}, Ending{"terminated", SIGTERM},
                                           Ending{"killed", SIGKILL}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
