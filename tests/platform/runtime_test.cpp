/*
 * Checks the runtime helpers around the application: named message channels, the hook for uncaught
 * errors, the host's command line and the pinning of the local time zone. The first three are
 * plain calls with expected answers. The zone tests change TZ, which belongs to the whole process,
 * so they hold a TzScope that puts it back. They pin the zone through a symbolic link in a
 * temporary folder and then replace that link, which lets them play a change of the system's zone
 * without touching the real one.
 */
#include "platform/runtime/channels.h"
#include "platform/runtime/command_line.h"
#include "platform/runtime/error_hook.h"
#include "platform/runtime/local_time_zone.h"
#include "support/qt_printers.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimeZone>
#include <QTimer>

#include <cstdio>
#include <ctime>
#include <utility>

namespace tarvo::runtime {
namespace {

TEST(ChannelsTest, MessagesReachTheRegisteredHandlerAndMissingChannelsFail) {
  registerChannel("test/echo",
                  [](const QString& method, const QVariant& args) { return QVariant(method + ":" + args.toString()); });
  EXPECT_TRUE(hasChannel("test/echo"));
  EXPECT_EQ(invokeChannel("test/echo", "say", "hi").toString(), "say:hi");
  unregisterChannel("test/echo");
  EXPECT_FALSE(hasChannel("test/echo"));
  EXPECT_THROW(invokeChannel("test/echo", "say"), ChannelNotRegistered);
}

TEST(ErrorHookTest, AThrowingHookDoesNotEscape) {
  setUncaughtErrorHook([](std::exception_ptr, const QString&) { throw std::runtime_error("hook failed"); });
  EXPECT_NO_THROW(reportUncaughtError(std::make_exception_ptr(std::runtime_error("x")), "ctx"));
  // The hook is set for the whole process, so the throwing one is taken out before other tests can
  // run into it.
  setUncaughtErrorHook({});
  EXPECT_EQ(describeError(std::make_exception_ptr(std::runtime_error("why"))), "why");
  // A thrown int is no std::exception and has no message to show, hence the fixed text.
  EXPECT_EQ(describeError(std::make_exception_ptr(42)), "unknown error");
}

TEST(HostCommandLineTest, OptionsInBothFormsTheLaunchLinkAndWhatIsWrong) {
  struct Case {
    QStringList arguments;  // after the program
    // No value means the option was not taken, which differs from an empty one: `--screenshot`
    // alone leaves nullopt, `--screenshot=` leaves an empty string, and both report the same
    // error.
    std::optional<QString> screenshot;
    std::optional<QString> link;
    // With several unknown options the first is reported, so `-x --y` names `-x`. An error does
    // not clear `help`, and after `--` even `--screenshot` is an ordinary argument.
    QString error;
    bool help = false;
    std::optional<QString> task = std::nullopt;  // --background-task
  };
  const std::vector<Case> cases = {
      {{}, std::nullopt, std::nullopt, ""},
      {{"tarvoplanner://today"}, std::nullopt, "tarvoplanner://today", ""},
      {{"--screenshot=/tmp/a.png"}, "/tmp/a.png", std::nullopt, ""},
      // The value of the spaced form is the option's, not a launch link, even when it reads like one.
      {{"--screenshot", "shots:1.png", "tarvoplanner://today"}, "shots:1.png", "tarvoplanner://today", ""},
      {{"tarvoplanner://today", "--screenshot", "/tmp/b.png"}, "/tmp/b.png", "tarvoplanner://today", ""},
      {{"--screenshot"}, std::nullopt, std::nullopt, "--screenshot needs a file name"},
      {{"--screenshot="}, "", std::nullopt, "--screenshot needs a file name"},
      {{"--screenshoot=/tmp/a.png"}, std::nullopt, std::nullopt, "unknown option --screenshoot=/tmp/a.png"},
      {{"-x", "--y"}, std::nullopt, std::nullopt, "unknown option -x"},
      {{"plain-word", "--", "--screenshot"}, std::nullopt, std::nullopt, ""},
      {{"-h"}, std::nullopt, std::nullopt, "", true},
      {{"--help", "--bogus"}, std::nullopt, std::nullopt, "unknown option --bogus", true},
      {{"--background-task=tarvoplanner.calendar"}, std::nullopt, std::nullopt, "", false, "tarvoplanner.calendar"},
      {{"--background-task", "widget", "tarvoplanner://today"},
       std::nullopt,
       "tarvoplanner://today",
       "",
       false,
       "widget"},
      {{"--background-task"}, std::nullopt, std::nullopt, "--background-task needs a task name"},
      {{"--background-task="}, std::nullopt, std::nullopt, "--background-task needs a task name", false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments.join(' ').toStdString());
    // The program name goes first, as in argv, because parse() expects the full list and does not
    // treat that entry as an argument.
    const HostCommandLine line = HostCommandLine::parse(QStringList{"TarvoPlanner"} + c.arguments);
    EXPECT_EQ(line.screenshotPath, c.screenshot);
    EXPECT_EQ(line.launchLink(), c.link);
    EXPECT_EQ(line.error, c.error);
    EXPECT_EQ(line.help, c.help);
    EXPECT_EQ(line.backgroundTask, c.task);
  }
  EXPECT_TRUE(HostCommandLine::usage("TarvoPlanner").contains("--screenshot FILE"));
  EXPECT_TRUE(HostCommandLine::usage("TarvoPlanner").contains("--background-task NAME"));
}

// Restores TZ as it was when the test began.
class TzScope {
 public:
  // qgetenv returns an empty array both for an unset TZ and for one set to nothing, so whether it
  // was set has to be remembered separately.
  TzScope() : saved_(qgetenv("TZ")), wasSet_(qEnvironmentVariableIsSet("TZ")) {}
  ~TzScope() {
    if (wasSet_)
      qputenv("TZ", saved_);
    else
      qunsetenv("TZ");
    // Comes after TZ has been restored, so that the change is announced with the old value already
    // in place.
    noteLocalTimeZoneChanged();
  }

