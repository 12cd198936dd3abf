// tarvo-backend-standin: the local stand-in for the backend project (callable functions, hosted sign-in
// page, demo accounts), over the Authentication and Firestore emulators.

#include "standin.h"

#include "platform/run_detached.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDate>
#include <QFile>
#include <QSaveFile>
#include <QSocketNotifier>
#include <QTimer>

#include <csignal>
#include <cstdio>
#include <memory>

#include <sys/socket.h>
#include <unistd.h>

namespace {

// An empty path counts as success, so callers can pass the option value without checking whether
// it was given. QSaveFile writes to a temporary file and puts it in place only in commit(), so a
// process polling for the file never reads half of it. commit() also reports an earlier failed
// write, which is why the result of write() is not looked at.
bool writeEnvFile(const QString& envFile, const QString& text) {
  if (envFile.isEmpty()) return true;
  QSaveFile file(envFile);
  if (!file.open(QIODevice::WriteOnly)) {
    std::fprintf(stderr, "tarvo-backend-standin: cannot write %s\n", qPrintable(envFile));
    return false;
  }
  file.write(text.toUtf8());
  return file.commit();
}

// SIGTERM, SIGINT and SIGHUP end the event loop (and so let the state be saved) instead of the process.
int signalPipe[2] = {-1, -1};

// Runs in signal context, where little more than write() is allowed: no Qt calls, allocation or
// printing. The one byte wakes the notifier on the other end of the pair, and the real work
// happens there, in the event loop.
void onStopSignal(int) {
  const char byte = 1;
  [[maybe_unused]] const ssize_t written = ::write(signalPipe[1], &byte, 1);
}

void quitOnStopSignals(QCoreApplication* app) {
  // Without the pair no handlers are installed, so the signals keep their default action.
  if (::socketpair(AF_UNIX, SOCK_STREAM, 0, signalPipe) != 0) return;
  auto* notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, app);
  QObject::connect(notifier, &QSocketNotifier::activated, app, [notifier] {
    // The byte is never read, so the socket stays readable; left enabled, the notifier would keep
    // firing while the loop winds down.
    notifier->setEnabled(false);
    QCoreApplication::quit();
  });
  // Installed last, once the pair and the notifier exist, so the handler never writes to the
  // initial descriptor -1.
  struct sigaction action = {};
  action.sa_handler = onStopSignal;
  sigemptyset(&action.sa_mask);
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) ::sigaction(sig, &action, nullptr);
}

// The Google side's state in a file: read at start, written every `interval` and at the end.
class GoogleStateFile {
 public:
  // The pointer is not owned; the GoogleStandin must outlive this object.
  GoogleStateFile(QString path, tarvo::standin::GoogleStandin* google) : path_(std::move(path)), google_(google) {}

  // Returns false only when the file exists but cannot be opened. The caller then stops, so a
  // later save() cannot replace a state that was never read. A missing file or one that is not a
  // JSON object means an empty start, and the next save() writes over it.
  bool load() {
    QFile file(path_);
    if (!file.exists()) {
      std::printf("tarvo-backend-standin: no saved Google state at %s, starting empty\n", qPrintable(path_));
      return true;
    }
    if (!file.open(QIODevice::ReadOnly)) {
      std::fprintf(stderr, "tarvo-backend-standin: cannot read %s\n", qPrintable(path_));
      return false;
    }
    // The last argument turns exceptions off: bad JSON comes back as a discarded value, tested
    // below.
    const tarvo::Json state = tarvo::Json::parse(file.readAll().toStdString(), nullptr, false);
    if (state.is_discarded() || !state.is_object()) {
      std::fprintf(stderr, "tarvo-backend-standin: %s is not a saved state; starting empty\n", qPrintable(path_));
      return true;
    }
    google_->restore(state);
    std::printf("tarvo-backend-standin: Google state restored from %s\n", qPrintable(path_));
    return true;
  }

  // The steps short-circuit, and the old file is replaced only when commit() succeeds, so a
  // failure leaves the previous state on disk. It is only reported; the next timer tick tries
  // again.
  void save() const {
    QSaveFile file(path_);
    if (!file.open(QIODevice::WriteOnly) ||
        file.write(QByteArray::fromStdString(google_->state().dump())) < 0 || !file.commit()) {
      std::fprintf(stderr, "tarvo-backend-standin: cannot write %s\n", qPrintable(path_));
    }
  }

 private:
  QString path_;
  tarvo::standin::GoogleStandin* google_;
};

