/*
 * Delivers each event through Qt inside a catch-all; what a handler throws is reported under the
 * context "event", and the event counts as not handled.
 */
#include "tarvo_application.h"

#include "platform/runtime/error_hook.h"

TarvoApplication::TarvoApplication(int& argc, char** argv) : QGuiApplication(argc, argv) {}

bool TarvoApplication::notify(QObject* receiver, QEvent* event) {
  try {
    return QGuiApplication::notify(receiver, event);
  } catch (...) {
    tarvo::runtime::reportUncaughtError(std::current_exception(), QStringLiteral("event"));
    return false;
  }
}
