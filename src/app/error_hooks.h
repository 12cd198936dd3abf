#pragma once

#include <QString>

#include <exception>

class QQmlEngine;

namespace tarvo {

// The UI error hook: errors of the view (QML errors while building, binding or handling input, and
// exceptions escaping an event handler) are logged as ">>> UI error: " + error and ">>> Stack: " + where
// it happened, then shown the view's default way (on the console).
void installUiErrorHook(QQmlEngine* engine);

// The platform error hook: every other uncaught error (work started without waiting that failed, a
// failing disposer) is logged as ">>> Uncaught error: " + error and ">>> Stack: " + where it happened,
// and counts as handled: the application keeps running.
void installPlatformErrorHook();

// The two lines of each hook (for callers that report an error themselves).
void reportUiError(const QString& error, const QString& stack);
void reportPlatformError(const QString& error, const QString& stack);

}  // namespace tarvo
