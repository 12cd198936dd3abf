/*
 * Reads the argument list into a HostCommandLine in one pass, without acting on any option. The
 * first problem found stays in the error text and parsing goes on after it, so the remaining
 * fields are still filled in. The launch link is looked up later among the positional arguments
 * that parsing collected.
 */
#include "platform/runtime/command_line.h"

#include <QUrl>

#include <algorithm>
#include <utility>

namespace tarvo::runtime {

std::optional<QString> HostCommandLine::launchLink() const {
  for (const QString& arg : positional) {
    const QUrl url(arg, QUrl::StrictMode);
    // A one-letter scheme is refused, so a drive path such as "C:/x" does not count as a link. The
    // argument is returned as it was typed, not as QUrl would write it.
    if (url.isValid() && url.scheme().size() > 1 && arg.contains(QLatin1Char(':'))) return arg;
  }
  return std::nullopt;
}

HostCommandLine HostCommandLine::parse(const QStringList& arguments, bool qtOptionsRemoved) {
  HostCommandLine line;
  // Options that take a value ("--name=value" or "--name value"), and where the value goes.
  const std::pair<QString, std::optional<QString>*> valued[] = {
      {QStringLiteral("--screenshot"), &line.screenshotPath},
      {QStringLiteral("--background-task"), &line.backgroundTask},
  };
  const auto needsValue = [](const QString& option) {
    return option == QStringLiteral("--screenshot") ? QStringLiteral("--screenshot needs a file name")
                                                    : option + QStringLiteral(" needs a task name");
  };
  bool optionsEnded = false;
  for (qsizetype i = 1; i < arguments.size(); ++i) {
    const QString& arg = arguments.at(i);
    // Matches the whole name or the name followed by "=", so "--screenshots" is not taken for
    // "--screenshot" and ends up as an unknown option.
    const auto option = std::find_if(std::begin(valued), std::end(valued), [&arg](const auto& v) {
      return arg == v.first || arg.startsWith(v.first + QLatin1Char('='));
    });
    // Tested before the options, so after "--" even "--help" is positional. A lone "-" is
    // positional too.
    if (optionsEnded || !arg.startsWith(QLatin1Char('-')) || arg == QStringLiteral("-")) {
      line.positional << arg;
    } else if (arg == QStringLiteral("--")) {
      optionsEnded = true;
    } else if (arg == QStringLiteral("--help") || arg == QStringLiteral("-h")) {
      line.help = true;
    } else if (arg == QStringLiteral("--version")) {
      line.version = true;
    } else if (option != std::end(valued)) {
      const QString& name = option->first;
      // A longer argument can only be the "=" form here: "--screenshot=a.png" has 18 characters
      // against 12 for the name, and the text from position 13 is "a.png". Otherwise the next
      // argument is consumed as the value, even when it starts with a dash.
      if (arg.size() > name.size()) {
        *option->second = arg.mid(name.size() + 1);
      } else if (i + 1 >= arguments.size()) {
        if (line.error.isEmpty()) line.error = needsValue(name);
      } else {
        *option->second = arguments.at(++i);
      }
      // Catches an empty value, as in "--screenshot=". When the value is missing altogether, the
      // error was already set above.
      if (option->second->has_value() && (*option->second)->isEmpty() && line.error.isEmpty())
        line.error = needsValue(name);
    } else if (!qtOptionsRemoved && !arg.startsWith(QStringLiteral("--"))) {
      // Only the option itself is skipped: the "offscreen" of "-platform offscreen" still lands in
      // the positional list, where launchLink passes over it for want of a scheme.
      continue;  // Qt's own option (-platform, -style, ...), taken out once the application object exists
    } else if (line.error.isEmpty()) {
      line.error = QStringLiteral("unknown option %1").arg(arg);
    }
  }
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
             "  --background-task=NAME    run one background task without a window and exit: the calendar\n"
             "  --background-task NAME    export's task name flushes its queue, any other name refreshes the\n"
             "                            widget's snapshot (the systemd user timers start these)\n"
             "\n"
             "Launch link:\n"
             "  tarvoplanner://today      open today's day view, as the home-screen widget does\n"
             "\n"
             "Qt's own options (for example -platform offscreen) are accepted as well.\n")
      .arg(program);
}

}  // namespace tarvo::runtime
