// The real host executable in its own process (offscreen, with its own empty configuration and data
// folders and no backend settings).

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QRect>
#include <QSettings>
#include <QTemporaryDir>

#include <memory>

#include <unistd.h>

namespace {

struct HostRun {
  int exitCode = -1;
  QStringList lines;  // standard output and error, in the order written
};

HostRun runHost(const QStringList& arguments, const QTemporaryDir& home, const QStringList& extraEnv = {}) {
  QProcess host;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("QT_QPA_PLATFORM", "offscreen");
  env.insert("XDG_CONFIG_HOME", home.filePath("config"));
  env.insert("XDG_DATA_HOME", home.filePath("data"));
  env.insert("TARVO_BACKEND_CONFIG", home.filePath("no-backend.json"));
  for (const char* var :
       {"TARVO_FIREBASE_API_KEY", "TARVO_FIREBASE_APP_ID", "TARVO_FIREBASE_PROJECT_ID", "TARVO_EXIT_AFTER_FIRST_FRAME",
        "QT_QUICK_BACKEND", "QSG_RHI_BACKEND", "LIBGL_ALWAYS_SOFTWARE"})
    env.remove(var);
  for (const QString& entry : extraEnv) env.insert(entry.section('=', 0, 0), entry.section('=', 1));
  host.setProcessEnvironment(env);
  host.setProcessChannelMode(QProcess::MergedChannels);
  host.start(TARVO_HOST_PATH, arguments);
  HostRun run;
  if (!host.waitForFinished(60000)) {
    host.kill();
    host.waitForFinished();
    ADD_FAILURE() << "the host did not end: " << host.readAll().toStdString();
    return run;
  }
  run.exitCode = host.exitStatus() == QProcess::NormalExit ? host.exitCode() : -1;
  for (const QString& line : QString::fromUtf8(host.readAll()).split('\n', Qt::SkipEmptyParts)) run.lines << line;
  return run;
}

// Starts the host and leaves it running; the caller ends it.
std::unique_ptr<QProcess> startHost(const QStringList& arguments, const QTemporaryDir& home, const QStringList& env) {
  auto host = std::make_unique<QProcess>();
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert("QT_QPA_PLATFORM", "offscreen");
  environment.insert("XDG_CONFIG_HOME", home.filePath("config"));
  environment.insert("XDG_DATA_HOME", home.filePath("data"));
  environment.insert("TARVO_BACKEND_CONFIG", home.filePath("no-backend.json"));
  environment.remove("TARVO_EXIT_AFTER_FIRST_FRAME");
  for (const QString& entry : env) environment.insert(entry.section('=', 0, 0), entry.section('=', 1));
  host->setProcessEnvironment(environment);
  host->setProcessChannelMode(QProcess::MergedChannels);
  host->start(TARVO_HOST_PATH, arguments);
  return host;
}

// Reads the running host's output until a line holds `text`.
bool waitForLine(QProcess& host, QString& seen, const QString& text) {
  QDeadlineTimer deadline(60000);
  while (!seen.contains(text)) {
    if (deadline.hasExpired() || host.state() == QProcess::NotRunning) return false;
    host.waitForReadyRead(200);
    seen += QString::fromUtf8(host.readAll());
  }
  return true;
}

TEST(HostTest, ALaterStartHandsItsLinkToTheRunningHostAndEnds) {
  QTemporaryDir home;
  QTemporaryDir runtimeDir;  // the user's runtime folder (mode 0700), where the host's socket lives
  const QStringList env{"XDG_RUNTIME_DIR=" + runtimeDir.path()};
  std::unique_ptr<QProcess> first = startHost({}, home, env);
  // The later start may come before the first one's window is up: the link waits for the application.
  QDeadlineTimer listening(60000);
  while (QDir(runtimeDir.path()).entryList({"tarvoplanner-*.socket"}, QDir::System).isEmpty() &&
         !listening.hasExpired() && first->state() != QProcess::NotRunning)
    first->waitForReadyRead(20);
  QString seen = QString::fromUtf8(first->readAll());
  ASSERT_EQ(QDir(runtimeDir.path()).entryList({"tarvoplanner-*.socket"}, QDir::System).size(), 1) << seen.toStdString();

  const HostRun later = runHost({"tarvoplanner://today"}, home, env);
  EXPECT_EQ(later.exitCode, 0) << later.lines.join('\n').toStdString();
  EXPECT_TRUE(later.lines.contains("Tarvo Planner is already running; it was brought to the front."))
      << later.lines.join('\n').toStdString();
  EXPECT_TRUE(waitForLine(*first, seen, "App: launch link tarvoplanner://today asked for /daily"))
      << seen.toStdString();

  // Another settings folder is another user's host: it starts on its own.
  QTemporaryDir otherHome;
  const HostRun other = runHost({}, otherHome, env + QStringList{"TARVO_CLOSE_AFTER_FIRST_FRAME=1"});
  EXPECT_EQ(other.exitCode, 0) << other.lines.join('\n').toStdString();
  EXPECT_FALSE(other.lines.contains("Tarvo Planner is already running; it was brought to the front."));

  first->terminate();
  EXPECT_TRUE(first->waitForFinished(30000));
}

// A link longer than a running host takes from a later start is refused with its own message; the rest of
// the command line is still handed over (the window comes to the front) and the host keeps taking links.
TEST(HostTest, ALaterStartsOverLongLinkIsRefusedOnItsOwnAndTheRestHandedOver) {
  QTemporaryDir home;
  QTemporaryDir runtimeDir;
  const QStringList env{"XDG_RUNTIME_DIR=" + runtimeDir.path()};
  std::unique_ptr<QProcess> first = startHost({}, home, env);
  QDeadlineTimer listening(60000);
  while (QDir(runtimeDir.path()).entryList({"tarvoplanner-*.socket"}, QDir::System).isEmpty() &&
         !listening.hasExpired() && first->state() != QProcess::NotRunning)
    first->waitForReadyRead(20);
  QString seen = QString::fromUtf8(first->readAll());
  ASSERT_EQ(QDir(runtimeDir.path()).entryList({"tarvoplanner-*.socket"}, QDir::System).size(), 1) << seen.toStdString();

  struct Case {
    const char* name;
    QString link;
    int exitCode;
    bool refused;
  };
  const std::vector<Case> cases{
      {"far over the limit", "tarvoplanner://today?note=" + QString(100 * 1024, 'a'), 1, true},
      {"just over the limit", "tarvoplanner://today?note=" + QString(64 * 1024, 'b'), 1, true},
      {"a short link after them", "tarvoplanner://today", 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const HostRun later = runHost({c.link}, home, env);
    const std::string output = later.lines.join('\n').left(400).toStdString();
    EXPECT_EQ(later.exitCode, c.exitCode) << output;
    EXPECT_TRUE(later.lines.contains("Tarvo Planner is already running; it was brought to the front.")) << output;
    EXPECT_FALSE(later.lines.contains("Tarvo Planner is already running but did not answer; try again in a moment."));
    EXPECT_EQ(later.lines.contains("The link was not opened: it is longer than the 64 KiB a running Tarvo Planner takes."),
              c.refused)
        << output;
  }
  EXPECT_TRUE(waitForLine(*first, seen, "App: launch link tarvoplanner://today asked for /daily")) << seen.toStdString();
  EXPECT_FALSE(seen.contains("note=")) << "no refused link reached the running host";

  first->terminate();
  EXPECT_TRUE(first->waitForFinished(30000));
}

TEST(HostTest, ClosingTheWindowEndsTheProgramAndKeepsItsPlace) {
  QTemporaryDir home;
  const HostRun run = runHost({}, home, {"TARVO_CLOSE_AFTER_FIRST_FRAME=1"});
  EXPECT_EQ(run.exitCode, 0) << run.lines.join('\n').toStdString();
  const QSettings saved(home.filePath("config/Tarvo/Tarvo Planner/host.ini"), QSettings::IniFormat);
  EXPECT_EQ(saved.value("window/geometry").toRect().size(), QSize(1280, 820));
}

TEST(HostTest, TheLaunchLinkIsFollowedAfterTheFirstFrameAndTheRedirectRulesApply) {
  QTemporaryDir home;
  // The host ends right after its first frame; what the first frame started has run by then.
  const HostRun run = runHost({"tarvoplanner://today"}, home, {"TARVO_EXIT_AFTER_FIRST_FRAME=1"});
  ASSERT_EQ(run.exitCode, 0) << run.lines.join('\n').toStdString();
  const qsizetype frame = run.lines.indexOf("first frame");
  // Without backend settings every location but "/" leads to the set-up page.
  const qsizetype link =
      run.lines.indexOf("App: launch link tarvoplanner://today asked for /daily; /firebase-setup is shown");
  ASSERT_GE(frame, 0) << run.lines.join('\n').toStdString();
  ASSERT_GE(link, 0) << run.lines.join('\n').toStdString();
  EXPECT_LT(frame, link);
}

TEST(HostTest, ExitAtTheRootWaitsForTheLandingPage) {
  QTemporaryDir home;
  // A usable backend: the gate at "/" shows its progress indicator until the first authentication value,
  // then the landing page; only the landing page's frame counts.
  QFile settings(home.filePath("backend.json"));
  ASSERT_TRUE(settings.open(QIODevice::WriteOnly));
  settings.write(R"({"firebase": {"projectId": "demo-tarvo-planner", "apiKey": "demo-api-key",)"
                 R"( "appId": "1:000000000000:ios:0000000000000000"}})");
  settings.close();
  const HostRun run =
      runHost({}, home, {"TARVO_EXIT_AT_LOCATION=/", "TARVO_BACKEND_CONFIG=" + home.filePath("backend.json")});
  ASSERT_EQ(run.exitCode, 0) << run.lines.join('\n').toStdString();
  EXPECT_TRUE(run.lines.contains("first frame at /")) << run.lines.join('\n').toStdString();
}

// Run as root without the sandbox variable, the host switches the web engine's sandbox off before anything
// loads and says why, once; with the variable given it says nothing.
TEST(HostTest, AsRootTheWebEngineSandboxIsSwitchedOffWithOneLine) {
  if (::geteuid() != 0) GTEST_SKIP() << "not run as root";
  const QString note =
      "host: running as root: the web pages open without the web engine's sandbox (it does not run as root)";
  QTemporaryDir home;
  qunsetenv("QTWEBENGINE_DISABLE_SANDBOX");
  const HostRun run = runHost({}, home, {"TARVO_EXIT_AFTER_FIRST_FRAME=1"});
  ASSERT_EQ(run.exitCode, 0) << run.lines.join('\n').toStdString();
  EXPECT_EQ(run.lines.count(note), 1) << run.lines.join('\n').toStdString();
  const HostRun given = runHost({}, home, {"TARVO_EXIT_AFTER_FIRST_FRAME=1", "QTWEBENGINE_DISABLE_SANDBOX=1"});
  ASSERT_EQ(given.exitCode, 0) << given.lines.join('\n').toStdString();
  EXPECT_EQ(given.lines.count(note), 0) << given.lines.join('\n').toStdString();
}

TEST(HostTest, OptionsInBothFormsHelpAndUnknownOptions) {
  struct Case {
    QStringList arguments;  // "SHOT" stands for a file in the test's folder
    int exitCode;
    QString line;  // a line of the output
    bool screenshot;
  };
  const std::vector<Case> cases = {
      {{"--help"}, 0, "Usage: TarvoPlanner [options] [launch link]", false},
      {{"-h", "-platform", "offscreen"}, 0, "Usage: TarvoPlanner [options] [launch link]", false},
      {{"--bogus"}, 2, "TarvoPlanner: unknown option --bogus", false},
      {{"-bogus"}, 2, "TarvoPlanner: unknown option -bogus", false},
      {{"--screenshot"}, 2, "TarvoPlanner: --screenshot needs a file name", false},
      {{"--screenshot", "SHOT"}, 0, "Screenshot saved to SHOT", true},
      {{"--screenshot=SHOT"}, 0, "Screenshot saved to SHOT", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments.join(' ').toStdString());
    QTemporaryDir home;
    const QString shot = home.filePath("window.png");
    QStringList arguments = c.arguments;
    for (QString& a : arguments) a.replace("SHOT", shot);
    const HostRun run = runHost(arguments, home);
    EXPECT_EQ(run.exitCode, c.exitCode) << run.lines.join('\n').toStdString();
    EXPECT_TRUE(run.lines.contains(QString(c.line).replace("SHOT", shot))) << run.lines.join('\n').toStdString();
    EXPECT_EQ(QFileInfo::exists(shot), c.screenshot);
    if (c.screenshot) EXPECT_EQ(QImage(shot).size(), QSize(1280, 820));
  }
}

TEST(HostTest, TheWindowReopensWhereItWasAndTheHostDoesNotLinkTheApplicationLibrary) {
  QTemporaryDir home;
  const QString shot = home.filePath("window.png");
  // The host's own settings file, as a closed window left it.
  QDir().mkpath(home.filePath("config/Tarvo/Tarvo Planner"));
  {
    QSettings settings(home.filePath("config/Tarvo/Tarvo Planner/host.ini"), QSettings::IniFormat);
    settings.setValue("window/geometry", QRect(40, 30, 700, 500));
  }
  const HostRun run = runHost({"--screenshot", shot}, home);
  ASSERT_EQ(run.exitCode, 0) << run.lines.join('\n').toStdString();
  EXPECT_EQ(QImage(shot).size(), QSize(700, 500));
  // Quitting saved the geometry again.
  const QSettings saved(home.filePath("config/Tarvo/Tarvo Planner/host.ini"), QSettings::IniFormat);
  EXPECT_EQ(saved.value("window/geometry").toRect().size(), QSize(700, 500));

  QProcess readelf;
  readelf.start("readelf", {"-d", TARVO_HOST_PATH});
  ASSERT_TRUE(readelf.waitForFinished(30000));
  const QString dynamic = QString::fromUtf8(readelf.readAllStandardOutput());
  EXPECT_TRUE(dynamic.contains("libTarvoRuntime")) << dynamic.toStdString();
  EXPECT_FALSE(dynamic.contains("libApp")) << dynamic.toStdString();
}

// A virtual X display of the test's own (Xvfb, which offers no direct rendering), stopped with the test.
// `options` go to the server as well.
class PrivateXDisplay {
 public:
  explicit PrivateXDisplay(const QStringList& options = {}) {
    server_.setProgram(QStringLiteral("Xvfb"));
    // The server writes the display number it took to standard output.
    server_.setArguments(QStringList{"-displayfd", "1", "-nolisten", "tcp", "-screen", "0", "1280x1024x24"} + options);
    server_.start();
    QDeadlineTimer deadline(30000);
    QString seen;
    while (!seen.contains('\n') && !deadline.hasExpired() && server_.state() != QProcess::NotRunning) {
      server_.waitForReadyRead(100);
      seen += QString::fromUtf8(server_.readAllStandardOutput());
    }
    bool ok = false;
    const int number = seen.trimmed().toInt(&ok);
    if (ok) name_ = ":" + QString::number(number);
  }
  ~PrivateXDisplay() {
    server_.terminate();
    if (!server_.waitForFinished(10000)) server_.kill();
  }
  QString name() const { return name_; }

 private:
  QProcess server_;
  QString name_;
};

TEST(HostTest, OnADisplayWithoutHardwareOpenGlTheSoftwareRendererDrawsUnlessTheUserNamesOne) {
  PrivateXDisplay display;
  ASSERT_FALSE(display.name().isEmpty()) << "Xvfb did not start";
  const QString note =
      "host: this display has no hardware OpenGL; drawing with Qt Quick's software renderer "
      "(QT_QUICK_BACKEND=rhi draws through OpenGL anyway)";
  const QStringList onTheDisplay{"QT_QPA_PLATFORM=xcb", "DISPLAY=" + display.name(), "TARVO_EXIT_AFTER_FIRST_FRAME=1"};

  QTemporaryDir home;
  const HostRun software = runHost({}, home, onTheDisplay);
  EXPECT_EQ(software.exitCode, 0) << software.lines.join('\n').toStdString();
  EXPECT_TRUE(software.lines.contains(note)) << software.lines.join('\n').toStdString();
  EXPECT_TRUE(software.lines.contains("first frame")) << software.lines.join('\n').toStdString();

  QTemporaryDir otherHome;
  const HostRun named = runHost({}, otherHome, onTheDisplay + QStringList{"QT_QUICK_BACKEND=rhi"});
  EXPECT_EQ(named.exitCode, 0) << named.lines.join('\n').toStdString();
  EXPECT_FALSE(named.lines.contains(note)) << named.lines.join('\n').toStdString();
  EXPECT_TRUE(named.lines.contains("first frame")) << named.lines.join('\n').toStdString();
}

// A bare X server (Xvfb as xvfb-run starts it, no window manager) resets when its last client leaves, and a
// client that connects during the reset is refused. The host asks the server about direct rendering over a
// connection of its own before the window system connects; that connection must not be the last one to
// leave. Here the server ends at its first reset (-terminate), so a look that let go too early leaves the
// window nothing to connect to, every time.
TEST(HostTest, ItsLookAtABareXServerLeavesTheServerUpForTheWindow) {
  PrivateXDisplay display({"-terminate"});
  ASSERT_FALSE(display.name().isEmpty()) << "Xvfb did not start";
  QTemporaryDir home;
  const HostRun run =
      runHost({}, home, {"QT_QPA_PLATFORM=xcb", "DISPLAY=" + display.name(), "TARVO_EXIT_AFTER_FIRST_FRAME=1"});
  EXPECT_EQ(run.exitCode, 0) << run.lines.join('\n').toStdString();
  EXPECT_TRUE(run.lines.contains("first frame")) << run.lines.join('\n').toStdString();
}

}  // namespace
