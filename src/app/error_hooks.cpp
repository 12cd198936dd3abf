/*
 * Routes errors from two sources into the log as pairs of lines. QML warnings arrive through the
 * engine's signal, and uncaught exceptions through the runtime's process-wide hook, which sorts
 * them by context into UI and platform errors.
 */
#include "app/error_hooks.h"

#include "platform/log.h"
#include "platform/runtime/error_hook.h"

#include <QQmlEngine>
#include <QQmlError>

#include <cstdio>

namespace tarvo {

void reportUiError(const QString& error, const QString& stack) {
  logLine(QStringLiteral(">>> UI error: ") + error);
  logLine(QStringLiteral(">>> Stack: ") + stack);
}

void reportPlatformError(const QString& error, const QString& stack) {
  logLine(QStringLiteral(">>> Uncaught error: ") + error);
  logLine(QStringLiteral(">>> Stack: ") + stack);
}

void installUiErrorHook(QQmlEngine* engine) {
  // The engine is also the connection's context object, so the connection ends with it.
  if (!engine) return;
  // The engine still prints its warnings itself (its default presentation).
  QObject::connect(engine, &QQmlEngine::warnings, engine, [](const QList<QQmlError>& errors) {
    for (const QQmlError& e : errors) {
      // Builds a place such as "Main.qml:12:5"; a line or column that is not positive is left out,
      // and a column never appears without its line.
      QString where = e.url().isValid() ? e.url().toString() : QStringLiteral("(unknown location)");
      if (e.line() > 0) where += QStringLiteral(":%1").arg(e.line());
      if (e.line() > 0 && e.column() > 0) where += QStringLiteral(":%1").arg(e.column());
      reportUiError(e.description(), where);
    }
  });
}

void installPlatformErrorHook() {
  runtime::setUncaughtErrorHook([](std::exception_ptr error, const QString& context) {
    const QString text = runtime::describeError(error);
    // "event" is the text TarvoApplication::notify passes; the two must stay equal, or these
    // exceptions would be logged as platform errors.
    if (context == QStringLiteral("event")) {
      // An exception that escaped an event handler (input, painting, layout): a UI error.
      reportUiError(text, QStringLiteral("event handler"));
      std::fprintf(stderr, "Error while handling an event: %s\n", qUtf8Printable(text));
      return;
    }
    reportPlatformError(text, context);
  });
}

}  // namespace tarvo
