/*
 * Turns the effective user id and the environment into one decision, taken in the overload that
 * receives the id, so it can be tried without being root.
 */
#include "web_engine_sandbox.h"

#include <QByteArray>

#include <unistd.h>

namespace tarvo::host {

QString switchOffWebEngineSandboxForRoot() { return switchOffWebEngineSandboxForRoot(unsigned(::geteuid())); }

QString switchOffWebEngineSandboxForRoot(unsigned effectiveUserId) {
  // A value already present is kept, whatever it says; a variable set to an empty text counts as
  // not set.
  if (effectiveUserId != 0 || !qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX")) return {};
  qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
  return QStringLiteral(
      "host: running as root: the web pages open without the web engine's sandbox (it does not run as root)");
}

}  // namespace tarvo::host
