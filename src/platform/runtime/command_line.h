#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace tarvo::runtime {

// The command line of the host executable, read the same way by the host (which acts on the options) and
// by the application (which takes the launch link from it). Options: "--help" / "-h", "--version",
// "--screenshot=<file>" or "--screenshot <file>", "--background-task=<name>" or "--background-task <name>". The one
// positional argument is a launch link such as "tarvoplanner://today".
struct HostCommandLine {
  bool help = false;
  bool version = false;
  std::optional<QString> screenshotPath;
  // "--background-task=<name>" or "--background-task <name>": one background task, run without a window.
  std::optional<QString> backgroundTask;
  QStringList positional;
  // What is wrong with the command line ("" when nothing is): an unknown option, a missing value.
  QString error;

  // The first positional argument that reads as a link with a scheme, if any.
  std::optional<QString> launchLink() const;

  // Parses the arguments as QCoreApplication::arguments() gives them (the program first). Before the
  // application object has taken Qt's own options out (`qtOptionsRemoved` false), an unknown option with a
  // single dash is left for Qt and not reported.
  static HostCommandLine parse(const QStringList& arguments, bool qtOptionsRemoved = true);
  // The text of "--help".
  static QString usage(const QString& program);
};

}  // namespace tarvo::runtime
