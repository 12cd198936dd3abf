/*
 * Holds one process-wide hook behind a mutex and hands reported exceptions to it, falling back to
 * stderr when no hook is set or the hook itself throws.
 */
#include "platform/runtime/error_hook.h"

#include <QMutex>
#include <QMutexLocker>

#include <cstdio>

namespace tarvo::runtime {
namespace {

// A function-local static is built on first use, so reports made during static initialisation find
// it ready.
QMutex& hookMutex() {
  static QMutex mutex;
  return mutex;
}

UncaughtErrorHook& hookSlot() {
  static UncaughtErrorHook hook;
  return hook;
}

}  // namespace

void setUncaughtErrorHook(UncaughtErrorHook hook) {
  QMutexLocker lock(&hookMutex());
  hookSlot() = std::move(hook);
}

void reportUncaughtError(std::exception_ptr error, const QString& context) {
  UncaughtErrorHook hook;
  {
    // The hook is copied and called unlocked, so it may report or replace the hook without
    // deadlocking.
    QMutexLocker lock(&hookMutex());
    hook = hookSlot();
  }
  if (hook) {
    try {
      hook(error, context);
      return;
    } catch (...) {
      // A failing hook must not take the process down; fall through to stderr.
    }
  }
  std::fprintf(stderr, "Uncaught error (%s): %s\n", qUtf8Printable(context), qUtf8Printable(describeError(error)));
}

QString describeError(std::exception_ptr error) {
  if (!error) return QStringLiteral("unknown error");
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return QString::fromUtf8(e.what());
  } catch (...) {
    return QStringLiteral("unknown error");
  }
}

}  // namespace tarvo::runtime
