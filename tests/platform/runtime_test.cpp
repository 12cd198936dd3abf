#include "platform/runtime/channels.h"
#include "platform/runtime/command_line.h"
#include "platform/runtime/error_hook.h"
#include "platform/runtime/local_time_zone.h"
#include "support/qt_printers.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QTimeZone>

#include <ctime>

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
  setUncaughtErrorHook({});
  EXPECT_EQ(describeError(std::make_exception_ptr(std::runtime_error("why"))), "why");
  EXPECT_EQ(describeError(std::make_exception_ptr(42)), "unknown error");
}

TEST(HostCommandLineTest, OptionsInBothFormsTheLaunchLinkAndWhatIsWrong) {
  struct Case {
    QStringList arguments;  // after the program
    std::optional<QString> screenshot;
    std::optional<QString> link;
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
  TzScope() : saved_(qgetenv("TZ")), wasSet_(qEnvironmentVariableIsSet("TZ")) {}
  ~TzScope() {
    if (wasSet_)
      qputenv("TZ", saved_);
    else
      qunsetenv("TZ");
    tzset();
  }

 private:
  QByteArray saved_;
  bool wasSet_;
};

TEST(LocalTimeZoneTest, PinningKeepsTheZoneAndLeavesAGivenTzAlone) {
  TzScope restore;
  const QDateTime summerNoon(QDate(2026, 7, 1), QTime(12, 0));
  const QDateTime winterNoon(QDate(2026, 1, 15), QTime(12, 0));

  qunsetenv("TZ");
  tzset();
  const QByteArray systemId = QTimeZone::systemTimeZoneId();
  const qint64 summer = summerNoon.toMSecsSinceEpoch();
  const qint64 winter = winterNoon.toMSecsSinceEpoch();
  pinLocalTimeZone();
  EXPECT_EQ(qgetenv("TZ"), ":/etc/localtime");
  EXPECT_EQ(QTimeZone::systemTimeZoneId(), systemId) << "the zone keeps its name";
  EXPECT_EQ(QDateTime(QDate(2026, 7, 1), QTime(12, 0)).toMSecsSinceEpoch(), summer);
  EXPECT_EQ(QDateTime(QDate(2026, 1, 15), QTime(12, 0)).toMSecsSinceEpoch(), winter);

  for (const QByteArray& given : {QByteArray("Asia/Seoul"), QByteArray("")}) {
    qputenv("TZ", given);
    pinLocalTimeZone();
    EXPECT_EQ(qgetenv("TZ"), given);
    EXPECT_TRUE(qEnvironmentVariableIsSet("TZ"));
  }
}

}  // namespace
}  // namespace tarvo::runtime