 private:
  QByteArray saved_;
  bool wasSet_;
};

QString zoneFile(const char* name) { return QStringLiteral("/usr/share/zoneinfo/") + QLatin1String(name); }

// Makes `link` a symbolic link to the zone file, replacing it the way the tools that set the zone do (a new
// link renamed over the old one).
bool linkZone(const QString& link, const char* name) {
  // A leftover `.new` is removed first because QFile::link fails when the name is taken.
  // std::rename is used since it replaces an existing target on POSIX, where QFile::rename would
  // refuse; the old link thus gives way in one step, with no moment without a link.
  const QString fresh = link + QStringLiteral(".new");
  QFile::remove(fresh);
  return QFile::link(zoneFile(name), fresh) && std::rename(QFile::encodeName(fresh), QFile::encodeName(link)) == 0;
}

// The hour on the local clock when it is noon UTC on 1 July 2026.
int julyNoonHour() { return QDateTime(QDate(2026, 7, 1), QTime(12, 0), Qt::UTC).toLocalTime().time().hour(); }

TEST(LocalTimeZoneTest, PinningKeepsTheZoneAndLeavesAGivenTzAlone) {
  TzScope restore;
  // Two local times half a year apart, so that a pin that kept just one of the zone's summer and
  // winter offsets would show.
  const QDateTime summerNoon(QDate(2026, 7, 1), QTime(12, 0));
  const QDateTime winterNoon(QDate(2026, 1, 15), QTime(12, 0));

  qunsetenv("TZ");
  // Makes the C library read the environment again, so the values noted below are those of the
  // system's zone and not of an earlier TZ.
  tzset();
  const QByteArray systemId = QTimeZone::systemTimeZoneId();
  const qint64 summer = summerNoon.toMSecsSinceEpoch();
  const qint64 winter = winterNoon.toMSecsSinceEpoch();
  pinLocalTimeZone();
  EXPECT_TRUE(qEnvironmentVariableIsSet("TZ"));
  EXPECT_EQ(QTimeZone::systemTimeZoneId(), systemId) << "the zone keeps its name";
  // The dates are built anew, so the comparison does not rest on anything the earlier objects
  // worked out before the pin.
  EXPECT_EQ(QDateTime(QDate(2026, 7, 1), QTime(12, 0)).toMSecsSinceEpoch(), summer);
  EXPECT_EQ(QDateTime(QDate(2026, 1, 15), QTime(12, 0)).toMSecsSinceEpoch(), winter);

  // An empty TZ still counts as given. Its value reads the same as an unset one, which is why the
  // loop also checks that the variable is set.
  for (const QByteArray& given : {QByteArray("Asia/Seoul"), QByteArray("")}) {
    qputenv("TZ", given);
    pinLocalTimeZone();
    EXPECT_EQ(qgetenv("TZ"), given);
    EXPECT_TRUE(qEnvironmentVariableIsSet("TZ"));
  }
}

// TZ unset, then pinned through a link of a temporary folder that names Europe/Berlin.
class PinnedThroughALink : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(linkZone(link, "Europe/Berlin"));
    qunsetenv("TZ");
    pinLocalTimeZone(link);
    // The name is taken from the link's target, not from the link's own path.
    ASSERT_EQ(qgetenv("TZ"), "Europe/Berlin");
    ASSERT_EQ(julyNoonHour(), 14);
  }

  // The order of these members matters: `restore` saves TZ before SetUp clears it and is destroyed
  // last, and `link` is built from `dir`.
  TzScope restore;
  QTemporaryDir dir;
  const QString link = dir.filePath(QStringLiteral("localtime"));
};

TEST_F(PinnedThroughALink, AZoneFileCopiedIntoPlaceIsNamedByItsPath) {
  const QString copied = dir.filePath(QStringLiteral("copied"));
  ASSERT_TRUE(QFile::copy(zoneFile("Asia/Seoul"), copied));
  pinLocalTimeZone(copied);  // TZ is still this process's own pin, so it is brought up to date
  // A plain copy has no link target to take a name from, so TZ gets the file's path after a colon,
  // the form that tells the C library to load that file.
  EXPECT_EQ(qgetenv("TZ"), ":" + QFile::encodeName(copied));
  EXPECT_EQ(julyNoonHour(), 21);
}

TEST_F(PinnedThroughALink, TheWatchFollowsAReplacedLink) {
  QEventLoop loop;
  int changes = 0;
  const SystemTimeZoneWatch watch(link, [&] {
    ++changes;
    loop.quit();
  });
  const quint64 generation = localTimeZoneGeneration();
  // Two replacements in a row show that the watch goes on following the path after the link it
  // first saw has been replaced.
  for (const auto& [zone, hour] : {std::pair{"America/New_York", 8}, std::pair{"Asia/Seoul", 21}}) {
    ASSERT_TRUE(linkZone(link, zone));
    // Ends the wait after ten seconds if no change is reported, so a failure shows in the checks
    // below instead of hanging the test.
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    loop.exec();
    EXPECT_EQ(qgetenv("TZ"), zone);
    EXPECT_EQ(julyNoonHour(), hour) << zone;
  }
  EXPECT_EQ(changes, 2);
  EXPECT_GT(localTimeZoneGeneration(), generation);
}

}  // namespace
}  // namespace tarvo::runtime
