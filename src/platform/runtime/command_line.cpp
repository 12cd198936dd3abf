#include "platform/runtime/command_line.h"

#include <QUrl>

namespace tarvo::runtime {

std::optional<QString> HostCommandLine::launchLink() const {
  for (const QString& arg : positional) {
    const QUrl url(arg, QUrl::StrictMode);
    if (url.isValid() && url.scheme().size() > 1 && arg.contains(QLatin1Char(':'))) return arg;
  }
  return std::nullopt;
}

HostCommandLine HostCommandLine::parse(const QStringList& arguments, bool qtOptionsRemoved) {
  HostCommandLine line;
  const QString screenshot = QStringLiteral("--screenshot");
  bool optionsEnded = false;
  for (qsizetype i = 1; i < arguments.size(); ++i) {
    const QString& arg = arguments.at(i);
    if (optionsEnded || !arg.startsWith(QLatin1Char('-')) || arg == QStringLiteral("-")) {
      line.positional << arg;
    } else if (arg == QStringLiteral("--")) {
      optionsEnded = true;
    } else if (arg == QStringLiteral("--help") || arg == QStringLiteral("-h")) {
      line.help = true;
    } else if (arg == QStringLiteral("--version")) {
      line.version = true;
    } else if (arg.startsWith(screenshot + QLatin1Char('='))) {
      line.screenshotPath = arg.mid(screenshot.size() + 1);
    } else if (arg == screenshot) {
      if (i + 1 >= arguments.size()) {
        if (line.error.isEmpty()) line.error = QStringLiteral("--screenshot needs a file name");
      } else {
        line.screenshotPath = arguments.at(++i);
      }
    } else if (!qtOptionsRemoved && !arg.startsWith(QStringLiteral("--"))) {
      continue;  // Qt's own option (-platform, -style, ...), taken out once the application object exists
    } else if (line.error.isEmpty()) {
      line.error = QStringLiteral("unknown option %1").arg(arg);
    }
  }
  if (line.screenshotPath && line.screenshotPath->isEmpty() && line.error.isEmpty())
    line.error = QStringLiteral("--screenshot needs a file name");
  return line;
}

QString HostCommandLine::usage(const QString& program) {
  return QStringLiteral(
             "Usage: %1 [options] [launch link]\n"
             "\n"
             "Tarvo Planner, a planner built around 13-week cycles.\n"
             "\n"
             "Options:\n"
             "  -h, --help                show this help and exit\n"
             "  --version                 show the version and exit\n"
             "  --screenshot=FILE         save the window to FILE (PNG) once the application is ready, then\n"
             "  --screenshot FILE         exit (for looking at screens without a desktop)\n"
             "\n"
             "Launch link:\n"
             "  tarvoplanner://today      open today's day view, as the home-screen widget does\n"
             "\n"
             "Qt's own options (for example -platform offscreen) are accepted as well.\n")
      .arg(program);
}

}  // namespace tarvo::runtime
