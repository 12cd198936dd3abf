#include "platform/run_detached.h"

#include "platform/runtime/error_hook.h"

namespace tarvo {
namespace {

QCoro::Task<> guard(QCoro::Task<> task, QString label) {
  try {
    co_await std::move(task);
  } catch (...) {
    runtime::reportUncaughtError(std::current_exception(), label);
  }
}

}  // namespace

void runDetached(QCoro::Task<> task, QString label) {
  // The guard coroutine starts eagerly and owns the task; dropping the returned handle is safe because
  // QCoro tasks keep running until they complete.
  auto running = guard(std::move(task), std::move(label));
  Q_UNUSED(running);
}

}  // namespace tarvo