// A coroutine that may suspend while seeding, so envFile is taken by value to live in its frame,
// and the object behind standin must outlive it. The order matters: accounts, then listening, then
// the environment file, so that file appears only when requests can be served. Failures end the
// running event loop with status 1.
QCoro::Task<> start(tarvo::standin::BackendStandin* standin, quint16 port, QString envFile) {
  try {
    co_await standin->seedDemoAccounts();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "tarvo-backend-standin: creating the demo accounts failed: %s\n", e.what());
    QCoreApplication::exit(1);
    co_return;
  }
  if (!standin->listen(port)) {
    std::fprintf(stderr, "tarvo-backend-standin: cannot listen on 127.0.0.1:%u\n", unsigned(port));
    QCoreApplication::exit(1);
    co_return;
  }
  const QString host = QStringLiteral("127.0.0.1:%1").arg(standin->port());
  if (!writeEnvFile(envFile,
                    QStringLiteral("TARVO_BACKEND_STANDIN_HOST=%1\nTARVO_GOOGLE_STANDIN_HOST=%1\nSTANDIN_PID=%2\n")
                        .arg(host)
                        .arg(QCoreApplication::applicationPid()))) {
    QCoreApplication::exit(1);
    co_return;
  }
  std::printf("tarvo-backend-standin: listening on %s\n", qPrintable(host));
  // Output to a pipe or file is buffered in blocks; without the flush, a parent process waiting
  // for this line would not see it yet.
  std::fflush(stdout);
}

}  // namespace

