#pragma once

#include <QString>

#include <exception>
#include <functional>

namespace tarvo::runtime {

// The process-wide hook for errors that nobody awaited: exceptions escaping detached tasks and event
// handlers. The host's application object and runDetached both report here; the application installs
// the hook that logs them at start-up. Without a hook the error is written to stderr.
using UncaughtErrorHook = std::function<void(std::exception_ptr error, const QString& context)>;

void setUncaughtErrorHook(UncaughtErrorHook hook);
void reportUncaughtError(std::exception_ptr error, const QString& context);

// Text of an exception for log lines ("<what>" for std::exception, a fixed text otherwise).
QString describeError(std::exception_ptr error);

}  // namespace tarvo::runtime
