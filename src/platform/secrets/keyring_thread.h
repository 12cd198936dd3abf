#pragma once

#include "platform/run_detached.h"

#include <qcoro/qcorosignal.h>
#include <qcoro/qcorotask.h>

#include <QObject>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

namespace tarvo {

// The desktop keyring is reached from a thread of its own, one for the process. A call's whole exchange
// (the bus, the keychain library loading its backend, the session's key exchange with the keyring) runs
// there and never waits for a busy UI thread, which gets only the answer: at start-up the saved sign-in is
// read while the first screens are made and drawn. All calls share the thread, so the keychain library's
// queue of jobs (one at a time, on the thread that made it) always lives on one thread.

// A call that ends without a value.
struct Done {};

namespace keyring_thread_detail {

// An object that lives on the keyring's thread. The thread starts on first use; its event loop ends when
// the application object is destroyed (a call still running then is dropped, as on the UI thread before)
// and starts again if a call comes after that.
QObject* keyringContext();

// Tells the caller's thread, in that thread, that the call has ended.
class Relay : public QObject {
  Q_OBJECT
 public:
  void finish() { Q_EMIT done(); }
 Q_SIGNALS:
  void done();
};

template <typename T>
struct Outcome {
  std::optional<T> value;
  std::exception_ptr error;
};

template <typename T>
QCoro::Task<> runAndReport(std::function<QCoro::Task<T>()> work, std::shared_ptr<Outcome<T>> outcome,
                           std::shared_ptr<Relay> relay) {
  try {
    outcome->value.emplace(co_await work());
  } catch (...) {
    outcome->error = std::current_exception();
  }
  QMetaObject::invokeMethod(relay.get(), &Relay::finish, Qt::QueuedConnection);
}

}  // namespace keyring_thread_detail

// Runs `work` (a coroutine) on the keyring's thread and gives its value, or throws its exception, in the
// caller's thread. `work` holds everything it uses by value: the caller may be gone before it ends.
template <typename T>
QCoro::Task<T> onKeyringThread(std::function<QCoro::Task<T>()> work) {
  namespace detail = keyring_thread_detail;
  auto outcome = std::make_shared<detail::Outcome<T>>();
  // Made in the caller's thread; the keyring's thread keeps it alive until it has posted the end.
  std::shared_ptr<detail::Relay> relay(new detail::Relay, [](detail::Relay* r) { r->deleteLater(); });
  QMetaObject::invokeMethod(
      detail::keyringContext(),
      [work = std::move(work), outcome, relay]() mutable {
        runDetached(detail::runAndReport<T>(std::move(work), outcome, relay), QStringLiteral("keyring call"));
      },
      Qt::QueuedConnection);
  co_await qCoro(relay.get(), &detail::Relay::done);
  if (outcome->error) std::rethrow_exception(outcome->error);
  co_return std::move(*outcome->value);
}

}  // namespace tarvo
