#include "core/services/write_queue.h"

#include <qcoro/qcorosignal.h>

#include <QMetaObject>

#include <exception>

namespace tarvo {

struct WriteQueue::State {
  WriteQueueSignals events;
  quint64 issued = 0;    // tickets handed out
  quint64 finished = 0;  // tickets whose action has ended; the next to run is `finished`
};

namespace {

// Hands the turn to the next ticket from the event loop, so that it starts on a stack of its own.
void advance(const std::shared_ptr<WriteQueue::State>& state) {
  ++state->finished;
  QMetaObject::invokeMethod(
      &state->events, [state] { emit state->events.advanced(); }, Qt::QueuedConnection);
}

}  // namespace

WriteQueue::WriteQueue() : state_(std::make_shared<State>()) {}
WriteQueue::~WriteQueue() = default;

int WriteQueue::pending() const { return int(state_->issued - state_->finished); }

QCoro::Task<> WriteQueue::run(Action action) {
  std::shared_ptr<State> state = state_;
  const quint64 ticket = state->issued++;
  while (state->finished != ticket) co_await qCoro(&state->events, &WriteQueueSignals::advanced);
  std::exception_ptr failure;
  try {
    co_await action();
  } catch (...) {
    failure = std::current_exception();
  }
  advance(state);
  if (failure) std::rethrow_exception(failure);
}

}  // namespace tarvo
