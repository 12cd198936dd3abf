#pragma once

#include <QString>

#include <functional>

namespace tarvo {

// The one function through which every log line of the application goes. Lines go to the debug log
// (stderr) unless a sink is installed; tests install one to compare lines exactly.
void logLine(const QString& line);

using LogSink = std::function<void(const QString& line)>;
// Installs a sink and returns the previous one (empty = the default debug log).
LogSink setLogSink(LogSink sink);

}  // namespace tarvo