// Exit status 2 means a bad or incomplete command line, 1 a failure while starting up.
int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QCoreApplication::setApplicationName(QStringLiteral("tarvo-backend-standin"));

  QCommandLineParser parser;
  parser.setApplicationDescription(QStringLiteral("Local stand-in for the planner's backend project."));
  parser.addHelpOption();
  const QCommandLineOption authOption(QStringLiteral("auth-emulator"),
                                      QStringLiteral("host:port of the Authentication emulator "
                                                     "(default: FIREBASE_AUTH_EMULATOR_HOST)."),
                                      QStringLiteral("host"));
  const QCommandLineOption firestoreOption(QStringLiteral("firestore-emulator"),
                                           QStringLiteral("host:port of the Firestore emulator "
                                                          "(default: FIRESTORE_EMULATOR_HOST)."),
                                           QStringLiteral("host"));
  const QCommandLineOption projectOption(QStringLiteral("project"), QStringLiteral("Project id."), QStringLiteral("id"),
                                         QStringLiteral("demo-tarvo-planner"));
  const QCommandLineOption regionOption(QStringLiteral("region"),
                                        QStringLiteral("Functions region (default: the deployment setting)."),
                                        QStringLiteral("region"));
  const QCommandLineOption portOption(QStringLiteral("port"), QStringLiteral("Port on 127.0.0.1 (0: a free one)."),
                                      QStringLiteral("port"), QStringLiteral("0"));
  const QCommandLineOption envOption(QStringLiteral("env-file"),
                                     QStringLiteral("Write TARVO_BACKEND_STANDIN_HOST here once ready."),
                                     QStringLiteral("file"));
  const QCommandLineOption googleOnlyOption(QStringLiteral("google-only"),
                                            QStringLiteral("Serve only the Google sign-in and calendar endpoints "
                                                           "(no emulators needed)."));
  const QCommandLineOption todayOption(QStringLiteral("today"),
                                       QStringLiteral("Write the demo accounts' sample planners around this day "
                                                      "(yyyy-MM-dd; default: today)."),
                                       QStringLiteral("day"));
  const QCommandLineOption stateOption(QStringLiteral("state-file"),
                                       QStringLiteral("Keep the Google state (accounts, events, tokens) in this file: "
                                                      "read at start, written periodically and at the end."),
                                       QStringLiteral("file"));
  const QCommandLineOption saveIntervalOption(QStringLiteral("save-interval"),
                                              QStringLiteral("Seconds between writes of --state-file (default 120)."),
                                              QStringLiteral("seconds"), QStringLiteral("120"));
  parser.addOptions({authOption, firestoreOption, projectOption, regionOption, portOption, envOption, googleOnlyOption,
                     todayOption, stateOption, saveIntervalOption});
  // Handles --help and unknown options by ending the process, so the code below sees only declared
  // options.
  parser.process(app);

  bool portOk = false;
  const uint listenPort = parser.value(portOption).toUInt(&portOk);
  // The upper bound protects the cast to quint16: 65536 would become 0 and silently mean any free
  // port. Negative or non-numeric text already fails in toUInt().
  if (!portOk || listenPort > 65535) {
    std::fprintf(stderr, "tarvo-backend-standin: bad --port\n");
    return 2;
  }
  // This branch returns before the emulator hosts are checked, so it runs without them. The server
  // is declared after google, whose reference its handler holds, and is therefore destroyed first.
  if (parser.isSet(googleOnlyOption)) {
    tarvo::standin::GoogleStandin google;
    tarvo::HttpServer server([&google](tarvo::HttpRequest request) { return google.handle(std::move(request)); },
                             tarvo::standin::standinHttpOptions());
    if (!server.listen(QHostAddress::LocalHost, quint16(listenPort))) {
      std::fprintf(stderr, "tarvo-backend-standin: cannot listen on 127.0.0.1:%u\n", listenPort);
      return 1;
    }
    const QString host = QStringLiteral("127.0.0.1:%1").arg(server.port());
    if (!writeEnvFile(parser.value(envOption), QStringLiteral("TARVO_GOOGLE_STANDIN_HOST=%1\nSTANDIN_PID=%2\n")
                                                   .arg(host)
                                                   .arg(QCoreApplication::applicationPid()))) {
      return 1;
    }
    std::printf("tarvo-backend-standin: Google endpoints listening on %s\n", qPrintable(host));
    std::fflush(stdout);
    return app.exec();
  }

  tarvo::standin::StandinOptions options;
  if (parser.isSet(todayOption)) {
    // Impossible dates such as 2025-02-30 also come back invalid and are refused.
    const QDate today = QDate::fromString(parser.value(todayOption), Qt::ISODate);
    if (!today.isValid()) {
      std::fprintf(stderr, "tarvo-backend-standin: bad --today (expected yyyy-MM-dd)\n");
      return 2;
    }
    options.demoToday = today;
  }
  options.config = tarvo::BackendConfig::load();
  if (!options.config.fileProblem.isEmpty()) {
    std::fprintf(stderr, "tarvo-backend-standin: %s; the settings of the environment are used\n",
                 qUtf8Printable(options.config.fileProblem));
  }
  options.projectId = parser.value(projectOption);
  // isSet() decides here and for the hosts below, not the value: an option given as an empty
  // string still overrides the configuration, and an empty host then fails the check below.
  options.region = parser.isSet(regionOption) ? parser.value(regionOption) : options.config.functionsRegion;
  options.authEmulatorHost =
      parser.isSet(authOption) ? parser.value(authOption) : options.config.authEmulatorHost.value_or(QString());
  options.firestoreEmulatorHost = parser.isSet(firestoreOption)
                                      ? parser.value(firestoreOption)
                                      : options.config.firestoreEmulatorHost.value_or(QString());
  if (options.authEmulatorHost.isEmpty() || options.firestoreEmulatorHost.isEmpty()) {
    std::fprintf(stderr, "tarvo-backend-standin: both emulators are needed (--auth-emulator, --firestore-emulator)\n");
    return 2;
  }
  bool ok = false;
  const uint port = parser.value(portOption).toUInt(&ok);
  if (!ok || port > 65535) {
    std::fprintf(stderr, "tarvo-backend-standin: bad --port\n");
    return 2;
  }

  // Declared before the state file and the timer so that it is destroyed after them; the state
  // file points into it.
  tarvo::standin::BackendStandin standin(options);
  std::unique_ptr<GoogleStateFile> stateFile;
  QTimer saveTimer;
  if (parser.isSet(stateOption)) {
    bool intervalOk = false;
    const int interval = parser.value(saveIntervalOption).toInt(&intervalOk);
    // Zero must be refused as well, since a zero-interval timer would save on every pass of the
    // event loop.
    if (!intervalOk || interval <= 0) {
      std::fprintf(stderr, "tarvo-backend-standin: bad --save-interval\n");
      return 2;
    }
    stateFile = std::make_unique<GoogleStateFile>(parser.value(stateOption), &standin.google());
    // Loading comes before the timer and before listening, so no save or request can precede the
    // restored state.
    if (!stateFile->load()) return 1;
    QObject::connect(&saveTimer, &QTimer::timeout, &app, [&] { stateFile->save(); });
    saveTimer.start(std::chrono::seconds(interval));
  }
  quitOnStopSignals(&app);
  // Deferred until app.exec() is running, because start() reports failure through
  // QCoreApplication::exit(), which has no effect before the loop has started.
  QTimer::singleShot(0, &app, [&] {
    tarvo::runDetached(start(&standin, quint16(port), parser.value(envOption)), QStringLiteral("standin start"));
  });
  const int status = app.exec();
  // Reached after a stop signal as well as after a failed start, and catches changes made since
  // the last timer tick. A failed save does not alter the exit status.
  if (stateFile) stateFile->save();
  return status;
}
